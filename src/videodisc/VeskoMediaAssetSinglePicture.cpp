#include "videodisc/VeskoMediaAssetSinglePicture.h"

#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/UFSSpec.h"
#include "media/convert/CMediaConverter.h"
#include "media/convert/UVeskoMediaAsset.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/Errors.h"
#include "platform/media/MovieFrames.h"
#include "videodisc/CTrialEncodes.h"

#include <memory>
#include <vector>

namespace {

// Sectors a still takes on a Video CD or Super Video CD.
constexpr int64_t kVCDStillSectors = 150;

// The rate a slide is encoded at on DVD-Video, which lets one picture fill the decoder's buffer.
constexpr int32_t kStillPictureBitRate = 9800000;

// The picture decodes as the encoder will decode it: a file cut short keeps a header that describes
// it, and a viewer shows its top rows, but the encoder gets no picture at all out of it.
bool PictureDecodes(const TFSSpec& file)
{
    using namespace platform::media;
    constexpr int32_t kWidth = 64;
    constexpr int32_t kHeight = 48;
    std::unique_ptr<MovieFrames> frames;
    if (MovieFrames::Open(file.GetPOSIXPath(), frames) != kNoErr || !frames)
        return false;
    // Scaled into a small picture: a large photograph is never held at its full size here.
    std::vector<uint8_t> bytes(size_t(YuvPictureBytes(YuvLayout::kPlanar420, kWidth, kHeight)));
    const YuvPlanes into = YuvPlanes::InBuffer(YuvLayout::kPlanar420, kWidth, kHeight, bytes.data());
    return frames->PictureAt(0, into) == kNoErr;
}

// What the encoder makes of the picture as a slide, multiplexed, in bytes, on the trials' worker.
int64_t TrialStillSize(const TFSSpec& picture, const CFileInfo& info, const TMediaSettingsSystem& still,
                       const CTrialEncodes::StopState& stop)
{
    CTrialEncodes::StopCheck check(stop);
    CMediaConverter job;
    job.SetProgressIndicator(&check, 0);
    job.SetVideoTFSSpec(&picture, &info, true);
    job.SetSettings(still);
    job.DoPrepare();
    job.DoPass0();
    job.DoPass1(0, nullptr, true);
    const int64_t size = job.GetMediaSize();
    if (job.GetVideoNeedsReEncoding())
        UFSSpec::Delete(job.GetPass2VideoSpec(), false, false);
    return size;
}

bool AddsPhotos()
{
    return gPrefs ? gPrefs->GetAddPhotos() : true;
}

}  // namespace

VeskoMediaAssetSinglePicture::VeskoMediaAssetSinglePicture()
{
    SetAssetType(kMediaAssetPicture);
}

VeskoMediaAssetSinglePicture::~VeskoMediaAssetSinglePicture()
{
    // What the estimate still tries the encoder on for this picture stops, and its files go.
    CTrialEncodes::ForgetOwner(this);
}

std::unique_ptr<VeskoMediaAsset> VeskoMediaAssetSinglePicture::Duplicate() const
{
    auto copy = std::make_unique<VeskoMediaAssetSinglePicture>();
    copy->CopyAssetFrom(*this);
    return copy;
}

void VeskoMediaAssetSinglePicture::InitializeWithFileInfo(CFileInfo& info)
{
    if (!PictureDecodes(info.GetFSSpec()))
        LException::Throw(kErrBadFileFormat);
    SetFileInfo(&info);
}

int64_t VeskoMediaAssetSinglePicture::GetEstimatedSize(TMediaSettingsSystem& settings)
{
    const int64_t unit = settings.mMux.mSectorSize > 0 ? settings.mMux.mSectorSize : 2324;
    int64_t size = 0;
    if (settings.mSystemType == kMediaSettingsSystemVCD || settings.mSystemType == kMediaSettingsSystemSVCD)
        size = kVCDStillSectors * unit;
    else if (const int64_t encoded = fFileInfo ? EncodedStillSize(settings) : 0; encoded > 0)
        size = encoded;
    else
        size = int32_t(settings.mVideo.mSTDBufferSize * 12) / 10;
    return size;
}

int64_t VeskoMediaAssetSinglePicture::PhotoSize(const TMediaSettingsSystem& settings) const
{
    if (!AddsPhotos() || fFileInfo == nullptr)
        return 0;
    const int64_t unit = settings.mMux.mSectorSize > 0 ? settings.mMux.mSectorSize : 2324;
    FileMediaInfo info;
    fFileInfo->GetMediaInfo(info);
    return (info.mFileSize + unit - 1) / unit * unit;
}

int64_t VeskoMediaAssetSinglePicture::EncodedStillSize(const TMediaSettingsSystem& settings)
{
    // The settings the encode gives a slide.
    TMediaSettingsSystem still = settings;
    still.mVideo.AssignFields(
        TMediaSettingsVideoStillPicture(kMediaSettingsVideoFormatMPEG2, settings.mVideo.mStandard, 720,
                                        settings.mVideo.mHeight, kStillPictureBitRate, true));
    const TFSSpec picture = fFileInfo->GetFSSpec();
    const std::string key = UVeskoMediaAsset::GetEncodedVideoName(picture, still.mVideo, 0, 0, 0).UTF8();
    // The trial gets its own copy of what is known of the picture: the worker never looks at the asset.
    // Until it ends the picture counts as the decoder's whole buffer.
    const std::optional<int64_t> size = CTrialEncodes::Get().Figure(this, key, [&]() -> CTrialEncodes::Trial {
        const std::shared_ptr<const CFileInfo> info = std::make_shared<CFileInfo>(*fFileInfo);
        return [picture, info, still](const CTrialEncodes::StopState& stop) {
            return TrialStillSize(picture, *info, still, stop);
        };
    });
    return size.value_or(0);
}

void VeskoMediaAssetSinglePicture::UpdatePreview()
{
    if (!fFileInfo)
        return;
    fPreviewTime = fFileInfo->GetPreviewTime();
    const QImage picture = fFileInfo->GetPreview(fPreviewTime);
    if (picture != fPreview) {
        fPreview = picture;
        AssetChanged();
    }
}
