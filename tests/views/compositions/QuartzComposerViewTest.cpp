// Composition views: loading, playing at the frame rate while visible, keys, and the start-up check.
#include "../gl/TestScene.h"
#include "CompositionFixture.h"
#include "core/prefs/CPreferences.h"
#include "support/ui/XDisplay.h"
#include "views/compositions/ZivaProgressComposition.h"
#include "views/gl/UOpenGL.h"

#include <gmock/gmock.h>

namespace {

// Checks composition views in a window and the progress scene on a plain image, by what they draw
// and what their keys hold. The fixture writes a small scene file and creates an empty view; its
// tests then load a composition themselves and read the result through the view's renderer, image
// or context. The other tests stand alone. One switches OpenGL and a saved preference, which
// outlive the view, and so has to put them back; the two on the progress scene set inputs, render,
// and only then read outputs.
class CompositionViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The scene file refers to its scene by the name TwoBands, so the scene is registered
        // before a test loads the file.
        TwoBandsScene::Register();
        file = TwoBandsScene::WriteFile(QStringLiteral("composition-view.qtz"),
                                        QStringLiteral("scene TwoBands\n"));
        window.resize(300, 200);
        window.show();
        // The last two numbers are width and height, so the view covers x 10 to 210 and y 20 to
        // 120 of the window. The window is already shown, which lets a loaded composition start
        // playing at once.
        const TRect frame(10, 20, 200, 100);
        view = CreateTViewPlus<TQuartzComposerView>(&frame, &window);
    }
    QString file;
    QWidget window;
    TQuartzComposerView* view = nullptr;
};

TEST_F(CompositionViewTest, PlaysWhileVisibleAndShowsTheFrameOverItsBounds)
{
    EXPECT_FALSE(view->GetImage());
    ASSERT_TRUE(view->LoadComposition(TFSSpec::FromPOSIXPath(file.toStdString())));
    EXPECT_EQ(view->GetRenderer()->GetTextureWidth(), 200u);
    EXPECT_TRUE(view->IsRepeating());
    // The scene gives out twice its Level, so 50 in and 100 out shows that a key reaches the scene
    // and its result comes back through RenderQC.
    view->SetNumberValueForInputKey(TCFNumber(50), TCFString("Level"));
    view->RenderQC();
    TCFNumber twice;
    view->GetNumberValueForOutputKey(TCFString("Twice"), &twice);
    EXPECT_EQ(NumberValue(twice), 100);

    // Frames keep coming from the timer.
    const int renders = TwoBandsScene::renders;
    // At least three more renders are needed, none of them asked for by the test, so a single late
    // repaint cannot pass for a running timer.
    EXPECT_TRUE(xdisplay::WaitUntil([&] { return TwoBandsScene::renders > renders + 2; }));
    const QImage shown = window.grab().toImage();
    // The grab is in window coordinates, so the view's origin (10, 20) is added to each point. The
    // view's own points are (100, 10), (100, 90) and (20, 50).
    EXPECT_EQ(shown.pixelColor(10 + 100, 20 + 10), QColor(Qt::blue));
    EXPECT_EQ(shown.pixelColor(10 + 100, 20 + 90), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(10 + 20, 20 + 50), QColor(Qt::green));

    view->Hide();
    EXPECT_FALSE(view->IsRepeating());
    view->Show();
    EXPECT_TRUE(view->IsRepeating());
    // A rate of 0 stops the timer though the view is still visible, and a later positive rate
    // starts it again without a new Show or load.
    view->SetFrameRate(0);
    EXPECT_FALSE(view->IsRepeating());
    view->SetFrameRate(15);
    EXPECT_TRUE(view->IsRepeating());

    // The surface follows the view's size.
    view->SetFrame(TRect(10, 20, 120, 60));
    EXPECT_EQ(view->GetRenderer()->GetTextureWidth(), 120u);
    EXPECT_EQ(view->GetImage().Get()->size(), QSize(120, 60));
}

TEST_F(CompositionViewTest, TexturesAreAtLeastSixteenAndAtMostTheLargestTexture)
{
    // Each side is clipped by itself: the width of 10.9 rises to 16, while the height of 5000
    // passes unchanged.
    EXPECT_EQ(view->ClipTextureSize(CGSize{10.9f, 5000}), (CGSize{16, 5000}));
    ASSERT_TRUE(view->GetContext()->CheckCapabilities());
    int32_t largest[2] = {0, 0};
    view->GetContext()->GetMaximumTextureSize(largest);
    EXPECT_EQ(view->ClipTextureSize(CGSize{float(largest[0]) + 100, 40}), (CGSize{float(largest[0]), 40}));
    // The view shrinks before it loads, so the renderer is made for a 10 by 10 frame and still
    // gets a texture 16 wide.
    view->SetFrame(TRect(0, 0, 10, 10));
    ASSERT_TRUE(view->LoadComposition(TFSSpec::FromPOSIXPath(file.toStdString())));
    EXPECT_EQ(view->GetRenderer()->GetTextureWidth(), 16u);
}

TEST_F(CompositionViewTest, ACompositionThatCannotBeOpenedDrawsACleanSurface)
{
    const std::string missing =
        QDir::temp().filePath(QStringLiteral("missing-composition.qtz")).toStdString();
    // Loading reports success even for a missing file; the failure shows only in the renderer's
    // IsValid, so a caller cannot rely on the return value alone.
    EXPECT_TRUE(view->LoadComposition(TFSSpec::FromPOSIXPath(missing)));
    EXPECT_FALSE(view->GetRenderer()->IsValid());
    view->RenderAndDraw();
    const QImage front = view->GetContext()->GetFrontBuffer();
    ASSERT_FALSE(front.isNull());
    EXPECT_EQ(front.pixelColor(50, 50).alpha(), 0);
    // Reading an output of an invalid renderer leaves the caller's number as it was. Starting from
    // 3 tells that apart from a result reset to 0.
    TCFNumber untouched(3);
    view->GetNumberValueForOutputKey(TCFString("Twice"), &untouched);
    EXPECT_EQ(NumberValue(untouched), 3);
    // No path into other folders by a resource name.
    EXPECT_TRUE(view->LoadCompositionResource(QStringLiteral("../ZivaProgress.qtz")));
    // The plain name loads a valid renderer in AcceptsEveryKeyOfItsContract, so the folder prefix
    // is what makes the difference here.
    EXPECT_FALSE(view->GetRenderer()->IsValid());
}

TEST(CompositionSupport, TheStartUpCheckAnswersWithoutOpenGLAndHonoursThePreference)
{
    UOpenGL::ForceUnavailable(true);
    EXPECT_NO_THROW(TQuartzComposerView::InitializeQuartzComposer());
    // Compositions draw with QPainter there, so they are still supported.
    EXPECT_TRUE(TQuartzComposerView::IsQuartzComposerSupported());
    CPreferences::SaveNamedBoolean(true, TCFString("AvoidQTZ"));
    // The check runs again after every change of setting, before the answer is read.
    TQuartzComposerView::InitializeQuartzComposer();
    EXPECT_FALSE(TQuartzComposerView::IsQuartzComposerSupported());
    UOpenGL::ForceUnavailable(false);
    TQuartzComposerView::InitializeQuartzComposer();
    // OpenGL is back but the preference is still set, so the preference alone is enough to turn
    // compositions off.
    EXPECT_FALSE(TQuartzComposerView::IsQuartzComposerSupported());
    // The saved preference would outlast this test and turn compositions off for later ones, so it
    // is cleared and the check repeated.
    CPreferences::SaveNamedBoolean(false, TCFString("AvoidQTZ"));
    TQuartzComposerView::InitializeQuartzComposer();
    EXPECT_TRUE(TQuartzComposerView::IsQuartzComposerSupported());
}

// Every key that the progress pane, the document and the progress view use is taken.
TEST(ZivaProgressComposition, AcceptsEveryKeyOfItsContract)
{
    QWidget window;
    window.resize(480, 200);
    const TRect frame(0, 0, 480, 190);
    auto* view = CreateTViewPlus<TZivaProgressView>(&frame, &window);
    ASSERT_TRUE(view->LoadCompositionResource(QStringLiteral("ZivaProgress.qtz")));
    ASSERT_TRUE(view->GetRenderer()->IsValid());
    // An unknown key throws, as the last line of this test shows with "volume", so the absence of
    // an exception means that the key is known.
    for (const char* key : {"Caption", "pause_Caption", "completed", "remaining", "avgSpeed", "curSpeed",
                            "remainingString", "discInfo", "nextString", "currentString"})
        EXPECT_NO_THROW(view->SetStringValueForInputKey(TCFString("x"), TCFString(key))) << key;
    for (const char* key : {"pause_Enable", "Start_Signal", "elapsed", "total", "currentWriteSpeed",
                            "averageWriteSpeed", "currentItem", "Turbo", "turbo_blobs_Enable", "buttonState",
                            "pause_buttonState", "X_Offset", "pause_X_Offset", "turbo_X_Offset"})
        EXPECT_NO_THROW(view->SetNumberValueForInputKey(TCFNumber(1), TCFString(key))) << key;
    EXPECT_NO_THROW(
        view->SetCGImageValueForInputKey(TCGImage(QImage(4, 4, QImage::Format_RGB32)), TCFString("Logo")));
    // Outputs are read after a render that has seen the inputs set above.
    view->RenderQC();
    for (const char* key : {"animationDone", "btnLeft", "pause_btnLeft", "turbo_btnLeft"}) {
        TCFNumber value;
        EXPECT_NO_THROW(view->GetNumberValueForOutputKey(TCFString(key), &value)) << key;
        // Only the conversion to a number is checked. The value itself is not compared, so -9 has
        // no meaning as a result.
        double number = -9;
        EXPECT_TRUE(value.GetValueAs(kCFNumberFloat64Type, &number)) << key;
    }
    TCFString next;
    view->GetStringValueForInputKey(TCFString("nextString"), &next);
    EXPECT_EQ(next.Ref(), QStringLiteral("x"));
    EXPECT_THROW(view->SetNumberValueForInputKey(TCFNumber(1), TCFString("volume")), std::runtime_error);
}

TEST(ZivaProgressComposition, AStatusTextSlidesInOnTheSignalAndReportsWhenItIsDone)
{
    ZivaProgressComposition scene;
    QImage surface(400, 190, QImage::Format_ARGB32_Premultiplied);
    // Time is passed in rather than measured, so the test steps through the slide without waiting.
    // The painter ends with each call, which frees the surface for the next one.
    const auto render = [&](double seconds) {
        QPainter painter(&surface);
        scene.Render(painter, QSizeF(400, 190), seconds);
    };
    // std::get throws if the output holds anything but a double, so the type is checked along with
    // the value.
    const auto done = [&] { return std::get<double>(scene.GetOutput(QStringLiteral("animationDone"))); };
    render(0);
    EXPECT_EQ(done(), 1);
    scene.SetInput(QStringLiteral("nextString"), QStringLiteral("Writing track 1"));
    render(1.0);
    // A new nextString does not start the slide by itself; the scene still reports that it is
    // done.
    EXPECT_EQ(done(), 1);
    scene.SetInput(QStringLiteral("Start_Signal"), 1.0);
    render(1.0);
    // The signal is up for one render at 1.0 and then lowered. The slide runs on from that time,
    // so it is unfinished after half of kTextAnimationSeconds and done after the whole.
    scene.SetInput(QStringLiteral("Start_Signal"), 0.0);
    render(1.0 + ZivaProgressComposition::kTextAnimationSeconds / 2);
    EXPECT_EQ(done(), 0);
    render(1.0 + ZivaProgressComposition::kTextAnimationSeconds);
    EXPECT_EQ(done(), 1);
    // A text given directly replaces the line at once, and stops a slide that is under way.
    scene.SetInput(QStringLiteral("nextString"), QStringLiteral("Verifying"));
    scene.SetInput(QStringLiteral("Start_Signal"), 1.0);
    render(3.0);
    // The slide has only just begun at 3.0, which makes the 1 read at 3.1 the work of
    // currentString.
    EXPECT_EQ(done(), 0);
    scene.SetInput(QStringLiteral("Start_Signal"), 0.0);
    scene.SetInput(QStringLiteral("currentString"), QStringLiteral("Verifying"));
    render(3.1);
    EXPECT_EQ(done(), 1);
}

}  // namespace
