/*
 * Answers questions about numbered pictures by passing them on to media assets, taken either from
 * a project's list or from one lone picture. Item numbers start at 1, and the asset is looked up
 * anew on each call, so nothing is held between calls. A preview is made on demand: a null picture
 * leads to UpdatePreview, and the result is read again. In the list version a missing item gives
 * an empty preview or text, while asking for its source file or setting its encoded video throws.
 */
#include "videodisc/VCDPictureAssets.h"

#include "core/LException.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/Errors.h"
#include "videodisc/UVeskoMediaAsset.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetList.h"

#include <memory>

namespace {

// Turns a missing item into kErrNilPointer, so that callers can use the reference without a test
// of their own.
VeskoMediaAsset& AssetAt(const VeskoMediaAssetList& list, int32_t item)
{
    VeskoMediaAsset* asset = list.GetNthAsset(item);
    if (!asset)
        LException::Throw(kErrNilPointer);
    return *asset;
}

}  // namespace

int32_t VCDPictureAssets::GetNumItems() const
{
    return fAssets.GetNumItems();
}

TCFString VCDPictureAssets::GetAssetListName() const
{
    return fAssets.GetAssetListName();
}

QImage VCDPictureAssets::GetPreview(int32_t item) const
{
    VeskoMediaAsset* asset = fAssets.GetNthAsset(item);
    if (!asset)
        return QImage();
    // An asset no table has shown yet has not made its picture.
    if (asset->GetPreview().isNull())
        asset->UpdatePreview();
    return asset->GetPreview();
}

TCFString VCDPictureAssets::GetAssetDescription(int32_t item, int32_t n) const
{
    const VeskoMediaAsset* asset = fAssets.GetNthAsset(item);
    return asset ? asset->GetAssetDescription(n) : TCFString();
}

TFSSpec VCDPictureAssets::GetSourceFile(int32_t item) const
{
    const CFileInfo* info = AssetAt(fAssets, item).GetFileInfo();
    if (!info)
        LException::Throw(kErrParam);
    return info->GetFSSpec();
}

void VCDPictureAssets::SetEncodedVideoSpec(int32_t item, const TFSSpec& file)
{
    AssetAt(fAssets, item).SetEncodedVideoSpec(file);
}

bool VCDPictureAssets::AppendMovieFile(const TFSSpec& file)
{
    CFileInfo info(file);
    // With `report` false the factory throws for a file that no kind takes, so callers must be
    // ready for an exception as well as for false.
    std::unique_ptr<VeskoMediaAsset> asset = UVeskoMediaAsset::CreateMediaAsset(info, false);
    if (!asset)
        return false;
    // Count plus one appends: with 4 items the new one becomes number 5. The list takes over the
    // released pointer.
    fAssets.InsertAsset(asset.release(), fAssets.GetNumItems() + 1);
    return true;
}

VeskoMediaAsset& LonePictureAsset::Item(int32_t item) const
{
    // GetNumItems answers 1, so 1 is the one number that names the picture.
    if (item != 1)
        LException::Throw(kErrParam);
    return fPicture;
}

TCFString LonePictureAsset::GetAssetListName() const
{
    return fPicture.GetAssetDescription(1);
}

QImage LonePictureAsset::GetPreview(int32_t item) const
{
    VeskoMediaAsset& picture = Item(item);
    if (picture.GetPreview().isNull())
        picture.UpdatePreview();
    return picture.GetPreview();
}

TCFString LonePictureAsset::GetAssetDescription(int32_t item, int32_t n) const
{
    return Item(item).GetAssetDescription(n);
}

TFSSpec LonePictureAsset::GetSourceFile(int32_t item) const
{
    const CFileInfo* info = Item(item).GetFileInfo();
    if (!info)
        LException::Throw(kErrParam);
    return info->GetFSSpec();
}

void LonePictureAsset::SetEncodedVideoSpec(int32_t item, const TFSSpec& file)
{
    Item(item).SetEncodedVideoSpec(file);
}
