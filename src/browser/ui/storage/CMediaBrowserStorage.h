#pragma once

#include "browser/ui/sources/CMediaBrowserSource.h"
#include "views/tables/TTableStorage.h"

#include <cstdint>
#include <vector>

// The model behind a media-browser table: it answers the table row by row by asking the source about
// the item of that row. Local storages keep their own list of the current list's items, which they
// filter (the search field) and sort (the column headers); pass-through storages (a source that
// searches and sorts by itself) map row n to the source's item n - 1. Rows count from 1. The storage
// never owns its source; it leaves the source's callbacks and the picture queue when it goes.
class CMediaBrowserStorage : public TTableStorage {
public:
    using OwnerCallback = void (*)(Int64 list, void* data);

    // Column ids the storage sorts by.
    static constexpr uint32_t kColumnTitle = uint32_t(platform::FourCharCode("Titl"));
    static constexpr uint32_t kColumnTitle2 = uint32_t(platform::FourCharCode("2Tit"));
    static constexpr uint32_t kColumnArtist = uint32_t(platform::FourCharCode("Artt"));
    static constexpr uint32_t kColumnCount = uint32_t(platform::FourCharCode("Coun"));
    static constexpr uint32_t kColumnTime = uint32_t(platform::FourCharCode("Time"));

    // One row of a local storage; the keys are filled only by sorting.
    struct LocalItem {
        Int64 id = -1;
        TCFString key1;
        TCFString key2;
        int32_t key3 = 0;
    };

    // `list` -1 takes the source's first list on first use.
    CMediaBrowserStorage(TTableView* view, CMediaBrowserSource* source, OwnerCallback callback, void* data,
                         bool local, Int64 list);
    ~CMediaBrowserStorage() override;

    int32_t GetNumItems() override;
    void MoveItemToIndex(STableIndex, STableIndex) override {}
    void RemoveItem(STableIndex) override {}
    // Tells the table, when there is one.
    void UpdateTable() override;

    virtual Int64 GetItemID(STableIndex row);
    virtual TCFString GetItemTitle(STableIndex row);
    virtual TCFString GetItemTitle2(STableIndex row);
    virtual TIconRef GetItemIcon(STableIndex row);
    virtual TCGImage GetItemImage(STableIndex row);
    virtual TCFString GetItemArtist(STableIndex row);
    virtual TCFString GetItemDuration(STableIndex row);
    virtual TCFString GetCountSubitems(STableIndex row);
    virtual TFSSpec GetItemFSSpec(STableIndex row);
    virtual TCFString GetTooltip(STableIndex row);
    virtual int32_t IndentLevel(STableIndex) { return 0; }
    virtual bool ShowEjectButton(STableIndex) { return false; }
    virtual void DoEjectItem(STableIndex) {}
    virtual Int64 GetExportedFileSize(Int64 item);
    virtual int32_t ExportToFile(Int64 item, TFSSpec& file,
                                 CMediaBrowserSourceExportProgressClient* progress);
    virtual bool NeedEjectButtons() { return false; }
    // Type-to-select: the first row whose title starts with `text` (any case); -1 when none.
    virtual STableIndex FindFirstLineStartingWith(const TCFString& text);
    // Appends the rows of the given items, in row order (local) or in the given order (pass-through).
    virtual void GetIndicesOfItemIDs(const std::vector<LocalItem>& ids, std::vector<long>& rows);
    virtual void SetPlayingItem(STableIndex row);
    virtual void ClearPlayingItem();
    virtual void InitializeIDList(Int64 list, bool force);

    void SetSourceList(Int64 list) { InitializeIDList(list, false); }
    long GetNumLists();
    Int64 GetListID(long index);
    // Filters by the search text; a refill of the list applies it again.
    void Filter(const TCFString& text);
    void Sort(uint32_t column, bool ascending, bool force);
    void CallCallback(Int64 list);

    static void CallbackProc(Int64 list, void* storage);
    // The picture-ready callback: redraws the table given as data.
    static void UpdateItem(uint32_t key, const TCFString& name, void* data, const TCGImage& picture);

    CMediaBrowserSource* GetSource() const { return fSource; }
    Int64 GetCurrentList() const { return fList; }
    bool IsLocal() const { return fLocal; }
    const TCFString& GetFilterText() const { return fFilter; }
    Int64 GetPlayingItem() const { return fPlaying; }
    uint32_t GetSortColumn() const { return fSortColumn; }
    bool GetSortAscending() const { return fAscending; }
    const std::vector<LocalItem>& Items() const { return fItems; }

protected:
    // The row's entry of the local list, or null outside it.
    const LocalItem* Row(STableIndex row) const;
    // The row's id after the first-use fill; -1 outside the list or without a source.
    Int64 IDOfRow(STableIndex row);
    void ClearRows() { fItems.clear(); }
    void AppendRow(Int64 id) { fItems.push_back(LocalItem{id, {}, {}, 0}); }
    void SetCurrentList(Int64 list) { fList = list; }
    // The source's answer for the row's item; the empty value outside the list or without a source.
    template <class Result>
    Result AskSource(Result (CMediaBrowserSource::*question)(Int64), STableIndex row)
    {
        const Int64 id = IDOfRow(row);
        return id == -1 ? Result() : (fSource->*question)(id);
    }

private:
    bool Matches(Int64 id, const TCFString& text);
    void FilterStronger(const TCFString& text);
    void FillSortKeys(uint32_t column);
    void Rebuild(const TCFString& text);

    Int64 fList = -1;
    bool fLocal = true;
    CMediaBrowserSource* fSource = nullptr;
    uint64_t fSourceID = 0;  // to tell, without touching it, whether the source still lives
    std::vector<LocalItem> fItems;
    uint32_t fSortColumn = 0;
    bool fAscending = false;
    OwnerCallback fCallback = nullptr;
    void* fCallbackData = nullptr;
    TCFString fFilter;
    Int64 fPlaying = -1;
    TCGImage fPlayingPicture;
};
