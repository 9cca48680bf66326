#pragma once

#include "core/types/LListener.h"
#include "views/hiview/TViewRegistrar.h"

#include <memory>

class TScrollingView;

// The view a scroll view scrolls directly. It answers the scrollable protocol for the scrolling view
// inside it, tells the scroll view when that view's size changes, and hands drawing, hit testing,
// tracking and drags over its whole visible area to it, so that the space below the last row of a
// short table still belongs to the table.
class TScrollContainerView : public TContainerView, public LListener {
public:
    static constexpr const char* kClassID = "com.marvok.hif.TScrollContainerView";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("MaRv")),
                                              uint32_t(platform::FourCharCode("SCR0"))};
    static constexpr int32_t kSizeChangedMessage = int32_t(platform::FourCharCode("SiZC"));

    explicit TScrollContainerView(QWidget* view);
    ~TScrollContainerView() override;

    virtual OSStatus ScrollableGetInfo(views::HICallRef call, TCarbonEvent& event);
    virtual OSStatus ScrollableScrollTo(views::HICallRef call, TCarbonEvent& event);
    virtual void ScrollingViewSizeChanged();
    virtual CGSize GetScrollableImageSize();
    virtual CGSize GetScrollableViewSize();
    virtual CGSize GetScrollableLineSize();
    virtual CGPoint GetScrollPosition();
    virtual CHIView GetScrollingSubView() { return fScrollingSubView; }
    virtual void ForgetScrollingSubView();
    virtual TScrollingView* GetScrollingViewObject();
    virtual bool GetScrollBarAutoHide();
    virtual void SetScrollBarAutoHide(bool autoHide);
    virtual OSStatus HandleScrollableEvent(views::HICallRef call, TCarbonEvent& event);
    void ListenToMessage(int32_t message, void* param) override;

    int16_t HitTest(const CGPoint& where) override;
    void Draw(const QRegion& region, CGContext* context) override;
    OSStatus Track(TCarbonEvent& event, int16_t* outPart) override;
    bool DragEnter(const DragRef& drag) override;
    bool DragWithin(const DragRef& drag) override;
    bool DragLeave(const DragRef& drag) override;
    OSStatus DragReceive(const DragRef& drag) override;
    void InitializeSelf(TCarbonEvent& event) override;
    bool CanReceiveDrags() override;
    // The hilite goes around the visible area, above the content.
    void PostDraw(const QRegion& region, CGContext* context) override;
    bool HasContainerHilite() const { return fContainerHilite; }

    bool ScrollInProgress() const { return fScrollInProgress; }

private:
    class RemovalWatcher;
    void AdoptScrollingSubView(QWidget* view);

    CHIView fScrollingSubView;
    bool fScrollInProgress = false;
    bool fContainerHilite = false;
    views::TViewEventHandler<TScrollContainerView> fScrollableHandler{
        this, &TScrollContainerView::HandleScrollableEvent};
    std::unique_ptr<RemovalWatcher> fRemovalWatcher;
};

// Draws the list-box frame around a scroll area laid out in a nib.
class TScrollViewBorder : public TContainerView {
public:
    static constexpr const char* kClassID = "com.marvok.hif.TScrollViewBorder";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Belk")),
                                              uint32_t(platform::FourCharCode("ScVB"))};
    static constexpr float kStructureOutset = 3;

    explicit TScrollViewBorder(QWidget* view) : TContainerView(view, false) {}
    void Draw(const QRegion& region, CGContext* context) override;
    OSStatus GetRegion(int16_t part, QRegion& region) override;
};
