#pragma once

#include "views/graphics/CGContext.h"
#include "views/graphics/Colors.h"
#include "views/graphics/Geometry.h"
#include "views/tables/STableIndex.h"

#include <QPalette>

// Drawing shared by every table and the multi-column header: alternating row colours, cell
// backgrounds, the fill of a column being dragged and scroll-bar widths. The colours come from the
// application palette, so they follow a light or dark theme.
namespace UTTableUtils {

// The odd-row colour for odd rows (1, 3, ...), the even-row colour for even rows; alpha 1. Without a
// palette, the application's.
TRGBColor GetSystemAlternatingRowColorForRow(STableIndex row);
TRGBColor GetSystemAlternatingRowColorForRow(STableIndex row, const QPalette& palette);
// Selected rows take the highlight (the inactive one when not active); otherwise, with `alternate`,
// the row's alternating colour. Answers `alternate`.
bool DrawCellBackground(CGContext* context, const TRect& rect, bool selected, STableIndex row, bool active,
                        bool alternate);
bool DrawCellBackground(CGContext* context, const TRect& rect, bool selected, STableIndex row, bool active,
                        bool alternate, const QPalette& palette);
void FillTableRectWhileDragging(CGContext* context, const TRect& rect);
float ScrollBarWidth(bool small);
// Forgets the cached widths (after a change of style).
void FlushCache();

}  // namespace UTTableUtils
