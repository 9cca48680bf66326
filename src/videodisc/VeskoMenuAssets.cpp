/*
 * Wraps each media asset in an adapter that answers the menu builder's questions by asking the
 * asset afresh, keeping no copies. Pictures are made on demand, so asking for a preview can change
 * the asset. Items are looked up by 1-based number, and one that is not found gives an empty text
 * or a null image.
 */
#include "videodisc/VeskoMenuAssets.h"

#include "media/convert/probe/CFileInfo.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetList.h"
#include "videodisc/VeskoMediaAssetSlideshow.h"

namespace {

class VeskoMenuAsset : public DVDMenuAsset {
public:
    explicit VeskoMenuAsset(VeskoMediaAsset& asset) : fAsset(asset) {}

    Kind GetMenuKind() const override
    {
        // The music folder test comes first and wins if both answer yes; whatever is neither
        // folder nor slideshow counts as a movie.
        if (fAsset.IsMusicFolderAsset())
            return Kind::kMusicFolder;
        return fAsset.IsSlideShowAsset() ? Kind::kSlideshow : Kind::kMovie;
    }
    QImage GetPreview() override
    {
        // An asset no table has shown yet has not made its picture.
        if (fAsset.GetPreview().isNull())
            fAsset.UpdatePreview();
        return fAsset.GetPreview();
    }
    TCFString GetAssetDescription(int32_t n) const override { return fAsset.GetAssetDescription(n); }

    int32_t GetItemCount() const override
    {
        // A movie reports no items, whatever number the asset itself would give.
        return GetMenuKind() == Kind::kMovie ? 0 : fAsset.GetNumberOfItems();
    }
    TCFString GetItemDescription(int32_t item, int32_t n) const override
    {
        const VeskoMediaAsset* sub = Item(item);
        return sub ? sub->GetAssetDescription(n) : TCFString();
    }
    QImage GetItemPreview(int32_t item) override
    {
        VeskoMediaAsset* sub = Item(item);
        if (!sub)
            return QImage();
        QImage preview = sub->GetPreview();
        if (preview.isNull()) {
            sub->UpdatePreview();
            preview = sub->GetPreview();
        }
        return preview;
    }
    Song GetNthSong(int32_t n) const override
    {
        Song song;
        // Songs are looked up as sub-assets directly, not through Item; when there is none, the
        // Song is returned unfilled.
        if (const VeskoMediaAsset* sub = fAsset.GetNthSubAsset(n)) {
            song.artist = sub->GetArtist();
            song.album = sub->GetAlbum();
            song.description = sub->GetAssetDescription(1);
            song.title = sub->GetTitle();
        }
        return song;
    }

    bool HasMediaDescription() const override { return fAsset.GetFileInfo() != nullptr; }
    QImage GetPreviewAtTime(int64_t ticks) override
    {
        CFileInfo* info = fAsset.GetFileInfo();
        return info ? info->GetPreview(ticks) : QImage();
    }

private:
    // A music folder's songs are its sub-assets; a slideshow's slides are only in its slide list.
    VeskoMediaAsset* Item(int32_t item) const
    {
        // Slide numbers are checked here: with five slides, 1 to 5 give a slide, while 0 and 6
        // give null, as does a missing slide list.
        if (const auto* slideshow = dynamic_cast<const VeskoMediaAssetSlideshow*>(&fAsset)) {
            VeskoMediaAssetList* slides = slideshow->GetSlideList();
            return slides != nullptr && item >= 1 && item <= slides->GetNumItems() ? slides->GetNthAsset(item)
                                                                                   : nullptr;
        }
        return fAsset.GetNthSubAsset(item);
    }

    VeskoMediaAsset& fAsset;
};

}  // namespace

VeskoMenuAssets::VeskoMenuAssets(const std::vector<VeskoMediaAsset*>& assets)
{
    for (VeskoMediaAsset* asset : assets) {
        // The pointers must not be null, as each is dereferenced here. Adapters live on the heap,
        // so the raw pointers stay valid when fAdapters grows, and both vectors keep the order of
        // the assets.
        fAdapters.push_back(std::make_unique<VeskoMenuAsset>(*asset));
        fPointers.push_back(fAdapters.back().get());
    }
}

VeskoMenuAssets::~VeskoMenuAssets() = default;
