// An OpenGL view's context follows the view: attached while it is visible in a window, its buffer
// rectangle over the view's place in the window's content.
#include "views/gl/TOpenGLView.h"
#include "views/hiview/TViewRegistrar.h"

#include <gmock/gmock.h>

namespace {

class GLView : public TOpenGLView {
public:
    static constexpr const char* kClassID = "com.quilvar.test.GLView";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Test")),
                                              uint32_t(platform::FourCharCode("GLvw"))};
    using TOpenGLView::TOpenGLView;
};

TEST(OpenGLView, TheContextIsAttachedWhileTheViewIsVisibleInAWindow)
{
    QWidget window;
    window.resize(300, 200);
    window.show();
    const TRect frame(10, 30, 120, 50);
    CHIView handle = CreateTView<GLView>(&frame, nullptr);
    auto* view = GetTViewFromControl<GLView>(handle, true);
    ASSERT_NE(view->GetContext(), nullptr);
    EXPECT_FALSE(view->GetContext()->IsAttached());

    CHIView(&window).AddSubview(handle);
    handle.Show();
    ASSERT_TRUE(view->GetContext()->IsAttached());
    EXPECT_EQ(view->GetContext()->GetDrawable(), &window);
    // Top left at (10, 30) of the content, origin at the lower left for the surface.
    EXPECT_EQ(view->GetContext()->GetBufferRect(), QRect(10, 200 - 80, 120, 50));
    EXPECT_EQ(view->GetContext()->GetViewport(), QSize(120, 50));

    // Bounds changes while hidden leave the context alone; the next show places the surface.
    handle.Hide();
    EXPECT_FALSE(view->GetContext()->IsAttached());
    handle.SetFrame(TRect(40, 60, 80, 40));
    EXPECT_EQ(view->GetContext()->GetBufferRect(), QRect(10, 200 - 80, 120, 50));
    handle.Show();
    EXPECT_EQ(view->GetContext()->GetBufferRect(), QRect(40, 200 - 100, 80, 40));
    handle.SetFrame(TRect(50, 60, 90, 40));
    EXPECT_EQ(view->GetContext()->GetBufferRect(), QRect(50, 200 - 100, 90, 40));

    // Into another window, and out of every window.
    QWidget other;
    other.resize(200, 150);
    other.show();
    CHIView(&other).AddSubview(handle);
    handle.Show();
    EXPECT_EQ(view->GetContext()->GetDrawable(), &other);
    EXPECT_EQ(view->GetContext()->GetBufferRect(), QRect(50, 150 - 100, 90, 40));
    handle.RemoveFromSuperview(false);
    EXPECT_FALSE(view->GetContext()->IsAttached());

    // A context made again replaces the old one.
    view->CreateAGLContext(nullptr, false);
    EXPECT_EQ(view->GetContext()->GetDrawBuffer(), gl::kFront);
    handle.Release();
}

}  // namespace
