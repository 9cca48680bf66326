#include "videodisc/ui/MediaAssetEditors.h"

#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetSlideshow.h"
#include "videodisc/ui/CSlideshowDialog.h"
#include "videodisc/ui/VeskoMediaAssetInfoDialog.h"

namespace {

int32_t EditWithInfoSheet(VeskoMediaAsset& asset, bool hasPrevious, bool hasNext)
{
    return VeskoMediaAssetInfoDialog::RunMediaAssetInfoDialog(&asset, hasPrevious, hasNext);
}

int32_t EditSlideshow(VeskoMediaAsset& asset, bool hasPrevious, bool hasNext)
{
    if (auto* const slideshow = dynamic_cast<VeskoMediaAssetSlideshow*>(&asset))
        return CSlideshowDialog::DoSlideshowDialog(*slideshow, hasPrevious, hasNext);
    return EditWithInfoSheet(asset, hasPrevious, hasNext);
}

}  // namespace

void InstallMediaAssetEditors()
{
    VeskoMediaAsset::SetAssetEditor(VeskoMediaAsset::kAnyAssetKind, &EditWithInfoSheet);
    VeskoMediaAsset::SetAssetEditor(kMediaAssetSlideshow, &EditSlideshow);
}
