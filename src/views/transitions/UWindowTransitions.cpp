/*
 * Cross-fades pictures of two views in an overlay while the window moves step by step to new
 * content bounds. DoTransition takes both pictures first, hides and unbinds the real views, then
 * runs a timer in a local event loop; each tick works out the elapsed fraction and passes it to
 * the overlay as alpha and to the window as interpolated bounds. The helpers above it make the
 * pictures, leaving out pane views, and convert between global and parent coordinates.
 */
#include "views/transitions/UWindowTransitions.h"

#include "core/LException.h"
#include "views/attachments/HIViewBinder.h"
#include "views/compositions/TQuartzComposerView.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

namespace UWindowTransitions {

namespace {

constexpr int kStepMilliseconds = 15;
constexpr OSStatus kErrNoPicture = kErrParam;

// The subviews of a view, the frontmost first.
template <class Visit>
void ForEachSubview(const CHIView& view, Visit visit)
{
    // The visitor answers true to stop the walk. The next sibling is asked of the view just
    // visited, after the visit, so a visitor must not take that view out of its parent.
    for (CHIView sub = view.GetFirstSubview(); sub; sub = sub.GetNextView())
        if (visit(sub))
            return;
}

int16_t Between(int16_t start, int16_t target, float t)
{
    return int16_t(float(start) + float(target - start) * t);
}

}  // namespace

// ---- TTransitionView --------------------------------------------------------------------------------

TTransitionView::TTransitionView(QWidget* view) : TViewPlus(view, false) {}

void TTransitionView::SetImages(const TCGImage& from, const TRect& fromFrame, const TCGImage& to,
                                const TRect& toFrame)
{
    fFromImage = from;
    fFromFrame = fromFrame;
    fToImage = to;
    fToFrame = toFrame;
    Invalidate();
}

void TTransitionView::SetToAlpha(float alpha)
{
    fAlpha = alpha;
    Invalidate();
}

void TTransitionView::Draw(const QRegion&, CGContext* context)
{
    QPainter& painter = context->Painter();
    const QRectF bounds = Bounds().ToQRectF();
    // The opacity set below is part of the painter's state, so it is saved and restored to keep
    // later drawing from being faded. At alpha 0.25 the from picture is drawn at 0.75 and the to
    // picture over it at 0.25; an empty picture is skipped.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (fFromImage) {
        painter.setOpacity(1.0 - fAlpha);
        painter.drawImage(bounds, *fFromImage.Get());
    }
    if (fToImage) {
        painter.setOpacity(fAlpha);
        painter.drawImage(bounds, *fToImage.Get());
    }
    painter.restore();
}

// ---- Pictures ---------------------------------------------------------------------------------------

TQuartzComposerView* FindQuartzComposerSubview(const CHIView& view, int depth)
{
    TQuartzComposerView* found = nullptr;
    ForEachSubview(view, [&](const CHIView& sub) {
        found = GetTViewFromControl<TQuartzComposerView>(sub, false);
        // Called with depth 0, this looks at subviews, their subviews at depth 1 and the next
        // level at depth 2, where it goes no deeper. The first match ends the walk at each level
        // on the way back.
        if (found == nullptr && (depth == 0 || depth == 1))
            found = FindQuartzComposerSubview(sub, depth + 1);
        return found != nullptr;
    });
    return found;
}

void CollectVisibleTPaneViews(const CHIView& view, std::vector<CHIView>& out)
{
    ForEachSubview(view, [&](const CHIView& sub) {
        if (sub.GetControlKind() == kPaneViewKind)
            out.push_back(sub);
        // Descendants are searched whether or not the view itself is a pane, and the false answer
        // keeps the walk going through the remaining siblings.
        CollectVisibleTPaneViews(sub, out);
        return false;
    });
}

TCGImage GetHIViewImage(const CHIView& view, TRect* frame)
{
    // A composition hands over its own current frame, so no panes are hidden on this path and the
    // rectangle starts at the origin with the image's size.
    if (TQuartzComposerView* composition = FindQuartzComposerSubview(view, 0)) {
        TCGImage image = composition->GetImage();
        if (!image)
            LException::Throw(kErrNoPicture);
        if (frame != nullptr)
            *frame = TRect(0, 0, float(image.Width()), float(image.Height()));
        return image;
    }
    std::vector<CHIView> panes;
    CollectVisibleTPaneViews(view, panes);
    for (const CHIView& pane : panes)
        pane.Hide();
    TCGImage image;
    OSStatus status = noErr;
    // An LException from the drawing is turned into a status here, so that the panes are shown
    // again before the error is thrown on below.
    try {
        image = view.CreateOffscreenImage(frame, 0);
        if (!image || image.Get()->isNull())
            status = kErrNoPicture;
    } catch (const LException& failure) {
        status = failure.GetErrorCode();
    }
    for (const CHIView& pane : panes)
        pane.Show();
    if (status != noErr)
        LException::Throw(status);
    return image;
}

// ---- Window bounds ----------------------------------------------------------------------------------

Rect GetWindowContentBounds(QWidget* window)
{
    const QRect content =
        window->isWindow() ? window->geometry() : QRect(window->mapToGlobal(QPoint(0, 0)), window->size());
    // QRect's bottom and right are the last row and column inside it, while Rect's edges lie just
    // past them. A window at top 100 with height 50 has bottom() 149, which gives 150.
    return Rect{int16_t(content.top()), int16_t(content.left()), int16_t(content.bottom() + 1),
                int16_t(content.right() + 1)};
}

void SetWindowContentBounds(QWidget* window, const Rect& bounds)
{
    // Width and height are plain differences of the edges, the inverse of the + 1 in
    // GetWindowContentBounds. For a widget that is not a window the global corner is mapped into
    // its parent, since setGeometry takes parent coordinates there.
    QRect content(bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top);
    if (!window->isWindow() && window->parentWidget() != nullptr)
        content.moveTopLeft(window->parentWidget()->mapFromGlobal(content.topLeft()));
    window->setGeometry(content);
}

// ---- The transition ---------------------------------------------------------------------------------

TransitionViewsAndWindowBounds::TransitionViewsAndWindowBounds(QWidget* window, const CHIView& fromView,
                                                               const CHIView& toView,
                                                               const Rect& targetContentBounds)
    : fFromView(fromView), fToView(toView), fWindow(window), fTargetContentBounds(targetContentBounds)
{
}

// Blocks until the animation is over, but events are handled meanwhile, so other code can run and
// even destroy the window or the overlay before this returns.
void TransitionViewsAndWindowBounds::DoTransition(double seconds)
{
    const CHIView content = CHIView::FindContentView(fWindow, true);
    const TRect bounds = content.Bounds();
    CHIView overlayView = CreateTView<TTransitionView>(&bounds, fWindow);
    auto* transition = GetTViewFromControl<TTransitionView>(overlayView, true);
    // Becomes null if the overlay is destroyed while the local loop runs; the raw transition
    // pointer is used only after this has been checked.
    const QPointer<QWidget> overlay = overlayView.Get();
    overlay->raise();
    transition->GetCHIView().Bind(0, 3, CHIView::Null);
    try {
        TRect fromFrame;
        TRect toFrame;
        const TCGImage from = GetHIViewImage(fFromView, &fromFrame);
        const TCGImage to = GetHIViewImage(fToView, &toFrame);
        transition->SetImages(from, fromFrame, to, toFrame);
    } catch (...) {
        // Nothing was hidden or unbound yet; the window stays as it was, without the overlay.
        overlayView.RemoveFromSuperview(true);
        throw;
    }

    fToView.Hide();
    fFromView.Hide();
    const Rect start = GetWindowContentBounds(fWindow);
    // Both views are unbound before the first step, so the changing bounds do not act on them
    // through their bindings.
    HIViewBinder::UnbindView(fFromView);
    HIViewBinder::UnbindView(fToView);

    // The steps run from a timer of a loop of our own, so the window goes on drawing and the
    // application goes on answering while the bounds move.
    QElapsedTimer clock;
    clock.start();
    QSize last;
    QEventLoop loop;
    QTimer step;
    const QPointer<QWidget> window = fWindow;
    const auto advance = [&] {
        if (window.isNull() || overlay.isNull()) {
            loop.quit();
            return;
        }
        const double elapsed = double(clock.nsecsElapsed()) / 1e9;
        // The fraction stops at 1 when a tick comes late, and a duration of zero or less gives 1
        // at once. With seconds = 0.3, a tick at 0.075 gives 0.25.
        const float t = seconds > 0 ? std::min(float(elapsed / seconds), 1.0f) : 1.0f;
        transition->SetToAlpha(t);
        const Rect next{Between(start.top, fTargetContentBounds.top, t),
                        Between(start.left, fTargetContentBounds.left, t),
                        Between(start.bottom, fTargetContentBounds.bottom, t),
                        Between(start.right, fTargetContentBounds.right, t)};
        const QSize size(next.right - next.left, next.bottom - next.top);
        // A step whose rounded size equals the last one is neither applied nor recorded. The
        // comparison starts from QSize's invalid default of -1 by -1, so the first step goes
        // through for ordinary bounds.
        if (size != last) {
            SetWindowContentBounds(window, next);
            fSteps.push_back(size);
            last = size;
        }
        if (elapsed > seconds)
            loop.quit();
    };
    QObject::connect(&step, &QTimer::timeout, advance);
    step.start(kStepMilliseconds);
    // The first step is taken right away rather than after one timer interval. A quit made here
    // would have no effect, as the loop is not running yet, so the time is checked again before
    // exec.
    advance();
    if (clock.nsecsElapsed() / 1e9 <= seconds && !window.isNull())
        loop.exec();
    step.stop();
    // The window may have been destroyed during the loop; its views are then left alone.
    if (window.isNull())
        return;

    // Steps are skipped when the size does not change, so the exact target is set here once more.
    // It comes before the to view is shown and bound, so that neither happens at an intermediate
    // size.
    SetWindowContentBounds(fWindow, fTargetContentBounds);
    fToView.Show();
    if (!overlay.isNull())
        overlayView.RemoveFromSuperview(true);
    fToView.Bind(0, 3, CHIView::Null);
}

}  // namespace UWindowTransitions
