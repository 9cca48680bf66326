/*
 * Paints one row of a multi-column table and turns clicks on its outline triangle into requests to
 * open or close the row. Draw lays down the background, then goes through the table's columns in
 * order and hands each description to DrawColumnOfCell, which places triangle, picture and text
 * from left to right. The triangle's rectangle is stored while drawing and read by HitTest, so a
 * click is judged against the last painted state. Column positions, widths and the dragged column
 * are read from the table at each draw and not kept here.
 */
#include "views/tables/TMultiColumnTableViewCell.h"

#include "core/ui/CFDraw.h"
#include "views/tables/UTTableUtils.h"
#include "views/text/CATSUDraw.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr float kTriangleRise = 2;
constexpr float kLargeSquare = 20;

// The colour's own alpha is dropped; the result is opaque.
TRGBColor FromQColor(const QColor& colour)
{
    return TRGBColor(float(colour.redF()), float(colour.greenF()), float(colour.blueF()), 1.0f);
}

// A small solid triangle pointing right (closed) or down (open), centred in `rect`.
void PaintTriangle(QPainter& painter, const TRect& rect, bool open, const QColor& colour)
{
    // The shorter side sets the size, so a 16 by 20 rectangle gives a side of 6.4 and the triangle
    // keeps its shape in tall rows.
    const float side = std::min(rect.Width(), rect.Height()) * 0.4f;
    const CGPoint centre = rect.Center();
    QPainterPath path;
    if (open) {
        path.moveTo(centre.x - side / 2, centre.y - side / 3);
        path.lineTo(centre.x + side / 2, centre.y - side / 3);
        path.lineTo(centre.x, centre.y + side / 2);
    } else {
        path.moveTo(centre.x - side / 3, centre.y - side / 2);
        path.lineTo(centre.x + side / 2, centre.y);
        path.lineTo(centre.x - side / 3, centre.y + side / 2);
    }
    path.closeSubpath();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, colour);
    painter.restore();
}

}  // namespace

TMultiColumnTableViewCell::TMultiColumnTableViewCell(QWidget* view) : TTableViewCell(view)
{
    // The selection and text colours depend on IsActive(), so a change of activation has to bring
    // a redraw.
    ChangeAutoInvalidateFlags(kRedrawOnActivation | kRedrawOnEnable, 0);
}

uint16_t TMultiColumnTableViewCell::GetFontID(uint32_t)
{
    return kThemeSystemFont;
}

TMultiColumnTableView* TMultiColumnTableViewCell::GetMultiColumnTableView()
{
    // Null when the row sits in no table or in one of another class; the callers here test for it.
    return dynamic_cast<TMultiColumnTableView*>(GetTableView());
}

int16_t TMultiColumnTableViewCell::HitTest(const CGPoint& where)
{
    // The width test keeps a row whose rectangle was emptied, one that is no container, from
    // reporting a hit.
    return fDisclosureRect.Width() > 0 && fDisclosureRect.Contains(where) ? kDisclosurePart : 0;
}

OSStatus TMultiColumnTableViewCell::ControlHit(int16_t part, uint32_t modifiers)
{
    if (part != kDisclosurePart)
        return eventNotHandledErr;
    if (TMultiColumnTableView* table = GetMultiColumnTableView())
        table->ToggleDisclosureAtIndex(GetCellIndex(), modifiers);
    return noErr;
}

void TMultiColumnTableViewCell::Draw(const QRegion& region, CGContext* context)
{
    TMultiColumnTableView* table = GetMultiColumnTableView();
    if (table == nullptr) {
        DrawCellBackground(context);
        return;
    }
    const uint32_t dragged = table->GetColumnBeingDragged();
    // Only a placeholder for the lookups below to fill; its id is 1 because the constructor throws
    // on 0.
    CColumnDescriptor column(1, CColumnDescriptor::kKindText, 0, false, false, TCFString(), 0);
    // An id of 0 means that no column is being dragged. During a drag the band of that column
    // stays unpainted: offset 120 and width 80 leave out 120 to 200.
    if (dragged == 0)
        DrawCellBackground(context);
    else if (table->GetColumnDescriptor(dragged, column))
        DrawCellBackgroundOmitBetween(context, column.offset, column.offset + column.width);
    // The count is read again each time: a column may draw its way into a rebuild.
    for (int32_t n = 1; n <= int32_t(table->GetNumColumns()); ++n) {
        // Column numbers start at 1. The dragged column is skipped here, so its band gets neither
        // background nor content from this row.
        if (!table->GetNthColumn(n, column) || column.id == dragged)
            continue;
        // Each column draws inside its own saved state, so a clip or colour set by one cannot
        // reach the next.
        context->SaveGState();
        DrawColumnOfCell(region, context, column);
        context->RestoreGState();
    }
}

void TMultiColumnTableViewCell::FillBackground(CGContext* context, const TRect& rect)
{
    // A custom colour replaces the standard background completely, including its selected look and
    // alternate shading.
    if (HasCustomBackgroundColor())
        context->Painter().fillRect(rect.ToQRectF(), GetBackgroundColor().ToQColor());
    else
        UTTableUtils::DrawCellBackground(context, rect, GetIsSelected(), GetCellIndex(), IsActive(),
                                         GetUseAlternateBackgroundShading(), GetView()->palette());
}

void TMultiColumnTableViewCell::DrawCellBackground(CGContext* context)
{
    FillBackground(context, Bounds());
}

void TMultiColumnTableViewCell::DrawCellBackgroundOmitBetween(CGContext* context, int32_t from, int32_t to)
{
    // With bounds from 0 to 300 and a band from 120 to 200, this fills a strip 120 wide on the
    // left and one 100 wide on the right. A band that touches an edge gets no strip on that side.
    const TRect bounds = Bounds();
    if (bounds.MinX() < float(from))
        FillBackground(context,
                       TRect(bounds.MinX(), bounds.MinY(), float(from) - bounds.MinX(), bounds.Height()));
    if (bounds.MaxX() > float(to))
        FillBackground(context, TRect(float(to), bounds.MinY(), bounds.MaxX() - float(to), bounds.Height()));
}

int32_t TMultiColumnTableViewCell::GetDisclosureTriangleContentIndent(TMultiColumnTableView& table,
                                                                      const CColumnDescriptor&)
{
    // Has to stay the same sum that DrawDisclosureTriangle returns, or content measured with one
    // and drawn with the other would not line up.
    return table.GetContentIndent(GetCellIndex()) + table.GetDisclosureWidth();
}

int32_t TMultiColumnTableViewCell::DrawDisclosureTriangle(CGContext* context, TMultiColumnTableView& table,
                                                          const CColumnDescriptor& column)
{
    const STableIndex row = GetCellIndex();
    const int32_t indent = table.GetContentIndent(row);
    const int32_t width = table.GetDisclosureWidth();
    // The stored rectangle is emptied because the row may have been a container at an earlier
    // draw, and HitTest would go on finding the old triangle. The return value still includes the
    // triangle's width: indent 16 and width 20 give 36 with or without one.
    if (!table.IndexIsContainer(row)) {
        SetDisclosureRect(TRect(0, 0, 0, 0));
        return indent + width;
    }
    const TRect bounds = Bounds();
    TRect triangle(bounds.MinX(), bounds.MinY(), float(width), bounds.Height());
    triangle.MoveBy(float(indent + column.offset), -kTriangleRise);
    // The turn is shown at once: the state is consumed so that the next draw is a plain one.
    table.ShouldAnimateDisclosure(row);
    const QPalette palette = GetView()->palette();
    QColor colour = palette.color(GetIsSelected() && IsActive() ? QPalette::HighlightedText : QPalette::Text);
    // While the triangle is the highlighted part it is drawn fainter, as feedback for the press.
    if (GetHilite() == kDisclosurePart)
        colour.setAlphaF(0.6);
    context->SaveGState();
    PaintTriangle(context->Painter(), triangle, table.IndexIsOpen(row), colour);
    // Stored after the move by indent, column offset and rise, so the click area is the full
    // rectangle around the triangle, not just its outline.
    SetDisclosureRect(triangle);
    context->RestoreGState();
    return indent + width;
}

TRect TMultiColumnTableViewCell::PictureRect(const TRect& square, uint32_t pixelWidth, uint32_t pixelHeight)
{
    // A 20 by 20 square is inset by 2 to 16 by 16. An image of 64 by 32 then keeps the width of
    // 16, gets a height of 16 * 32 / 64 = 8 and is moved down by 4 to sit in the middle.
    TRect picture = square;
    const float inset = picture.Height() >= kLargeSquare ? 2 : 1;
    picture.Inset(inset, inset);
    // Square images and icons, which pass 0 x 0, fill the inset square. The test for 0 also keeps
    // the divisions below from dividing by zero.
    if (pixelWidth == pixelHeight || pixelWidth == 0 || pixelHeight == 0)
        return picture;
    if (pixelWidth > pixelHeight) {
        const float height = picture.Width() * float(pixelHeight) / float(pixelWidth);
        return TRect(picture.MinX(), picture.MinY() + (picture.Height() - height) / 2, picture.Width(),
                     height);
    }
    const float width = picture.Height() * float(pixelWidth) / float(pixelHeight);
    return TRect(picture.MinX() + (picture.Width() - width) / 2, picture.MinY(), width, picture.Height());
}

void TMultiColumnTableViewCell::DrawColumnOfCell(const QRegion&, CGContext* context,
                                                 const CColumnDescriptor& column)
{
    TMultiColumnTableView* table = GetMultiColumnTableView();
    if (table == nullptr)
        return;
    // The distance from the column's left edge to its content; everything below is shifted right
    // and narrowed by it.
    const int32_t start = column.showsDisclosure ? DrawDisclosureTriangle(context, *table, column) : 0;

    TCFString text;
    TCGImage image;
    TIconRef icon;
    // The kind decides which hooks are asked. An icon is fetched for the mixed kind only when
    // there is no image, and a kind not listed here draws no content.
    if (column.kind == CColumnDescriptor::kKindText) {
        text = GetTextForColumn(column.id);
    } else if (column.kind == CColumnDescriptor::kKindIconAndText) {
        text = GetTextForColumn(column.id);
        image = GetImageForColumn(column.id);
        if (!image)
            icon = GetIconForColumn(column.id);
    } else if (column.kind == CColumnDescriptor::kKindIcon) {
        icon = GetIconForColumn(column.id);
    }

    const TRect bounds = Bounds();
    // With offset 100, width 200 and start 36, the content begins at 136 and is 164 wide. A
    // picture in a row 20 high then leaves 144 for the text.
    TRect rest(bounds.MinX() + float(column.offset + start), bounds.MinY(), float(column.width - start),
               bounds.Height());
    QPainter& painter = context->Painter();
    if (image || !icon.IsNull()) {
        const TRect square(rest.MinX(), rest.MinY(), rest.Height(), rest.Height());
        rest = TRect(rest.MinX() + square.Width(), rest.MinY(), rest.Width() - square.Width(), rest.Height());
        painter.save();
        // The picture's square takes its size from the row height, whatever the column's width, so
        // without this clip it would run into the next column when the column is narrow. The
        // restore below lifts the clip before the text is drawn.
        painter.setClipRect(
            TRect(bounds.MinX() + float(column.offset), bounds.MinY(), float(column.width), bounds.Height())
                .ToQRectF());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (image)
            painter.drawImage(PictureRect(square, image.Width(), image.Height()).ToQRectF(), *image.Get());
        else
            icon.Plot(painter, PictureRect(square, 0, 0).ToQRectF().toAlignedRect());
        painter.restore();
    }
    // With a margin of 8, a rest of 16 or less would give the text line a width of zero or below.
    if (text.IsEmpty() || rest.Width() <= float(2 * table->GetColumnMarginPixels()))
        return;

    CATSUDrawContext drawContext(GetFontID(column.id), context, false, true);
    const QPalette palette = GetView()->palette();
    const bool highlighted = IsActive() && GetIsSelected();
    drawContext.SetColor(FromQColor(palette.color(highlighted ? QPalette::HighlightedText : QPalette::Text)));
    drawContext.SetTruncation(column.truncation);
    const float margin = float(table->GetColumnMarginPixels());
    float baseline = rest.MinY() + rest.Height() / 2;
    // Centres ascent and descent together in the row: with height 20, ascent 12 and descent 4 the
    // baseline lies (20 + 8) / 2 = 14 below the top, and the text spans 2 to 18. Without a style
    // the baseline stays at mid-height.
    if (drawContext.Style() != nullptr) {
        const QFontMetricsF metrics(drawContext.Style()->Font());
        baseline = rest.MinY() + (rest.Height() + float(metrics.ascent() - metrics.descent())) / 2;
    }
    // The y passed here is the baseline, not the top of the text.
    const TRect line(rest.MinX() + margin, baseline, rest.Width() - 2 * margin, rest.Height());
    CATSUDraw::DrawString(text, drawContext, line, kTruncMiddle, true);
}
