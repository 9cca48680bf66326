#pragma once

#include "core/types/TFSSpec.h"
#include "platform/windowing/DragDrop.h"

#include <cstdint>
#include <vector>

class CDropData;

// Kinds of media-browser sources.
namespace mediasource {
constexpr int32_t kGeneric = 0;
constexpr int32_t kRecorderArchive = 1;
constexpr int32_t kMusicLibrary = 2;
constexpr int32_t kPhotoLibrary = 3;
constexpr int32_t kMovieFolder = 4;
constexpr int32_t kDVDVideo = 5;
constexpr int32_t kFileBrowser = 6;
constexpr int32_t kRecordingsList = 7;
constexpr int32_t kSearch = 8;
}  // namespace mediasource

// One dragged media-browser item as the browser describes it.
struct MediaBrowserItem {
    int32_t sourceType = mediasource::kGeneric;
    uint64_t itemID = 0;
    bool container = false;
    int64_t bytes = 0;
    uint64_t sourceID = 0;  // the browser's id of the live source, never an address
};

// The answer while no media browser is registered.
constexpr int32_t kErrMediaBrowserNotAvailable = int32_t(0x80000003u);

// The media browser, above the views, answers for the items of its drags; it registers itself here.
// A drag carries only a token that this process issued; the browser knows what it stands for.
class IMediaBrowserItems {
public:
    // The items a token stands for; empty for a token that is not the browser's.
    virtual std::vector<MediaBrowserItem> ItemsOfDrag(platform::DragToken token) = 0;
    // Exports or finds the item as a file and appends it; an error code when it cannot.
    virtual int32_t GetSingleFileFromItem(const MediaBrowserItem& item, std::vector<TFSSpec>& files) = 0;
    // The exports between the two calls report to one progress window, sized for all the drop's items;
    // once the user has stopped it, no further item is exported. Calls nest.
    virtual void BeginImport(const CDropData&) {}
    virtual void EndImport() {}

protected:
    ~IMediaBrowserItems() = default;
};

class UMediaBrowserItems {
public:
    // Installs the browser (null removes it); answers the one installed before.
    static IMediaBrowserItems* SetBrowser(IMediaBrowserItems* browser);
    // The items of a media-browser drop; empty without a browser.
    static std::vector<MediaBrowserItem> ItemsOf(const CDropData& drop);
    // The items a token of a drag stands for; empty without a browser or for a token not its own.
    static std::vector<MediaBrowserItem> ItemsOfToken(platform::DragToken token);
    // Sources whose items can become files: music and photo libraries, movie folders, the file
    // browser and searches.
    static bool SourceHoldsFiles(int32_t sourceType);
    // The byte size of all items.
    static int64_t TotalBytes(const std::vector<MediaBrowserItem>& items);
    // Appends the item's file; kErrMediaBrowserNotAvailable without a browser.
    static int32_t GetSingleFileFromItem(const MediaBrowserItem& item, std::vector<TFSSpec>& files);
};

// The exports of one drop, for as long as the object lives, under one progress window.
class StMediaBrowserImport {
public:
    explicit StMediaBrowserImport(const CDropData& drop);
    ~StMediaBrowserImport();
    StMediaBrowserImport(const StMediaBrowserImport&) = delete;
    StMediaBrowserImport& operator=(const StMediaBrowserImport&) = delete;

private:
    IMediaBrowserItems* fBrowser = nullptr;
};
