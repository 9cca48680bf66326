#include "videodisc/VeskoMediaAssetSinglePicture.h"

#include "core/prefs/CVeskoPrefs.h"
#include "media/convert/probe/CFileInfo.h"

namespace {

// Sectors a still takes on a Video CD or Super Video CD.
constexpr int64_t kVCDStillSectors = 150;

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
