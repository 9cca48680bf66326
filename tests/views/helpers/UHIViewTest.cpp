/*
 * Checks the helpers that size buttons, fade views and convert points, using real Qt widgets
 * wrapped in CHIView. A fade runs on a timer, so the tests that follow one to its end let Qt
 * handle events in WaitUntil until the fade's overlay is gone, and then look at the view. Commands
 * sent by a fade are collected in order by a handler on the window. Positions and widths are
 * compared with values worked out from the geometry set at the start.
 */
#include "views/helpers/UHIView.h"

#include "core/ui/CFDraw.h"
#include "views/attachments/HIViewFadeAttachment.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <gmock/gmock.h>

namespace {

// Two different commands, so that a test can tell which of two fades sent which and in what order.
constexpr uint32_t kFadeDone = uint32_t(platform::FourCharCode("Fdon"));
constexpr uint32_t kFadeAgain = uint32_t(platform::FourCharCode("Fagn"));

// Counts the commands that reach a window.
class Commands : public views::ViewEventHandler {
public:
    // Listens on the window, while the fades run on a child view. The tests declare it after the
    // window, so it is destroyed first.
    explicit Commands(QWidget* window) { Install(window, {{ev::kClassCommand, kEventCommandProcess}}); }
    OSStatus HandleEvent(views::HICallRef, TCarbonEvent& event) override
    {
        HICommandExtended command;
        event.GetParameter(ev::kParamDirectObject, command);
        heard.push_back(command.commandID);
        return noErr;
    }
    std::vector<uint32_t> heard;
};

// Returns on a timeout too, without a failure of its own, so callers check the state afterwards.
// qWait keeps handling events; a plain sleep would stop the timers a fade depends on.
void WaitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QTest::qWait(10);
}

TEST(UHIView, ButtonsAreSizedToTheirTitlesAndPairsKeepTheirGap)
{
    QWidget window;
    auto* left = new QPushButton(&window);
    auto* right = new QPushButton(&window);
    left->setGeometry(200, 10, 90, 20);
    right->setGeometry(300, 10, 90, 20);
    const CFDrawContext context(kThemeSystemFont, kThemeStateActive);
    QString title = QStringLiteral("W");
    // Grows the title until it needs at least 120, so that it exceeds the minimum of 90 whatever
    // the system font is.
    while (CFDraw::StringWidth(TCFString(title), context) + UHIView::kButtonTitleMargin < 120)
        title += QLatin1Char('W');
    left->setText(title);
    const int32_t best = UHIView::CalcButtonBestWidth(CHIView(left), 90);
    EXPECT_EQ(best, CFDraw::StringWidth(TCFString(title), context) + UHIView::kButtonTitleMargin);
    // This button has no title, so the minimum passed in wins.
    EXPECT_EQ(UHIView::CalcButtonBestWidth(CHIView(right), 90), 90);
    UHIView::AutosizeAndAlignTwoButtons(CHIView(left), CHIView(right), 1, 90);
    // Both buttons get the wider of the two best widths, and the right edge stays at 300 + 90 =
    // 390. With a best width of 120 the right button starts at 390 - 120 = 270 and the left one at
    // 380 - 240 = 140, which keeps the gap of 10.
    EXPECT_EQ(right->geometry(), QRect(390 - best, 10, best, 20));
    EXPECT_EQ(left->geometry(), QRect(380 - 2 * best, 10, best, 20));
    EXPECT_EQ(right->x() - (left->x() + left->width()), 10);  // the gap stays
}

TEST(UHIView, SetButtonWidthKeepsTheRightEdge)
{
    QWidget window;
    auto* button = new QPushButton(&window);
    button->setGeometry(300, 0, 100, 20);
    // The right edge is at 300 + 100 = 400, so a width of 120 moves the left edge to 280.
    UHIView::SetButtonWidth(CHIView(button), 1, 120);
    EXPECT_EQ(button->geometry(), QRect(280, 0, 120, 20));
}

TEST(UHIView, FadingOutAHiddenViewSendsTheCommandAtOnce)
{
    QWidget window;
    auto* view = new QWidget(&window);
    view->hide();
    Commands commands(&window);
    // The direction -1 fades out. The view is hidden already, so the command arrives during the
    // call, with no event loop running, and no timer is left behind.
    UHIView::FadeView(CHIView(view), -1, 0.5, kFadeDone, 0);
    EXPECT_THAT(commands.heard, testing::ElementsAre(kFadeDone));
    EXPECT_FALSE(GetHIViewAttachmentFromControl<HIViewFadeAttachment>(CHIView(view))->timer);
}

TEST(UHIView, AFadeInEndsVisibleAndSendsItsCommandOnce)
{
    QWidget window;
    window.resize(100, 100);
    auto* view = new QWidget(&window);
    view->setGeometry(10, 10, 40, 40);
    view->hide();
    window.show();
    Commands commands(&window);
    UHIView::FadeView(CHIView(view), 1, 0.15, kFadeDone, 0);
    // The running fade goes on with its own command; this call does not replace it.
    UHIView::FadeView(CHIView(view), 1, 0.15, kFadeAgain, 0);  // the same way again while it runs
    auto* fade = GetHIViewAttachmentFromControl<HIViewFadeAttachment>(CHIView(view));
    ASSERT_NE(fade, nullptr);
    EXPECT_TRUE(fade->overlay);
    // The overlay pointer becomes null when the fade has ended, which makes it the sign to wait
    // for.
    WaitUntil([&] { return !fade->overlay; }, 3000);
    EXPECT_TRUE(view->isVisible());
    // Leaves time for a command sent twice to show up before the list is compared.
    QTest::qWait(100);
    // The second command at once, the first at the end: each of them once.
    EXPECT_THAT(commands.heard, testing::ElementsAre(kFadeAgain, kFadeDone));
}

TEST(UHIView, TurningAFadeAroundKeepsOneOverlay)
{
    QWidget window;
    window.resize(100, 100);
    auto* view = new QWidget(&window);
    view->hide();
    window.show();
    UHIView::FadeView(CHIView(view), 1, 1.0, 0, 0);
    auto* fade = GetHIViewAttachmentFromControl<HIViewFadeAttachment>(CHIView(view));
    QLabel* overlay = fade->overlay;
    // Reversed while the first fade is still running: the same overlay is kept and the direction
    // changes. A second overlay would cover the view twice.
    UHIView::FadeView(CHIView(view), -1, 0.1, 0, 0);
    EXPECT_EQ(fade->overlay.data(), overlay);
    EXPECT_EQ(fade->direction, -1);
    // The later call decides how it ends, so the view is hidden although the first fade was meant
    // to show it.
    WaitUntil([&] { return !fade->overlay; }, 3000);
    EXPECT_FALSE(view->isVisible());
}

TEST(UHIView, PointsConvertBetweenViewContentAndScreen)
{
    QWidget window;
    window.resize(200, 200);
    auto* box = new QWidget(&window);
    box->setGeometry(20, 30, 100, 100);
    auto* inner = new QWidget(box);
    inner->setGeometry(5, 6, 50, 50);
    window.show();
    CGPoint point{1, 2};
    // The offsets of the view and its parent add up: x 1 + 5 + 20 = 26, y 2 + 6 + 30 = 38.
    UHIView::ConvertToContentView(&point, CHIView(inner));
    EXPECT_EQ(point, (CGPoint{26, 38}));
    UHIView::ConvertFromContentView(&point, CHIView(inner));
    EXPECT_EQ(point, (CGPoint{1, 2}));
    // Screen positions depend on where the window was placed, so the way there and back is checked
    // instead of fixed numbers.
    UHIView::ConvertFromViewToGlobal(&point, CHIView(inner));
    UHIView::ConvertGlobalToView(&point, CHIView(inner));
    EXPECT_EQ(point, (CGPoint{1, 2}));
}

}  // namespace
