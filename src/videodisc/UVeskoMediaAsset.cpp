#include "videodisc/UVeskoMediaAsset.h"

#include "core/Failure.h"
#include "core/LException.h"
#include "core/types/UFSSpec.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/Errors.h"
#include "videodisc/VeskoMediaAssetMPEG.h"
#include "videodisc/VeskoMediaAssetMovie.h"
#include "videodisc/VeskoMediaAssetMusicFolder.h"
#include "videodisc/VeskoMediaAssetSinglePicture.h"
#include "videodisc/VeskoMediaAssetSlideshow.h"
#include "videodisc/VeskoMediaAssetSoundFile.h"
#include "videodisc/VeskoMediaAssetVideo.h"

#include <atomic>

namespace {

std::atomic<UVeskoMediaAsset::ReportHandler> sReportHandler{nullptr};

void Report(int16_t index, const CFileInfo& info)
{
    if (UVeskoMediaAsset::ReportHandler handler = sReportHandler.load())
        handler(kAssetFactoryStrings, index, info.GetFSSpec().GetDisplayName());
}

// The first visible item that has pictures or video makes a folder a slideshow, the first that has
// only sound a music folder.
std::unique_ptr<VeskoMediaAsset> AssetForFolder(const TFSSpec& folder)
{
    std::vector<TFSSpec> items;
    if (UFSSpec::GetFolderContents(folder, items, false) == 0) {
        UFSSpec::SortTFSSpecs(items);
        for (const TFSSpec& item : items) {
            if (item.IsInvisible())
                continue;
            try {
                const CFileInfo probed(item);
                if (probed.HasVideo() || probed.HasPicture())
                    break;
                if (probed.HasAudio())
                    return std::make_unique<VeskoMediaAssetMusicFolder>();
            } catch (const std::exception&) {
                // An unreadable item decides nothing.
            }
        }
    }
    return std::make_unique<VeskoMediaAssetSlideshow>();
}

std::unique_ptr<VeskoMediaAsset> AssetForFile(const CFileInfo& info)
{
    if (info.HasVideo()) {
        if (info.IsMPEG())
            return std::make_unique<VeskoMediaAssetMPEG>();
        return std::make_unique<VeskoMediaAssetVideo>();
    }
    if (info.HasPicture())
        return std::make_unique<VeskoMediaAssetSinglePicture>();
    if (info.HasAudio())
        return std::make_unique<VeskoMediaAssetSoundFile>();
    if (info.GetFSSpec().IsFolder())
        return AssetForFolder(info.GetFSSpec());
    return nullptr;
}

}  // namespace

namespace UVeskoMediaAsset {

void SetReportHandler(ReportHandler handler)
{
    sReportHandler.store(handler);
}

std::unique_ptr<VeskoMediaAsset> CreateMediaAsset(CFileInfo& info, bool report)
{
    std::unique_ptr<VeskoMediaAsset> asset = AssetForFile(info);
    if (!asset) {
        if (!report)
            LException::Throw(kErrParam);
        Report(kAssetFactoryUnusableFile, info);
        LException::Throw(kErrQuietCancel);
    }
    try {
        asset->InitializeWithFileInfo(info);
    } catch (const LException& failure) {
        if (!report)
            throw;
        Report(failure.GetErrorCode() == kErrNoPreviewPicture ? kAssetFactoryNoPreview
                                                              : kAssetFactoryUnusableFile,
               info);
        LException::Throw(kErrQuietCancel);
    }
    return asset;
}

}  // namespace UVeskoMediaAsset
