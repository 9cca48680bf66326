/*
 * Answers a table row by row, turning a 1-based row into an item id and putting the question to
 * the source. A local storage works on fItems, its own copy of the current list's ids, which
 * Filter thins out and Sort orders; a pass-through storage keeps no rows and forwards both lookups
 * and search text. Row access goes through InitializeIDList first, so a list that could not be
 * found at construction is looked for again. When the source announces a change, CallbackProc
 * refills the rows, updates the table and then tells the owner.
 */
#include "browser/ui/storage/CMediaBrowserStorage.h"

#include "browser/ui/thumbnails/CThumbnailCache.h"
#include "framework/app/CApplication.h"
#include "platform/Errors.h"
#include "views/images/UCGImagePool.h"
#include "views/tables/THugeMultiColumnTableView.h"

#include <algorithm>

namespace {

// A preview playing meanwhile buffers ahead this long per item the filter reads.
constexpr int32_t kFilterLatencyMilliseconds = 1000;

// Case-insensitive, and blind to how accented letters are composed.
bool Contains(const TCFString& text, const TCFString& part)
{
    if (text.IsEmpty())
        return false;
    // Both sides are composed first, so an e followed by a combining acute accent matches the
    // single letter é. A negative location means that the part was not found.
    return text.Normalize(kCFStringNormalizationFormC)
               .Find(part.Normalize(kCFStringNormalizationFormC), kCFCompareCaseInsensitive)
               .location >= 0;
}

int CompareCaseBlind(const TCFString& a, const TCFString& b)
{
    // QString::compare promises only the sign of its result, so it is reduced to -1, 0 or 1 here.
    const int result = QString::compare(a.Ref(), b.Ref(), Qt::CaseInsensitive);
    return result < 0 ? -1 : result > 0 ? 1 : 0;
}

int CompareNumbers(int32_t a, int32_t b)
{
    return a < b ? -1 : a > b ? 1 : 0;
}

// The order of two rows by a column: -1, 0 or +1.
int CompareRows(uint32_t column, const CMediaBrowserStorage::LocalItem& a,
                const CMediaBrowserStorage::LocalItem& b)
{
    // Only the keys that FillSortKeys sets for the same column are read, so a new column needs a
    // case in both switches. For the artist column, two rows with equal artist and album are
    // ordered by key3, the track number, so track 2 comes before track 10.
    int result = 0;
    switch (column) {
    case CMediaBrowserStorage::kColumnTitle: return CompareCaseBlind(a.key1, b.key1);
    case CMediaBrowserStorage::kColumnTitle2:
        result = CompareCaseBlind(a.key1, b.key1);
        return result != 0 ? result : CompareCaseBlind(a.key2, b.key2);
    case CMediaBrowserStorage::kColumnArtist:
        result = CompareCaseBlind(a.key1, b.key1);
        if (result == 0)
            result = CompareCaseBlind(a.key2, b.key2);
        return result != 0 ? result : CompareNumbers(a.key3, b.key3);
    case CMediaBrowserStorage::kColumnCount:
    case CMediaBrowserStorage::kColumnTime: return CompareNumbers(a.key3, b.key3);
    default: return 0;
    }
}

int32_t Clamp32(long value)
{
    // Where long has 64 bits, a plain cast could turn a large count negative; 3000000000 becomes
    // 2147483647 instead.
    return int32_t(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

CMediaBrowserStorage::CMediaBrowserStorage(TTableView* view, CMediaBrowserSource* source,
                                           OwnerCallback callback, void* data, bool local, Int64 list)
    : TTableStorage(view), fLocal(local), fSource(source),
      fSourceID(source != nullptr ? source->GetSourceID() : 0), fCallback(callback), fCallbackData(data),
      fPlayingPicture(UCGImagePool::GetImage(TCFString("MBIsPlaying.svg")))
{
    // `this` is the registration's data: CallbackProc casts it back to the storage, and the
    // destructor removes the registration by it.
    if (fSource != nullptr)
        fSource->AddCallback(&CMediaBrowserStorage::CallbackProc, this);
    // This runs the base version even for a derived storage, since the derived part does not exist
    // yet; a subclass with rows of its own has to fill them in its own constructor.
    InitializeIDList(list, false);
}

CMediaBrowserStorage::~CMediaBrowserStorage()
{
    // A change announced later, or a picture finished later, must not reach this storage or its table.
    if (fSource != nullptr && CMediaBrowserSource::FindLiveSource(fSourceID) == fSource)
        fSource->RemoveCallbacks(this);
    // The table, not the storage, is the data handed over with the picture requests in
    // GetItemImage, so the requests are cancelled by the table.
    CThumbnailRenderer::CancelRequestsForData(GetTable());
}

int32_t CMediaBrowserStorage::GetNumItems()
{
    if (fSource == nullptr)
        return 0;
    // While fList is still -1 this asks the source for its first list again; once a local list is
    // loaded it returns at once.
    InitializeIDList(fList, false);
    if (fLocal)
        return int32_t(fItems.size());
    return Clamp32(fSource->GetNumItems(fList));
}

void CMediaBrowserStorage::UpdateTable()
{
    if (GetTable() != nullptr)
        TTableStorage::UpdateTable();
}

const CMediaBrowserStorage::LocalItem* CMediaBrowserStorage::Row(STableIndex row) const
{
    // The cast to size_t comes after the test for rows below 1, since a negative row would
    // otherwise turn into a huge index.
    if (row < 1 || size_t(row) > fItems.size())
        return nullptr;
    return &fItems[size_t(row - 1)];
}

Int64 CMediaBrowserStorage::IDOfRow(STableIndex row)
{
    if (fSource == nullptr)
        return -1;
    InitializeIDList(fList, false);
    if (fLocal) {
        const LocalItem* item = Row(row);
        return item != nullptr ? item->id : Int64(-1);
    }
    // Rows count from 1 and the source's items from 0: row 3 asks for index 2, and with three
    // items row 4 answers -1.
    if (row < 1 || row > fSource->GetNumItems(fList))
        return -1;
    return fSource->GetItemID(fList, row - 1);
}

Int64 CMediaBrowserStorage::GetItemID(STableIndex row)
{
    return IDOfRow(row);
}

TCFString CMediaBrowserStorage::GetItemTitle(STableIndex row)
{
    return AskSource(&CMediaBrowserSource::GetItemTitle, row);
}

TCFString CMediaBrowserStorage::GetItemTitle2(STableIndex row)
{
    return AskSource(&CMediaBrowserSource::GetItemTitle2, row);
}

TIconRef CMediaBrowserStorage::GetItemIcon(STableIndex row)
{
    return AskSource(&CMediaBrowserSource::GetItemIcon, row);
}

TCGImage CMediaBrowserStorage::GetItemImage(STableIndex row)
{
    const Int64 id = IDOfRow(row);
    if (id == -1)
        return {};
    // The playing mark goes before the thumbnail, so it also shows on items that have no picture.
    if (id == fPlaying)
        return fPlayingPicture;
    if (!fSource->ItemHasThumbnail(id))
        return {};
    // The creator key and the decimal id together name the picture in the cache. UpdateItem gets
    // the table as its data and redraws it when the picture is ready.
    return CThumbnailCache::GetImage(
        fSource->GetThumbnailCreatorKey(), TCFString::CFPrintf("%lld", (long long)id),
        std::make_unique<CThumbnailCreatorMB>(fSource, id), &UpdateItem, GetTable(), false, TCGImage());
}

TCFString CMediaBrowserStorage::GetItemArtist(STableIndex row)
{
    return AskSource(&CMediaBrowserSource::GetItemArtist, row);
}

TCFString CMediaBrowserStorage::GetItemDuration(STableIndex row)
{
    return AskSource(&CMediaBrowserSource::GetItemDuration, row);
}

TCFString CMediaBrowserStorage::GetCountSubitems(STableIndex row)
{
    const Int64 id = IDOfRow(row);
    if (id == -1 || !fSource->ItemIsList(id))
        return {};
    // An item that is a list is used directly as a list id here, so both share one numbering in
    // the source.
    return TCFString::CFPrintf("%ld", fSource->GetNumItems(id));
}

TFSSpec CMediaBrowserStorage::GetItemFSSpec(STableIndex row)
{
    return AskSource(&CMediaBrowserSource::GetItemFSSpec, row);
}

TCFString CMediaBrowserStorage::GetTooltip(STableIndex row)
{
    const Int64 id = IDOfRow(row);
    if (id == -1)
        return {};
    return fSource->ItemIsList(id) ? fSource->GetTooltipForList(id) : fSource->GetTooltipForItem(id);
}

Int64 CMediaBrowserStorage::GetExportedFileSize(Int64 item)
{
    return fSource != nullptr ? fSource->GetExportedFileSize(item) : Int64(0);
}

int32_t CMediaBrowserStorage::ExportToFile(Int64 item, TFSSpec& file,
                                           CMediaBrowserSourceExportProgressClient* progress)
{
    return fSource != nullptr ? fSource->ExportToFile(item, file, progress) : kErrParam;
}

STableIndex CMediaBrowserStorage::FindFirstLineStartingWith(const TCFString& text)
{
    if (fSource == nullptr)
        return -1;
    InitializeIDList(fList, false);
    if (fLocal) {
        // The search runs over the filtered and sorted rows, so the answer is the first match as
        // the table shows it.
        for (size_t i = 0; i < fItems.size(); ++i)
            if (fSource->GetItemTitle(fItems[i].id).HasPrefix(text, true))
                return STableIndex(i + 1);
        return -1;
    }
    const long count = fSource->GetNumItems(fList);
    for (long i = 0; i < count; ++i)
        if (fSource->GetItemTitle(fSource->GetItemID(fList, STableIndex(i))).HasPrefix(text, true))
            return STableIndex(i + 1);
    return -1;
}

void CMediaBrowserStorage::GetIndicesOfItemIDs(const std::vector<LocalItem>& ids, std::vector<long>& rows)
{
    if (fSource == nullptr)
        return;
    InitializeIDList(fList, false);
    if (fLocal) {
        // Walking the rows rather than the ids gives ascending row numbers and reports a row once
        // even if its id was passed twice. Ids that the filter has hidden add nothing.
        for (size_t i = 0; i < fItems.size(); ++i)
            if (std::any_of(ids.begin(), ids.end(),
                            [&](const LocalItem& item) { return item.id == fItems[i].id; }))
                rows.push_back(long(i + 1));
        return;
    }
    // The source answers a 0-based index, or -1 for an item not in the list, which is skipped;
    // index 0 becomes row 1.
    for (const LocalItem& item : ids)
        if (const long index = fSource->GetIndexForItem(fList, item.id); index >= 0)
            rows.push_back(index + 1);
}

void CMediaBrowserStorage::SetPlayingItem(STableIndex row)
{
    const Int64 id = IDOfRow(row);
    // A row outside the list leaves the earlier mark in place; ClearPlayingItem is the way to
    // remove it. The mark is kept by id, so it stays with its item when sorting or filtering moves
    // the rows.
    if (id == -1 || id == fPlaying)
        return;
    fPlaying = id;
    if (TTableView* table = GetTable())
        table->Invalidate();
}

void CMediaBrowserStorage::ClearPlayingItem()
{
    if (fPlaying == -1)
        return;
    fPlaying = -1;
    if (TTableView* table = GetTable())
        table->Invalidate();
}

void CMediaBrowserStorage::InitializeIDList(Int64 list, bool force)
{
    // -1 stands for the source's first list. Without a source GetListID answers -1 again, and an
    // unforced call on a new local storage then ends at the comparison below.
    if (list == -1)
        list = GetListID(0);
    if (!fLocal) {
        fList = list;
        return;
    }
    // Row lookups come through here constantly, so an unchanged list must not be read again. A
    // changed library keeps the same list id, which is why CallbackProc passes `force`.
    if (list == fList && !force)
        return;
    fList = list;
    fItems.clear();
    if (fSource == nullptr)
        return;
    const long count = fSource->GetNumItems(list);
    fItems.reserve(size_t(std::max<long>(count, 0)));
    for (long i = 0; i < count; ++i)
        AppendRow(fSource->GetItemID(list, STableIndex(i)));
    // The new rows have empty keys and the sort column has not changed, so without `force` Sort
    // would return before filling the keys or ordering the rows.
    Sort(fSortColumn, fAscending, true);
    // The search field still shows its text: the refilled rows are what it finds.
    if (!fFilter.IsEmpty())
        FilterStronger(fFilter);
}

long CMediaBrowserStorage::GetNumLists()
{
    return fSource != nullptr ? fSource->GetNumLists(true) : 0;
}

Int64 CMediaBrowserStorage::GetListID(long index)
{
    return fSource != nullptr ? fSource->GetListID(index, true) : Int64(-1);
}

bool CMediaBrowserStorage::Matches(Int64 id, const TCFString& text)
{
    if (text.IsEmpty())
        return true;
    if (Contains(fSource->GetItemTitle(id), text) || Contains(fSource->GetItemArtist(id), text))
        return true;
    // A row that is a list, as a folder among all folders, shows while it holds what is looked for.
    if (!fSource->ItemIsList(id))
        return false;
    // The search goes one level deep: members that are lists themselves are not opened, and the
    // list's own id and id 0 are passed over.
    const long count = fSource->GetNumItems(id);
    for (long i = 0; i < count; ++i) {
        const Int64 member = fSource->GetItemID(id, STableIndex(i));
        if (member != id && member != 0 && !fSource->ItemIsList(member) &&
            (Contains(fSource->GetItemTitle(member), text) || Contains(fSource->GetItemArtist(member), text)))
            return true;
    }
    return false;
}

void CMediaBrowserStorage::FilterStronger(const TCFString& text)
{
    if (!fLocal) {
        if (fSource != nullptr)
            fSource->SetFilter(text);
        return;
    }
    // Rows are only dropped here, never brought back, so the text has to narrow what is already
    // shown. The survivors keep their order and need no new sort.
    std::vector<LocalItem> kept;
    kept.reserve(fItems.size());
    for (const LocalItem& item : fItems)
        if (Matches(item.id, text))
            kept.push_back(item);
    if (kept.size() != fItems.size())
        fItems = std::move(kept);
}

void CMediaBrowserStorage::Rebuild(const TCFString& text)
{
    if (fSource != nullptr) {
        fItems.clear();
        // Starting from the source's full list brings back the rows that an earlier text had
        // dropped.
        const long count = fSource->GetNumItems(fList);
        for (long i = 0; i < count; ++i) {
            CApplication::AnticipateSoundPlayerLatency(kFilterLatencyMilliseconds);
            const Int64 id = fSource->GetItemID(fList, STableIndex(i));
            if (Matches(id, text))
                AppendRow(id);
        }
        Sort(fSortColumn, fAscending, true);
    }
    fFilter = text;
}

void CMediaBrowserStorage::Filter(const TCFString& text)
{
    if (!fLocal) {
        if (fSource != nullptr)
            fSource->SetFilter(text);
        fFilter = text;
        return;
    }
    InitializeIDList(fList, false);
    // With no text before or after, the rows are already complete; an empty table still goes on to
    // the rebuild.
    if (text.IsEmpty() && fFilter.IsEmpty() && !fItems.empty())
        return;
    if (!text.IsEmpty()) {
        if (text == fFilter)
            return;
        // A text that lengthens the old one can work on the rows on show: going from "ja" to
        // "jazz" only drops rows. Going back from "jazz" to "ja", or to no text, needs rows that
        // are gone and ends in the rebuild.
        if (fFilter.IsEmpty() || text.HasPrefix(fFilter)) {
            FilterStronger(text);
            fFilter = text;
            return;
        }
    }
    // Sorting inside the rebuild must not filter again with the old text.
    fFilter = TCFString();
    Rebuild(text);
}

void CMediaBrowserStorage::FillSortKeys(uint32_t column)
{
    // The keys are fetched once per row before sorting, so the comparisons do not have to ask the
    // source again and again.
    for (LocalItem& item : fItems) {
        switch (column) {
        case kColumnTitle:
            item.key1 = fSource->GetItemTitle(item.id);
            item.key3 = 0;
            break;
        case kColumnTitle2:
            item.key1 = fSource->GetItemTitle(item.id);
            item.key2 = fSource->GetItemTitle2(item.id);
            item.key3 = 0;
            break;
        case kColumnArtist:
            item.key1 = fSource->GetItemArtist(item.id);
            item.key2 = fSource->GetItemAlbum(item.id);
            item.key3 = Clamp32(fSource->GetTrackNr(item.id));
            break;
        case kColumnCount:
            item.key1 = TCFString();
            // Counts and durations are compared as numbers, which puts 9 before 10; as text, "10"
            // would come first.
            item.key3 = Clamp32(fSource->GetNumItems(item.id));
            break;
        case kColumnTime:
            item.key1 = TCFString();
            item.key3 = Clamp32(fSource->GetItemDurationInt(item.id));
            break;
        default: break;
        }
    }
}

void CMediaBrowserStorage::Sort(uint32_t column, bool ascending, bool force)
{
    if (!fLocal)
        return;
    // Both comparisons must come before the fields are overwritten, or no change would ever be
    // seen.
    const bool columnChanged = column != fSortColumn;
    const bool directionChanged = ascending != fAscending;
    fSortColumn = column;
    fAscending = ascending;
    if (fSource != nullptr && (columnChanged || force))
        FillSortKeys(column);
    if (!columnChanged && !directionChanged && !force)
        return;
    if (column == 0) {
        // No sort column: the rows keep the order they have.
        if (columnChanged || directionChanged) {
            const TCFString text = fFilter;
            // Filter returns without touching the rows when the text is the one in force, except
            // that an empty table without a text is rebuilt.
            Filter(text);
        }
        return;
    }
    // The rows are already in order by this column and their keys are current, so turning them
    // round is enough. With `force` the keys were just fetched anew and may differ, so a real sort
    // is needed.
    if (!columnChanged && directionChanged && !force) {
        std::reverse(fItems.begin(), fItems.end());
        return;
    }
    std::sort(fItems.begin(), fItems.end(), [column, ascending](const LocalItem& a, const LocalItem& b) {
        const int result = CompareRows(column, a, b);
        // Equal rows must answer false in both directions, as std::sort requires; negating the
        // ascending test for the descending order would break that.
        return ascending ? result < 0 : result > 0;
    });
}

void CMediaBrowserStorage::CallCallback(Int64 list)
{
    if (fCallback != nullptr)
        fCallback(list, fCallbackData);
}

void CMediaBrowserStorage::CallbackProc(Int64 list, void* data)
{
    auto* storage = static_cast<CMediaBrowserStorage*>(data);
    if (storage == nullptr)
        return;
    // The table remembers its selection by item before the rows change under it, and finds it again
    // when it is told.
    if (auto* table = dynamic_cast<THugeMultiColumnTableView*>(storage->GetTable()))
        table->PreserveSelection();
    // The refill reads the storage's own current list; the announced `list` is only passed on to
    // the owner. The call is virtual, so a playlist storage refills with lists here.
    storage->InitializeIDList(storage->fList, true);
    storage->UpdateTable();
    // The owner hears of the change last, when rows and table are up to date and can be asked.
    storage->CallCallback(list);
}

void CMediaBrowserStorage::UpdateItem(uint32_t, const TCFString&, void* data, const TCGImage&)
{
    // The key and name of the finished picture are not used: the whole table is redrawn, and null
    // data, from a storage without a table, does nothing.
    if (auto* table = static_cast<TTableView*>(data))
        table->Invalidate();
}
