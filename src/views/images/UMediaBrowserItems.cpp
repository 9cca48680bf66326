/*
 * Passes questions about dragged items to the registered browser through one process-wide pointer,
 * which is not owned here. Each call loads the pointer once and keeps to that copy, so a browser
 * must outlive the calls and import scopes that picked it up.
 */
#include "views/images/UMediaBrowserItems.h"

#include "views/dnd/CDropArea.h"

#include <atomic>

namespace {

std::atomic<IMediaBrowserItems*> sBrowser{nullptr};

}  // namespace

IMediaBrowserItems* UMediaBrowserItems::SetBrowser(IMediaBrowserItems* browser)
{
    // Swapped in one atomic step; the caller can use the answer to put the former browser back.
    return sBrowser.exchange(browser);
}

std::vector<MediaBrowserItem> UMediaBrowserItems::ItemsOf(const CDropData& drop)
{
    IMediaBrowserItems* browser = sBrowser.load();
    if (browser == nullptr || drop.kind != flavors::kMediaBrowserItems)
        return {};
    std::vector<MediaBrowserItem> items;
    // Items follow the order of the tokens, and duplicates are kept.
    for (const platform::DragToken token : drop.tokens)
        for (const MediaBrowserItem& item : browser->ItemsOfDrag(token))
            items.push_back(item);
    return items;
}

std::vector<MediaBrowserItem> UMediaBrowserItems::ItemsOfToken(platform::DragToken token)
{
    IMediaBrowserItems* browser = sBrowser.load();
    if (browser == nullptr)
        return {};
    return browser->ItemsOfDrag(token);
}

bool UMediaBrowserItems::SourceHoldsFiles(int32_t sourceType)
{
    using namespace mediasource;
    return sourceType == kMusicLibrary || sourceType == kPhotoLibrary || sourceType == kMovieFolder ||
           sourceType == kFileBrowser || sourceType == kSearch;
}

int64_t UMediaBrowserItems::TotalBytes(const std::vector<MediaBrowserItem>& items)
{
    int64_t total = 0;
    // A size below zero adds nothing: 5, -1 and 7 give 12.
    for (const MediaBrowserItem& item : items)
        total += item.bytes > 0 ? item.bytes : 0;
    return total;
}

int32_t UMediaBrowserItems::GetSingleFileFromItem(const MediaBrowserItem& item, std::vector<TFSSpec>& files)
{
    IMediaBrowserItems* browser = sBrowser.load();
    if (browser == nullptr)
        return kErrMediaBrowserNotAvailable;
    return browser->GetSingleFileFromItem(item, files);
}

StMediaBrowserImport::StMediaBrowserImport(const CDropData& drop) : fBrowser(sBrowser.load())
{
    // From here on a non-null fBrowser means that BeginImport was called, so the destructor pairs
    // it with one EndImport on the same browser, even if another has been installed since.
    if (fBrowser != nullptr && drop.kind == flavors::kMediaBrowserItems)
        fBrowser->BeginImport(drop);
    else
        fBrowser = nullptr;
}

StMediaBrowserImport::~StMediaBrowserImport()
{
    if (fBrowser != nullptr)
        fBrowser->EndImport();
}
