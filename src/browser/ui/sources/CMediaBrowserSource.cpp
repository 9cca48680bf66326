/*
 * Supplies the defaults a media-browser source falls back on, and the bookkeeping that sources
 * share. Each source enters itself in a map of live sources under its own number when it is built
 * and leaves it when destroyed, so code holding a number can ask whether the source still exists.
 * Most defaults answer with nothing, zero or false, and a derived source overrides what it
 * supports. Listeners registered with AddCallback are called by CallCallbacks with an id whose
 * meaning the derived source sets.
 */
#include "browser/ui/sources/CMediaBrowserSource.h"

#include "browser/ui/thumbnails/CThumbnailCache.h"
#include "platform/Errors.h"

#include <algorithm>
#include <map>

namespace {

// Main thread only, as every source.
std::map<uint64_t, CMediaBrowserSource*>& LiveSources()
{
    static std::map<uint64_t, CMediaBrowserSource*> sources;
    return sources;
}

// Numbers start at 1 and aren't given out again, so a number kept after its source is gone finds
// nothing, even if a new source lies at the same address.
uint64_t sNextSourceID = 1;

}  // namespace

CMediaBrowserSource::CMediaBrowserSource() : fSourceID(sNextSourceID++)
{
    LiveSources()[fSourceID] = this;
}

CMediaBrowserSource::~CMediaBrowserSource()
{
    // The derived part is already destroyed here, so the source is first made impossible to find,
    // then its thumbnail requests are cancelled.
    LiveSources().erase(fSourceID);
    CThumbnailRenderer::CancelRequestsForSource(this);
}

CMediaBrowserSource* CMediaBrowserSource::FindLiveSource(uint64_t id)
{
    const auto found = LiveSources().find(id);
    return found == LiveSources().end() ? nullptr : found->second;
}

Int64 CMediaBrowserSource::GetExportedFileSize(Int64) const
{
    return 0;
}

int32_t CMediaBrowserSource::ExportToFile(Int64, TFSSpec&, CMediaBrowserSourceExportProgressClient*)
{
    // Exporting is refused unless a source overrides this; the file is left untouched.
    return kErrParam;
}

bool CMediaBrowserSource::ItemHasAudio(Int64)
{
    return false;
}

bool CMediaBrowserSource::ItemHasVideo(Int64)
{
    return false;
}

bool CMediaBrowserSource::ItemHasData(Int64)
{
    return false;
}

EMediaSourceApplication CMediaBrowserSource::SourceType() const
{
    return kMediaSourceNone;
}

bool CMediaBrowserSource::ItemHasThumbnail(Int64)
{
    return false;
}

uint32_t CMediaBrowserSource::GetThumbnailCreatorKey()
{
    return 0;
}

TCFString CMediaBrowserSource::GetItemTitle2(Int64)
{
    return {};
}

TIconRef CMediaBrowserSource::GetItemIcon(Int64)
{
    return {};
}

TCGImage CMediaBrowserSource::GetItemImage(Int64)
{
    return {};
}

TCFString CMediaBrowserSource::GetItemArtist(Int64)
{
    return {};
}

TCFString CMediaBrowserSource::GetItemDuration(Int64)
{
    return {};
}

long CMediaBrowserSource::GetItemDurationInt(Int64)
{
    return 0;
}

TCFString CMediaBrowserSource::GetItemAlbum(Int64)
{
    return {};
}

long CMediaBrowserSource::GetTrackNr(Int64)
{
    return 0;
}

bool CMediaBrowserSource::ItemIsList(Int64)
{
    return false;
}

bool CMediaBrowserSource::ItemCanBeEjected(Int64)
{
    return false;
}

TFSSpec CMediaBrowserSource::GetItemFSSpec(Int64)
{
    return {};
}

bool CMediaBrowserSource::ItemHasVIDEO_TS(Int64)
{
    return false;
}

TFSSpec CMediaBrowserSource::GetVIDEO_TSForItem(Int64)
{
    return {};
}

TCFString CMediaBrowserSource::GetTooltipForItem(Int64 item)
{
    // GetItemTitle is virtual, so a source that supplies titles gets matching tooltips without
    // more work.
    return GetItemTitle(item);
}

TCGImage CMediaBrowserSource::GetListImage(Int64)
{
    return {};
}

TIconRef CMediaBrowserSource::GetListIcon(Int64)
{
    return {};
}

bool CMediaBrowserSource::IsListList(Int64)
{
    return false;
}

long CMediaBrowserSource::GetListIndent(Int64, bool)
{
    return 0;
}

bool CMediaBrowserSource::ListCanBeEjected(Int64, bool)
{
    return false;
}

void CMediaBrowserSource::DoEjectList(Int64) {}

bool CMediaBrowserSource::ListHasVIDEO_TS(Int64 list)
{
    // The list's id is passed on as an item id. A source that numbers lists and items apart has to
    // override this and GetVIDEO_TSForList.
    return ItemHasVIDEO_TS(list);
}

TFSSpec CMediaBrowserSource::GetVIDEO_TSForList(Int64 list)
{
    return GetVIDEO_TSForItem(list);
}

void CMediaBrowserSource::AddCallback(Callback fn, void* data)
{
    // Duplicates aren't looked for: the same function and data added twice are called twice.
    fCallbacks.push_back({fn, data});
}

void CMediaBrowserSource::CheckForUpdate() {}

TCFString CMediaBrowserSource::GetTooltipForList(Int64 list)
{
    return GetListTitle(list);
}

void CMediaBrowserSource::SetFilter(const TCFString&) {}

long CMediaBrowserSource::GetIndexForItem(Int64 list, Int64 item)
{
    // Asks for the items one by one, so the cost grows with the list; a source that keeps its own
    // order can override this.
    const long count = GetNumItems(list);
    for (long i = 0; i < count; ++i)
        if (GetItemID(list, STableIndex(i)) == item)
            return i;
    return -1;
}

void CMediaBrowserSource::CallCallbacks(Int64 id)
{
    // A callback may remove registrations (its own listener going away) or add new ones; those added
    // during this delivery hear the next one, and a removed one is never called.
    const std::vector<Registration> snapshot = fCallbacks;
    for (const Registration& registration : snapshot) {
        // Function and data must both match, as one function may serve several listeners. If A, B
        // and C are registered and A removes B, the copy still holds B but this test skips it, and
        // C is called. The list is read again after each call, so a callback must not destroy the
        // source.
        const bool stillThere = std::any_of(fCallbacks.begin(), fCallbacks.end(), [&](const Registration& r) {
            return r.fn == registration.fn && r.data == registration.data;
        });
        if (stillThere && registration.fn != nullptr)
            registration.fn(id, registration.data);
    }
}

void CMediaBrowserSource::RemoveCallbacks(void* data)
{
    // Drops each registration with this data, whatever its function. This also works from inside a
    // callback, since delivery runs over a copy.
    std::erase_if(fCallbacks, [data](const Registration& r) { return r.data == data; });
}
