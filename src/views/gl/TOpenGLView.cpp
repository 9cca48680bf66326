/*
 * Keeps a context attached to the window that owns the view and paints the context's front buffer
 * into the view. Changes of owner or visibility attach or detach the context, and changes of
 * bounds move its surface. The context's presenter merely asks for a repaint; Draw then paints the
 * picture.
 */
#include "views/gl/TOpenGLView.h"

#include <QPaintDevice>

#include <algorithm>
#include <cmath>

TOpenGLView::TOpenGLView(QWidget* view) : TViewPlus(view, false)
{
    CreateAGLContext(nullptr, true);
}

TOpenGLView::~TOpenGLView() = default;

void TOpenGLView::CreateAGLContext(AVAGLContext* shareWith, bool doubleBuffered)
{
    DestroyAGLContext();
    fContext = std::make_unique<AVMovableAGLContext>(AVDeviceList{}, shareWith, doubleBuffered);
    QWidget* view = GetView();
    // The lambda keeps a bare pointer, so the widget must live as long as the context can present.
    fContext->SetPresenter([view] { view->update(); });
}

void TOpenGLView::DestroyAGLContext()
{
    fContext.reset();
}

void TOpenGLView::DetachAGLContext()
{
    if (fContext)
        fContext->SetDrawable(nullptr);
}

void TOpenGLView::AttachAGLContext(QWidget* window)
{
    DetachAGLContext();
    if (!fContext || window == nullptr)
        return;
    // Attached first, since UpdateAGLBounds does nothing for a detached context.
    fContext->SetDrawable(window);
    UpdateAGLBounds(Bounds());
}

void TOpenGLView::UpdateAGLBounds(const CGRect& rect)
{
    if (!fContext || !fContext->IsAttached())
        return;
    QWidget* window = fContext->GetDrawable();
    // The surface lies on the window's content, whose coordinates start at its top left.
    const QRectF local(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    // mapTo needs the window to be an ancestor of the view. A view at (20, 30) in its window with
    // bounds from (0, 0) puts the surface at (20, 30).
    const QPointF origin = GetView()->mapTo(window, local.topLeft().toPoint());
    fContext->UpdateBounds(CGRect{{float(origin.x()), float(origin.y())}, rect.size});
}

void TOpenGLView::OwningWindowChanged(QWidget* oldWindow, QWidget* newWindow)
{
    TViewPlus::OwningWindowChanged(oldWindow, newWindow);
    AttachAGLContext(newWindow);
}

void TOpenGLView::VisibilityChanged()
{
    TViewPlus::VisibilityChanged();
    if (IsVisible())
        AttachAGLContext(GetOwner());
    else
        DetachAGLContext();
}

void TOpenGLView::BoundsChanged(uint32_t attributes, const TRect& before, const TRect& after)
{
    TViewPlus::BoundsChanged(attributes, before, after);
    // The event gives the frame in the parent; the surface is placed from the view's own bounds.
    if (IsVisible())
        UpdateAGLBounds(Bounds());
}

void TOpenGLView::Draw(const QRegion&, CGContext* context)
{
    if (!fContext || context == nullptr)
        return;
    QPainter& painter = context->Painter();
    // The pixels per point of whatever is drawn into: a screen, or a picture taken at another scale.
    const double ratio = std::max(painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0,
                                  std::abs(painter.deviceTransform().m11()));
    // With a device ratio of 1 and a painter scaled by 2, ratio is 2. The new scale is set before
    // the front buffer is fetched below.
    if (fContext->IsAttached() && ratio != fContext->GetBackingScale()) {
        fContext->SetBackingScale(ratio);
        BackingScaleChanged();
    }
    const QImage front = fContext->GetFrontBuffer();
    // Stretched to the bounds, whatever its size in pixels.
    if (!front.isNull())
        painter.drawImage(Bounds().ToQRectF(), front);
}
