#pragma once

#include <cstdint>
#include <vector>

// A row number: rows count from 1, 0 is no row. The cell of row n has the view id {'C3LL', n}.
using STableIndex = int32_t;

// Row numbers in ascending order, as the selection is handed to a storage and to a reorder.
using TTableRowList = std::vector<STableIndex>;
