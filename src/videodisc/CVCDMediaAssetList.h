#pragma once

#include "authoring/vcd/IVCDAssetList.h"

class VeskoMediaAssetList;

// A video disc's asset list as the Video CD play lists see it. A missing asset counts as neither a
// movie nor a slideshow, which the list factory refuses.
class CVCDMediaAssetList : public IVCDAssetList {
public:
    explicit CVCDMediaAssetList(const VeskoMediaAssetList& assets) : fAssets(assets) {}

    int32_t GetNumberOfItems() const override;
    bool IsMovieAsset(int32_t asset) const override;
    bool IsSlideshowAsset(int32_t asset) const override;
    bool IsVideoAsset(int32_t asset) const override;
    int32_t GetNumberOfSlides(int32_t asset) const override;
    int32_t GetSecondsPerSlide(int32_t asset) const override;

private:
    const VeskoMediaAssetList& fAssets;
};
