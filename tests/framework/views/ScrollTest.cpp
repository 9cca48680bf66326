/*
 * Drives scrolling, picture drawing and printing through real windows and checks the resulting
 * positions and pixels. The fixture nests a panorama in a scroll pane in a window, and its tests
 * scroll by key, wheel, direct call or bar part, then read the position back through Position().
 * The remaining tests build their own window and put a panorama or picture straight into it, with
 * no scroll pane. Colours are read from a grab of the window or from an image painted as a printed
 * page.
 */
#include "framework/views/CPicture.h"
#include "framework/views/CScrollPane.h"
#include "framework/views/CWindow.h"

#include <QPainter>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <gmock/gmock.h>

#include <memory>

namespace {

struct Scrolling : testing::Test {
    void SetUp() override
    {
        // Rect runs top, left, bottom, right, so this window is 200 high and 300 wide, which the
        // scroll pane below fills exactly.
        const Rect bounds{100, 100, 300, 400};
        window = std::make_unique<CWindow>(&bounds, false, CWindow::kDocumentProc, true, true, nullptr);
        scroll = new CScrollPane(window.get(), window.get(), 300, 200, 0, 0, kSizingStretch, kSizingStretch,
                                 true, true, true);
        panorama = new CPanorama(scroll, scroll, 0, 0, 0, 0, kSizingStretch, kSizingStretch);
        // The panorama is created with no size and gets it here from the scroll pane's interior,
        // so its span is smaller than the pane.
        panorama->FitToEnclosure(true, true);
        // The content is 1000 high and 2000 wide, in the same top, left, bottom, right order.
        const LongRect content{0, 0, 1000, 2000};
        panorama->SetBounds(&content);
        scroll->InstallPanorama(panorama);
        scroll->SetOverlaps(10, 10);
        window->Select();
    }
    // Runs before the fixture's members are destroyed, so the global never points at a panorama
    // whose window is gone.
    void TearDown() override { gGopher = nullptr; }

    LongPt Position() const
    {
        LongPt p;
        panorama->GetPosition(&p);
        return p;
    }

    std::unique_ptr<CWindow> window;
    CScrollPane* scroll = nullptr;
    CPanorama* panorama = nullptr;
};

}  // namespace

TEST_F(Scrolling, KeysScrollThePanoramaThroughTheGopher)
{
    // Keys are sent to the window's widget, and the gopher decides which object gets them.
    gGopher = panorama;
    QWidget* widget = window->GetMacWindow();
    int16_t hSpan = 0;
    int16_t vSpan = 0;
    panorama->GetFrameSpan(&hSpan, &vSpan);
    EXPECT_EQ(vSpan, 200 - 2 - 15);  // the interior leaves room for the bar

    QTest::keyClick(widget, Qt::Key_PageDown);
    // A page is the span less the overlap of 10 set in SetUp: 183 - 10 = 173. The bar must show
    // the same value.
    EXPECT_EQ(Position().v, vSpan - 10);
    EXPECT_EQ(scroll->GetVScrollBar()->GetValue(), vSpan - 10);
    QTest::keyClick(widget, Qt::Key_End);
    // The last position still fills the span with content: 1000 - 183 = 817.
    EXPECT_EQ(Position().v, 1000 - vSpan);
    QTest::keyClick(widget, Qt::Key_PageDown);  // pinned at the end
    EXPECT_EQ(Position().v, 1000 - vSpan);
    QTest::keyClick(widget, Qt::Key_Home);
    EXPECT_EQ(Position(), (LongPt{0, 0}));
}

TEST_F(Scrolling, TheWheelScrollsThePanoramaUnderThePointer)
{
    QWidget* widget = window->GetWidget();
    const QPointF at(50, 50);
    // Qt counts 120 units to a wheel notch, negative towards the end, so -240 is two notches.
    QWheelEvent down(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &down);
    EXPECT_EQ(Position().v, 6);  // two lines of three steps
    // Twenty notches back is far more than the 6 steps scrolled, so the position has to stop at 0.
    QWheelEvent up(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 2400), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &up);
    EXPECT_EQ(Position().v, 0);  // not past the start
}

TEST_F(Scrolling, ScrollingMovesContentAndSubpanesThatScrollWithIt)
{
    // One horizontal step is now 8 pixels, so scrolling by 5 moves the frame's left edge to 5 * 8
    // = 40.
    panorama->SetScales(8, 1);
    auto* withContent =
        new CPane(panorama, panorama, 10, 10, 40, 40, kSizingScrollWithContent, kSizingScrollWithContent);
    auto* fixed = new CPane(panorama, panorama, 10, 10, 80, 40, kSizingKeepLeft, kSizingKeepTop);
    const QPoint fixedAt = fixed->GetWidget()->pos();
    panorama->Scroll(5, 0, false);
    LongRect frame;
    panorama->GetFrame(&frame);
    EXPECT_EQ(frame.left, 40);
    // It started at 40, 40 and moved left by the 40 pixels scrolled, while its vertical place is
    // unchanged.
    EXPECT_EQ(withContent->GetWidget()->pos(), QPoint(0, 40));
    EXPECT_EQ(fixed->GetWidget()->pos(), fixedAt);
}

TEST_F(Scrolling, BarScaleKeepsValuesInSixteenBitsAndPagingKeepsTheOverlap)
{
    // Scroll bar values are 16-bit, so 100000 rows need a coarser unit: with 4 rows to a bar unit,
    // at most 25000 units are needed.
    const LongRect huge{0, 0, 100000, 100};
    panorama->SetBounds(&huge);
    int16_t hStep = 0;
    int16_t vStep = 0;
    scroll->GetSteps(&hStep, &vStep);
    EXPECT_EQ(vStep, 4);  // 100000 / 32767 + 1
    EXPECT_LE(scroll->GetVScrollBar()->GetMaxValue(), 32767);
    // An overlap of 500 against a span of 183 would make the page negative and scroll backwards,
    // hence the minimum of one step.
    scroll->SetOverlaps(10, 500);
    scroll->DoVertScroll(kControlPageDownPart);
    EXPECT_EQ(Position().v, 1);  // an overlap not below the span pages by one
    // 1 - 50 lies before the start, so the position is held at 0.
    scroll->PinnedScrollBy(0, -50);
    EXPECT_EQ(Position().v, 0);
}

TEST(PanoramaKeys, PageKeysWithoutAScrollPaneAreSwallowed)
{
    const Rect bounds{100, 100, 300, 400};
    CWindow window(&bounds, false, CWindow::kDocumentProc, true, true, nullptr);
    // Declared after the window, so it is destroyed first, while its enclosure still exists.
    CPanorama panorama(&window, &window, 100, 100, 0, 0, kSizingKeepLeft, kSizingKeepTop);
    EventRecord key;
    panorama.DoKeyDown(0x0C, CPanorama::kPageDownKey, key);
    LongPt p;
    panorama.GetPosition(&p);
    EXPECT_EQ(p, (LongPt{0, 0}));
}

TEST(PicturePane, APictureIsDrawnStretchedOverItsPane)
{
    const Rect bounds{100, 100, 200, 300};
    CWindow window(&bounds, false, CWindow::kDocumentProc, true, true, nullptr);
    // Two pixels stretched over a pane 100 wide at 20, 10: red covers x 20 to 69 and blue 70 to
    // 119. The samples at 30 and 110 stay well clear of the blended middle, and 5, 5 lies outside
    // the pane.
    QImage image(2, 1, QImage::Format_RGB32);
    image.setPixelColor(0, 0, Qt::red);
    image.setPixelColor(1, 0, Qt::blue);
    CPicture picture(&window, &window, 100, 50, 20, 10, kSizingKeepLeft, kSizingKeepTop);
    picture.SetMacPicture(image);
    picture.SetScaled(true);
    window.Select();
    const QImage shot = window.GetMacWindow()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(30, 30), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(110, 30), QColor(Qt::blue));
    EXPECT_NE(shot.pixelColor(5, 5), QColor(Qt::red));

    // A disabled pane is drawn grey: every other pixel is cleared.
    picture.SetEnabled(false);
    const QImage grey = window.GetMacWindow()->grab().toImage();
    // Neighbouring pixels belong to opposite halves of the pattern, so they must differ. The next
    // check accepts white in either one, so it does not depend on where the pattern starts.
    EXPECT_NE(grey.pixelColor(30, 30), grey.pixelColor(31, 30));
    EXPECT_TRUE(grey.pixelColor(30, 30) == QColor(Qt::white) || grey.pixelColor(31, 30) == QColor(Qt::white));
}

TEST(PanePrinting, APanoramaPrintsPageByPageAndComesBack)
{
    const Rect bounds{100, 100, 300, 400};
    CWindow window(&bounds, false, CWindow::kDocumentProc, true, true, nullptr);
    CPicture picture(&window, &window, 100, 100, 0, 0, kSizingKeepLeft, kSizingKeepTop);
    // The picture is three times as wide as its pane, red in columns 0 to 149 and blue in the
    // rest, so each page of 150 columns has one colour.
    QImage image(300, 100, QImage::Format_RGB32);
    image.fill(Qt::red);
    for (int y = 0; y < 100; ++y)
        for (int x = 150; x < 300; ++x)
            image.setPixelColor(x, y, Qt::blue);
    picture.SetMacPicture(image);
    int16_t pages = 0;
    picture.Paginate(150, 100, &pages);
    EXPECT_EQ(pages, 2);
    int16_t first = 1;
    int16_t last = pages;
    picture.AboutToPrint(&first, &last);
    for (int16_t page = 1; page <= 2; ++page) {
        QImage sheet(150, 100, QImage::Format_RGB32);
        sheet.fill(Qt::white);
        QPainter painter(&sheet);
        picture.PrintPage(page, 150, 100, &painter);
        // Ending the painter completes the drawing before the sheet's pixels are read.
        painter.end();
        EXPECT_EQ(sheet.pixelColor(75, 50), page == 1 ? QColor(Qt::red) : QColor(Qt::blue))
            << "page " << page;
        // This point is beyond the pane's own width of 100, so it shows that a page is not cut off
        // at the pane's frame.
        EXPECT_EQ(sheet.pixelColor(140, 90), page == 1 ? QColor(Qt::red) : QColor(Qt::blue))
            << "page " << page;
    }
    picture.DonePrinting();
    // Printing the second page must leave no trace in the pane's scroll position.
    LongPt position;
    picture.GetPosition(&position);
    EXPECT_EQ(position, (LongPt{0, 0}));
    EXPECT_FALSE(picture.IsPrinting());
}
