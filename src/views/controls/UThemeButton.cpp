/*
 * Measures, draws and tracks small buttons that have no widget of their own. GetThemeButtonRect
 * turns a kind and a corner into a rectangle, and both DrawButton and Tracker::Press use it, so
 * the area that reacts is the area that is drawn. The tracker keeps the press state and asks the
 * host widget to repaint; the host's painting code passes IsPressed back into DrawButton.
 */
#include "views/controls/UThemeButton.h"

#include <QApplication>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

namespace {

constexpr int16_t kTriangleTopOffset = 3;

struct Metrics {
    int16_t triangleWidth = 0;
    int16_t triangleHeight = 0;
    int16_t miniCheckBoxWidth = 0;
    int16_t miniCheckBoxHeight = 0;
};

// Shared by all buttons. A width of 0 means not read yet, so once filled the sizes stay as they
// are even if the application's style changes.
Metrics sMetrics;

bool PtInRect(Point point, const Rect& rect)
{
    // The right and bottom edges lie outside: with left 10 and right 22, h may be 10 to 21.
    return point.h >= rect.left && point.h < rect.right && point.v >= rect.top && point.v < rect.bottom;
}

void DrawTriangle(QPainter& painter, const QPalette& palette, const QRectF& area, bool on, bool active,
                  bool pressed)
{
    // Pointing right when closed, down when open; the pressed one takes the accent colour.
    const QColor colour = pressed  ? palette.color(QPalette::Highlight)
                          : active ? palette.color(QPalette::Active, QPalette::WindowText)
                                   : palette.color(QPalette::Mid);
    // The shares below are of this inset area. A 12-point button leaves 8 by 8, so the open
    // triangle has its flat edge 1.6 below the top and its tip at 7.2.
    const QRectF r = area.adjusted(2, 2, -2, -2);
    QPainterPath path;
    if (on) {
        path.moveTo(r.left(), r.top() + r.height() * 0.2);
        path.lineTo(r.right(), r.top() + r.height() * 0.2);
        path.lineTo(r.center().x(), r.bottom() - r.height() * 0.1);
    } else {
        path.moveTo(r.left() + r.width() * 0.2, r.top());
        path.lineTo(r.right() - r.width() * 0.1, r.center().y());
        path.lineTo(r.left() + r.width() * 0.2, r.bottom());
    }
    path.closeSubpath();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(path);
    painter.restore();
}

void DrawMiniCheckBox(QPainter& painter, const QPalette& palette, const QRect& area, bool on, bool active,
                      bool pressed)
{
    QStyleOptionButton option;
    option.rect = area;
    option.palette = palette;
    option.state = on ? QStyle::State_On : QStyle::State_Off;
    // Without State_Enabled the style draws a disabled box, and the palette is switched to its
    // disabled group to match.
    if (active)
        option.state |= QStyle::State_Enabled | QStyle::State_Active;
    else
        option.palette.setCurrentColorGroup(QPalette::Disabled);
    if (pressed)
        option.state |= QStyle::State_Sunken;
    QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter);
}

}  // namespace

void UThemeButton::ReadMetrics()
{
    QStyle* style = QApplication::style();
    if (sMetrics.triangleWidth == 0) {
        // Three quarters of a small icon, in whole numbers: 16 gives 12.
        const int side = style->pixelMetric(QStyle::PM_SmallIconSize) * 3 / 4;
        sMetrics.triangleWidth = int16_t(side);
        sMetrics.triangleHeight = int16_t(side);
    }
    if (sMetrics.miniCheckBoxWidth == 0) {
        // Two less than the normal indicator but at least 10: 13 gives 11, and 11 gives 10.
        const int side = std::max(10, style->pixelMetric(QStyle::PM_IndicatorWidth) - 2);
        sMetrics.miniCheckBoxWidth = int16_t(side);
        sMetrics.miniCheckBoxHeight = int16_t(side);
    }
}

Rect UThemeButton::GetThemeButtonRect(ThemeButtonKind kind, int16_t left, int16_t top)
{
    ReadMetrics();
    // Rect takes top, left, bottom, right. With a top of 20 and a side of 12 the triangle spans 23
    // to 35. Any other kind is measured as a mini check box.
    if (kind == kThemeDisclosureButton)
        return Rect{int16_t(top + kTriangleTopOffset), left,
                    int16_t(top + kTriangleTopOffset + sMetrics.triangleHeight),
                    int16_t(left + sMetrics.triangleWidth)};
    return Rect{top, left, int16_t(top + sMetrics.miniCheckBoxHeight),
                int16_t(left + sMetrics.miniCheckBoxWidth)};
}

void UThemeButton::DrawButton(QPainter& painter, const QPalette& palette, ThemeButtonKind kind, Point topLeft,
                              bool on, bool active, bool pressed, bool)
{
    const Rect r = GetThemeButtonRect(kind, topLeft.h, topLeft.v);
    const QRect area(r.left, r.top, r.right - r.left, r.bottom - r.top);
    if (kind == kThemeDisclosureButton)
        DrawTriangle(painter, palette, area, on, active, pressed);
    else
        DrawMiniCheckBox(painter, palette, area, on, active, pressed);
}

bool UThemeButton::Tracker::Press(QWidget* host, ThemeButtonKind kind, Point mouse, Point topLeft, bool on)
{
    const Rect rect = GetThemeButtonRect(kind, topLeft.h, topLeft.v);
    if (!PtInRect(mouse, rect))
        return false;
    fHost = host;
    fKind = kind;
    fTopLeft = topLeft;
    // Kept for the whole press: Move, Release and Redraw use this rectangle and do not measure
    // again. The host is held by plain pointer and must outlive the press.
    fRect = rect;
    fOn = on;
    fTracking = true;
    fInside = true;
    Redraw();
    return true;
}

void UThemeButton::Tracker::Move(Point mouse)
{
    if (!fTracking)
        return;
    const bool inside = PtInRect(mouse, fRect);
    // Only crossing the edge changes the look, so moves that stay on one side cause no repaint.
    if (inside != fInside) {
        fInside = inside;
        Redraw();
    }
}

bool UThemeButton::Tracker::Release(Point mouse)
{
    if (!fTracking)
        return false;
    // Cleared before the redraw, so IsPressed is already false when the host paints. A second
    // Release then answers false.
    fTracking = false;
    fInside = PtInRect(mouse, fRect);
    Redraw();
    return fInside;
}

void UThemeButton::Tracker::Redraw() const
{
    if (fHost != nullptr)
        fHost->update(QRect(fRect.left, fRect.top, fRect.right - fRect.left, fRect.bottom - fRect.top));
}
