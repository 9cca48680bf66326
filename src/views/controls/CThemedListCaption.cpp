#include "views/controls/CThemedListCaption.h"

#include "views/controls/UControlSkins.h"

#include <QApplication>
#include <QFontMetricsF>

namespace {

constexpr int kSortArrowRoom = 16;
// The skins are light whatever the palette; their titles are dark on them.
constexpr QRgb kTitleColour = 0xFF2B3138;

QRectF ToQRectF(const Rect& rect)
{
    return QRectF(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

QSizeF SizeOf(const TCGImage& image)
{
    if (!image || image.Scale() <= 0)
        return QSizeF();
    return QSizeF(image.Get()->width() / image.Scale(), image.Get()->height() / image.Scale());
}

}  // namespace

CThemedListCaption::CThemedListCaption()
    : fLineImage(GetControlSkin("V8ListCaptionLine.png")),
      fFillerImage(GetControlSkin("V8ListCaptionFiller.png")),
      fFillerHighlightedImage(GetControlSkin("V8ListCaptionFillerHighlighted.png")),
      fSortAscendingImage(GetControlSkin("V8ListCaptionSortAsc.png")),
      fSortDescendingImage(GetControlSkin("V8ListCaptionSortDesc.png"))
{
}

void CThemedListCaption::DrawListHeaderBackground(CGContext* context, const Rect& rect, bool isSortColumn,
                                                  bool isPressed)
{
    DrawImageInRect(context, isSortColumn || isPressed ? fFillerHighlightedImage : fFillerImage,
                    ToQRectF(rect));
}

void CThemedListCaption::DrawListHeaderButton(CGContext* context, const TCFString& title, const Rect& rect,
                                              bool isSortColumn, bool isPressed)
{
    if (context == nullptr)
        return;
    if (isSortColumn || isPressed)
        DrawListHeaderBackground(context, rect, isSortColumn, isPressed);
    const QSizeF line = SizeOf(fLineImage);
    DrawImageInRect(context, fLineImage,
                    QRectF(rect.right - line.width(), rect.top, line.width(), rect.bottom - rect.top));
    DrawListHeaderButtonTitle(context, title, rect, isSortColumn);
    if (isSortColumn) {
        const QSizeF arrow = SizeOf(fSortAscendingImage);
        const int top = rect.top + (rect.bottom - rect.top) / 4;
        DrawImageInRect(context, fAscending ? fSortAscendingImage : fSortDescendingImage,
                        QRectF(QPointF(rect.right - kSortArrowInset, top), arrow));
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
    QPainter& painter = context->Painter();
    QFont font = QApplication::font();
    font.setPointSizeF(font.pointSizeF() * 0.92);
    const QRectF area =
        ToQRectF(rect).adjusted(kTitleInset, 0, -(isSortColumn ? kSortArrowRoom : kTitleInset), 0);
    if (area.width() <= 0)
        return;
    const QFontMetricsF metrics(font);
    painter.save();
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(kTitleColour));
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(title.Ref(), Qt::ElideRight, area.width()));
    painter.restore();
}
