#include "videodisc/ui/MediaAssetEditors.h"

#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/ui/VeskoMediaAssetInfoDialog.h"

namespace {

int32_t EditWithInfoSheet(VeskoMediaAsset& asset, bool hasPrevious, bool hasNext)
{
    return VeskoMediaAssetInfoDialog::RunMediaAssetInfoDialog(&asset, hasPrevious, hasNext);
}

}  // namespace

void InstallMediaAssetEditors()
{
    VeskoMediaAsset::SetAssetEditor(VeskoMediaAsset::kAnyAssetKind, &EditWithInfoSheet);
}
