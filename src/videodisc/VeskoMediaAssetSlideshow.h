#pragma once

#include "videodisc/OwnedAssetList.h"
#include "videodisc/VeskoMediaAsset.h"

#include <cstdint>
#include <memory>

class VeskoMediaAssetList;
class VeskoMediaAssetSinglePicture;

namespace MediaAssetKeys {
inline constexpr char kSlideDuration[] = "slide duration";
}  // namespace MediaAssetKeys

// Texts of the slideshow in string list 8117 (MediaAssetTexts).
constexpr int16_t kSlideshowUntitled = 3;
constexpr int16_t kSlideshowOneSlide = 4;
constexpr int16_t kSlideshowSlides = 5;
constexpr int16_t kSlideshowTooManySlides = 16;
// A slideshow holds at most this many slides.
constexpr int32_t kMaxSlides = 99;

// Pictures shown one after another for a fixed number of seconds each (kind 4). Made from a folder,
// from pictures dropped on it or from a project. The key slide (kept in the preview-time field) gives
// the preview. Every edit of the slide list counts as a change of the slideshow.
class VeskoMediaAssetSlideshow : public VeskoMediaAsset {
public:
    // How long each slide shows without preferences to say.
    static constexpr int32_t kDefaultSecondsBetweenSlides = 5;

    VeskoMediaAssetSlideshow();

    std::unique_ptr<VeskoMediaAsset> Duplicate() const override;
    void InitializeWithFileInfo(CFileInfo& info) override;
    void InitializeWithDictionary(CFDictionaryRef dictionary) override;
    void Save(CFMutableDictionaryRef dictionary) const override;
    int64_t GetEstimatedSize(TMediaSettingsSystem& settings) override;
    int32_t GetDurationSeconds() override;
    bool CanAcceptMediaBrowserSubAssets() const override { return true; }
    bool AssetSupportsThumbnailSlider() const override { return true; }
    bool IsMovieAsset() const override { return false; }
    int32_t GetNumberOfItems() const override;
    TCFString GetAssetDescription(int32_t index) const override;
    void SetAssetDescriptionsToDefaults(bool broadcast) override;
    void UpdatePreview() override;
    void ProviderChanged(CCollaborator* provider, int32_t message, void* info) override;
    void GetMissingItemNames(std::vector<TCFString>& names) const override;

    int32_t KeySlide() const;
    void SetKeySlide(int32_t slide);
    // After the slideshow editor closes: machine-made texts follow the new slides, the user's stay.
    void UpdateSlideshowDescriptionsIfApplicable();

    // The slide at a 1-based position when it is a picture, else null.
    VeskoMediaAssetSinglePicture* GetNthSlide(int32_t position) const;
    VeskoMediaAssetList* GetSlideList() const { return fSlides.Get(); }
    int32_t GetSecondsBetweenSlides() const { return fSecondsBetweenSlides; }
    void SetSecondsBetweenSlides(int32_t seconds);
    // Takes the slide; 'nilP' when no list can be made.
    void AddSlide(std::unique_ptr<VeskoMediaAsset> slide);
    void DisposeAssetList();

    // Whether the walk of the last folder left pictures out for the 99-slide limit.
    bool LeftOutSlides() const { return fLeftOutSlides; }
    // The slides it left out, in name order, for slideshows of their own.
    std::vector<std::unique_ptr<VeskoMediaAsset>> TakeSlidesLeftOut() { return fSlides.TakeBeyondLimit(); }

private:
    int32_t ClampedKeySlide() const;
    TCFString CountText(int32_t count) const;
    TCFString TotalTimeText() const;

    OwnedAssetList fSlides{*this};
    int32_t fSecondsBetweenSlides = kDefaultSecondsBetweenSlides;
    bool fLeftOutSlides = false;
};
