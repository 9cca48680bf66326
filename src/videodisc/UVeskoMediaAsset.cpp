#include "videodisc/UVeskoMediaAsset.h"

#include "core/Failure.h"
#include "core/LException.h"
#include "core/types/UFSSpec.h"
#include "disc/UDisc.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/Errors.h"
#include "videodisc/MediaAssetTexts.h"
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

// The asset of the file or folder, with the songs or pictures past a container's limit kept in it for
// the caller to take.
std::unique_ptr<VeskoMediaAsset> MadeAsset(CFileInfo& info, bool report)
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

// The items a folder's container left out for its limit, in containers of their own of at most
// `limit` each, named after the first with their number, as the window splits a folder dropped on it.
template <typename Container, typename Item>
void PutInFurtherContainers(VeskoMediaAsset& first, std::vector<std::unique_ptr<VeskoMediaAsset>> items,
                            int32_t limit, void (Container::*add)(std::unique_ptr<Item>),
                            std::vector<std::unique_ptr<VeskoMediaAsset>>& assets)
{
    std::unique_ptr<Container> next;
    const auto finish = [&] {
        if (!next)
            return;
        next->SetAssetDescriptionsToDefaults(false);
        next->SetAssetDescription(1, first.GetAssetDescription(1) +
                                         TCFString::CFPrintf(" %zu", assets.size() + 1));
        next->UpdatePreview();
        assets.push_back(std::move(next));
    };
    for (std::unique_ptr<VeskoMediaAsset>& item : items) {
        if (next && next->GetNumberOfItems() >= limit)
            finish();
        if (!next)
            next = std::make_unique<Container>();
        ((*next).*add)(std::unique_ptr<Item>(static_cast<Item*>(item.release())));
    }
    finish();
}

}  // namespace

namespace UVeskoMediaAsset {

void SetReportHandler(ReportHandler handler)
{
    sReportHandler.store(handler);
}

std::unique_ptr<VeskoMediaAsset> CreateMediaAsset(CFileInfo& info, bool report)
{
    std::unique_ptr<VeskoMediaAsset> asset = MadeAsset(info, report);
    // One music folder is made of the folder: the user hears once of the songs it leaves out.
    if (auto* folder = dynamic_cast<VeskoMediaAssetMusicFolder*>(asset.get()))
        if (!folder->TakeSongsLeftOut().empty())
            UDisc::PostError(MediaAssetTexts::kStringList, kMusicFolderTooManySongs, {});
    return asset;
}

std::vector<std::unique_ptr<VeskoMediaAsset>> CreateMediaAssets(CFileInfo& info, bool report)
{
    std::vector<std::unique_ptr<VeskoMediaAsset>> assets;
    assets.push_back(MadeAsset(info, report));
    VeskoMediaAsset& first = *assets.front();
    if (auto* show = dynamic_cast<VeskoMediaAssetSlideshow*>(&first))
        PutInFurtherContainers(first, show->TakeSlidesLeftOut(), kMaxSlides,
                               &VeskoMediaAssetSlideshow::AddSlide, assets);
    else if (auto* folder = dynamic_cast<VeskoMediaAssetMusicFolder*>(&first))
        PutInFurtherContainers(first, folder->TakeSongsLeftOut(), kMaxSongs,
                               &VeskoMediaAssetMusicFolder::AddSong, assets);
    return assets;
}

}  // namespace UVeskoMediaAsset
