// The burn-progress view in a real window under Xvfb: its buttons pressed by real clicks, and frames
// drawn through OpenGL where the display offers it. The ProgressDisplay and GLDisplay suites start
// Xvfb and openbox and run the On... tests in a child of this program on the X platform; run on their
// own, without a display, those skip.
#include "../gl/TestScene.h"
#include "CompositionFixture.h"
#include "support/ui/RealDrags.h"
#include "support/ui/XDisplay.h"
#include "views/gl/PBRenderer.h"
#include "views/gl/UOpenGL.h"

#include <QTest>
#include <gmock/gmock.h>

namespace {

using realdrag::At;

// xdotool, with the event loop going on for a moment so that the window sees what it does.
void Xdo(const QStringList& arguments)
{
    realdrag::Xdo(arguments, 150);
}

QPoint Centre(const Rect& rect)
{
    return QPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
}

TEST(OnProgressDisplay, ButtonsSendTheirCommandsByRealClicks)
{
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    UseChildDisplay("PROGRESS_DISPLAY");
    bool paused = false;
    UEncoderPauseSwitch::Install({[&] { return paused; }, [&](bool to) { paused = to; }});
    std::vector<QString> opened;
    TZivaProgressView::SetURLOpener([&](const TCFString& url) { opened.push_back(url.Ref()); });

    QWidget window;
    window.resize(500, 210);
    const TRect sinkFrame(0, 0, 500, 210);
    auto* sink = CreateTViewPlus<CommandSink>(&sinkFrame, &window);
    const TRect frame(10, 10, 480, 190);
    auto* view = CreateTViewPlus<TZivaProgressView>(&frame, sink->GetView());
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(xdisplay::WaitUntilSettled(&window));
    LoadProgressComposition(view);
    EXPECT_EQ(view->GetContext()->GetCGLContext() != nullptr, UOpenGL::IsAvailable());
    view->SetNumberValueForInputKey(TCFNumber(1), TCFString("Turbo"));
    view->SetTurboAvailable(true);
    view->InitializeButtons(480);
    RunEventsFor(300);
    QWidget* face = view->GetView();

    // The frame on screen shows the cancel button where the view hit-tests it.
    const QImage shown = window.grab().toImage();
    const QPoint cancel = Centre(view->CancelRect());
    EXPECT_NE(shown.pixelColor(10 + cancel.x(), 10 + 104), shown.pixelColor(10 + cancel.x(), 10 + 96));

    // A press on cancel dragged away before the release sends nothing.
    Xdo(QStringList{"mousemove", "--sync"} + At(face, cancel) + QStringList{"mousedown", "1"});
    Xdo(QStringList{"mousemove", "--sync"} + At(face, QPoint(cancel.x(), 30)));
    Xdo({"mouseup", "1"});
    EXPECT_TRUE(sink->commands.empty());

    xdisplay::ClickAt(face, Centre(view->PauseRect()).x(), Centre(view->PauseRect()).y());
    EXPECT_TRUE(xdisplay::WaitUntil([&] { return paused; }));
    xdisplay::ClickAt(face, Centre(view->PauseRect()).x(), Centre(view->PauseRect()).y());
    EXPECT_TRUE(xdisplay::WaitUntil([&] { return !paused; }));

    xdisplay::ClickAt(face, Centre(view->TurboRect()).x(), Centre(view->TurboRect()).y());
    EXPECT_TRUE(xdisplay::WaitUntil([&] { return opened.size() == 1; }));

    xdisplay::ClickAt(face, cancel.x(), cancel.y());
    EXPECT_TRUE(xdisplay::WaitUntil([&] { return !sink->commands.empty(); }));
    RunEventsFor(200);
    EXPECT_THAT(sink->commands, testing::ElementsAre(TZivaProgressView::kCancelBurnCommand));
    xdisplay::Screenshot(QStringLiteral("progress-after-cancel.png"));

    UEncoderPauseSwitch::Install({});
    TZivaProgressView::SetURLOpener({});
}

TEST(ProgressDisplay, UnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("OnProgressDisplay.*", "PROGRESS_DISPLAY", 240, {"Xvfb", "openbox", "xdotool"});
}

// Where a display offers OpenGL, frames go through framebuffer objects and textures of real contexts.
TEST(OnGLDisplay, FramesRenderThroughOpenGL)
{
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    UseChildDisplay("GL_DISPLAY");
    ASSERT_TRUE(UOpenGL::IsAvailable()) << "the X server offers no OpenGL";
    TwoBandsScene::Register();
    const QString file = TwoBandsScene::WriteFile(QStringLiteral("gl-display.qtz"),
                                                  QStringLiteral("scene TwoBands\ninput Level = 30\n"));
    AVAGLContext context({}, nullptr, true);
    ASSERT_NE(context.GetCGLContext(), nullptr);
    ASSERT_TRUE(context.CheckCapabilities());
    UQuartzComposer::PBRenderer renderer(file, 80, 40, &context);
    ASSERT_TRUE(renderer.IsValid());
    EXPECT_EQ(renderer.GetTextureTarget(), gl::kTexture2D);
    const TCGImage frame = renderer.GetImage();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame.Get()->pixelColor(40, 2), QColor(Qt::blue));
    EXPECT_EQ(frame.Get()->pixelColor(40, 38), QColor(Qt::red));
    EXPECT_EQ(frame.Get()->pixelColor(20, 20), QColor(Qt::green));

    // The texture drawn by the on-screen context, upright.
    QWidget window;
    window.resize(160, 80);
    context.SetDrawable(&window);
    context.UpdateBoundsQT(Rect{0, 0, 80, 160});
    context.Clear();
    context.DrawTexture(renderer.GetTexture(), QRectF(0, 0, 80, 40), QRectF(0, 0, 160, 80));
    context.SwapBuffers();
    const QImage front = context.GetFrontBuffer();
    ASSERT_EQ(front.size(), QSize(160, 80));
    EXPECT_EQ(front.pixelColor(120, 4), QColor(Qt::blue));
    EXPECT_EQ(front.pixelColor(120, 76), QColor(Qt::red));
    EXPECT_EQ(front.pixelColor(30, 40), QColor(Qt::green));
}

TEST(GLDisplay, UnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("OnGLDisplay.*", "GL_DISPLAY", 250, {"Xvfb", "openbox"});
}

}  // namespace
