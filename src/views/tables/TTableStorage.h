#pragma once

#include "views/tables/STableIndex.h"

class TTableView;

// The data model a table shows. The model changes its data first and then tells the table through the
// notifications below.
class TTableStorage {
public:
    explicit TTableStorage(TTableView* table) : fTable(table) {}
    virtual ~TTableStorage() = default;
    TTableStorage(const TTableStorage&) = delete;
    TTableStorage& operator=(const TTableStorage&) = delete;

    virtual int32_t GetNumItems() = 0;
    // The item at `from` ends up at `to`; the items between move by one row. Removal comes first, then
    // insertion at `to` in the shortened list.
    virtual void MoveItemToIndex(STableIndex from, STableIndex to) = 0;
    // Removes the listed rows (ascending) from the last to the first, so earlier rows keep their numbers.
    virtual void RemoveItems(const TTableRowList& rows);
    virtual void RemoveItem(STableIndex row) = 0;

    virtual void UpdateTable();
    virtual void UpdateCell(STableIndex row);
    virtual void RemoveCell(STableIndex row);
    virtual void InsertCell(STableIndex row);
    virtual void MoveCell(STableIndex from, STableIndex to);

    TTableView* GetTable() const { return fTable; }

private:
    TTableView* fTable = nullptr;
};
