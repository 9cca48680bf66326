// Window transitions: the swap ends in the new layout without its overlay, also when a picture fails,
// and pictures of views leave out pane views and take composition frames.
#include "../gl/TestScene.h"
#include "support/ui/XDisplay.h"
#include "views/compositions/TQuartzComposerView.h"
#include "views/transitions/UWindowTransitions.h"

#include <QTimer>
#include <gmock/gmock.h>

namespace {

using namespace UWindowTransitions;

// A view that fills itself with one colour.
template <char Tag>
class Swatch : public TViewPlus {
public:
    // Spelled out character by character because a template parameter cannot be joined to a string
    // literal. The final 0 ends the C string, and the tag before it gives each instantiation its
    // own class ID.
    static constexpr const char kName[] = {'c', 'o', 'm', '.', 'q', 'u', 'i', 'l', 'v', 'a', 'r',
                                           '.', 't', 'e', 's', 't', '.', 'S', 'w', Tag, 0};
    static constexpr const char* kClassID = kName;
    // The tag is part of the kind too, so swatches with different tags can be told apart by kind.
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Test")), uint32_t(Tag)};
    explicit Swatch(QWidget* view) : TViewPlus(view, false) {}
    void Draw(const QRegion&, CGContext* context) override
    {
        // Fills the whole bounds whatever region is asked for, so any sampled pixel tells which
        // view was drawn there.
        context->Painter().fillRect(Bounds().ToQRectF(), colour);
    }
    QColor colour = Qt::darkCyan;
};
using Panel = Swatch<'P'>;

// A framework pane view, as its control kind tells.
class PaneLike : public Swatch<'N'> {
public:
    // Hides the kind inherited from Swatch, while the class ID stays that of Swatch<'N'>.
    static constexpr ControlKind kControlKind = kPaneViewKind;
    using Swatch<'N'>::Swatch;
};

// Searches all descendants, not just direct children, and recognises an overlay by its control
// kind.
int Overlays(QWidget& window)
{
    int count = 0;
    for (QWidget* child : window.findChildren<QWidget*>())
        if (CHIView(child).GetControlKind() == TTransitionView::kControlKind)
            ++count;
    return count;
}

// Starts with a visible blue view that fills the 400 by 300 window and a hidden red one of 600 by
// 500, the layout to change to. Both are children of the window.
class TransitionTest : public testing::Test {
protected:
    void SetUp() override
    {
        window.setGeometry(100, 80, 400, 300);
        const TRect fromFrame(0, 0, 400, 300);
        from = CreateTView<Panel>(&fromFrame, &window);
        GetTViewFromControl<Panel>(from, true)->colour = Qt::darkBlue;
        const TRect toFrame(0, 0, 600, 500);
        to = CreateTView<Panel>(&toFrame, &window);
        GetTViewFromControl<Panel>(to, true)->colour = Qt::darkRed;
        to.Hide();
        window.show();
    }
    QWidget window;
    CHIView from;
    CHIView to;
};

TEST_F(TransitionTest, EndsInTheNewLayoutWithoutTheOverlay)
{
    // Rect lists top, left, bottom, right. This is 600 by 500 at the window's present position
    // (100, 80), so only the size changes.
    const Rect target{80, 100, 80 + 500, 100 + 600};
    TransitionViewsAndWindowBounds transition(&window, from, to, target);
    int overlaysDuring = 0;
    QTimer watch;
    // The timer can fire only while DoTransition lets events run. It keeps the highest count seen,
    // so one sample with the overlay present is enough, and a second overlay would show as 2.
    QObject::connect(&watch, &QTimer::timeout,
                     [&] { overlaysDuring = std::max(overlaysDuring, Overlays(window)); });
    watch.start(5);
    transition.DoTransition(0.25);
    EXPECT_EQ(overlaysDuring, 1);
    EXPECT_EQ(Overlays(window), 0);
    EXPECT_EQ(window.geometry(), QRect(100, 80, 600, 500));
    EXPECT_TRUE(to.IsVisible());
    EXPECT_FALSE(from.IsLatentlyVisible());
    // The size grew step by step to the target.
    const std::vector<QSize>& steps = transition.Steps();
    ASSERT_FALSE(steps.empty());
    // Neighbouring steps may be equal, but none may shrink in either direction.
    for (size_t step = 1; step < steps.size(); ++step) {
        EXPECT_GE(steps[step].width(), steps[step - 1].width());
        EXPECT_GE(steps[step].height(), steps[step - 1].height());
    }
    EXPECT_EQ(steps.back(), QSize(600, 500));
    // The new view follows the window again.
    window.resize(620, 520);
    EXPECT_EQ(to.Frame().Width(), 620);
    EXPECT_EQ(to.Frame().Height(), 520);
}

TEST_F(TransitionTest, ATargetThatOnlyMovesTheWindowMovesItAtTheEnd)
{
    // Top 120, left 150, 400 wide and 300 high: the size the window already has, at another place.
    const Rect target{120, 150, 120 + 300, 150 + 400};
    TransitionViewsAndWindowBounds transition(&window, from, to, target);
    std::vector<QPoint> positions;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { positions.push_back(window.pos()); });
    watch.start(5);
    const QPoint before = window.pos();
    transition.DoTransition(0.15);
    // Without a sample the loop below would check nothing and still pass.
    ASSERT_FALSE(positions.empty());
    for (const QPoint& during : positions)
        EXPECT_EQ(during, before);
    EXPECT_EQ(window.geometry(), QRect(150, 120, 400, 300));
}

TEST_F(TransitionTest, AFailedPictureRemovesTheOverlayAndTouchesNothing)
{
    // An empty view leaves nothing to picture, which makes the transition throw before it changes
    // visibility or window bounds.
    from.ResizeTo(0, 0);
    TransitionViewsAndWindowBounds transition(&window, from, to, Rect{80, 100, 580, 700});
    EXPECT_THROW(transition.DoTransition(0.2), LException);
    EXPECT_EQ(Overlays(window), 0);
    EXPECT_TRUE(from.IsVisible());
    EXPECT_FALSE(to.IsLatentlyVisible());
    EXPECT_EQ(window.geometry(), QRect(100, 80, 400, 300));
    // A window that fails and is tried again works.
    from.ResizeTo(400, 300);
    // Uses the same transition object again, so the earlier exception must not leave state behind
    // that blocks a second run.
    transition.DoTransition(0.05);
    EXPECT_EQ(Overlays(window), 0);
    EXPECT_EQ(window.size(), QSize(600, 500));
}

TEST(WindowPictures, PaneViewsAreLeftOutAndShownAgain)
{
    QWidget window;
    window.resize(200, 100);
    const TRect frame(0, 0, 200, 100);
    CHIView panel = CreateTView<Panel>(&frame, &window);
    const TRect paneFrame(20, 20, 40, 40);
    CHIView pane = CreateTView<PaneLike>(&paneFrame, panel.Get());
    GetTViewFromControl<PaneLike>(pane, true)->colour = Qt::red;
    window.show();
    std::vector<CHIView> panes;
    // The panel encloses the pane and is visible too, but only the pane has the pane kind, so
    // exactly one view is collected.
    CollectVisibleTPaneViews(CHIView(&window), panes);
    ASSERT_EQ(panes.size(), 1u);
    EXPECT_EQ(panes[0], pane);

    TRect pictured;
    const TCGImage picture = GetHIViewImage(panel, &pictured);
    ASSERT_TRUE(picture);
    // The red pane covers 20 to 60 in both directions, so this point would be red had the pane
    // been drawn into the picture.
    EXPECT_EQ(picture.Get()->pixelColor(30, 30), QColor(Qt::darkCyan));
    EXPECT_EQ(pictured.Width(), 200);
    // The pane is left out only while the picture is taken and must be visible again afterwards.
    EXPECT_TRUE(pane.IsVisible());
}

TEST(WindowPictures, ACompositionWithinThreeLevelsGivesItsFrame)
{
    TwoBandsScene::Register();
    const QString file =
        TwoBandsScene::WriteFile(QStringLiteral("transition-scene.qtz"), QStringLiteral("scene TwoBands\n"));
    QWidget window;
    window.resize(300, 200);
    const TRect frame(0, 0, 300, 200);
    CHIView outer = CreateTView<Panel>(&frame, &window);
    CHIView middle = CreateTView<Panel>(&frame, outer.Get());
    const TRect compositionFrame(10, 10, 120, 80);
    auto* composition = CreateTViewPlus<TQuartzComposerView>(&compositionFrame, middle.Get());
    window.show();
    ASSERT_TRUE(composition->LoadComposition(TFSSpec::FromPOSIXPath(file.toStdString())));
    // The composition sits two levels below outer, inside middle. The second argument is the depth
    // at which the search starts.
    EXPECT_EQ(FindQuartzComposerSubview(outer, 0), composition);

    TRect pictured;
    const TCGImage picture = GetHIViewImage(outer, &pictured);
    ASSERT_TRUE(picture);
    // The picture takes the composition's own size with its origin at 0, not its position (10, 10)
    // or the 300 by 200 of the outer view.
    EXPECT_EQ(pictured, TRect(0, 0, 120, 80));
    // One sample near the top and one near the bottom: an upside-down frame would swap the two
    // colours.
    EXPECT_EQ(picture.Get()->pixelColor(60, 5), QColor(Qt::blue));
    EXPECT_EQ(picture.Get()->pixelColor(60, 75), QColor(Qt::red));

    // Four levels down is out of the search's reach.
    CHIView deeper = CreateTView<Panel>(&frame, middle.Get());
    CHIView deepest = CreateTView<Panel>(&frame, deeper.Get());
    // The path from outer is now middle, deeper, deepest, composition, which puts it at level four
    // instead of two.
    composition->GetView()->setParent(deepest.Get());
    EXPECT_EQ(FindQuartzComposerSubview(outer, 0), nullptr);
}

TEST(TransitionView, CrossFadesTheTwoPictures)
{
    QWidget window;
    window.resize(40, 40);
    const TRect frame(0, 0, 40, 40);
    auto* fade = CreateTViewPlus<TTransitionView>(&frame, &window);
    QImage white(20, 20, QImage::Format_RGB32);
    white.fill(Qt::white);
    QImage black(10, 10, QImage::Format_RGB32);
    black.fill(Qt::black);
    // Neither picture has the size of the view, so the fade has to stretch both over the 40 by 40
    // area.
    fade->SetImages(TCGImage(white), TRect(0, 0, 20, 20), TCGImage(black), TRect(0, 0, 10, 10));
    fade->SetToAlpha(0.25f);
    QImage shown(40, 40, QImage::Format_RGB32);
    shown.fill(Qt::black);
    window.render(&shown);
    // With the black picture at 0.25, white keeps 0.75 of 255, about 191. The point lies outside
    // both original picture sizes, and the black prefill would read 0 if nothing were painted
    // there.
    EXPECT_NEAR(shown.pixelColor(35, 35).red(), 191, 3);
    // At full alpha nothing of the white picture may remain.
    fade->SetToAlpha(1.0f);
    window.render(&shown);
    EXPECT_EQ(shown.pixelColor(5, 5), QColor(Qt::black));
}

}  // namespace
