#pragma once

#include "views/gl/AVGLContext.h"
#include "views/hiview/TViewPlus.h"

#include <memory>

// A view whose content is the surface of a GL context of its own, laid over the view's rectangle in
// its window. The context is attached to the window while the view is visible and its buffer
// rectangle follows the view; subclasses draw into it on their own schedule, and the view shows the
// frame swapped last.
class TOpenGLView : public TViewPlus {
public:
    // A double-buffered context that shares with nothing; a failure to make it is thrown.
    explicit TOpenGLView(QWidget* view);
    ~TOpenGLView() override;

    void BoundsChanged(uint32_t attributes, const TRect& before, const TRect& after) override;
    void OwningWindowChanged(QWidget* oldWindow, QWidget* newWindow) override;
    void VisibilityChanged() override;
    void Draw(const QRegion& region, CGContext* context) override;

    virtual void CreateAGLContext(AVAGLContext* shareWith, bool doubleBuffered);
    virtual void DestroyAGLContext();
    virtual void AttachAGLContext(QWidget* window);
    virtual void DetachAGLContext();
    // The rectangle is in the view's own coordinates.
    virtual void UpdateAGLBounds(const CGRect& rect);

    AVMovableAGLContext* GetContext() const { return fContext.get(); }

protected:
    // The view is asked to draw at another pixel ratio than its buffers have (a high-density screen,
    // or a picture taken at another scale); a subclass draws its frame again at that ratio.
    virtual void BackingScaleChanged() {}

private:
    std::unique_ptr<AVMovableAGLContext> fContext;
};
