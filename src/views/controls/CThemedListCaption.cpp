/*
 * Draws the header cells of a list from skin images: a filler behind, a dividing line at the
 * right, the title, and an arrow in the sort column. DrawFilledListHeaderButton lays the
 * background in every case and then hands over to DrawListHeaderButton, which by itself adds one
 * only for a sorted or pressed cell. The images are fetched once, at construction, and used for
 * every cell.
 */
#include "views/controls/CThemedListCaption.h"

#include "views/skins/USkinImages.h"

#include <QApplication>
#include <QFontMetricsF>

namespace {

// Space kept free at the right of a sorted column's title, so that long text is shortened before
// it reaches the arrow.
constexpr int kSortArrowRoom = 16;
// The skins are light whatever the palette; their titles are dark on them.
constexpr QRgb kTitleColour = 0xFF2B3138;

QRectF ToQRectF(const Rect& rect)
{
    // QRectF takes a width and a height, while Rect holds its far edges, hence the subtractions.
    return QRectF(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

}  // namespace

CThemedListCaption::CThemedListCaption()
    : fLineImage(USkinImages::GetImage(TCFString("V8ListCaptionLine.png"))),
      fFillerImage(USkinImages::GetImage(TCFString("V8ListCaptionFiller.png"))),
      fFillerHighlightedImage(USkinImages::GetImage(TCFString("V8ListCaptionFillerHighlighted.png"))),
      fSortAscendingImage(USkinImages::GetImage(TCFString("V8ListCaptionSortAsc.png"))),
      fSortDescendingImage(USkinImages::GetImage(TCFString("V8ListCaptionSortDesc.png")))
{
}

void CThemedListCaption::DrawListHeaderBackground(CGContext* context, const Rect& rect, bool isSortColumn,
                                                  bool isPressed)
{
    USkinImages::DrawIn(context, isSortColumn || isPressed ? fFillerHighlightedImage : fFillerImage,
                        TRect(rect));
}

void CThemedListCaption::DrawListHeaderButton(CGContext* context, const TCFString& title, const Rect& rect,
                                              bool isSortColumn, bool isPressed)
{
    if (context == nullptr)
        return;
    if (isSortColumn || isPressed)
        DrawListHeaderBackground(context, rect, isSortColumn, isPressed);
    const float lineWidth = USkinImages::SizeOf(fLineImage).width;
    USkinImages::DrawIn(context, fLineImage,
                        TRect(rect.right - lineWidth, rect.top, lineWidth, float(rect.bottom - rect.top)));
    DrawListHeaderButtonTitle(context, title, rect, isSortColumn);
    if (isSortColumn) {
        // The ascending image sets the size for both directions, so the arrow does not change size
        // when the order flips.
        const CGSize arrow = USkinImages::SizeOf(fSortAscendingImage);
        // Whole-number division: a cell 22 high puts the arrow 5 below its top.
        const int top = rect.top + (rect.bottom - rect.top) / 4;
        USkinImages::DrawIn(
            context, fAscending ? fSortAscendingImage : fSortDescendingImage,
            TRect(float(rect.right - kSortArrowInset), float(top), arrow.width, arrow.height));
    }
}

void CThemedListCaption::DrawFilledListHeaderButton(CGContext* context, const TCFString& title,
                                                    const Rect& rect, bool isSortColumn, bool isPressed)
{
    DrawListHeaderBackground(context, rect, isSortColumn, isPressed);
    DrawListHeaderButton(context, title, rect, isSortColumn, isPressed);
}

void CThemedListCaption::DrawListHeaderButtonTitle(CGContext* context, const TCFString& title,
                                                   const Rect& rect, bool isSortColumn)
{
    // The context is dereferenced here without a test, so callers must pass a real one.
    QPainter& painter = context->Painter();
    QFont font = QApplication::font();
    font.setPointSizeF(font.pointSizeF() * 0.92);
    const QRectF area =
        ToQRectF(rect).adjusted(kTitleInset, 0, -(isSortColumn ? kSortArrowRoom : kTitleInset), 0);
    // A column narrower than its insets has no room for text. Returning before the save keeps save
    // and restore paired.
    if (area.width() <= 0)
        return;
    // Measured with the font used for drawing, so the shortened title fits the area.
    const QFontMetricsF metrics(font);
    painter.save();
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(kTitleColour));
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(title.Ref(), Qt::ElideRight, area.width()));
    painter.restore();
}
