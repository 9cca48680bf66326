#pragma once

#include "core/graphics/TCGImage.h"
#include "views/hiview/TViewRegistrar.h"

class TScrollContainerView;

// The document view that a scroll view scrolls. It never moves its content itself: its frame origin in
// its scroll container is the negated scroll position and its frame size is the size of the scrollable
// image. It owns the look of the area behind the content (a fill, a watermark centred in the visible
// area and a border); inside a container the container draws it over the whole visible area.
class TScrollingView : public TContainerView {
public:
    static constexpr const char* kClassID = "com.marvok.hif.TScrollingView";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("MaRv")),
                                              uint32_t(platform::FourCharCode("SCR1"))};
    static constexpr bool kDragFlag = false;
    static constexpr THIViewID kScrollViewID{uint32_t(platform::FourCharCode("Scro")), 0};
    static constexpr THIViewID kContainerID{uint32_t(platform::FourCharCode("CONt")), 0};
    static constexpr float kDefaultLineSize = 16;

    TScrollingView(QWidget* view, bool dragAndDrop);
    ~TScrollingView() override;

    virtual TScrollContainerView* GetScrollContainerView(bool mustExist);
    virtual void InvalidateScrollingView();
    virtual void DrawScrollContainerBackground(const QRegion& region, CGContext* context, const TRect& rect);
    virtual int16_t ScrollingViewHitTest(const CGPoint& where);
    virtual OSStatus ScrollingViewTrack(TCarbonEvent& event, int16_t* outPart);
    virtual CGSize GetScrollableLineSize();
    virtual CGSize GetScrollableImageSize();
    virtual CGPoint GetScrollPosition();
    virtual void ScrollTo(CGPoint position);
    virtual void ScrollToBottom();
    virtual void ScrollToTop();
    virtual void ScrollIntoView();
    virtual void SetScrollBarsVisible(bool visible);
    virtual bool GetHasBorder() { return fHasBorder; }
    virtual void SetHasBorder(bool hasBorder);
    virtual bool GetHasBackground() { return fHasBackground; }
    virtual void SetHasBackground(bool hasBackground);
    virtual float GetBackgroundAlpha() { return fBackgroundAlpha; }
    virtual void SetBackgroundAlpha(float alpha);
    virtual TCGImage& GetBackgroundImage() { return fBackgroundImage; }
    virtual void SetBackgroundImage(const TCGImage& image);
    virtual float GetBackgroundImageAlpha() { return fBackgroundImageAlpha; }
    virtual void SetBackgroundImageAlpha(float alpha);
    virtual bool ScrollingViewDragEnter(const DragRef& drag) { return DragEnter(drag); }
    virtual bool ScrollingViewDragLeave(const DragRef& drag) { return DragLeave(drag); }
    virtual bool ScrollingViewDragWithin(const DragRef& drag) { return DragWithin(drag); }
    virtual OSStatus ScrollingViewDragReceive(const DragRef& drag) { return DragReceive(drag); }
    virtual bool ScrollingViewCanReceiveDrags() { return CanReceiveDrags(); }
    virtual void BindToScroller();

    void Draw(const QRegion& region, CGContext* context) override;
    void DrawDragHilite(const QRegion& region, CGContext* context) override;

    void SetScrollableLineSize(CGSize size) { fLineSize = size; }

    // The standard arrangement in code: a scroll view with a vertical bar ({'Scro', 0}), a scroll
    // container in it ({'CONt', 0}) and a view of class T with `id` in the container. Views already
    // added to parent stay in it when a later step throws.
    template <class T>
    static T* CreateScrollingView(const CHIView& parent, THIViewID id, bool small);

private:
    static CHIView MakeScrollArrangement(const CHIView& parent, bool small, CHIView* outContainer);
    static void AdoptScrollingView(const CHIView& scroll, const CHIView& container, const CHIView& view,
                                   THIViewID id);

    bool fHasBorder = false;
    bool fHasBackground = true;
    float fBackgroundAlpha = 1.0f;
    TCGImage fBackgroundImage;
    float fBackgroundImageAlpha = 1.0f;
    CGSize fLineSize{kDefaultLineSize, kDefaultLineSize};
};

template <class T>
T* TScrollingView::CreateScrollingView(const CHIView& parent, THIViewID id, bool small)
{
    CHIView container;
    const CHIView scroll = MakeScrollArrangement(parent, small, &container);
    const TRect frame = scroll.Frame();
    CHIView view = CreateTView<T>(&frame, scroll.GetOwner());
    T* object = GetTViewFromControl<T>(view, true);
    AdoptScrollingView(scroll, container, view, id);
    object->BindToScroller();
    return object;
}

// Registers the scrolling classes that nibs name (the scrolling view, the scroll-area border and the
// clip-region view); the application calls it at start-up. The container and the overlay register
// when they are first made.
OSStatus RegisterScrollingViewClasses();

// The table utilities' name for the same arrangement.
namespace UTableView {
template <class T>
T* CreateTableView(const CHIView& parent, THIViewID id, bool small)
{
    const CHIView hold = parent;
    return TScrollingView::CreateScrollingView<T>(hold, id, small);
}
}  // namespace UTableView
