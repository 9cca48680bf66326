#pragma once

#include "core/types/TCFString.h"

#include <QImage>

#include <cstdint>

// What the menu builder needs of one item of a disc project. The project's media assets live above the
// authoring and answer through this; the builder neither owns nor changes them.
class DVDMenuAsset {
public:
    enum class Kind : int32_t { kMovie = 0, kMusicFolder = 1, kSlideshow = 2 };

    // The texts of one song of a music folder, as its file gives them; empty where it has none.
    struct Song {
        TCFString artist;
        TCFString album;
        TCFString description;  // the song's first description
        TCFString title;
    };

    virtual ~DVDMenuAsset() = default;

    virtual Kind GetMenuKind() const = 0;
    // The picture of the asset's title button; null when it has none.
    virtual QImage GetPreview() = 0;
    // Descriptions 1 to 3.
    virtual TCFString GetAssetDescription(int32_t n) const = 0;

    // Songs of a music folder or slides of a slideshow; 0 for a movie.
    virtual int32_t GetItemCount() const { return 0; }
    // Item n (1-based): its descriptions 1 to 3 and (slides) its preview, made when it has none yet.
    virtual TCFString GetItemDescription(int32_t, int32_t) const { return TCFString(); }
    virtual QImage GetItemPreview(int32_t) { return QImage(); }
    virtual Song GetNthSong(int32_t) const { return Song(); }

    // A movie: whether it has a media description, and its picture at a time (90 kHz ticks from its start).
    virtual bool HasMediaDescription() const { return false; }
    virtual QImage GetPreviewAtTime(int64_t) { return QImage(); }
};
