#pragma once

#include "browser/ui/frame/CMediaBrowserTestTable.h"

#include <cstdint>
#include <initializer_list>

// One column of a source's table: its id and cell kind (those of the storage and the table), width,
// entry of the column-title list and least width.
struct SMediaBrowserColumn {
    uint32_t id = 0;
    uint32_t kind = 0;
    int32_t width = 0;
    int16_t title = 0;
    int32_t minimumWidth = 0;
};

// Adds the columns, all resizable, then the header when asked, and gives `elastic` the room the table
// has left, once.
void AddMediaBrowserColumns(TMediaBrowserTable* table, std::initializer_list<SMediaBrowserColumn> columns,
                            bool header, uint32_t elastic);
