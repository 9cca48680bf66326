#include "videodisc/CVCDMediaAssetList.h"

#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetList.h"
#include "videodisc/VeskoMediaAssetSlideshow.h"

namespace {

const VeskoMediaAssetSlideshow* Slideshow(const VeskoMediaAsset* asset)
{
    return asset && asset->GetAssetType() == kMediaAssetSlideshow
               ? static_cast<const VeskoMediaAssetSlideshow*>(asset)
               : nullptr;
}

}  // namespace

int32_t CVCDMediaAssetList::GetNumberOfItems() const
{
    return fAssets.GetNumItems();
}

bool CVCDMediaAssetList::IsMovieAsset(int32_t asset) const
{
    const VeskoMediaAsset* a = fAssets.GetNthAsset(asset);
    return a && a->IsMovieAsset();
}

bool CVCDMediaAssetList::IsSlideshowAsset(int32_t asset) const
{
    return Slideshow(fAssets.GetNthAsset(asset)) != nullptr;
}

bool CVCDMediaAssetList::IsVideoAsset(int32_t asset) const
{
    const VeskoMediaAsset* a = fAssets.GetNthAsset(asset);
    return a && a->IsVideoAsset();
}

int32_t CVCDMediaAssetList::GetNumberOfSlides(int32_t asset) const
{
    const VeskoMediaAssetSlideshow* slideshow = Slideshow(fAssets.GetNthAsset(asset));
    return slideshow ? slideshow->GetNumberOfItems() : 0;
}

int32_t CVCDMediaAssetList::GetSecondsPerSlide(int32_t asset) const
{
    const VeskoMediaAssetSlideshow* slideshow = Slideshow(fAssets.GetNthAsset(asset));
    return slideshow ? slideshow->GetSecondsBetweenSlides() : 0;
}
