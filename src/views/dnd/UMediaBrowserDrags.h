#pragma once

#include "core/types/TFSSpec.h"
#include "platform/windowing/DragDrop.h"

#include <memory>
#include <optional>
#include <vector>

// What a drop target needs of a media-browser source: its kind and the file of one of its items.
class CMediaBrowserDragSource {
public:
    // Kinds of source.
    static constexpr int32_t kGeneric = 0;
    static constexpr int32_t kTVRecorderArchive = 1;
    static constexpr int32_t kMovieFolder = 4;

    virtual ~CMediaBrowserDragSource() = default;
    virtual int32_t SourceType() const = 0;
    // Locates or exports the item as a file and appends it; false when that fails.
    virtual bool GetSingleFileFromItem(int64_t itemID, std::vector<TFSSpec>& files) = 0;
};

// A media-browser item on a drag.
struct SMediaBrowserDragItem {
    std::weak_ptr<CMediaBrowserDragSource> source;
    int64_t itemID = 0;
    bool isList = false;  // a list (folder) rather than a single item
};

// The items of the media browser's drags, by the drag's token. The drag itself carries only the token,
// which only this process can read; the browser records its item under it for the drag's length, and
// a source that has gone in the meantime is simply not found.
class UMediaBrowserDrags {
public:
    static void Register(platform::DragToken token, SMediaBrowserDragItem item);
    static void Forget(platform::DragToken token);
    static std::optional<SMediaBrowserDragItem> Find(platform::DragToken token);
};
