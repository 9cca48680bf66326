/*
 * Answers each question about an asset by looking it up again in the referenced list, so edits to
 * that list show at once and the list must outlive this object. The per-asset methods pass the
 * lookup through the two helpers below, which accept null, or test it themselves; a failed lookup
 * therefore ends as false or 0.
 */
#include "videodisc/CVCDMediaAssetList.h"

#include "core/prefs/CVeskoPrefs.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetList.h"
#include "videodisc/VeskoMediaAssetSlideshow.h"

namespace {

// The cast is unchecked, so the asset type must be tested first; null and every other type give
// null.
const VeskoMediaAssetSlideshow* Slideshow(const VeskoMediaAsset* asset)
{
    return asset && asset->GetAssetType() == kMediaAssetSlideshow
               ? static_cast<const VeskoMediaAssetSlideshow*>(asset)
               : nullptr;
}

// A picture of its own is shown on a Video CD as a slideshow of that one picture.
bool IsLonePicture(const VeskoMediaAsset* asset)
{
    return asset && asset->IsPictureAsset();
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
    const VeskoMediaAsset* a = fAssets.GetNthAsset(asset);
    return Slideshow(a) != nullptr || IsLonePicture(a);
}

bool CVCDMediaAssetList::IsVideoAsset(int32_t asset) const
{
    const VeskoMediaAsset* a = fAssets.GetNthAsset(asset);
    return a && a->IsVideoAsset();
}

// A lone picture has no slide list to count, so it is answered before the slideshow cast: 1 for
// it, the item count for a slideshow, 0 for the rest.
int32_t CVCDMediaAssetList::GetNumberOfSlides(int32_t asset) const
{
    const VeskoMediaAsset* a = fAssets.GetNthAsset(asset);
    if (IsLonePicture(a))
        return 1;
    const VeskoMediaAssetSlideshow* slideshow = Slideshow(a);
    return slideshow ? slideshow->GetNumberOfItems() : 0;
}

int32_t CVCDMediaAssetList::GetSecondsPerSlide(int32_t asset) const
{
    const VeskoMediaAsset* a = fAssets.GetNthAsset(asset);
    // As long as a slideshow made of the picture would show it.
    if (IsLonePicture(a))
        return gPrefs ? gPrefs->GetSecondsBetweenSlides()
                      : VeskoMediaAssetSlideshow::kDefaultSecondsBetweenSlides;
    // Reached only when the asset is no lone picture; 0 here means there is no slideshow to time.
    const VeskoMediaAssetSlideshow* slideshow = Slideshow(a);
    return slideshow ? slideshow->GetSecondsBetweenSlides() : 0;
}
