/*
 * Ties each kind of disc item to the function that opens its editor. The functions share one
 * signature, taking the item and two flags that say whether a neighbour exists before and after
 * it, and the editor's answer comes back unchanged so that the caller can walk on. The movie,
 * slideshow and music-folder functions check the item's real class first and fall back to the
 * information sheet when it does not match.
 */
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

// An MPEG stream keeps its own cut, chapters and captions: it gets the information sheet. Whatever the
// editor answers, the item's time text follows the range it now has.
int32_t EditMovie(VeskoMediaAsset& asset, bool hasPrevious, bool hasNext)
{
    // An item registered under one of the three movie kinds need not be of this class, so a null
    // result is a normal case and leads to the information sheet.
    auto* movie = dynamic_cast<VeskoMediaAssetMovie*>(&asset);
    const int32_t result = movie == nullptr || asset.IsMPEGAsset()
                               ? EditWithInfoSheet(asset, hasPrevious, hasNext)
                               : CMovieAssetDialog::DoMovieAssetDialog(*movie, hasPrevious, hasNext);
    // Goes through asset and not movie, which may be null here.
    asset.UpdateTimeDescriptionIfApplicable();
    return result;
}

int32_t EditSlideshow(VeskoMediaAsset& asset, bool hasPrevious, bool hasNext)
{
    auto* const slideshow = dynamic_cast<VeskoMediaAssetSlideshow*>(&asset);
    if (slideshow == nullptr)
        return EditWithInfoSheet(asset, hasPrevious, hasNext);
    const int32_t result = CSlideshowDialog::DoSlideshowDialog(*slideshow, hasPrevious, hasNext);
    // Runs for every answer, because the caller may open the neighbouring row's editor straight
    // after this returns.
    slideshow->UpdateSlideshowDescriptionsIfApplicable();
    return result;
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
    // Movies and songs are played and trimmed in the movie editor.
    for (const int32_t kind : {kMediaAssetVideo, kMediaAssetMPEG, kMediaAssetSoundFile})
        VeskoMediaAsset::SetAssetEditor(kind, &EditMovie);
    VeskoMediaAsset::SetAssetEditor(kMediaAssetSlideshow, &EditSlideshow);
    VeskoMediaAsset::SetAssetEditor(kMediaAssetMusicFolder, &EditMusicFolder);
}
