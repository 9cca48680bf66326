#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// What the Video CD play lists need to know of a video disc's assets, asked by 1-based position. The
// video disc, which sits above the authoring code, answers it from its asset list.
class IVCDAssetList {
public:
    virtual ~IVCDAssetList() = default;

    virtual int32_t GetNumberOfItems() const = 0;
    // A movie becomes an MPEG track of its own.
    virtual bool IsMovieAsset(int32_t asset) const = 0;
    // A slideshow becomes one still segment per picture.
    virtual bool IsSlideshowAsset(int32_t asset) const = 0;
    // A movie read through the movie toolbox rather than an MPEG file taken as it is.
    virtual bool IsVideoAsset(int32_t asset) const = 0;
    // The pictures of a slideshow and the seconds each stays on screen.
    virtual int32_t GetNumberOfSlides(int32_t asset) const = 0;
    virtual int32_t GetSecondsPerSlide(int32_t asset) const = 0;

    int32_t GetNumberOfMovieItems() const;
};

// A plain table of assets: what the video disc hands over, and what tests describe discs with.
class CVCDAssetTable : public IVCDAssetList {
public:
    enum class Kind { kMPEGMovie, kVideoMovie, kSlideshow, kPicture };
    struct Entry {
        Kind kind = Kind::kMPEGMovie;
        int32_t slides = 0;
        int32_t secondsPerSlide = 0;
    };

    CVCDAssetTable() = default;
    explicit CVCDAssetTable(std::vector<Entry> entries) : fEntries(std::move(entries)) {}
    void Add(const Entry& entry) { fEntries.push_back(entry); }

    int32_t GetNumberOfItems() const override { return static_cast<int32_t>(fEntries.size()); }
    bool IsMovieAsset(int32_t asset) const override;
    bool IsSlideshowAsset(int32_t asset) const override;
    bool IsVideoAsset(int32_t asset) const override;
    int32_t GetNumberOfSlides(int32_t asset) const override;
    int32_t GetSecondsPerSlide(int32_t asset) const override;

private:
    const Entry& At(int32_t asset) const;  // kErrParam outside 1 to the count

    std::vector<Entry> fEntries;
};
