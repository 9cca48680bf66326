/*
 * Puts a framework pane inside a TPaneView in a real window and checks that painting, clicks, size
 * changes, enabling and a change of window travel from the view to the pane. Hosted builds the
 * window, the view and a RecordingPane, and the pane keeps what reaches it for the tests to
 * compare. After a change to the view the tests run the event loop before they look, so that
 * posted events have been delivered. The last test covers handles made for views that host no
 * panes.
 */
#include "views/panes/TPaneView.h"

#include "core/LException.h"
#include "framework/views/CPane.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QTest>
#include <gmock/gmock.h>

namespace {

// A framework pane that paints itself a colour and keeps what reaches it.
class RecordingPane : public CPane {
public:
    RecordingPane(CView* enclosure, int16_t width, int16_t height, int16_t h, int16_t v, SizingOption sizing)
        : CPane(enclosure, nullptr, width, height, h, v, sizing, kSizingStretch)
    {
        SetWantsClicks(true);
        Show();
    }
    // The call is counted even without a current painter; the fill covers the whole pane, so any
    // pixel inside it can be sampled.
    void Draw(Rect*) override
    {
        ++draws;
        if (QPainter* painter = CurrentPainter())
            painter->fillRect(QRect(0, 0, fWidth, fHeight), QColor(200, 40, 40));
    }
    void DoClick(Point where, int16_t, int32_t) override
    {
        clicks.push_back(where);
        // Copied during the click, so counts[i] belongs to clicks[i] whatever gClicks becomes
        // later.
        counts.push_back(gClicks);
    }
    // The answer is whatever the test put in dragging; true makes the press count as a drag, and
    // DoClick is then not expected.
    bool DoDrag(EventRecord*, Point) override { return dragging; }
    int32_t DoContextualMenuClick(Point where) override
    {
        menus.push_back(where);
        return 0;
    }
    void AdjustToEnclosure(Rect* delta) override
    {
        // Stored before the base class gets the pointer, so the record holds the delta as it
        // arrived. The base call does the resizing that the width checks rely on.
        deltas.push_back(*delta);
        CPane::AdjustToEnclosure(delta);
    }
    int16_t Width() const { return fWidth; }

    int draws = 0;
    bool dragging = false;
    std::vector<Point> clicks;
    std::vector<Point> menus;
    std::vector<int16_t> counts;
    std::vector<Rect> deltas;
};

// The view sits at (20, 30) in the window with 200 by 120, the pane at (10, 20) in the view with
// 100 by 50, so the pane begins at (30, 50) in the window. The tests' sample points are built from
// these numbers.
struct Hosted {
    QWidget window;
    TPaneView* view = nullptr;
    RecordingPane* pane = nullptr;
    Hosted()
    {
        window.resize(300, 200);
        const TRect frame(20, 30, 200, 120);
        view = CreateTViewPlus<TPaneView>(&frame, &window);
        pane = new RecordingPane(view->GetHIViewPane(), 100, 50, 10, 20, kSizingStretch);
        // Shown only after the pane is in place; running the events then lets the first paint
        // happen before a test starts.
        window.show();
        QApplication::processEvents();
    }
    QWidget* PaneWidget() const { return pane->GetWidget(); }
};

TEST(TPaneView, HostedPanesDrawInsideTheView)
{
    Hosted h;
    const QImage picture = h.window.grab().toImage();
    EXPECT_GT(h.pane->draws, 0);
    EXPECT_EQ(picture.pixelColor(20 + 10 + 5, 30 + 20 + 5), QColor(200, 40, 40));
    // The point (170, 130) is inside the view but right of and below the pane, which ends at (130,
    // 100).
    EXPECT_NE(picture.pixelColor(20 + 150, 30 + 100), QColor(200, 40, 40));
    EXPECT_EQ(h.PaneWidget()->parentWidget(), h.view->GetView());
    EXPECT_EQ(CHIViewPane::GetHIViewPaneForPane(h.pane), h.view->GetHIViewPane());
}

TEST(TPaneView, ClicksAndDoubleClicksReachTheHostedPane)
{
    Hosted h;
    QTest::mouseClick(h.PaneWidget(), Qt::LeftButton, {}, QPoint(7, 9));
    ASSERT_EQ(h.pane->clicks.size(), 1u);
    EXPECT_EQ(h.pane->clicks[0].h, 7);
    EXPECT_EQ(h.pane->clicks[0].v, 9);
    // A double click can reach the pane as more than one press, so only the last count has to be
    // 2.
    QTest::mouseDClick(h.PaneWidget(), Qt::LeftButton, {}, QPoint(7, 9));
    ASSERT_GE(h.pane->counts.size(), 2u);
    EXPECT_EQ(h.pane->counts.back(), 2);

    // A press that starts a drag is not a click as well.
    h.pane->dragging = true;
    const size_t before = h.pane->clicks.size();
    QTest::mouseClick(h.PaneWidget(), Qt::LeftButton, {}, QPoint(7, 9));
    EXPECT_EQ(h.pane->clicks.size(), before);

    // A contextual click reaches the pane under it, in its own coordinates.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(12, 14),
                           h.PaneWidget()->mapToGlobal(QPoint(12, 14)));
    QApplication::sendEvent(h.PaneWidget(), &menu);
    ASSERT_EQ(h.pane->menus.size(), 1u);
    EXPECT_EQ(h.pane->menus[0].h, 12);
    EXPECT_EQ(h.pane->menus[0].v, 14);
    EXPECT_TRUE(menu.isAccepted());

    // Outside every pane, on the view itself, nothing is hit.
    h.pane->dragging = false;
    // (180, 100) in the view lies beyond the pane's (110, 70) corner. Dragging was switched off
    // first, since otherwise a wrong hit would be taken as a drag and leave no click.
    QTest::mouseClick(h.view->GetView(), Qt::LeftButton, {}, QPoint(180, 100));
    EXPECT_EQ(h.pane->clicks.size(), before);
}

TEST(TPaneView, HostedPanesFollowTheViewsSizeAndEnabling)
{
    Hosted h;
    h.view->GetView()->resize(230, 120);
    QApplication::processEvents();
    // Exactly one delta: the 200 wide view became 230 wide, which gives 30 on the right and 0
    // elsewhere, and the stretching pane grows from 100 to 130.
    ASSERT_EQ(h.pane->deltas.size(), 1u);
    EXPECT_EQ(h.pane->deltas[0].right, 30);
    EXPECT_EQ(h.pane->deltas[0].left, 0);
    EXPECT_EQ(h.pane->deltas[0].top, 0);
    EXPECT_EQ(h.pane->deltas[0].bottom, 0);
    EXPECT_EQ(h.pane->Width(), 130);
    EXPECT_EQ(h.PaneWidget()->width(), 130);

    // A move carries the panes' widgets along; they keep their place in the view.
    const QPoint inside = h.PaneWidget()->pos();
    h.view->GetView()->move(40, 30);
    QApplication::processEvents();
    EXPECT_EQ(h.pane->deltas.size(), 1u);
    EXPECT_EQ(h.PaneWidget()->pos(), inside);

    h.view->GetView()->setEnabled(false);
    QApplication::processEvents();
    EXPECT_FALSE(h.pane->GetEnabled());
    h.view->GetView()->setEnabled(true);
    QApplication::processEvents();
    EXPECT_TRUE(h.pane->GetEnabled());

    // Another window: the panes go with the view.
    QWidget other;
    other.resize(300, 200);
    // Changing the parent hides a widget in Qt, hence the show() that follows. The view now
    // belongs to other, which is destroyed before h, so h.view must not be used once other is
    // gone.
    h.view->GetView()->setParent(&other);
    h.view->GetView()->show();
    other.show();
    QApplication::processEvents();
    EXPECT_EQ(h.PaneWidget()->window(), &other);
    // The view kept its place (40, 30) from the move above; with the pane's (10, 20) and 5 more
    // the sample is at (55, 55).
    EXPECT_EQ(other.grab().toImage().pixelColor(40 + 10 + 5, 30 + 20 + 5), QColor(200, 40, 40));
}

TEST(TPaneView, HandlesKnowOnlyPaneViews)
{
    Hosted h;
    EXPECT_EQ(CPaneHIView(h.view->GetCHIView()).GetHIViewPane(), h.view->GetHIViewPane());
    const TRect frame(0, 0, 10, 10);
    const CHIView container = CreateTView<TContainerViewClass>(&frame, &h.window);
    // Braces are needed: with parentheses the statement would declare a variable named container
    // instead of converting the view.
    EXPECT_THROW(CPaneHIView{container}, LException);
    // A pane root made on its own has no view around it, and asking for one throws instead of
    // giving an empty handle.
    CHIViewPane loose;
    EXPECT_THROW(loose.GetEmbeddingCHIView(), LException);
}

}  // namespace
