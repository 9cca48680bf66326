#include "videodisc/ui/MediaAssetEditors.h"

#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetMovie.h"
#include "videodisc/VeskoMediaAssetMusicFolder.h"
#include "videodisc/VeskoMediaAssetSlideshow.h"
#include "videodisc/ui/CMovieAssetDialog.h"
#include "videodisc/ui/CMusicFolderDialog.h"
#include "videodisc/ui/CSlideshowDialog.h"
#include "videodisc/ui/VeskoMediaAssetInfoDialog.h"

namespace {

int32_t EditWithInfoSheet(VeskoMediaAsset& asset, bool hasPrevious, bool hasNext)
{
    return VeskoMediaAssetInfoDialog::RunMediaAssetInfoDialog(&asset, hasPrevious, hasNext);
}

int32_t EditMovie(VeskoMediaAsset& asset, bool hasPrevious, bool hasNext)
{
    auto* movie = dynamic_cast<VeskoMediaAssetMovie*>(&asset);
    if (!movie)
        return EditWithInfoSheet(asset, hasPrevious, hasNext);
    return CMovieAssetDialog::DoMovieAssetDialog(*movie, hasPrevious, hasNext);
}

int32_t EditSlideshow(VeskoMediaAsset& asset, bool hasPrevious, bool hasNext)
{
    if (auto* const slideshow = dynamic_cast<VeskoMediaAssetSlideshow*>(&asset))
        return CSlideshowDialog::DoSlideshowDialog(*slideshow, hasPrevious, hasNext);
    return EditWithInfoSheet(asset, hasPrevious, hasNext);
}

int32_t EditMusicFolder(VeskoMediaAsset& asset, bool hasPrevious, bool hasNext)
{
    if (auto* const folder = dynamic_cast<VeskoMediaAssetMusicFolder*>(&asset))
        return CMusicFolderDialog::DoMusicFolderDialog(*folder, hasPrevious, hasNext);
    return EditWithInfoSheet(asset, hasPrevious, hasNext);
}

}  // namespace

void InstallMediaAssetEditors()
{
    VeskoMediaAsset::SetAssetEditor(VeskoMediaAsset::kAnyAssetKind, &EditWithInfoSheet);
    // Movies, recordings and songs are played and trimmed in the movie editor.
    for (const int32_t kind : {kMediaAssetVideo, kMediaAssetMPEG, kMediaAssetSoundFile})
        VeskoMediaAsset::SetAssetEditor(kind, &EditMovie);
    VeskoMediaAsset::SetAssetEditor(kMediaAssetSlideshow, &EditSlideshow);
    VeskoMediaAsset::SetAssetEditor(kMediaAssetMusicFolder, &EditMusicFolder);
}
