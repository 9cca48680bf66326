// The OpenGL probe both ways, and contexts with and without OpenGL.
#include "views/gl/AVGLContext.h"
#include "views/gl/UOpenGL.h"

#include <QWidget>
#include <gmock/gmock.h>

#include <atomic>
#include <thread>

namespace {

TEST(UOpenGL, AnswersNoWithoutThrowingWhenOpenGLIsSwitchedOff)
{
    // The variable gives the answer no without a probe, which the unchanged count shows. It is
    // removed again so that later tests in this process can still probe.
    qputenv("QUILVAR_NO_OPENGL", "1");
    const int probes = UOpenGL::ProbeCount();
    EXPECT_FALSE(UOpenGL::IsAvailable());
    EXPECT_EQ(UOpenGL::ProbeCount(), probes);
    qunsetenv("QUILVAR_NO_OPENGL");

    UOpenGL::ForceUnavailable(true);
    EXPECT_FALSE(UOpenGL::IsAvailable());
    // Contexts are still made, and draw into images.
    AVAGLContext context({}, nullptr, true);
    // Set() succeeds although there is no native context behind it, so callers need not tell the
    // two kinds apart.
    EXPECT_TRUE(context.Set());
    EXPECT_EQ(context.GetCGLContext(), nullptr);
    EXPECT_TRUE(context.CheckCapabilities());
    UOpenGL::ForceUnavailable(false);
}

TEST(UOpenGL, ProbesTheSystemOnceAndAgreesWithTheContextsItMakes)
{
    // Surfaces belong to the main thread: a worker asking first gets no, and no probe is made.
    UOpenGL::ForceUnavailable(false);
    const int before = UOpenGL::ProbeCount();
    std::atomic<bool> fromWorker{true};
    std::thread worker([&] { fromWorker = UOpenGL::IsAvailable(); });
    worker.join();
    EXPECT_FALSE(fromWorker);
    EXPECT_EQ(UOpenGL::ProbeCount(), before);
    // This call may or may not probe, depending on what ran before. The count is therefore read
    // after it, and a second question must leave that count alone.
    const bool available = UOpenGL::IsAvailable();
    const int probes = UOpenGL::ProbeCount();
    EXPECT_EQ(UOpenGL::IsAvailable(), available);
    EXPECT_EQ(UOpenGL::ProbeCount(), probes);
    AVAGLContext context({}, nullptr, true);
    // A native context exists exactly when the probe said yes.
    EXPECT_EQ(context.GetCGLContext() != nullptr, available);
    EXPECT_TRUE(context.Set());
}

// Runs each test twice: with the parameter true on OpenGL, with false on contexts that draw into
// images. The switch in UOpenGL is shared by the whole process, so TearDown() puts it back, also
// after a skip.
class ContextTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        UOpenGL::ForceUnavailable(!GetParam());
        if (GetParam() && !UOpenGL::IsAvailable())
            GTEST_SKIP() << "no OpenGL here";
        window.resize(300, 200);
    }
    void TearDown() override { UOpenGL::ForceUnavailable(false); }
    QWidget window;
};

TEST_P(ContextTest, BuffersFollowTheBoundsAndTheBackingSize)
{
    AVAGLContext context({}, nullptr, true);
    int32_t largest[2] = {0, 0};
    // The size is not known until CheckCapabilities() has run, so the same question fails here and
    // succeeds two lines below.
    EXPECT_FALSE(context.GetMaximumTextureSize(largest));
    ASSERT_TRUE(context.CheckCapabilities());
    ASSERT_TRUE(context.GetMaximumTextureSize(largest));
    EXPECT_GE(largest[0], 1024);

    // Not attached: the bounds are not taken.
    context.UpdateBounds(CGRect{{10, 30}, {100, 50}});
    EXPECT_TRUE(context.GetViewport().isEmpty());
    context.SetDrawable(&window);
    EXPECT_TRUE(context.IsAttached());
    // With fractions, the origin 10.7, 30.2 becomes 10, 30, while the width 100.5 becomes 101.
    context.UpdateBounds(CGRect{{10.7f, 30.2f}, {100.5f, 50}});
    EXPECT_EQ(context.GetViewport(), QSize(101, 50));
    // The buffer rectangle has its origin at the window's lower left.
    EXPECT_EQ(context.GetBufferRect(), QRect(10, 200 - 80, 101, 50));
    // A backing size replaces the size of the bounds: the viewport is 40 by 20, although the Rect
    // (top, left, bottom, right) is 100 wide and 50 high.
    context.SetBackingSize(40, 20);
    context.UpdateBoundsQT(Rect{0, 0, 50, 100});
    EXPECT_EQ(context.GetViewport(), QSize(40, 20));
    // One side of zero is enough to switch the backing size off, so the 300 is ignored and the
    // viewport follows the bounds again.
    context.SetBackingSize(0, 300);
    context.UpdateBoundsQT(Rect{0, 0, 50, 100});
    EXPECT_EQ(context.GetViewport(), QSize(100, 50));
    context.SetDrawable(nullptr);
    EXPECT_FALSE(context.IsAttached());
}

TEST_P(ContextTest, SwapShowsTheDrawnFrameAndSingleBufferingFlushes)
{
    AVAGLContext context({}, nullptr, true);
    int presented = 0;
    context.SetPresenter([&] { ++presented; });
    context.SetDrawable(&window);
    // Rect lists top, left, bottom, right, so this is 40 wide and 20 high.
    context.UpdateBoundsQT(Rect{0, 0, 20, 40});
    QImage red(8, 4, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    // For an opaque context Clear() leaves black, which the pixel at x = 35 shows below.
    context.SetIsOpaque(true);
    context.Clear();
    // Textures of OpenGL contexts are drawn in the renderer's tests.
    if (!GetParam())
        context.DrawTexture(AVTexture{gl::kTextureRectangle, 1, red.size(), &red}, QRectF(0, 0, 8, 4),
                            QRectF(0, 0, 20, 20));
    context.SwapBuffers();
    EXPECT_EQ(context.SwapCount(), 1);
    EXPECT_EQ(presented, 1);
    const QImage front = context.GetFrontBuffer();
    ASSERT_EQ(front.size(), QSize(40, 20));
    EXPECT_EQ(front.pixelColor(35, 10), QColor(Qt::black));
    if (!GetParam()) {
        EXPECT_EQ(front.pixelColor(5, 10), QColor(Qt::red));
    }

    // The result tells whether the call changed anything: true for the switch to the front buffer,
    // false when the context is already single buffered.
    EXPECT_TRUE(context.UseSingleBuffer());
    EXPECT_EQ(context.GetDrawBuffer(), gl::kFront);
    EXPECT_FALSE(context.UseSingleBuffer());
    // With a single buffer there is nothing to swap, so the call counts as a flush and the swap
    // count stays at 1.
    context.SwapBuffers();
    EXPECT_EQ(context.SwapCount(), 1);
    EXPECT_EQ(context.FlushCount(), 1);
    context.UseDoubleBuffer();
    EXPECT_EQ(context.GetDrawBuffer(), gl::kBack);

    // The last argument false makes the context single buffered from the start, so
    // UseSingleBuffer() has nothing to change.
    AVAGLContext single({}, nullptr, false);
    EXPECT_EQ(single.GetDrawBuffer(), gl::kFront);
    EXPECT_FALSE(single.UseSingleBuffer());
}

TEST_P(ContextTest, AClientHoldsTheContextsLockForItsScope)
{
    AVMovableAGLContext context({}, nullptr, true);
    {
        StGLClient client(&context);
        EXPECT_TRUE(client.IsExisting());
        EXPECT_TRUE(client.IsUsable());
        EXPECT_FALSE(client.AnyErrors());
        // The context's own operations nest inside the scope.
        context.SetSyncToVBL(true);
        std::atomic<bool> otherGot{true};
        // The attempt has to come from a second thread, because the thread that owns the client
        // could take the lock again.
        std::thread other([&] { otherGot = context.GetLock().Lock(AVTimeStamp::sNever); });
        other.join();
        EXPECT_FALSE(otherGot);
    }
    context.Disable();
    {
        // A disabled context still exists but is not usable, so callers need both questions before
        // they draw.
        StGLClient client(&context);
        EXPECT_TRUE(client.IsExisting());
        EXPECT_FALSE(client.IsUsable());
    }
    // Made again for other displays, or for all of them when those fail.
    context.Enable();
    context.SetVideoDevice({AVDevice{nullptr}});
    EXPECT_TRUE(context.HasContext());
    context.Destroy();
    // A client may be made for a destroyed context, and for a null pointer as well. Both report
    // that nothing exists, and the constructor does not fail.
    StGLClient none(&context);
    EXPECT_FALSE(none.IsExisting());
    StGLClient nothing(nullptr);
    EXPECT_FALSE(nothing.IsExisting());
    EXPECT_EQ(nothing.GetCGLContext(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutOpenGL, ContextTest, testing::Bool(),
                         [](const auto& info) { return info.param ? "OpenGL" : "Images"; });

}  // namespace
