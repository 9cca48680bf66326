// The skinned views drawn offscreen and driven through their operations and synthetic input.
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "views/nib/UIBCarbonRuntime.h"
#include "views/skins/CVesko5Button.h"
#include "views/skins/SkinnedViewClasses.h"
#include "views/skins/TCaption.h"
#include "views/skins/TSegmentView.h"
#include "views/skins/UAlertSound.h"
#include "views/skins/USkinImages.h"
#include "views/skins/V6Button.h"
#include "views/skins/V6DisabilityView.h"
#include "views/skins/V6DrawerTitle.h"
#include "views/skins/V6FillIndicator.h"
#include "views/skins/V6Picture.h"
#include "views/skins/V6TimeDisplay.h"
#include "views/wells/TCustomImageView.h"
#include "views/wells/WellViewClasses.h"

#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <gmock/gmock.h>

#include <numbers>

namespace {

// Makes a view of class T at the frame as a child of the window, which owns it from then on. A
// title is set as the descriptor, from which the skinned views take the name of their skin;
// without one the descriptor is left untouched.
template <class T>
T* Make(QWidget& window, const TRect& frame, const char* title = nullptr)
{
    T* view = CreateTViewPlus<T>(&frame, &window);
    if (title != nullptr)
        view->GetCHIView().SetDescriptor(TCFString(title));
    return view;
}

// Renders the view into a transparent image without the window's background, so an alpha of 0 at a
// point means that the view drew nothing there. The window does not have to be shown.
QImage Drawn(QWidget* view)
{
    QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Views draw their active look only in the active window.
void Activate(QWidget& window)
{
    window.show();
    window.activateWindow();
    // A failure here leaves only this helper and the calling test goes on, so later checks in that
    // test may fail as a consequence.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

// Compares the four channels one by one, alpha included: with the default tolerance 200 matches
// 206 but not 207.
bool SameColour(QColor a, QColor b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// An opaque picture of 120 by 22; the strip test below counts on this size for its region and its
// sample points.
TCGImage Coloured(QColor colour)
{
    QImage image(120, 22, QImage::Format_ARGB32);
    image.fill(colour);
    return TCGImage(std::move(image));
}

QColor SkinPixel(const char* name, int x, int y)
{
    const TCGImage image = USkinImages::GetImage(TCFString(name));
    // Positions are in points and are multiplied by the image's scale: at a scale of 2 the point
    // (18, 4) reads pixel (36, 8).
    return image.Get()->pixelColor(int(x * image.Scale()), int(y * image.Scale()));
}

TEST(V6Picture, TheFirstKindOfSkinPresentWins)
{
    QWidget window;
    window.resize(300, 200);
    struct Case {
        const char* title;
        bool plain;
        bool scaled;
        bool keepAspect;
        float imageWidth;  // of the image rectangle
    };
    // The plain badge, a fitted picture, the strips (their image rectangle is the bounds), a title
    // that names its file, and one that names nothing.
    const Case cases[] = {{"SkinBadge", true, false, false, 40},     {"SkinArt", false, true, true, 120},
                          {"SkinBar", false, false, false, 120},     {"SkinColumn", false, false, false, 120},
                          {"SkinBadge.png", true, false, false, 40}, {"Nothing", false, false, false, 120}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        auto* picture = Make<V6Picture>(window, TRect(0, 0, 120, 120), c.title);
        // Only a plain or a fitted picture is held as the image. The strips and the unknown title
        // leave it empty.
        EXPECT_EQ(bool(picture->GetImage()), c.plain || c.scaled);
        EXPECT_EQ(picture->KeepsAspectRatio(), c.keepAspect);
        // The badge is narrower than the view and gives 40. The others give the full 120: the
        // fitted picture because it fills the width, the rest because the bounds stand in.
        EXPECT_EQ(picture->GetImageRect().Width(), c.imageWidth);
        // Deleted in each round, so the window never holds more than one picture.
        delete picture->GetView();
    }
}

TEST(V6Picture, AFittedPictureIsLetterboxedInBlackAndDrawsFaded)
{
    QWidget window;
    auto* picture = Make<V6Picture>(window, TRect(0, 0, 100, 100));
    QImage wide(100, 50, QImage::Format_ARGB32);
    wide.fill(QColor(250, 250, 250));
    picture->SetImage(TCGImage(wide), true, true, true);
    // The 100 by 50 picture fills the width of the square view; the 50 left over in height is
    // split, so it starts at 25 and ends at 75. The samples at 10 and 90 are in the two bars.
    EXPECT_EQ(picture->GetImageRect(), TRect(0, 25, 100, 50));
    QImage drawn = Drawn(picture->GetView());
    EXPECT_EQ(drawn.pixelColor(50, 10), QColor(Qt::black));
    EXPECT_EQ(drawn.pixelColor(50, 90), QColor(Qt::black));
    EXPECT_EQ(drawn.pixelColor(50, 50), QColor(250, 250, 250));
    picture->SetBlackBackground(false);
    picture->SetAlpha(0.5f);
    drawn = Drawn(picture->GetView());
    // Half of 255 is 127.5; the tolerance of 2 allows for rounding while blending.
    EXPECT_NEAR(drawn.pixelColor(50, 50).alpha(), 128, 2);

    TRect tall(0, 0, 40, 100);
    // The rectangle is changed in place: at 2 to 1 a width of 40 allows a height of 20, and (100 -
    // 20) / 2 = 40 centres it.
    SetRectAspectRatio(tall, 100, 50);
    EXPECT_EQ(tall, TRect(0, 40, 40, 20));
}

TEST(V6Picture, ASkinSetByCodeDropsTheSkinAndClicksNeedACommand)
{
    QWidget window;
    auto* picture = Make<V6Picture>(window, TRect(0, 0, 120, 60), "SkinBar");
    const QImage strip = Drawn(picture->GetView());
    // The middle is tiled with the strip's grip, the caps are at both ends, nothing is stretched.
    EXPECT_GT(strip.pixelColor(60, 11).alpha(), 0);
    EXPECT_GT(strip.pixelColor(2, 11).alpha(), 0);
    // The view is 60 high but the strip keeps its own height at the top, so nothing is drawn at
    // 40.
    EXPECT_EQ(strip.pixelColor(60, 40).alpha(), 0);

    picture->SetImage(Coloured(QColor(10, 200, 10)), false, false, false);
    // The title is emptied along with the old skin, so it no longer names a strip that is not
    // shown.
    EXPECT_EQ(picture->GetCHIView().GetDescriptor(), TCFString());
    EXPECT_EQ(Drawn(picture->GetView()).pixelColor(60, 11), QColor(10, 200, 10));
    EXPECT_EQ(Drawn(picture->GetView()).pixelColor(60, 40).alpha(), 0);

    // Without a command the picture lets clicks pass. With one, part 10 is hit, but only over the
    // image: y = 50 is inside the view and below the 22 high picture.
    EXPECT_EQ(picture->HitTest(CGPoint{5, 5}), 0);
    picture->GetCHIView().SetCommandID(uint32_t(platform::FourCharCode("Pict")));
    EXPECT_EQ(picture->HitTest(CGPoint{5, 5}), 10);
    EXPECT_EQ(picture->HitTest(CGPoint{5, 50}), 0);

    QRegion structure;
    picture->GetRegion(-1, structure);
    // The structure follows the image and not the 60 high bounds.
    EXPECT_EQ(structure.boundingRect(), QRect(0, 0, 120, 22));
    picture->SetDrawShadow(true);
    picture->GetRegion(-1, structure);
    // The shadow adds 6 on every side: 120 + 12 = 132 wide and 22 + 12 = 34 high, starting at -6.
    EXPECT_EQ(structure.boundingRect(), QRect(-6, -6, 132, 34));

    // A strip narrower than its caps draws them overlapping and no tile.
    auto* narrow = Make<V6Picture>(window, TRect(0, 0, 10, 22), "SkinBar");
    EXPECT_GT(Drawn(narrow->GetView()).pixelColor(5, 11).alpha(), 0);
}

TEST(V6Picture, OnlyOneStillPictureFileIsAcceptedAsADrop)
{
    TempFolder folder;
    const std::string png = (folder / "a.png").string();
    const std::string other = (folder / "b.png").string();
    const std::string movie = (folder / "c.mpg").string();
    // The files are made with ffmpeg, so the test needs that tool. Real content matters, because a
    // movie has to be told from a still picture.
    ShellOutput("ffmpeg -v error -f lavfi -i color=c=red:size=16x16 -frames:v 1 " + Quoted(png));
    ShellOutput("cp " + Quoted(png) + " " + Quoted(other));
    ShellOutput("ffmpeg -v error -f lavfi -i testsrc=size=32x32:duration=1 -c:v mpeg2video " + Quoted(movie));
    QWidget window;
    auto* picture = Make<V6Picture>(window, TRect(0, 0, 50, 50));
    // Builds a drag of local file URLs and asks the picture about it. The drag only points to
    // data, which lives on this function's stack, so the picture must not keep the drag after
    // answering.
    const auto accepts = [&](const std::vector<std::string>& files) {
        QMimeData data;
        QList<QUrl> urls;
        for (const std::string& file : files)
            urls << QUrl::fromLocalFile(QString::fromStdString(file));
        data.setUrls(urls);
        auto drag = std::make_shared<DragContext>();
        drag->data = &data;
        return picture->DragIsAcceptable(drag);
    };
    EXPECT_FALSE(accepts({png}));  // not a drop target yet
    picture->SetSupportsDragAndDrop(true);
    EXPECT_TRUE(accepts({png}));
    // Each of the two files would be accepted alone; it is their number that is refused.
    EXPECT_FALSE(accepts({png, other}));
    EXPECT_FALSE(accepts({movie}));
    // Switching support off again must refuse even the file that was just accepted.
    picture->SetSupportsDragAndDrop(false);
    EXPECT_FALSE(accepts({png}));
}

TEST(V6Button, TheClickMaskShapesTheButtonAndTheHiliteChoosesTheFace)
{
    QWidget window;
    auto* button = Make<V6Button>(window, TRect(0, 0, 60, 60), "SkinPlay");
    Activate(window);
    // The image keeps its 36 by 36 size at the top left of the 60 by 60 view, which leaves room to
    // test points outside the image but inside the view.
    EXPECT_EQ(button->GetImageRect(), TRect(0, 0, 36, 36));
    EXPECT_EQ(button->HitTest(CGPoint{18, 18}), 10);
    EXPECT_EQ(button->HitTest(CGPoint{1.5f, 1.5f}), 0);  // inside the image, outside the mask's disc
    EXPECT_EQ(button->HitTest(CGPoint{50, 50}), 0);
    CGSize optimal;
    // Preset to 1 so that the 0 checked below shows that the call wrote it.
    float baseline = 1;
    ASSERT_EQ(button->GetOptimalSizeSelf(&optimal, &baseline), noErr);
    EXPECT_EQ(optimal, (CGSize{36, 36}));
    EXPECT_EQ(baseline, 0);

    // The rollover face shows only over the clickable shape.
    QTest::mouseMove(button->GetView(), QPoint(18, 18));
    // The move is delivered through the event loop, so the state is waited for, for up to a
    // second.
    EXPECT_TRUE(QTest::qWaitFor([&] { return button->MouseInside(); }, 1000));
    // (58, 58) is still inside the view: leaving the clickable shape ends the rollover, not
    // leaving the view.
    QTest::mouseMove(button->GetView(), QPoint(58, 58));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !button->MouseInside(); }, 1000));
    // Near the rim, where the face has no glyph: the gradient tells the faces apart.
    const auto faceAt = [&] { return Drawn(button->GetView()).pixelColor(18, 4); };
    EXPECT_TRUE(SameColour(faceAt(), SkinPixel("SkinPlay.active.svg", 18, 4)))
        << faceAt().name(QColor::HexArgb).toStdString() << " "
        << SkinPixel("SkinPlay.active.svg", 18, 4).name(QColor::HexArgb).toStdString();
    // 10 is the part that HitTest gives for the shape, so this is the pressed look; 254 shows the
    // disabled face although the button is still enabled.
    button->GetCHIView().Hilite(10);
    EXPECT_TRUE(SameColour(faceAt(), SkinPixel("SkinPlay.mousedown.svg", 18, 4)));
    button->GetCHIView().Hilite(254);
    EXPECT_TRUE(SameColour(faceAt(), SkinPixel("SkinPlay.disabled.svg", 18, 4)));
    // Cleared first, so that the disabled face checked next comes from Disable and not from the
    // hilite.
    button->GetCHIView().Hilite(0);
    button->GetCHIView().Disable();
    EXPECT_TRUE(SameColour(faceAt(), SkinPixel("SkinPlay.disabled.svg", 18, 4)));

    // A title that names no skin: no face, no clickable shape.
    button->GetCHIView().SetDescriptor(TCFString("NoSuchSkin"));
    EXPECT_TRUE(button->ClickRegion().isEmpty());
    EXPECT_EQ(button->HitTest(CGPoint{18, 18}), 0);
    QRegion structure;
    button->GetRegion(-1, structure);
    // With no image to shape it, the structure falls back to the whole 60 by 60 view.
    EXPECT_EQ(structure.boundingRect(), QRect(0, 0, 60, 60));
}

// The pointer leaves without the button hearing of it; the fixer, looking where the pointer is, takes
// the rollover face away unless the pointer is still over the shape of a button in an active window.
TEST(CVesko5Button, TheFixerTakesTheRolloverAwayOnceThePointerIsOffTheShape)
{
    QWidget window;
    auto* button = Make<CVesko5Button>(window, TRect(0, 0, 60, 60), "SkinPlay");
    Activate(window);
    QPoint pointer;
    // The source is shared by the class and refers to this test's local pointer, so it has to be
    // reset before the test returns, as the last line does.
    CVesko5Button::SetPointerSource([&] { return pointer; });
    const auto faceAt = [&] { return Drawn(button->GetView()).pixelColor(18, 4); };
    struct Case {
        const char* where;
        // In the button's own coordinates; converted to a global position before the fixer asks
        // for it.
        QPoint local;
        bool hide;
        bool keeps;
    };
    for (const Case& c : {Case{"over the shape", {18, 18}, false, true},
                          Case{"in the corner, off the disc", {1, 1}, false, false},
                          Case{"outside the button", {200, 200}, false, false},
                          Case{"over the shape of a hidden window", {18, 18}, true, false}}) {
        SCOPED_TRACE(c.where);
        // Repeated in each round, because a case may have hidden the window.
        Activate(window);
        // Starts each round off the shape, so that the move to (18, 18) is a fresh entry and no
        // rollover is left from the round before.
        QTest::mouseMove(button->GetView(), QPoint(40, 58));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !button->MouseInside(); }, 1000));
        EXPECT_FALSE(button->IsFixing()) << "nothing to fix without the rollover face";
        QTest::mouseMove(button->GetView(), QPoint(18, 18));
        ASSERT_TRUE(QTest::qWaitFor([&] { return button->MouseInside(); }, 1000));
        EXPECT_TRUE(button->IsFixing());
        EXPECT_TRUE(SameColour(faceAt(), SkinPixel("SkinPlay.rollover.svg", 18, 4)));
        // Only the reported position changes. No mouse event is sent, so the button still believes
        // that the pointer is over it.
        pointer = button->GetView()->mapToGlobal(c.local);
        if (c.hide)
            window.hide();
        // Called directly instead of waiting for idle time, so one pass of the fixer decides the
        // result.
        button->GetFixer().SpendTime(EventRecord{});
        EXPECT_EQ(button->MouseInside(), c.keeps);
        // The fixer stops when it has taken the rollover away and stays at work while the pointer
        // is still over the shape.
        EXPECT_EQ(button->IsFixing(), c.keeps);
        // A hidden window's button shows its inactive face whatever the rollover.
        if (!c.keeps && !c.hide) {
            EXPECT_TRUE(SameColour(faceAt(), SkinPixel("SkinPlay.active.svg", 18, 4)));
        }
    }
    // Without this the source would go on reading a local variable that no longer exists.
    CVesko5Button::SetPointerSource(nullptr);
}

TEST(V6Button, ItsCaptionIsTheSiblingNumberedAfterItAndIsCentredUnderIt)
{
    QWidget window;
    auto* button = Make<V6Button>(window, TRect(100, 10, 44, 28), "SkinRewind");
    const THIViewID id{uint32_t(platform::FourCharCode("Tool")), 7};
    button->GetCHIView().SetHIViewID(id);
    auto* caption = Make<TCaption>(window, TRect(0, 40, 80, 16), "Rewind");
    caption->GetCHIView().SetHIViewID(THIViewID{id.signature, 8});
    // The caption is looked up by the button's signature with the next number, here 8 after 7, so
    // both IDs have to be set before this call.
    CV6Button(button->GetCHIView()).InitializeCaption(true, nullptr);
    EXPECT_EQ(button->Caption(), caption->GetCHIView());
    // The button's middle is 100 + 44 / 2 = 122, and half the caption's 80 taken off gives 82. The
    // vertical place and the size stay as they were.
    EXPECT_EQ(caption->Frame(), TRect(82, 40, 80, 16));
    // Shown first, since a caption in a hidden window would be invisible in any case and the check
    // would prove nothing.
    window.show();
    button->GetCHIView().Hide();
    EXPECT_FALSE(caption->GetView()->isVisible());
    // A view of another class has no button to configure.
    EXPECT_THROW(CV6Button(caption->GetCHIView()).SetIsSticky(true), LException);
}

TEST(V6TimeDisplay, ShowsTrackAndTimeAndRedrawsOnlyOnAChange)
{
    QWidget window;
    auto* display = Make<V6TimeDisplay>(window, TRect(0, 0, 140, 20));
    struct Case {
        int16_t track;
        int32_t sectors;
        const char* time;
        bool negative;
    };
    // There are 75 sectors to a second: 15375 / 75 = 205 seconds, or 03:25. The sign is kept apart
    // from the text. 450000 gives 6000 seconds, so the minutes grow to three digits, and 74
    // sectors are not yet a whole second.
    for (const Case& c : {Case{3, -15375, "03:25", true}, Case{3, 15375, "03:25", false},
                          Case{12, 450000, "100:00", false}, Case{1, 74, "00:00", false}}) {
        display->UpdateDisplay(c.track, c.sectors);
        EXPECT_EQ(display->Track(), c.track);
        EXPECT_EQ(display->TimeText(), TCFString(c.time));
        EXPECT_EQ(display->IsNegative(), c.negative);
    }
    // The minus goes in front of where the digits always start.
    display->UpdateDisplay(3, -15375);
    const QImage down = Drawn(display->GetView());
    display->UpdateDisplay(3, 15375);
    const QImage up = Drawn(display->GetView());
    // Finds the first column from the given one on that holds a clearly drawn pixel, or -1 if
    // there is none. The alpha limit of 100 passes over the faint edges of glyphs.
    const auto firstInk = [](const QImage& image, int from) {
        for (int x = from; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (image.pixelColor(x, y).alpha() > 100)
                    return x;
        return -1;
    };
    // Searching from 50 skips the track number at the left. The minus makes the ink begin earlier.
    EXPECT_LT(firstInk(down, 50), firstInk(up, 50));
    // Searched from the first digit's column, the negative time has ink in that same column, so
    // the minus did not push the digits to the right.
    EXPECT_EQ(firstInk(up, 50), firstInk(down, firstInk(up, 50)));
}

TEST(V6FillIndicator, EachDiscHasAnEqualShareOfTheDial)
{
    using Sectors = std::vector<V6FillIndicator::Sector>;
    const double quarter = std::numbers::pi / 2;
    const Sectors half = V6FillIndicator::Sectors(50, 100, 1);
    ASSERT_EQ(half.size(), 1u);
    EXPECT_DOUBLE_EQ(half[0].start, std::numbers::pi);
    // One disc has the whole quarter turn from pi. Half full it covers half of that, an eighth of
    // a turn, less a gap of 0.02.
    EXPECT_NEAR(half[0].end, std::numbers::pi + quarter / 2 - 0.02, 1e-9);
    // A capacity of 0 counts as 1; no discs draw one sector, many are held to 30.
    EXPECT_EQ(V6FillIndicator::Sectors(1, 0, 1).size(), 1u);
    EXPECT_EQ(V6FillIndicator::Sectors(1, 1, 0).size(), 1u);
    EXPECT_EQ(V6FillIndicator::Sectors(1, 1, -3).size(), 1u);
    EXPECT_EQ(V6FillIndicator::Sectors(1, 1, 45).size(), 30u);
    // One and a half discs' worth on two: the first full, the second half.
    const Sectors two = V6FillIndicator::Sectors(150, 100, 2);
    ASSERT_EQ(two.size(), 2u);
    // Two discs share the quarter turn, so a full one covers quarter / 2 less the gap. The
    // remaining 50 of 100 fill half of the second share, which begins where the first share ends,
    // gap included.
    EXPECT_NEAR(two[0].end - two[0].start, quarter / 2 - 0.02, 1e-9);
    EXPECT_NEAR(two[1].end - two[1].start, quarter / 4 - 0.02, 1e-9);
    EXPECT_DOUBLE_EQ(two[1].start, std::numbers::pi + quarter / 2);
    // On one disc that overflows the warning shows instead.
    EXPECT_TRUE(V6FillIndicator::Sectors(150, 100, 1).empty());
}

TEST(V6FillIndicator, AChangeIsAnimatedInTheEventLoopAndEndsAtTheNewSizes)
{
    QWidget window;
    auto* gauge = Make<V6FillIndicator>(window, TRect(0, 0, 64, 64));
    gauge->SetSizes(100, 1000, 1);  // the first sizes: at once
    EXPECT_FALSE(gauge->IsAnimating());
    const QImage quiet = Drawn(gauge->GetView());
    gauge->SetSizes(900, 1000, 1);
    int32_t used = 0;
    // GetSizes gives the new target at once, while GetShown, used below, gives the value on its
    // way there. Null is passed for the results not wanted.
    gauge->GetSizes(&used, nullptr, nullptr);
    EXPECT_EQ(used, 900);
    EXPECT_TRUE(gauge->IsAnimating());
    std::vector<int32_t> shown;
    while (gauge->IsAnimating()) {
        int32_t now = 0;
        gauge->GetShown(&now, nullptr);
        // Keeps a value only when it differs from the one before, so the length of the list counts
        // real steps of the animation.
        if (shown.empty() || shown.back() != now)
            shown.push_back(now);
        // Waiting runs the event loop, and that is what moves the animation on.
        QTest::qWait(5);
    }
    int32_t final = 0;
    gauge->GetShown(&final, nullptr);
    EXPECT_EQ(final, 900);
    // Several distinct values show that the gauge did not jump to the end, and the sorted order
    // that it never went back.
    EXPECT_GE(shown.size(), 5u);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    // The dial's far part is filled now and was not before.
    EXPECT_NE(Drawn(gauge->GetView()).pixelColor(20, 30), quiet.pixelColor(20, 30));
    gauge->SetSizes(1100, 1000, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gauge->IsAnimating(); }));
    // Over a single disc by a tenth: the yellow face under the warning at 0.4.
    const QColor yellow = SkinPixel("V6FillIndicatorYellow.svg", 45, 55);
    const QColor over = SkinPixel("V6FillIndicatorOver.svg", 45, 55);
    // Six parts yellow to four parts warning, worked out per channel: 250 under 200 gives (1500 +
    // 800) / 10 = 230. The tolerance is doubled to 12 because the drawn pixel is rounded in other
    // places.
    const QColor mixed((yellow.red() * 6 + over.red() * 4) / 10, (yellow.green() * 6 + over.green() * 4) / 10,
                       (yellow.blue() * 6 + over.blue() * 4) / 10);
    EXPECT_TRUE(SameColour(Drawn(gauge->GetView()).pixelColor(45, 55), mixed, 12));
}

TEST(V6DrawerTitle, FoldingEndsAtItsHeightAndStopsItsTimer)
{
    QWidget window;
    window.resize(300, 400);
    // The panel's bottom edge is at 200 + 20 = 220. Folding and unfolding must keep it there and
    // move only the top.
    auto* panel = Make<TContainerViewClass>(window, TRect(0, 200, 300, 20));
    const TRect titleFrame(0, 0, 300, 20);
    auto* title = CreateTViewPlus<V6DrawerTitle>(&titleFrame, panel->GetView());
    EXPECT_EQ(title->Title(), TCFString("Options"));
    const uint32_t command = uint32_t(platform::FourCharCode("Fold"));
    title->GetCHIView().SetCommandID(command);
    HICommandExtended fold;
    fold.commandID = command;
    TCarbonEvent event(ev::kClassCommand, kEventCommandProcess);

    // Without a height it is disabled and ignores its command.
    title->SetFullOptionsHeight(0, false);
    EXPECT_FALSE(title->GetCHIView().IsEnabled());
    // Reporting the command as not handled leaves it to others, and no folding starts.
    EXPECT_EQ(title->ProcessHICommand(fold, nullptr, event), eventNotHandledErr);
    EXPECT_FALSE(title->IsRepeating());

    title->SetFullOptionsHeight(103, false);
    EXPECT_TRUE(title->GetCHIView().IsEnabled());
    // Title and options together are 20 + 103 = 123 high, and 220 - 123 = 97 is the new top. The
    // frame is in place as soon as the call returns.
    EXPECT_EQ(panel->Frame(), TRect(0, 97, 300, 123));
    // Checks first that folding has begun, since otherwise the wait would succeed at once, and
    // then gives it up to five seconds to stop.
    const auto settle = [&] {
        EXPECT_TRUE(title->IsRepeating());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !title->IsRepeating(); }, 5000));
    };
    title->ProcessHICommand(fold, nullptr, event);
    settle();
    // Folded away the panel is one point shorter than the title; its bottom edge stays.
    EXPECT_EQ(panel->Frame().Height(), 19);
    EXPECT_EQ(panel->Frame().MaxY(), 220);
    // The same command folds and unfolds; which it does depends on the state reached before, so
    // each run has to settle first.
    title->ProcessHICommand(fold, nullptr, event);
    settle();
    EXPECT_EQ(title->CurrentOptionsHeight(), 103);
    EXPECT_EQ(panel->Frame().MaxY(), 220);

    auto* options = Make<TContainerViewClass>(window, TRect(0, 0, 300, 200));
    const TRect a(10, 10, 50, 30), b(10, 60, 50, 24);
    CreateTViewPlus<TContainerViewClass>(&a, options->GetView());
    CreateTViewPlus<TContainerViewClass>(&b, options->GetView());
    // The lowest subview ends at 60 + 24 = 84, and 16 are added below it. The options view's own
    // height of 200 plays no part.
    EXPECT_EQ(V6DrawerTitle::CalculateFullOptionsHeightFromOptionsView(options->GetCHIView()), 84 + 16);
    // The title's view gives plain 0, without the 16 added.
    EXPECT_EQ(V6DrawerTitle::CalculateFullOptionsHeightFromOptionsView(title->GetCHIView()), 0);
}

TEST(V6DisabilityView, AClickBeepsOnceAndReachesNothingBelow)
{
    QWidget window;
    window.resize(200, 100);
    auto* below = new QPushButton(QStringLiteral("Below"), &window);
    below->setGeometry(10, 10, 100, 30);
    int clicks = 0;
    QObject::connect(below, &QPushButton::clicked, [&] { ++clicks; });
    // Made after the button and so above it in the window; the click at (40, 20) falls within the
    // button's rectangle.
    auto* cover = Make<V6DisabilityView>(window, TRect(0, 0, 200, 100));
    window.show();
    // The count belongs to the whole process, so only the difference is checked.
    const int before = AlertSoundCount();
    QTest::mouseClick(cover->GetView(), Qt::LeftButton, {}, QPoint(40, 20));
    EXPECT_EQ(AlertSoundCount() - before, 1);
    EXPECT_EQ(clicks, 0);
}

TEST(TCaption, TruncationIsItsDataAndTheIconSitsLeftOfTheText)
{
    QWidget window;
    auto* caption = Make<TCaption>(window, TRect(20, 10, 200, 18), "Network recorder");
    auto* icon = Make<TCaption>(window, TRect(0, 11, 16, 16));
    caption->SetTruncatedTextIcon(icon->GetCHIView());
    Activate(window);
    // The same font and state as the caption's, so that the measured width can stand for the drawn
    // text.
    const CFDrawContext context(kThemeSystemFont, kThemeStateActive);
    const float width = CFDraw::StringWidth(TCFString("Network recorder"), context);
    // The text ends at the caption's right edge, 20 + 200 = 220. The icon goes 4 to the left of
    // where the text begins: a width of 100 would put it at 220 - 100 - 4 - 16 = 100. Its vertical
    // place is kept.
    EXPECT_EQ(icon->Frame(), TRect(220 - width - 4 - 16, 11, 16, 16));

    const CHIView view = caption->GetCHIView();
    // Truncation is 16 bits of data; 32 bits are refused and the old value of -1 stays. The right
    // size is accepted further down.
    EXPECT_EQ(caption->SetData(cd::kTruncation, 0, ControlDataValue(int32_t(0))), cd::kErrDataSizeMismatch);
    EXPECT_EQ(caption->TruncWhere(), -1);
    // Narrower than its text: untruncated the icon stays as for the whole text, truncated it follows.
    view.ResizeTo(60, 18);
    EXPECT_EQ(caption->ShownText(), TCFString("Network recorder"));
    // The right edge is now 20 + 60 = 80. The icon is still placed by the full width of the text,
    // even if that puts it left of the caption.
    EXPECT_EQ(icon->Frame().MinX(), 80 - width - 4 - 16);
    EXPECT_EQ(caption->SetData(cd::kTruncation, 0, ControlDataValue(int16_t(0x4000))), noErr);
    EXPECT_NE(caption->ShownText(), TCFString("Network recorder"));
    // The truncated text is narrower than the whole one, so the icon moves to the right with its
    // beginning.
    EXPECT_GT(icon->Frame().MinX(), 80 - width - 4 - 16);
}

// A caption reads as text in a window in the background, as the desktop's windows draw theirs; only a
// caption switched off is dimmed.
TEST(TCaption, IsDimmedOnlyWhenSwitchedOffNotInAWindowInTheBackground)
{
    QWidget window;
    window.resize(240, 40);
    auto* caption = Make<TCaption>(window, TRect(4, 4, 200, 18), "Sample_Disc");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Another window in front: the caption's window is in the background.
    QWidget front;
    front.resize(60, 30);
    front.show();
    front.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&front));
    // Without this condition the next check would only look at an active window and prove nothing.
    ASSERT_FALSE(window.isActiveWindow());
    // Gives the lowest grey level in the caption's picture, from 0 for black to 255 for white.
    // With dark text on a light ground that is the ink, so a dimmed text raises the number.
    const auto darkest = [&] {
        const QImage image = caption->GetView()->grab().toImage();
        int least = 255;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                least = std::min(least, qGray(image.pixel(x, y)));
        return least;
    };
    EXPECT_LT(darkest(), 80) << "in a window in the background";
    caption->GetView()->setEnabled(false);
    // The limits of 80 and 100 leave a space between them, so one look cannot pass for both.
    EXPECT_GT(darkest(), 100) << "switched off";
}

// The same icon in every place, so differences in width come from a segment's position and not
// from its picture.
SegmentContent Icons(int count)
{
    SegmentContent content;
    for (int i = 0; i < count; ++i)
        content.icons.push_back(USkinImages::GetImage(TCFString("V8ListIcon.active.png")));
    return content;
}

TEST(TSegmentView, SegmentsAreSizedByTheirContentAndHitBetweenTheSeparators)
{
    QWidget window;
    auto* segments = Make<TSegmentView>(window, TRect(0, 0, 200, 26));
    segments->GetCHIView().SetMaximum(3);
    ASSERT_EQ(segments->SetContent(cd::kSegmentIcons, Icons(3)), noErr);
    EXPECT_THAT(segments->ContentWidths(), testing::ElementsAre(17, 21, 17));
    EXPECT_EQ(segments->ContentInset(), 4);
    // The left cap takes 10 and a separator 1: 10 + 17 = 27, so the second fill starts at 28, and
    // 28 + 21 = 49 puts the third at 50.
    EXPECT_THAT(segments->FillLefts(), testing::ElementsAre(10, 28, 50));
    // Segment 1 is the cap and its fill (0 ... 27), the separator at 27 belongs to none.
    EXPECT_EQ(segments->HitTest(CGPoint{5, 10}), 1);
    EXPECT_EQ(segments->HitTest(CGPoint{27.5f, 10}), 0);
    EXPECT_EQ(segments->HitTest(CGPoint{30, 10}), 2);
    // The third fill ends at 50 + 17 = 67, so 70 is in the right cap, which counts as part of the
    // last segment; 90 is past the control.
    EXPECT_EQ(segments->HitTest(CGPoint{70, 10}), 3);
    EXPECT_EQ(segments->HitTest(CGPoint{90, 10}), 0);
    // Selects segment 2 and still reports the hit as not handled; the result is not a sign of
    // failure.
    EXPECT_EQ(segments->ControlHit(2, 0), eventNotHandledErr);
    EXPECT_EQ(segments->GetCHIView().GetValue(), 2);

    SegmentContent texts;
    texts.strings = {TCFString("Video"), TCFString("Audio")};
    segments->SetContent(cd::kSegmentStrings, texts);
    EXPECT_EQ(segments->ContentInset(), 6);
    const CFDrawContext small(kThemeSmallSystemFont, kThemeStateActive);
    // A text segment is as wide as its text in the small system font plus 8.
    EXPECT_EQ(segments->ContentWidths()[0], CFDraw::StringWidth(TCFString("Video"), small) + 8);
    // A control data value cannot carry a list: refused, and the content stays.
    EXPECT_EQ(segments->SetData(cd::kSegmentStrings, 0, ControlDataValue(int32_t(1))),
              cd::kErrDataSizeMismatch);
    // An empty value is accepted but changes nothing: the two strings are still there, and Count
    // gives 2 although the maximum is 3.
    EXPECT_EQ(segments->SetData(cd::kSegmentStrings, 0, ControlDataValue()), noErr);
    EXPECT_EQ(segments->Count(), 2);
}

TEST(TSegmentView, TheLookFollowsTheStateAndTheSelection)
{
    QWidget window;
    auto* segments = Make<TSegmentView>(window, TRect(0, 0, 200, 26));
    segments->GetCHIView().SetMaximum(2);
    segments->SetContent(cd::kSegmentIcons, Icons(2));
    Activate(window);
    segments->GetCHIView().SetValue(1);
    EXPECT_EQ(segments->StateOf(1), 5u);
    EXPECT_EQ(segments->StateOf(2), 0u);
    // Pressing the unselected segment takes it from 0 to 2, and pressing the selected one, below,
    // takes it from 5 to 4.
    segments->GetCHIView().Hilite(2);
    EXPECT_EQ(segments->StateOf(2), 2u);
    segments->GetCHIView().Hilite(1);
    EXPECT_EQ(segments->StateOf(1), 4u);
    segments->GetCHIView().Deactivate();
    // The hilite on segment 1 is still set here and after Disable, yet its state follows the
    // inactive and then the disabled look. The number 2 is shared by a pressed unselected segment
    // and a selected one in an inactive view.
    EXPECT_EQ(segments->StateOf(1), 2u);
    EXPECT_EQ(segments->StateOf(2), 0u);
    segments->GetCHIView().Disable();
    EXPECT_EQ(segments->StateOf(1), 3u);
    EXPECT_EQ(segments->StateOf(2), 1u);
}

TEST(TSegmentView, FewerEntriesThanSegmentsOrAMissingIconAreSafe)
{
    QWidget window;
    auto* segments = Make<TSegmentView>(window, TRect(0, 0, 200, 26));
    segments->GetCHIView().SetMaximum(4);
    SegmentContent two = Icons(2);
    // Leaves the second icon empty, while segments 3 and 4 have no entry at all; both kinds of gap
    // have to be drawn.
    two.icons[1] = TCGImage();
    segments->SetContent(cd::kSegmentIcons, two);
    const QImage drawn = Drawn(segments->GetView());
    // The empty segments are drawn and can be hit.
    const std::vector<float> lefts = segments->FillLefts();
    // Fatal on a mismatch, because lefts[3] is read next. One position per segment is expected,
    // not one per icon.
    ASSERT_EQ(lefts.size(), 4u);
    EXPECT_GT(drawn.pixelColor(int(lefts[3]) + 5, 13).alpha(), 0);
    EXPECT_EQ(segments->HitTest(CGPoint{lefts[3] + 5, 13}), 4);
}

TEST(TSegmentView, ThePiecesAreLoadedOnceForAllViews)
{
    QWidget window;
    const int clients = TSegmentView::StructureClients();
    auto* first = Make<TSegmentView>(window, TRect(0, 0, 100, 26));
    // Read after the first view exists, so it does not matter whether that view loaded the pieces
    // or found them loaded.
    const int loads = TSegmentView::StructureLoads();
    auto* second = Make<TSegmentView>(window, TRect(0, 30, 100, 26));
    EXPECT_EQ(TSegmentView::StructureLoads(), loads);
    EXPECT_EQ(TSegmentView::StructureClients(), clients + 2);
    delete first->GetView();
    EXPECT_EQ(TSegmentView::StructureClients(), clients + 1);
    // The pieces stay available after the first view is gone, as the second is still counted as a
    // client.
    EXPECT_TRUE(second->FetchStructureImage(1, TSegmentView::kFillPiece));
    delete second->GetView();
    EXPECT_EQ(TSegmentView::StructureClients(), clients);
}

TEST(V8SegmentView, DrawsItsOwnIconsWithoutAFrame)
{
    QWidget window;
    auto* toggle = Make<V8SegmentView>(window, TRect(0, 0, 80, 26));
    toggle->GetCHIView().SetMaximum(2);
    // The icons passed in set the number of segments' contents, but the view fetches pictures of
    // its own, as the checks below show.
    toggle->SetContent(cd::kSegmentIcons, Icons(2));
    toggle->GetCHIView().SetValue(2);
    const auto is = [](const TCGImage& image, const char* name) {
        return image.SameAs(USkinImages::GetImage(TCFString(name)));
    };
    EXPECT_TRUE(is(toggle->FetchContentImage(2), "V8ListIcon.mousedown.png"));
    EXPECT_TRUE(is(toggle->FetchContentImage(1), "V8ThumbnailsIcon.active.png"));
    // Pressing gives the unselected segment the same kind of face that the selected one has.
    toggle->GetCHIView().Hilite(1);
    EXPECT_TRUE(is(toggle->FetchContentImage(1), "V8ThumbnailsIcon.mousedown.png"));
    // The frame pieces are replaced by a transparent picture, which is how the view comes to have
    // no frame.
    EXPECT_TRUE(is(toggle->FetchStructureImage(1, TSegmentView::kLeftCapPiece), "V8TransparentDummy.png"));
    // Segment 3 is beyond the maximum of 2, and the answer is an empty image.
    EXPECT_FALSE(toggle->FetchContentImage(3));
}

TEST(SkinnedViewClasses, NibsMakeTheViewsByTheirNamesWithTheirSkins)
{
    // Has to come before the nib is read, because the nib names its views' classes and they are
    // made from those names.
    ASSERT_EQ(RegisterSkinnedViewClasses(), noErr);
    ASSERT_EQ(RegisterWellViewClasses(), noErr);
    CHIView panel =
        UIBCarbonRuntime::CreateContainerViewFromNib(TCFString("Skins"), TCFString("Transport"), nullptr, 0);
    // Looks a view up by signature and number anywhere below the panel; the five-char reference
    // admits only four-letter codes.
    const auto find = [&](const char(&signature)[5], int32_t id) {
        return panel.FindSubview(THIViewID{uint32_t(platform::FourCharCode(signature)), id}, true);
    };
    auto* button = GetTViewFromControl<V6Button>(find("Tool", 1), true);
    EXPECT_EQ(button->GetImageRect().Size(), (CGSize{36, 36}));
    EXPECT_EQ(button->HitTest(CGPoint{18, 18}), 10);
    // The caption was made after the button; its owner finds it once the nib is whole.
    CV6Button(button->GetCHIView()).InitializeCaption(true, nullptr);
    EXPECT_EQ(button->Caption(), find("Tool", 2));
    // The button's middle is 20 + 18 = 38, and half of the caption's width is 40, so the caption
    // starts at -2, outside the panel's left edge, and is not moved in.
    EXPECT_EQ(button->Caption().Frame().MinX(), 20 + 18 - 40);
    auto* bar = GetTViewFromControl<V6Picture>(find("Skin", 1), true);
    EXPECT_GT(Drawn(bar->GetView()).pixelColor(90, 2).alpha(), 0);
    EXPECT_NE(GetTViewFromControl<TCustomImageView>(find("Well", 1), true), nullptr);
    // The panel was never given a superview to own it, so the test gives it up itself, after the
    // last use of the views inside it.
    panel.Release();
}

}  // namespace
