#pragma once

#include "core/graphics/TCGImage.h"
#include "views/hiview/CHIView.h"
#include "views/hiview/TViewRegistrar.h"

#include <vector>

class TQuartzComposerView;

// Animated swaps of one large view of a window for another while the window changes size: pictures
// of both views cross-fade over the whole content area as the content bounds move step by step.
namespace UWindowTransitions {

// The control kind of the framework's pane views, which pictures of a view leave out.
constexpr ControlKind kPaneViewKind{uint32_t(platform::FourCharCode("Belk")),
                                    uint32_t(platform::FourCharCode("TPnV"))};

// Draws the from picture at 1 - alpha and the to picture over it at alpha, each fitted to the bounds.
class TTransitionView : public TViewPlus {
public:
    static constexpr const char* kClassID = "com.belka.fwk.TTransitionView";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Belk")), 0x747241C3};

    explicit TTransitionView(QWidget* view);
    void Draw(const QRegion& region, CGContext* context) override;

    virtual void SetImages(const TCGImage& from, const TRect& fromFrame, const TCGImage& to,
                           const TRect& toFrame);
    virtual void SetToAlpha(float alpha);
    float GetAlpha() const { return fAlpha; }

private:
    TCGImage fFromImage;
    TRect fFromFrame;
    TCGImage fToImage;
    TRect fToFrame;
    float fAlpha = 0;
};

// Runs once: made, DoTransition, destroyed.
class TransitionViewsAndWindowBounds {
public:
    // The target is the window's content rectangle in global coordinates.
    TransitionViewsAndWindowBounds(QWidget* window, const CHIView& fromView, const CHIView& toView,
                                   const Rect& targetContentBounds);
    virtual ~TransitionViewsAndWindowBounds() = default;

    // Over `seconds`, the events of the loop going on meanwhile. At the end the window has the target
    // bounds exactly, the to view is shown and bound to its parent again, the from view stays hidden
    // and unbound, and the cross-fade view is gone. A failed picture throws before any view is touched,
    // and the cross-fade view is removed then as well.
    virtual void DoTransition(double seconds);

    // The sizes the window was given, one per step (for tests).
    const std::vector<QSize>& Steps() const { return fSteps; }

private:
    CHIView fFromView;
    CHIView fToView;
    QWidget* fWindow = nullptr;
    Rect fTargetContentBounds;
    std::vector<QSize> fSteps;
};

// The content bounds of a window in global coordinates.
Rect GetWindowContentBounds(QWidget* window);
void SetWindowContentBounds(QWidget* window, const Rect& bounds);

// A picture of the view and the rectangle it covers. A view with a composition view within three
// levels gives that composition's current frame; otherwise the pane views below it are hidden for the
// picture and shown again, also when it fails. A failure, or a view that gives no picture (one of no
// size, a composition with nothing loaded), throws LException.
TCGImage GetHIViewImage(const CHIView& view, TRect* frame);
// Depth first in subview order; at depths 0 and 1 the search goes on into each subview.
TQuartzComposerView* FindQuartzComposerSubview(const CHIView& view, int depth);
// Every pane view below the view at any depth, a view before its own descendants.
void CollectVisibleTPaneViews(const CHIView& view, std::vector<CHIView>& out);

}  // namespace UWindowTransitions
