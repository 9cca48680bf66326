#pragma once

#include "framework/tables/CTable.h"

#include <utility>
#include <vector>

using Cells = std::vector<std::pair<int, int>>;  // (row, column)

// The selected cells in row order, walked the way a caller does: GetSelect, then NextCell.
inline Cells Selected(const CTable& table)
{
    Cells cells;
    Point cell{0, 0};
    while (table.GetSelect(true, &cell)) {
        cells.emplace_back(cell.v, cell.h);
        if (!table.NextCell(true, true, &cell))
            break;
    }
    return cells;
}

// The selected rows of the first column.
inline std::vector<int> SelectedRows(const CTable& table)
{
    std::vector<int> rows;
    for (int16_t row = 0; row < table.GetRowCount(); ++row) {
        if (table.IsSelected(Point{row, 0}))
            rows.push_back(row);
    }
    return rows;
}
