/*
 * Exercises panes inside a CWindow: their geometry, the way clicks, cursors, menus and drags find
 * them, activation, borders, drawing environments and mouse tracking. Input is sent to the
 * window's widget or straight to the window's dispatch calls, and small CPane subclasses record
 * what reaches them. Panes made with new are left to their enclosure, while those on the stack are
 * declared after the window and so are destroyed before it. Point and Rect put the vertical value
 * first, but the CPane constructor takes width, height, then horizontal and vertical position. The
 * tests share globals such as gGopher, gClicks and gLastMouseUp, so a test sets the ones it
 * depends on.
 */
#include "framework/app/Globals.h"
#include "framework/views/CPane.h"
#include "framework/views/CPaneBorder.h"
#include "framework/views/CWindow.h"
#include "framework/views/PaneTracking.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <gmock/gmock.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// A pane that records the clicks it gets, in its drawing coordinates.
class ClickPane : public CPane {
public:
    using CPane::CPane;
    void DoClick(Point where, int16_t, int32_t) override
    {
        ++clicks;
        last = where;
    }
    int clicks = 0;
    Point last;
};

// Converts a width and height to the top, left, bottom, right order of Rect: 300 by 200 gives
// {100, 100, 300, 400}. Neither size may exceed 32667, or adding 100 no longer fits in int16_t.
// The window is already selected when the caller adds its panes.
std::unique_ptr<CWindow> MakeWindow(int16_t width, int16_t height)
{
    const Rect bounds{100, 100, static_cast<int16_t>(100 + height), static_cast<int16_t>(100 + width)};
    auto window = std::make_unique<CWindow>(&bounds, false, CWindow::kDocumentProc, true, true, nullptr);
    window->Select();
    return window;
}

// The result is relative to the parent widget, so a nested pane gives its place inside its
// enclosure and not in the window.
QRect WidgetRect(const CPane& pane)
{
    return pane.GetWidget()->geometry();
}

}  // namespace

// The window grows from 400 by 300 to 430 by 320, by 30 and 20. The stretching pane adds this to
// its size (100 + 30, 80 + 20), the corner pane adds it to its position (340 + 30, 250 + 20), and
// the pane with kSizingScrollWithContent changes neither.
TEST(PaneGeometry, PanesFollowTheirWindowByTheirSizingOptions)
{
    auto window = MakeWindow(400, 300);
    auto* stretch = new CPane(window.get(), window.get(), 100, 80, 10, 20, kSizingStretch, kSizingStretch);
    auto* corner =
        new CPane(window.get(), window.get(), 50, 40, 340, 250, kSizingKeepRight, kSizingKeepBottom);
    auto* still = new CPane(window.get(), window.get(), 60, 60, 200, 30, kSizingScrollWithContent,
                            kSizingScrollWithContent);
    // A pane inside the stretching one keeps its place in it and its size.
    auto* inner = new CPane(stretch, window.get(), 20, 20, 5, 5, kSizingKeepLeft, kSizingKeepTop);

    window->ChangeSize(430, 320);

    int16_t w = 0;
    int16_t h = 0;
    stretch->GetLengths(&w, &h);
    EXPECT_EQ(w, 130);
    EXPECT_EQ(h, 100);
    EXPECT_EQ(WidgetRect(*stretch), QRect(10, 20, 130, 100));
    EXPECT_EQ(WidgetRect(*corner), QRect(370, 270, 50, 40));
    EXPECT_EQ(WidgetRect(*still), QRect(200, 30, 60, 60));
    EXPECT_EQ(WidgetRect(*inner), QRect(5, 5, 20, 20));
    int32_t eh = 0;
    int32_t ev = 0;
    corner->GetEnclosurePosition(&eh, &ev);
    EXPECT_EQ(eh, 370);
    EXPECT_EQ(ev, 270);

    // The aperture is the part of the frame inside the enclosure.
    window->ChangeSize(360, 280);
    LongRect aperture;
    corner->GetAperture(&aperture);
    // The window shrank by 70 and 40, which takes the corner pane to (300, 230). Its far edges,
    // 350 and 270, still fit in 360 by 280, so the aperture is the whole frame, in the pane's own
    // coordinates.
    EXPECT_EQ(aperture, (LongRect{0, 0, 40, 50}));
    // At 330 the pane runs to 390 in a window 360 wide, so 30 of its 60 columns remain in the
    // aperture.
    still->Place(330, 30, false);
    still->GetAperture(&aperture);
    EXPECT_EQ(aperture, (LongRect{0, 0, 60, 30}));
}

// The left and top deltas move the pane to 20 + 10 = 30 and 30 + 5 = 35. The size changes by the
// difference of opposite edges: 100 + 40 - 10 = 130 wide and 50 + 25 - 5 = 70 high.
TEST(PaneGeometry, ChangeSizeWithALeftOrTopDeltaMovesFirst)
{
    auto window = MakeWindow(300, 300);
    CPane pane(window.get(), window.get(), 100, 50, 20, 30, kSizingKeepLeft, kSizingKeepTop);
    Rect delta{5, 10, 25, 40};  // top, left, bottom, right
    pane.ChangeSize(&delta, false);
    int16_t w = 0;
    int16_t h = 0;
    pane.GetLengths(&w, &h);
    EXPECT_EQ(w, 130);
    EXPECT_EQ(h, 70);
    EXPECT_EQ(WidgetRect(pane), QRect(30, 35, 130, 70));
}

TEST(PaneGeometry, CentringTruncatesAndFittingCoversTheInterior)
{
    auto window = MakeWindow(200, 200);
    CPane box(window.get(), window.get(), 101, 10, 0, 0, kSizingKeepLeft, kSizingKeepTop);
    box.CenterWithinEnclosure(true, false);
    // (200 - 101) / 2 is 49.5, and the half pixel is dropped.
    EXPECT_EQ(WidgetRect(box).left(), 49);
    box.FitToEnclosure(true, true);
    EXPECT_EQ(WidgetRect(box), QRect(0, 0, 200, 200));
}

TEST(PaneGeometry, ContainsExcludesTheRightAndBottomEdges)
{
    auto window = MakeWindow(200, 200);
    CPane pane(window.get(), window.get(), 50, 40, 10, 20, kSizingKeepLeft, kSizingKeepTop);
    // The pane covers 10 to 59 across and 20 to 59 down. The first two points are its first and
    // last pixels; the next two lie on row 60 and column 60, one past the end.
    EXPECT_TRUE(pane.Contains(Point{20, 10}));
    EXPECT_TRUE(pane.Contains(Point{59, 59}));
    EXPECT_FALSE(pane.Contains(Point{60, 30}));
    EXPECT_FALSE(pane.Contains(Point{30, 60}));
}

TEST(PaneGeometry, PaneTemplateIsReadBigEndian)
{
    auto window = MakeWindow(300, 300);
    // visible, active, wants clicks, width 120, height 0x0102, position (-3, 7), sizing 5 and 3,
    // auto-refresh, print clip 0.
    const uint8_t data[] = {0, 1, 0, 1, 0, 1, 0, 120, 1, 2, 0xFF, 0xFD, 0, 7, 0, 5, 0, 3, 0, 1, 0, 0};
    CPane pane;
    pane.IViewTemp(window.get(), window.get(), data, sizeof data);
    int16_t w = 0;
    int16_t h = 0;
    pane.GetLengths(&w, &h);
    EXPECT_EQ(w, 120);
    EXPECT_EQ(h, 0x0102);
    EXPECT_EQ(pane.GetHSizing(), kSizingStretch);
    EXPECT_EQ(pane.GetVSizing(), kSizingKeepBottom);
    EXPECT_EQ(pane.GetPrintClip(), kPrintClipAperture);
    EXPECT_TRUE(pane.GetWantsClicks());
    EXPECT_EQ(WidgetRect(pane).topLeft(), QPoint(-3, 7));
    CPane shortOne;
    // One byte short of the full template, so the last value is cut in half and the read must
    // throw rather than run past the given length.
    EXPECT_ANY_THROW(shortOne.IViewTemp(window.get(), window.get(), data, 21));
}

// The front pane overlaps the back one and was added after it, which puts it on top. The nested
// pane covers 15 to 44 both ways in the window, because its place counts from the back pane's
// corner at (10, 10).
TEST(ViewDispatch, RealClicksReachTheFrontmostPaneThatContainsThem)
{
    auto window = MakeWindow(300, 200);
    auto* back = new ClickPane(window.get(), window.get(), 200, 150, 10, 10, kSizingKeepLeft, kSizingKeepTop);
    back->SetWantsClicks(true);
    auto* front =
        new ClickPane(window.get(), window.get(), 100, 100, 60, 40, kSizingKeepLeft, kSizingKeepTop);
    front->SetWantsClicks(true);
    auto* nested = new ClickPane(back, window.get(), 30, 30, 5, 5, kSizingKeepLeft, kSizingKeepTop);
    nested->SetWantsClicks(true);
    QWidget* widget = window->GetWidget();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget));

    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(70, 50));  // both: the front one
    EXPECT_EQ(front->clicks, 1);
    EXPECT_EQ(back->clicks, 0);
    EXPECT_EQ(front->last, (Point{10, 10}));                        // its own coordinates
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(20, 20));  // the nested pane in the back one
    EXPECT_EQ(nested->clicks, 1);
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(200, 150));  // the back one alone
    // A count of one also shows that the earlier click on the nested pane was not passed on to its
    // enclosure.
    EXPECT_EQ(back->clicks, 1);

    // A front pane that does not want clicks hides the panes behind it.
    front->SetWantsClicks(false);
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(70, 50));
    EXPECT_EQ(back->clicks, 1);
    EXPECT_EQ(front->clicks, 1);
}

// The count goes up when a press follows the last release closely and hits the same view. The
// press stays one unit after the release throughout, so the reset at the end can come from the
// change of view alone.
TEST(ViewDispatch, ClicksOnTheSameViewCountUp)
{
    auto window = MakeWindow(300, 200);
    auto* a = new ClickPane(window.get(), window.get(), 100, 100, 0, 0, kSizingKeepLeft, kSizingKeepTop);
    auto* b = new ClickPane(window.get(), window.get(), 100, 100, 150, 0, kSizingKeepLeft, kSizingKeepTop);
    a->SetWantsClicks(true);
    b->SetWantsClicks(true);
    EventRecord down;
    down.what = 1;
    down.where = Point{10, 10};
    // Set by hand, because DispatchClick is called here without a release that would record the
    // time.
    gLastMouseUp.when = 1000;
    for (int16_t expected = 1; expected <= 3; ++expected) {
        down.when = 1001;
        window->DispatchClick(&down);
        EXPECT_EQ(gClicks, expected);
    }
    // Vertical 10, horizontal 160: inside b, which starts at 150, and past the right edge of a.
    down.where = Point{10, 160};
    window->DispatchClick(&down);
    EXPECT_EQ(gClicks, 1);
    EXPECT_EQ(gLastViewHit, b);
}

// Deactivating the window also deactivates its panes, yet it has to remember which were active: a
// comes back with the window, while b, switched off on its own beforehand, stays off.
TEST(ViewTree, ActivationComesBackToThePanesThatWereActive)
{
    auto window = MakeWindow(200, 200);
    window->Activate();
    auto* a = new CPane(window.get(), window.get(), 10, 10, 0, 0, kSizingKeepLeft, kSizingKeepTop);
    auto* b = new CPane(window.get(), window.get(), 10, 10, 20, 0, kSizingKeepLeft, kSizingKeepTop);
    b->Deactivate();
    window->Deactivate();
    EXPECT_FALSE(a->IsActive());
    window->Activate();
    EXPECT_TRUE(a->IsActive());
    EXPECT_FALSE(b->IsActive());
    b->SetID(7);
    EXPECT_EQ(window->FindViewByID(7), b);
    window->SetID(7);
    // The pane and the window now share the ID, and the search takes the window itself before its
    // subviews.
    EXPECT_EQ(window->FindViewByID(7), window.get());
}

TEST(ViewTree, ScopedHidingShowsThePaneAgain)
{
    auto window = MakeWindow(200, 200);
    CPane pane(window.get(), window.get(), 10, 10, 0, 0, kSizingKeepLeft, kSizingKeepTop);
    {
        StFWKHidePane hidden(pane);
        EXPECT_FALSE(pane.IsVisible());
        // isVisibleTo() asks about the widget's state relative to the window, so the answer does
        // not depend on whether the window itself is on screen.
        EXPECT_FALSE(pane.GetWidget()->isVisibleTo(window->GetMacWindow()));
    }
    EXPECT_TRUE(pane.IsVisible());
    // A pane that was already hidden must stay hidden when the scope ends: the guard brings back
    // the earlier state and does not simply show the pane.
    pane.Hide();
    {
        StFWKHidePane hidden(pane);
    }
    EXPECT_FALSE(pane.IsVisible());
}

// Starting from {10, 10, 50, 100}, flags 5 push left and right out by the horizontal pen size and
// flags 10 push top and bottom out by the vertical one; 15 and 16 move the four sides. The margin
// is added as well: in the second case the top is 10 - 2 - 1 = 7 and the right 100 + 2 + 1 = 103.
TEST(PaneBorder, BorderRectanglesFollowFlagsPenAndMargin)
{
    struct Case {
        int32_t flags;
        int16_t penH, penV;
        Rect margin;
        Rect expected;
    };
    const Case cases[] = {
        {5, 2, 1, {}, {10, 8, 50, 102}},
        {15, 1, 1, {-2, -2, 2, 2}, {7, 7, 53, 103}},
        {10, 3, 4, {}, {6, 10, 54, 100}},
        {16, 1, 1, {}, {9, 9, 51, 101}},
    };
    for (const Case& c : cases) {
        CPaneBorder border(c.flags);
        border.SetPenSize(c.penH, c.penV);
        border.SetMargin(&c.margin);
        Rect r{10, 10, 50, 100};
        border.CalcBorderRect(&r);
        EXPECT_EQ(r, c.expected) << "flags " << c.flags;
    }
    CPaneBorder shadowed(15);
    shadowed.SetShadow(2, 2, 3, 4);
    Rect r{10, 10, 50, 100};
    shadowed.CalcBorderRect(&r);
    // The shadow widens the right and bottom sides only. Top and left move out by the pen's single
    // pixel to 9, while the right goes from 100 to 104 and the bottom from 50 to 55.
    EXPECT_EQ(r, (Rect{9, 9, 55, 104}));
    // New flags replace the old ones entirely, and the shadow set above goes with them.
    shadowed.SetBorderFlags(5);
    EXPECT_FALSE(shadowed.HasShadow());
}

// Loading has to fail before the border is touched, so that a caller who catches the exception
// still has the flags it started with.
TEST(PaneBorder, AMissingBorderResourceLeavesTheBorderAsItWas)
{
    CPaneBorder border(5);
    EXPECT_ANY_THROW(border.IResPaneBorder(31999));
    EXPECT_EQ(border.GetBorderFlags(), 5);
}

// The inner pane lies at 10 + 5 = 15 in the window and ends at 35, so (20, 20) is in both panes
// and (80, 80) in the outer one alone. The hot rectangle comes back in window coordinates. A point
// outside both panes gives false.
TEST(ViewTree, TheDeepestViewWithTextsGivesTheHelpTag)
{
    auto window = MakeWindow(200, 200);
    auto* outer = new CPane(window.get(), window.get(), 100, 100, 10, 10, kSizingKeepLeft, kSizingKeepTop);
    outer->SetWantsClicks(true);
    outer->SetViewTooltips(TCFString(QStringLiteral("Outer")), TCFString());
    auto* inner = new CPane(outer, window.get(), 20, 20, 5, 5, kSizingKeepLeft, kSizingKeepTop);
    inner->SetWantsClicks(true);
    inner->SetViewTooltips(TCFString(QStringLiteral("Inner")), TCFString(QStringLiteral("More")));
    Rect hot;
    TCFString tip;
    TCFString text;
    ASSERT_TRUE(window->FindViewTooltips(Point{20, 20}, &hot, tip, text));
    EXPECT_EQ(tip.Ref(), QStringLiteral("Inner"));
    EXPECT_EQ(text.Ref(), QStringLiteral("More"));
    EXPECT_EQ(hot, (Rect{15, 15, 35, 35}));
    ASSERT_TRUE(window->FindViewTooltips(Point{80, 80}, &hot, tip, text));
    EXPECT_EQ(tip.Ref(), QStringLiteral("Outer"));
    EXPECT_FALSE(window->FindViewTooltips(Point{150, 150}, &hot, tip, text));
}

namespace {

// A pane with an I-beam, a menu of one item and a drag that it records.
class BusyPane : public CPane {
public:
    using CPane::CPane;
    void AdjustCursor(Point) override { SetViewCursor(Qt::IBeamCursor); }
    // Returns null or a new menu that the pane keeps no pointer to. The one item is disabled,
    // which lets the test tell a menu with nothing to choose from no menu at all.
    QMenu* CopyContextualMenu(Point) override
    {
        if (!offersMenu)
            return nullptr;
        auto* menu = new QMenu;
        menu->addAction(QStringLiteral("Nothing"))->setEnabled(false);
        return menu;
    }
    // Returning true reports the drag as handled; the test then expects a single call although the
    // mouse moves twice with the button down.
    bool DoDrag(EventRecord*, Point where) override
    {
        ++drags;
        dragFrom = where;
        return true;
    }
    bool offersMenu = false;
    int drags = 0;
    Point dragFrom;
};

}  // namespace

TEST(ViewDispatch, CursorsMenusAndDragsGoToThePaneUnderTheMouse)
{
    auto window = MakeWindow(300, 200);
    auto* pane = new BusyPane(window.get(), window.get(), 100, 100, 50, 50, kSizingKeepLeft, kSizingKeepTop);
    pane->SetWantsClicks(true);
    QWidget* widget = window->GetWidget();
    // Sends the move directly to the widget, so its effect is there when the call returns. The
    // buttons argument decides whether it is a plain move, which sets the cursor, or part of a
    // drag.
    auto moveTo = [widget](QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, buttons,
                         Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    };
    moveTo(QPointF(60, 60), Qt::NoButton);
    EXPECT_EQ(widget->window()->cursor().shape(), Qt::IBeamCursor);
    moveTo(QPointF(250, 180), Qt::NoButton);
    EXPECT_EQ(widget->window()->cursor().shape(), Qt::ArrowCursor);

    // Both menu calls return the same code, so gClicks is what separates them: it keeps its 2 when
    // there is no menu and drops to 0 when there is one, even with nothing enabled.
    gClicks = 2;
    EXPECT_EQ(window->DispatchContextualMenuClick(Point{60, 60}), -9874);  // no menu
    EXPECT_EQ(gClicks, 2);
    pane->offersMenu = true;
    EXPECT_EQ(window->DispatchContextualMenuClick(Point{60, 60}), -9874);  // nothing enabled
    EXPECT_EQ(gClicks, 0);

    QTest::mousePress(widget, Qt::LeftButton, {}, QPoint(70, 70));
    moveTo(QPointF(90, 90), Qt::LeftButton);
    moveTo(QPointF(95, 95), Qt::LeftButton);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, QPoint(90, 90));
    EXPECT_EQ(pane->drags, 1);
    // The drag starts from the press at (70, 70), less the pane's corner at (50, 50), and not from
    // the move to (90, 90) that set it off.
    EXPECT_EQ(pane->dragFrom, (Point{20, 20}));
}

// The supervisor is a separate object from the enclosing window, so the test shows that the part
// passes to the second constructor argument and not to the enclosure.
TEST(ViewTree, HidingTheGopherHandsThePartToItsSupervisor)
{
    auto window = MakeWindow(200, 200);
    CBureaucrat supervisor;
    CPane pane(window.get(), &supervisor, 10, 10, 0, 0, kSizingKeepLeft, kSizingKeepTop);
    ASSERT_TRUE(pane.BecomeGopher(true));
    ASSERT_EQ(gGopher, &pane);
    pane.Hide();
    EXPECT_EQ(gGopher, &supervisor);

    // A click on a pane that can be the gopher makes it the gopher first.
    auto* clicked =
        new ClickPane(window.get(), &supervisor, 50, 50, 100, 100, kSizingKeepLeft, kSizingKeepTop);
    clicked->SetWantsClicks(true);
    clicked->SetCanBeGopher(true);
    EventRecord down;
    down.where = Point{120, 120};
    window->DispatchClick(&down);
    EXPECT_EQ(gGopher, clicked);
    EXPECT_EQ(clicked->clicks, 1);
    // Cleared while the pane still exists, since the global outlives the window and would keep
    // pointing at a deleted pane.
    gGopher = nullptr;
}

namespace {

// Uses its enclosure as its supervisor too, and paints its whole frame without limiting itself to
// what is visible. Whatever is cut off in the picture was therefore clipped by the drawing code
// around it.
class FilledPane : public CPane {
public:
    FilledPane(CView* enclosure, QColor color, int16_t width, int16_t height, int16_t h, int16_t v)
        : CPane(enclosure, enclosure, width, height, h, v, kSizingKeepLeft, kSizingKeepTop), fColor(color)
    {
    }
    void Draw(Rect*) override
    {
        if (QPainter* painter = CurrentPainter())
            painter->fillRect(QRect(fFrame.left, fFrame.top, fWidth, fHeight), fColor);
    }

private:
    QColor fColor;
};

}  // namespace

// The enclosure covers 20 to 119 across and 20 to 99 down. The subpane starts at 20 + 60 = 80 both
// ways and would run to 179 and 159, so red may show only up to column 119 and row 99.
TEST(PaneDrawing, ASubpaneIsClippedToItsEnclosure)
{
    auto window = MakeWindow(300, 200);
    auto* enclosure = new FilledPane(window.get(), Qt::blue, 100, 80, 20, 20);
    // Reaches 60 pixels past its enclosure's right and bottom edges.
    new FilledPane(enclosure, Qt::red, 100, 80, 60, 60);
    // grab() renders the widget and its children into a pixmap, so this test need not wait for the
    // window to be exposed.
    const QImage shown = window->GetWidget()->grab().toImage();
    EXPECT_EQ(shown.pixelColor(90, 90), QColor(Qt::red));    // inside both
    EXPECT_EQ(shown.pixelColor(40, 30), QColor(Qt::blue));   // the enclosure alone
    EXPECT_NE(shown.pixelColor(130, 90), QColor(Qt::red));   // right of the enclosure
    EXPECT_NE(shown.pixelColor(90, 110), QColor(Qt::red));   // below it
    EXPECT_NE(shown.pixelColor(150, 130), QColor(Qt::red));  // where the subpane's frame ends
}

namespace {

// Writes what the pane's drawing environments and its drawing did, in order.
class RecordingEnvirons : public CEnvirons {
public:
    // The log is borrowed and must outlive the object, because the destructor writes to it as
    // well.
    RecordingEnvirons(std::vector<std::string>* log, std::string name) : fLog(log), fName(std::move(name)) {}
    ~RecordingEnvirons() override { fLog->push_back("delete " + fName); }
    void Restore() override { fLog->push_back("restore " + fName); }
    void PutBack() override { fLog->push_back("put back " + fName); }
    void DrawBefore(CPane*, Rect*) override { fLog->push_back("before " + fName); }
    void DrawAfter(CPane*, Rect*) override { fLog->push_back("after " + fName); }

private:
    std::vector<std::string>* fLog;
    std::string fName;
};

class LoggingPane : public CPane {
public:
    LoggingPane(CView* enclosure, std::vector<std::string>* log)
        : CPane(enclosure, nullptr, 50, 50, 0, 0, kSizingKeepLeft, kSizingKeepTop), fLog(log)
    {
    }
    void Draw(Rect*) override { fLog->push_back("draw"); }

private:
    std::vector<std::string>* fLog;
};

// Follows a drag: the pane's clicks track the mouse with it.
class DragPane : public CPane, public CPaneMouseTracker {
public:
    using CPane::CPane;
    // TrackMouse follows the mouse until the button is released, so this returns only after
    // EndTracking. The pin rectangle is the 100 by 80 frame that the test gives its pane.
    void DoClick(Point where, int16_t, int32_t) override
    {
        LongPt start{where.v, where.h};
        LongRect pin{0, 0, 80, 100};
        TrackMouse(this, &start, &pin);
    }
    void BeginTracking(LongPt* start) override { calls.push_back({'B', *start}); }
    void KeepTracking(LongPt* current, LongPt*, LongPt*) override { calls.push_back({'K', *current}); }
    void EndTracking(LongPt* current, LongPt* previous, LongPt*) override
    {
        calls.push_back({'E', *current});
        endPrevious = *previous;
    }
    std::vector<std::pair<char, LongPt>> calls;
    LongPt endPrevious;
};

}  // namespace

TEST(PaneDrawing, EnvironmentsGoAroundTheDrawingInChainOrderAndGoWithThePane)
{
    // Declared outside the block because destroying the window destroys the pane and its
    // environments, which still write to the log.
    std::vector<std::string> log;
    {
        auto window = MakeWindow(100, 100);
        auto* pane = new LoggingPane(window.get(), &log);
        pane->AppendEnvirons(new RecordingEnvirons(&log, "A"));
        pane->AppendEnvirons(new RecordingEnvirons(&log, "B"));
        // Put at the head after A and B were appended, which gives the order C, A, B and makes it
        // differ from the order of the calls.
        pane->PrependEnvirons(new RecordingEnvirons(&log, "C"));
        window->GetWidget()->grab();
        // Looks for the first drawing. The full list before it is compared, so nothing else may be
        // logged ahead of it; afterwards just the next six entries count.
        const auto draw = std::find(log.begin(), log.end(), "draw");
        ASSERT_NE(draw, log.end());
        // C→A→B: set up and drawn before from the head, afterwards and put back from the tail.
        EXPECT_EQ(std::vector<std::string>(log.begin(), draw),
                  (std::vector<std::string>{"restore C", "restore A", "restore B", "before C", "before A",
                                            "before B"}));
        EXPECT_EQ(std::vector<std::string>(draw + 1, draw + 7),
                  (std::vector<std::string>{"after B", "after A", "after C", "put back B", "put back A",
                                            "put back C"}));
        // Emptied so that the count below covers what the end of the block logs: one deletion for
        // each of the three environments.
        log.clear();
    }
    EXPECT_EQ(
        std::count_if(log.begin(), log.end(), [](const std::string& s) { return s.rfind("delete", 0) == 0; }),
        3);
}

TEST(PaneTracking, ADragIsFollowedInFrameCoordinatesPinnedToItsLimits)
{
    auto window = MakeWindow(300, 200);
    auto* pane = new DragPane(window.get(), window.get(), 100, 80, 20, 30, kSizingKeepLeft, kSizingKeepTop);
    pane->SetWantsClicks(true);
    QWidget* widget = window->GetWidget();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget));
    // The events go to the top-level window's handle, so positions in the widget are first mapped
    // to that window by the at lambda.
    QWindow* top = widget->window()->windowHandle();
    auto at = [widget](int x, int y) { return widget->mapTo(widget->window(), QPoint(x, y)); };
    // The moves and the release arrive while the pane is tracking inside the press.
    QTimer::singleShot(20, [&] { QTest::mouseMove(top, at(60, 50)); });
    // Far outside: less the pane's corner at (20, 30) this is (270, 160), which the pin brings
    // back to (100, 80). The timers must be set before the press, which does not return until the
    // last of them has released the button.
    QTimer::singleShot(40, [&] { QTest::mouseMove(top, at(290, 190)); });
    QTimer::singleShot(60, [&] { QTest::mouseRelease(top, Qt::LeftButton, {}, at(70, 60)); });
    // Reset so that the non-zero time checked at the end comes from this drag and not from an
    // earlier test.
    gLastMouseUp = EventRecord{};
    QTest::mousePress(top, Qt::LeftButton, {}, at(30, 40));

    // A begin, at least one keep and an end. Stopping here on fewer calls also protects front()
    // and back(), which may not be used on an empty vector.
    ASSERT_GE(pane->calls.size(), 3u);
    EXPECT_EQ(pane->calls.front().first, 'B');
    EXPECT_EQ(pane->calls.front().second, (LongPt{10, 10}));
    // Pairs with the horizontal value first, the reverse of LongPt. The checks ask whether a
    // position occurs and not for an exact list, so the number of KeepTracking calls is left open.
    std::vector<std::pair<int32_t, int32_t>> kept;
    for (const auto& [kind, point] : pane->calls)
        if (kind == 'K')
            kept.emplace_back(point.h, point.v);
    EXPECT_THAT(kept, testing::Contains(std::make_pair(40, 20)));
    EXPECT_THAT(kept, testing::Contains(std::make_pair(100, 80)));  // held at the limits' edges
    EXPECT_EQ(pane->calls.back().first, 'E');
    // The release at (70, 60) less the corner at (20, 30): the end gets the position of the
    // release and not the last pinned one.
    EXPECT_EQ(std::make_pair(pane->calls.back().second.h, pane->calls.back().second.v),
              std::make_pair(50, 30));
    EXPECT_NE(gLastMouseUp.when, 0u);
}
