/*
 * Draws a small arrow in a popup pane, grayed while the pane is inactive, and supplies the screen
 * point where the menu opens. IViewTemp sets up the base pane first and then IArrowPopupPaneX adds
 * the border. Draw asks ArrowPlacement which icon suits the width, and Activate and Deactivate
 * repaint the pane and its border on a real change of state.
 */
#include "framework/controls/CArrowPopupPane.h"

#include "framework/views/CPaneBorder.h"
#include "platform/windowing/Graphics.h"

#include <QPainter>
#include <QWidget>

namespace {

constexpr int16_t kLargeArrowList = 200;
constexpr int16_t kSmallArrowList = 202;

}  // namespace

CArrowPopupPane::CArrowPopupPane() = default;

CArrowPopupPane::~CArrowPopupPane() = default;

void CArrowPopupPane::IViewTemp(CView* enclosure, CBureaucrat* supervisor, const uint8_t* data, size_t length)
{
    CPopupPane::IViewTemp(enclosure, supervisor, data, length);
    IArrowPopupPaneX();
}

void CArrowPopupPane::IArrowPopupPaneX()
{
    auto* border = new CInactiveBorder(this, CPaneBorder::kBorderFrame);
    border->SetShadow(2, 2, 1, 1);
    SetBorder(border);
}

void CArrowPopupPane::ArrowPlacement(int16_t* listID, int16_t* index, Point* at) const
{
    // A width of 20 already takes the large arrow and 19 the small one. Point lists v before h, so
    // with the frame's top at 100 and left at 50 the large icon is drawn at v 107, h 54.
    if (fWidth >= kLargeArrowWidth) {
        *listID = kLargeArrowList;
        *index = 2;
        *at = Point{7, 4};
    } else {
        *listID = kSmallArrowList;
        *index = 1;
        *at = Point{0, 0};
    }
}

void CArrowPopupPane::Draw(Rect* area)
{
    EraseBackgroundRect(area);
    QPainter* painter = CurrentPainter();
    bool gray = false;
    if (!IsActive() && painter != nullptr)
        gray = CInactiveBorder::SetGray(*painter);
    int16_t listID = 0;
    int16_t index = 0;
    Point at;
    ArrowPlacement(&listID, &index, &at);
    DrawSICN(listID, index, Point{int16_t(fFrame.top + at.v), int16_t(fFrame.left + at.h)});
    if (painter != nullptr)
        painter->setPen(Qt::black);
    // The base draws over the arrow only if the pane is inactive and no gray could be set, which
    // includes having no painter.
    if (!IsActive() && !gray)
        CPopupPane::Draw(area);
}

QPoint CArrowPopupPane::CalcPopupPoint(Point, int16_t, int32_t)
{
    QWidget* widget = GetWidget();
    return widget != nullptr ? widget->mapToGlobal(QPoint(0, 0)) : QPoint();
}

void CArrowPopupPane::Activate()
{
    // Read before the base call, which may change the state.
    const bool was = PeekActive();
    CPopupPane::Activate();
    if (!was) {
        Refresh();
        RefreshBorder();
    }
}

void CArrowPopupPane::Deactivate()
{
    const bool was = PeekActive();
    CPopupPane::Deactivate();
    if (was) {
        CInactiveBorder::RedrawBorder(this);
        Refresh();
    }
}
