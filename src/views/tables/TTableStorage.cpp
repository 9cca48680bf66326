/*
 * Passes each change of the model on to the table's cells, and removes rows last to first.
 */
#include "views/tables/TTableStorage.h"

#include "views/tables/TTableView.h"

void TTableStorage::RemoveItems(const TTableRowList& rows)
{
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
        RemoveItem(*row);
}

void TTableStorage::UpdateTable()
{
    fTable->UpdateTable();
}

void TTableStorage::UpdateCell(STableIndex row)
{
    fTable->UpdateCell(row);
}

void TTableStorage::RemoveCell(STableIndex row)
{
    // The model is already one row shorter, so the old last row is its count plus one.
    fTable->RemoveCell(row, GetNumItems() + 1);
}

void TTableStorage::InsertCell(STableIndex row)
{
    fTable->InsertCell(row);
}

void TTableStorage::MoveCell(STableIndex from, STableIndex to)
{
    fTable->RemoveCell(from, GetNumItems());
    fTable->InsertCell(to);
}
