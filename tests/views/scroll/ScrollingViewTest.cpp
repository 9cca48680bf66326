/*
 * Drives a scrolling view inside its scroll view and container, and then the attachments that
 * watch clipping and the mouse while content scrolls. ScrollTest builds the window and finds the
 * three cooperating views; PageView supplies content of a chosen height and counts redraw
 * requests, and InfoChangedCounter counts the notices that tell the scroll view to look again at
 * its content. The clip and mouse tests mostly use a table of 20 rows in a low window, so that
 * scrolling moves a cell and whatever sits in it. Windows are exposed before anything is measured.
 */
#include "views/scroll/TScrollingView.h"

#include "../tables/TableFixture.h"
#include "views/attachments/HIMouseTrackingAttachment.h"
#include "views/scroll/HIClipRegionView.h"
#include "views/scroll/HIClipWatcherAttachment.h"
#include "views/scroll/HIScrollView.h"
#include "views/scroll/TScrollContainerView.h"

#include <QCursor>
#include <QTest>
#include <gmock/gmock.h>

#include <cmath>

namespace {

using tablefixture::Sig;

// A scrolling view whose content is as tall as it is told, counting its redraw requests.
class PageView : public TScrollingView {
public:
    static constexpr const char* kClassID = "com.quilvar.test.PageView";
    static constexpr ControlKind kControlKind{Sig("Test"), Sig("Page")};
    static constexpr bool kDragFlag = false;
    using TScrollingView::TScrollingView;
    // Counts and then passes the call on, so the tests that grab pictures still get the real
    // redraw.
    void InvalidateScrollingView() override
    {
        ++invalidations;
        TScrollingView::InvalidateScrollingView();
    }
    void SetContentHeight(float height)
    {
        // Only the height is replaced. The origin is taken over because it carries the scroll
        // position: scrolled by 120, the frame starts at -120.
        const TRect frame = Frame();
        SetFrame(TRect(frame.MinX(), frame.MinY(), frame.Width(), height));
    }
    int invalidations = 0;
};

// Counts the scroll-info-changed notices that reach a scroll view, and lets them on.
class InfoChangedCounter {
public:
    explicit InfoChangedCounter(QWidget* scroll)
    {
        // Installed for a single event kind, so no other event raises the count. The handler is
        // given this object's address, so the counter has to stay in place while it is in use.
        fHandler.Install(scroll, {{scrl::kClassScrollable, scrl::kInfoChanged}});
    }
    OSStatus Count(views::HICallRef call, TCarbonEvent& event)
    {
        ++count;
        // Passing the event on keeps the scroll view's own handling, without which the bar would
        // not follow the content while it is being counted.
        return views::CallNextEventHandler(call, event);
    }
    int count = 0;

private:
    views::TViewEventHandler<InfoChangedCounter> fHandler{this, &InfoChangedCounter::Count};
};

class ScrollTest : public testing::Test {
protected:
    // The order matters: the window has its size and is exposed before the page is made into it,
    // and the scroll view and container are looked up afterwards because making the page is what
    // creates them. The cast rests on kScrollViewID belonging to an HIScrollView. A failed ASSERT
    // here keeps the test body from running.
    void SetUp() override
    {
        window.resize(200, 100);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        page =
            TScrollingView::CreateScrollingView<PageView>(CHIView(&window), THIViewID{Sig("Page"), 1}, false);
        scroll = static_cast<HIScrollView*>(
            CHIView(&window).FindSubview(TScrollingView::kScrollViewID, true).Get());
        container = page->GetScrollContainerView(true);
    }
    void ScrollBy(QScrollBar* bar, int value) { bar->setValue(value); }

    QWidget window;
    PageView* page = nullptr;
    HIScrollView* scroll = nullptr;
    TScrollContainerView* container = nullptr;
};

TEST_F(ScrollTest, TheScrollBarFollowsTheContentAndMovesItsFrame)
{
    ASSERT_EQ(RegisterScrollingViewClasses(), noErr);
    for (const char* nibClass :
         {TScrollingView::kClassID, TScrollViewBorder::kClassID, HIClipRegionView::kClassID})
        EXPECT_TRUE(TObject::IsRegistered(QString::fromLatin1(nibClass))) << nibClass;
    EXPECT_EQ(container->GetCHIView().GetHIViewID(), TScrollingView::kContainerID);
    EXPECT_EQ(container->GetScrollingViewObject(), page);
    // Content no taller than the view: the auto-hidden bar stays away.
    EXPECT_FALSE(scroll->VerticalBar()->isVisible());

    InfoChangedCounter notices(scroll);
    page->SetContentHeight(400);
    EXPECT_GE(notices.count, 1) << "a size change of the content tells the scroll view";
    // Remembered to be compared after scrolling; growing the content may send more than one
    // notice, so the exact number is left open.
    const int told = notices.count;
    EXPECT_TRUE(scroll->VerticalBar()->isVisible());
    const int viewHeight = int(container->GetScrollableViewSize().height);
    EXPECT_EQ(viewHeight, 100);
    // The bar's range is the part that does not fit: 400 - 100 = 300.
    EXPECT_EQ(scroll->VerticalBar()->maximum(), 400 - viewHeight);
    // The bar that appeared takes its width from the container, and the page is narrowed along
    // with it.
    EXPECT_EQ(container->GetCHIView().Frame().Width(), 200 - scroll->VerticalBar()->width());
    EXPECT_EQ(page->Frame().Width(), container->GetCHIView().Frame().Width());

    ScrollBy(scroll->VerticalBar(), 120);
    // Scrolling moves the content up inside the container, so the frame's origin is the scroll
    // position negated.
    EXPECT_EQ(page->Frame().MinY(), -120);
    EXPECT_EQ(page->GetScrollPosition().y, 120);
    EXPECT_EQ(notices.count, told) << "scrolling does not";

    // A request for a negative origin stops at 0, and a zero comes back as positive zero.
    TCarbonEvent request(scrl::kClassScrollable, scrl::kScrollTo);
    // Turning a position of 0 into a frame origin by negation can give -0.0, which compares equal
    // to 0; only signbit can tell them apart in the checks below.
    request.SetParameter(scrl::kParamOrigin, CGPoint{-5, -30});
    EXPECT_EQ(views::SendEventToEventTarget(request, container->GetView()), noErr);
    EXPECT_FALSE(std::signbit(page->GetScrollPosition().y));
    EXPECT_FALSE(std::signbit(page->Frame().MinY()));
    EXPECT_FALSE(std::signbit(page->GetScrollPosition().x));
}

TEST_F(ScrollTest, ScrollingKeepsTheContentOverTheVisibleArea)
{
    page->SetContentHeight(400);
    page->ScrollToBottom();
    // 400 of content in a visible height of 100 puts the lowest position at 300.
    EXPECT_EQ(page->GetScrollPosition().y, 300);
    // The content shrinks, leaving space below it: it comes down to the bottom edge, or the top.
    page->SetContentHeight(250);
    // Position 300 would show nothing of a content 250 high; the furthest position allowed is now
    // 250 - 100 = 150.
    page->ScrollIntoView();
    EXPECT_EQ(page->GetScrollPosition().y, 150);
    page->SetContentHeight(60);
    // A height of 60 less than the visible 100 would give -40, so the position is held at 0.
    page->ScrollIntoView();
    EXPECT_EQ(page->GetScrollPosition().y, 0);
    page->ScrollTo(CGPoint{0, 10});
    page->ScrollToBottom();
    EXPECT_EQ(page->GetScrollPosition().y, 0) << "short content scrolls to the top";

    page->SetScrollBarsVisible(false);
    EXPECT_FALSE(scroll->VerticalBar()->isVisible());
}

TEST_F(ScrollTest, AppearanceRedrawsOnlyOnChangeAndTheWatermarkStaysCentred)
{
    // Set-up may have asked for redraws already; the count starts here.
    page->invalidations = 0;
    // These four calls set what a new page already has: no border, a background, and both alphas
    // at 1. An unchanged value must not ask for a redraw.
    page->SetHasBorder(false);
    page->SetHasBackground(true);
    page->SetBackgroundAlpha(1.0f);
    page->SetBackgroundImageAlpha(1.0f);
    EXPECT_EQ(page->invalidations, 0);
    // NaN is unequal even to itself, so the second call with the same value counts as a change
    // too.
    page->SetBackgroundAlpha(std::nanf(""));
    page->SetBackgroundAlpha(std::nanf(""));
    EXPECT_EQ(page->invalidations, 2) << "unordered values always differ";
    // Put back to 1 so that the pictures compared below are drawn with a full background.
    page->SetBackgroundAlpha(1.0f);

    // A watermark larger than the visible area: centred, clipped, not scaled.
    QImage mark(300, 40, QImage::Format_ARGB32_Premultiplied);
    mark.fill(Qt::transparent);
    // The red square spans 145 to 155 and 15 to 25, the middle of the 300 by 40 mark. The painter
    // is a temporary and ends with this statement, before the image is handed on.
    QPainter(&mark).fillRect(QRect(145, 15, 10, 10), Qt::red);
    page->invalidations = 0;
    page->SetBackgroundImage(TCGImage(mark));
    // Sets the image it already has. Unlike the alphas, images are not compared first, so this
    // counts as well.
    page->SetBackgroundImage(page->GetBackgroundImage());
    EXPECT_EQ(page->invalidations, 2) << "a background image always redraws";
    page->SetHasBorder(true);
    page->SetContentHeight(400);
    scroll->VerticalBar()->setValue(200);

    // Taken from the container and not from the page, because the mark is centred in the visible
    // area while the page is moved up by 200.
    const QImage drawn = container->GetView()->grab().toImage();
    const QRect area = container->GetView()->rect();
    EXPECT_EQ(drawn.pixelColor(area.center()), QColor(Qt::red))
        << "the mark stays in the middle while scrolled";
    // Away from the red square the mark is transparent, so the background shows; column 0 below
    // belongs to the border.
    EXPECT_EQ(drawn.pixelColor(20, 20), window.palette().color(QPalette::Base));
    EXPECT_NE(drawn.pixelColor(0, 20), drawn.pixelColor(20, 20)) << "the border";

    // Without the background neither the fill nor the mark is drawn; the border still is.
    page->SetHasBackground(false);
    const QImage bare = container->GetView()->grab().toImage();
    EXPECT_NE(bare.pixelColor(area.center()), QColor(Qt::red));
    EXPECT_EQ(bare.pixelColor(0, 20), drawn.pixelColor(0, 20));
}

TEST_F(ScrollTest, AContainerServesItsLastSubviewOnly)
{
    const TRect frame(0, 0, 50, 50);
    // Made without a parent and added afterwards, so it becomes the container's last subview,
    // after the page from set-up.
    CHIView second = CreateTView<PageView>(&frame, nullptr);
    container->GetCHIView().AddSubview(second);
    EXPECT_EQ(container->GetScrollingViewObject(), GetTViewFromControl<PageView>(second, true));
    InfoChangedCounter notices(scroll);
    page->SetContentHeight(500);
    EXPECT_EQ(notices.count, 0) << "the first keeps its broadcaster, which no longer reaches the container";

    second.RemoveFromSuperview(true);
    // The page is still in the container but is not taken up again once the later view is gone.
    EXPECT_EQ(container->GetScrollingViewObject(), nullptr);
    // With no view to serve, the container answers by itself: an empty image, lines of 16 by 16,
    // and no part hit.
    EXPECT_EQ(container->GetScrollableImageSize(), (CGSize{0, 0}));
    EXPECT_EQ(container->GetScrollableLineSize(), (CGSize{16, 16}));
    EXPECT_EQ(container->HitTest(CGPoint{5, 5}), 0);
}

// Hears the clip watcher.
class ClipListener : public LListener {
public:
    void ListenToMessage(int32_t message, void*) override
    {
        // Other messages add 0, so a test may rely on the count for clip changes alone.
        messages += message == HIClipWatcherAttachment::kClipChangedMessage ? 1 : 0;
    }
    int messages = 0;
};

TEST(ClipWatching, AViewInATableCellHearsTheTableScroll)
{
    QWidget window;
    window.resize(200, 64);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    tablefixture::NameTable* table = tablefixture::MakeTable(&window, tablefixture::Letters(20));
    // A plain widget inside a cell, so the watcher has to look past the cell to find the table
    // that scrolls.
    QWidget* inCell = new QWidget(table->GetCell(3)->GetView());
    inCell->setGeometry(2, 2, 10, 10);
    auto* watcher = new HIClipWatcherAttachment(CHIView(inCell), Sig("test"));
    EXPECT_EQ(watcher->WatchedScrollingView(), table->GetView());
    ClipListener listener;
    watcher->AddListener(&listener);
    table->ScrollTo(CGPoint{0, 32});
    // One scroll may be reported more than once; only the arrival is fixed.
    EXPECT_GE(listener.messages, 1);
    const int before = listener.messages;
    // Nothing scrolls here: moving the cell alone shifts the widget, and that has to be heard too.
    table->GetCell(3)->GetCHIView().MoveBy(0, 1);
    EXPECT_GT(listener.messages, before) << "and its cell move";

    // A clip-region view follows too; outside a window both of its rectangles are zero.
    const TRect frame(0, 0, 30, 30);
    CHIView lone = CreateTView<HIClipRegionView>(&frame, nullptr);
    auto* region = GetTViewFromControl<HIClipRegionView>(lone, true);
    EXPECT_EQ(region->ContentRect(), TRect());
    EXPECT_EQ(region->VisibleRect(), TRect());
    table->GetCell(2)->GetCHIView().AddSubview(lone);
    // Brings the rectangles up to date for the new superview, so that before2 is a true starting
    // value for the comparison.
    region->VerifyCoordinates();
    const TRect before2 = region->ContentRect();
    table->ScrollTo(CGPoint{0, 16});
    // The table goes from 32 back to 16, so the rows, and the region view with them, come down by
    // 16.
    EXPECT_EQ(region->ContentRect().MinY(), before2.MinY() + 16);
}

// A target of the mouse-tracking attachment.
class Tracked : public CMouseTrackingTarget {
public:
    void HandleMouseEntered(views::HICallRef, TCarbonEvent&, void*) override { ++entered; }
    void HandleMouseExited(views::HICallRef, TCarbonEvent&, void*) override { ++exited; }
    int entered = 0;
    int exited = 0;
};

TEST(MouseTracking, OneRegionFollowsTheViewAndAnOverlayHoldsBackEnteredNotices)
{
    QWidget window;
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* view = new QWidget(&window);
    view->setGeometry(10, 10, 50, 20);
    view->show();
    Tracked target;
    auto* tracking = new HIMouseTrackingAttachment(CHIView(view), &target, nullptr);
    // The attachment enters itself in its target; deleting it further down has to clear this
    // pointer again.
    EXPECT_EQ(target.fMouseTrackingAttachment, tracking);
    const int32_t id = tracking->TrackingRegionID();
    // The view is a direct child of the window, so its region in the window equals its geometry.
    EXPECT_EQ(tracking->TrackingRegion(), QRegion(10, 10, 50, 20));
    view->move(30, 40);
    EXPECT_EQ(tracking->TrackingRegion(), QRegion(30, 40, 50, 20));
    EXPECT_EQ(tracking->TrackingRegionID(), id) << "the region is changed, not made again";

    auto* overlay = new QWidget(&window);
    // The overlay is recognised by its view ID. It is given no geometry and is only made visible.
    CHIView(overlay).SetHIViewID(HIMouseTrackingAttachment::kOverlayID);
    overlay->show();
    TCarbonEvent notice(kEventClassMouse, 8);
    // Called directly, so no pointer has to move. The first notice is held back by the overlay,
    // the second, with the flag set, gets through.
    tracking->HandleMouseEntered(nullptr, notice);
    EXPECT_EQ(target.entered, 0);
    target.fPassEnteredThroughOverlay = true;
    tracking->HandleMouseEntered(nullptr, notice);
    EXPECT_EQ(target.entered, 1);
    tracking->HandleMouseExited(nullptr, notice);
    EXPECT_EQ(target.exited, 1);

    delete tracking;
    EXPECT_EQ(target.fMouseTrackingAttachment, nullptr);
    target.RecalculateMouseTrackingRegion();  // nothing to do, and nothing breaks
}

TEST(MouseTracking, AViewScrolledAwayFromAStillMouseHearsItLeave)
{
    Tracked target;  // outlives the window, whose row view holds the attachment
    QWidget window;
    window.resize(200, 64);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    tablefixture::NameTable* table = tablefixture::MakeTable(&window, tablefixture::Letters(20));
    QWidget* row = table->GetCell(2)->GetView();
    new HIMouseTrackingAttachment(CHIView(row), &target, nullptr);
    QCursor::setPos(row->mapToGlobal(QPoint(20, 8)));
    // The cursor was placed without a mouse event being relied on; recalculating compares its
    // position with the region and reports the entry.
    target.RecalculateMouseTrackingRegion();
    EXPECT_EQ(target.entered, 1);
    // The rows move under the mouse: row 2 goes out of sight above the visible area.
    table->ScrollTo(CGPoint{0, 48});
    // The mouse has not moved. The scroll changes the row's region, and the pointer being no
    // longer in it is what sends the exit.
    EXPECT_EQ(target.exited, 1);
    EXPECT_TRUE(target.fMouseTrackingAttachment->TrackingRegion().isEmpty());
    table->ScrollTo(CGPoint{0, 0});
    // Scrolling back puts the row under the same pointer again, so it counts as a second entry.
    EXPECT_EQ(target.entered, 2);
}

}  // namespace
