/*
 * Paints row backgrounds from a palette and keeps the two scroll-bar widths between calls. The
 * shorter overloads pass the application's palette on to the full ones, which do the work. The
 * widths sit in one static cache, filled on first use and kept until FlushCache empties it.
 */
#include "views/tables/UTTableUtils.h"

#include "views/scroll/HIScrollView.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>

#include <optional>

namespace {

struct Cache {
    // Empty means not measured yet.
    std::optional<float> width;
    std::optional<float> smallWidth;
};

Cache& TheCache()
{
    static Cache cache;
    return cache;
}

TRGBColor FromQColor(const QColor& colour)
{
    // Drops the colour's own alpha.
    return TRGBColor(float(colour.redF()), float(colour.greenF()), float(colour.blueF()), 1.0f);
}

// The column being dragged, as a fixed slate grey.
const TRGBColor kDraggingFill(0.38431373f, 0.4117647f, 0.45882353f, 1.0f);

}  // namespace

namespace UTTableUtils {

TRGBColor GetSystemAlternatingRowColorForRow(STableIndex row)
{
    return GetSystemAlternatingRowColorForRow(row, QApplication::palette());
}

TRGBColor GetSystemAlternatingRowColorForRow(STableIndex row, const QPalette& palette)
{
    // Reads the Active group whatever the window's state, so stripes stay the same when it goes
    // inactive: row 1 takes Base, row 2 AlternateBase.
    return FromQColor(
        palette.color(QPalette::Active, (row % 2) != 0 ? QPalette::Base : QPalette::AlternateBase));
}

bool DrawCellBackground(CGContext* context, const TRect& rect, bool selected, STableIndex row, bool active,
                        bool alternate)
{
    return DrawCellBackground(context, rect, selected, row, active, alternate, QApplication::palette());
}

bool DrawCellBackground(CGContext* context, const TRect& rect, bool selected, STableIndex row, bool active,
                        bool alternate, const QPalette& palette)
{
    if (context == nullptr)
        return alternate;
    if (selected) {
        QColor highlight = palette.color(active ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
        // Some styles give the inactive highlight the active one's colour; an inactive window still
        // shows its selection apart, in the style's muted tone.
        if (!active && highlight == palette.color(QPalette::Active, QPalette::Highlight))
            highlight = palette.color(QPalette::Active, QPalette::Mid);
        // Made opaque so that nothing beneath shows through the selection.
        highlight.setAlpha(255);
        context->Painter().fillRect(rect.ToQRectF(), highlight);
        return alternate;
    }
    // An unselected row without shading paints nothing, leaving what is already there visible. The
    // answer reports shading, not painting: a selected row with alternate false is filled and
    // still answers false.
    if (!alternate)
        return false;
    context->Painter().fillRect(rect.ToQRectF(), GetSystemAlternatingRowColorForRow(row, palette).ToQColor());
    return alternate;
}

void FillTableRectWhileDragging(CGContext* context, const TRect& rect)
{
    if (context != nullptr)
        context->Painter().fillRect(rect.ToQRectF(), kDraggingFill.ToQColor());
}

float ScrollBarWidth(bool small)
{
    Cache& cache = TheCache();
    // Both widths are measured together, so asking for either one fills the cache for both.
    if (!cache.width || !cache.smallWidth) {
        cache.width = float(BarThickness(false));
        cache.smallWidth = float(BarThickness(true));
    }
    return small ? *cache.smallWidth : *cache.width;
}

void FlushCache()
{
    TheCache() = Cache();
}

}  // namespace UTTableUtils
