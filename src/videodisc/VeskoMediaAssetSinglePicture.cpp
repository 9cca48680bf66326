#include "videodisc/VeskoMediaAssetSinglePicture.h"

#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/Errors.h"
#include "platform/media/MovieFrames.h"

#include <vector>

namespace {

// Sectors a still takes on a Video CD or Super Video CD.
constexpr int64_t kVCDStillSectors = 150;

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

bool AddsPhotos()
{
    return gPrefs ? gPrefs->GetAddPhotos() : true;
}

}  // namespace

VeskoMediaAssetSinglePicture::VeskoMediaAssetSinglePicture()
{
    SetAssetType(kMediaAssetPicture);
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
    else
        size = int32_t(settings.mVideo.mSTDBufferSize * 12) / 10;
    if (AddsPhotos() && fFileInfo) {
        FileMediaInfo info;
        fFileInfo->GetMediaInfo(info);
        size += (info.mFileSize + unit - 1) / unit * unit;
    }
    return size;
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
