/*
 * Fills the inherited rows with list ids in place of item ids, so the base class's row lookup
 * works unchanged while the overrides put the source's list questions to those ids.
 */
#include "browser/ui/storage/CMediaBrowserPlaylistStorage.h"

#include "browser/ui/thumbnails/CThumbnailCache.h"

CMediaBrowserPlaylistStorage::CMediaBrowserPlaylistStorage(TTableView* view, CMediaBrowserSource* source,
                                                           OwnerCallback callback, void* data)
    : CMediaBrowserStorage(view, source, callback, data, true, -1)
{
    // During base construction a virtual call runs the base version, which loads the items of the
    // first list; this call replaces them with the lists.
    InitializeIDList(0, true);
}

void CMediaBrowserPlaylistStorage::UpdateTable()
{
    InitializeIDList(0, true);
    CMediaBrowserStorage::UpdateTable();
}

void CMediaBrowserPlaylistStorage::InitializeIDList(Int64, bool force)
{
    // The base class's row lookup calls this with `force` false, when the rows are already filled.
    // The list argument has no effect, because the rows are the lists themselves.
    if (!force)
        return;
    ClearRows();
    CMediaBrowserSource* source = GetSource();
    if (source == nullptr)
        return;
    // GetListID below gets the same false, so count and index refer to the same numbering.
    const long count = source->GetNumLists(false);
    for (long i = 0; i < count; ++i)
        AppendRow(source->GetListID(i, false));
}

TCFString CMediaBrowserPlaylistStorage::GetItemTitle(STableIndex row)
{
    const Int64 id = IDOfRow(row);
    // An id other than -1 implies a source, because IDOfRow answers -1 without one; the other row
    // methods rely on this too.
    return id == -1 ? TCFString() : GetSource()->GetListTitle(id);
}

TIconRef CMediaBrowserPlaylistStorage::GetItemIcon(STableIndex row)
{
    const Int64 id = IDOfRow(row);
    return id == -1 ? TIconRef() : GetSource()->GetListIcon(id);
}

TCGImage CMediaBrowserPlaylistStorage::GetItemImage(STableIndex row)
{
    const Int64 id = IDOfRow(row);
    if (id == -1 || !GetSource()->ItemHasThumbnail(id))
        return {};
    CMediaBrowserSource* source = GetSource();
    // The trailing star keeps a list's picture apart from an item's of the same id.
    return CThumbnailCache::GetImage(
        source->GetThumbnailCreatorKey(), TCFString::CFPrintf("%lld*", (long long)id),
        std::make_unique<CThumbnailCreatorMB2>(source, id), &UpdateItem, GetTable(), false, TCGImage());
}

int32_t CMediaBrowserPlaylistStorage::IndentLevel(STableIndex row)
{
    const Int64 id = IDOfRow(row);
    return id == -1 ? 0 : int32_t(GetSource()->GetListIndent(id, false));
}

bool CMediaBrowserPlaylistStorage::ShowEjectButton(STableIndex row)
{
    const Int64 id = IDOfRow(row);
    return id != -1 && GetSource()->ListCanBeEjected(id, false);
}

void CMediaBrowserPlaylistStorage::DoEjectItem(STableIndex row)
{
    if (const Int64 id = IDOfRow(row); id != -1)
        GetSource()->DoEjectList(id);
}
