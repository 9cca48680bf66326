/*
 * Small helpers that the preparation and the encoding passes have in common. Piece and PieceCount
 * define how an asset and its sub-assets are walked, HasVideoOrPicture decides which of those
 * pieces get a job, and the failure helpers make sure an error reaches the user with a code and an
 * asset name.
 */
#include "videodisc/encoder/UVeskoMediaAssetEncoderHelpers.h"

#include "core/CProgressIndicator.h"
#include "core/Failure.h"
#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "media/convert/CMediaConverter.h"
#include "media/convert/UMediaConvertedItems.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/Errors.h"
#include "platform/Resources.h"
#include "videodisc/UVeskoMediaAsset.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetMPEG.h"
#include "videodisc/encoder/UVeskoMediaAssetEncoder.h"

#include <vector>

namespace MediaAssetEncoderDetail {

VeskoMediaAsset* Piece(VeskoMediaAsset& asset, int32_t j)
{
    // Sub-assets count from 1, so a loop from 0 up to and including the count visits the asset
    // first.
    return j == 0 ? &asset : asset.GetNthSubAsset(j);
}

int32_t PieceCount(const VeskoMediaAsset& asset)
{
    // Off DVD-Video a music folder is one movie of all its songs.
    if (asset.IsMusicFolderAsset() && gPrefs && gPrefs->GetVideoFormat() != kVideoFormatDVD)
        return 0;
    return asset.GetNumberOfSubAssets();
}

bool HasVideoOrPicture(const VeskoMediaAsset* piece)
{
    // A true answer also guarantees file info, which ChoosePieceSettings and GiveJobItsSources use
    // without a check.
    const CFileInfo* info = piece != nullptr ? piece->GetFileInfo() : nullptr;
    return info != nullptr && (info->HasVideo() || info->HasPicture());
}

TFSSpec ItemSpec(const TCFString& name)
{
    return UMediaConvertedItems::GetItemSpec(name, 0);
}

void SetStatus(CProgressIndicator* progress, int16_t list, int16_t index, const TCFString& param)
{
    if (progress != nullptr)
        progress->SetString(TCFString(list, index).PlugParams(param), false);
}

bool IsStreamError(int32_t code)
{
    // Both ends belong to the range, which makes seven codes.
    return code >= -18776 && code <= -18770;
}

void ThrowCodelessFailure(const TCFString& assetName)
{
    LException::Throw(kErrAssetEncodeFailed, TCFString("Encoding \"") + assetName +
                                                 TCFString("\" failed without saying why; nothing was "
                                                           "written."));
}

void RethrowForAsset(const LException& failure, const TCFString& assetName)
{
    if (failure.GetErrorCode() == kNoErr)
        ThrowCodelessFailure(assetName);
    // A copy, because the name and text are added to it while the caught failure stays as it was.
    LException named = failure;
    CMediaConverter::NameTheInputThatEndedEarly(named, assetName);
    // A failure that says only what went wrong says which item it befell.
    const int32_t code = named.GetErrorCode();
    // Text is added only where there is none yet. Cancelling is the user's own choice and gets no
    // message.
    if (named.GetErrorString().IsEmpty() && !assetName.IsEmpty() && code != kErrUserCanceled &&
        code != kErrQuietCancel)
        if (const std::optional<QString> text = platform::GetErrorText(code))
            named.SetErrorString(TCFString(kAssetFactoryStrings, kAssetFactoryWriteFailed)
                                     .PlugParams(assetName, TCFString(*text)));
    throw named;
}

void GiveFileRanges(VeskoMediaAsset& piece, CMediaConverter& job)
{
    // Other kinds of assets keep no ranges, so their jobs are left alone.
    if (auto* mpeg = dynamic_cast<VeskoMediaAssetMPEG*>(&piece)) {
        std::vector<OffsetSizePair> ranges;
        mpeg->GetFileRanges(ranges);
        job.SetFileRanges(ranges);
    }
}

}  // namespace MediaAssetEncoderDetail
