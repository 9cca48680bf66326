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
// The rate of a picture of its own on DVD-Video.
constexpr int32_t kLonePictureBitRate = 8300000;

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

// What the encoder makes of the picture, multiplexed, in bytes, on the trials' worker: as a slide is
// given to it, or as a picture of its own.
int64_t TrialStillSize(const TFSSpec& picture, const CFileInfo& info, const TMediaSettingsSystem& still,
                       bool slide, const CTrialEncodes::StopState& stop)
{
    CTrialEncodes::StopCheck check(stop);
    CMediaConverter job;
    job.SetProgressIndicator(&check, 0);
    job.SetVideoTFSSpec(&picture, slide ? &info : nullptr, slide);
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
    // The disc's settings as the encoder adapts them to the picture's file before it codes the picture.
    TMediaSettingsSystem still = settings;
    if (fFileInfo != nullptr && settings.mSystemType == kMediaSettingsSystemDVD) {
        still.UpdateAllFromFileInfo(this, fFileInfo, GetAudioFileInfo(), settings.mSystemType, false, true,
                                    true);
        if (fFileInfo->IsWideScreen())
            still.mVideo.mAspect16x9 = true;
    }
    UseLonePictureVideo(still.mVideo);
    return StillSize(settings, still, false);
}

int64_t VeskoMediaAssetSinglePicture::SlideEstimatedSize(const TMediaSettingsSystem& settings)
{
    // The settings the encode gives a slide.
    TMediaSettingsSystem still = settings;
    still.mVideo.AssignFields(
        TMediaSettingsVideoStillPicture(kMediaSettingsVideoFormatMPEG2, settings.mVideo.mStandard, 720,
                                        settings.mVideo.mHeight, kStillPictureBitRate, true));
    return StillSize(settings, still, true);
}

void VeskoMediaAssetSinglePicture::UseLonePictureVideo(TMediaSettingsVideo& video)
{
    video.SetAllBitRates(kLonePictureBitRate);
    video.mStillPicture = true;
}

int64_t VeskoMediaAssetSinglePicture::StillSize(const TMediaSettingsSystem& settings,
                                                const TMediaSettingsSystem& still, bool slide)
{
    const int64_t unit = settings.mMux.mSectorSize > 0 ? settings.mMux.mSectorSize : 2324;
    if (settings.mSystemType == kMediaSettingsSystemVCD || settings.mSystemType == kMediaSettingsSystemSVCD)
        return kVCDStillSectors * unit;
    if (const int64_t encoded = fFileInfo ? EncodedStillSize(still, slide) : 0; encoded > 0)
        return encoded;
    return int32_t(settings.mVideo.mSTDBufferSize * 12) / 10;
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

int64_t VeskoMediaAssetSinglePicture::EncodedStillSize(const TMediaSettingsSystem& still, bool slide)
{
    const TFSSpec picture = fFileInfo->GetFSSpec();
    const std::string key = UVeskoMediaAsset::GetEncodedVideoName(picture, still.mVideo, 0, 0, 0).UTF8();
    // The trial gets its own copy of what is known of the picture: the worker never looks at the asset.
    // Until it ends the picture counts as the decoder's whole buffer.
    const std::optional<int64_t> size = CTrialEncodes::Get().Figure(this, key, [&]() -> CTrialEncodes::Trial {
        const std::shared_ptr<const CFileInfo> info = std::make_shared<CFileInfo>(*fFileInfo);
        return [picture, info, still, slide](const CTrialEncodes::StopState& stop) {
            return TrialStillSize(picture, *info, still, slide, stop);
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
