#pragma once

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"

#include <QImage>

#include <cstdint>

// What the Video CD menu pictures and the still encoder need of a list of a project's assets, by
// 1-based position. The assets live above the authoring and answer through this.
class IVCDPictureAssets {
public:
    virtual ~IVCDPictureAssets() = default;

    virtual int32_t GetNumItems() const = 0;
    virtual TCFString GetAssetListName() const = 0;
    // The picture of the item's menu button; null when it has none. Descriptions are 1 to 3.
    virtual QImage GetPreview(int32_t item) const = 0;
    virtual TCFString GetAssetDescription(int32_t item, int32_t n) const = 0;
    // The file the item's picture is encoded from; -50 when it has none.
    virtual TFSSpec GetSourceFile(int32_t item) const = 0;
    // Gives the item the segment file its picture was encoded into.
    virtual void SetEncodedVideoSpec(int32_t item, const TFSSpec& file) = 0;
    // Makes the movie file (a menu picture) an item at the end of the list; false when it cannot be one.
    virtual bool AppendMovieFile(const TFSSpec& file) = 0;
};
