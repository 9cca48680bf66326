#pragma once

#include "views/hiview/TViewRegistrar.h"

#include <QRegion>

// The limits of the two panes of a split area, along the split direction.
struct SplitLimits {
    float minSize1 = 8;
    float maxSize1 = 99999;
    float minSize2 = 8;
    float maxSize2 = 99999;
};

// Brings two pane sizes within their limits, keeping their sum where the limits allow it; a deficit
// below both minima or an excess above both maxima is shared in proportion to the limits. Answers
// whether a size changed.
bool RestrictSplit(const SplitLimits& limits, float& size1, float& size2);

// A container split between two panes by a draggable divider. The splitter makes both panes; its
// owner fills them. While the divider is dragged (or SetSize1 runs) pane 1 leads and pane 2 follows;
// when the splitter itself changes size, pane 2 grows with it and may push pane 1 within the limits.
// The drag follows the mouse events as they come: nothing waits in a loop.
class TDividerView : public TContainerView {
public:
    enum class Axis { kVertical, kHorizontal };  // the direction of the divider line
    static constexpr int16_t kDividerPart = 10;
    static constexpr float kGap = 7;
    static constexpr float kPaneInset = 2;

    ~TDividerView() override;

    // Public, as the owner sets them right after making the splitter.
    float minSize1 = 8;
    float maxSize1 = 99999;
    float minSize2 = 8;
    float maxSize2 = 99999;

    CHIView GetSubview1() const { return CHIView(fSubview1.data()); }
    CHIView GetSubview2() const { return CHIView(fSubview2.data()); }
    // Pane 1's width (height for a horizontal divider); pane 2 follows.
    void SetSize1(float size);
    TRect CalcDividerRect() const;
    virtual bool Restrict(float& size1, float& size2);
    // The divider's rectangle in the window content's coordinates; empty when it cannot be grabbed.
    virtual void GetMouseTrackingRgn(QRegion& region);
    using TContainerView::GetMouseTrackingRgn;
    bool IsTracking() const { return fTracking; }

    int16_t HitTest(const CGPoint& where) override;
    void Draw(const QRegion& region, CGContext* context) override;
    OSStatus Track(TCarbonEvent& event, int16_t* outPart) override;
    void InitializeSelf(TCarbonEvent& event) override;
    void BoundsChanged(uint32_t attributes, const TRect& before, const TRect& after) override;

protected:
    TDividerView(QWidget* view, Axis axis, bool thin);

    virtual void CreateSubviews();
    // Shares the area between the panes in halves.
    void LayOutPanes();
    virtual OSStatus HandleSubview1BoundsChanged(views::HICallRef call, TCarbonEvent& event);
    virtual OSStatus HandleSubview2BoundsChanged(views::HICallRef call, TCarbonEvent& event);
    virtual bool CanResize() const { return true; }
    // Draws the divider between the panes.
    virtual void DrawDivider(CGContext* context, const TRect& divider);
    // The panes' frames drawn around them.
    void DrawPaneFrames(CGContext* context) const;
    // The resize cursor over the divider, and only there, while it can be grabbed.
    virtual void UpdateCursor();

    const Axis fAxis;
    const bool fThin;

private:
    float Length(const TRect& rect) const;
    // Pane 1 takes the size and pane 2 follows.
    void LeadWithPane1(float size);
    void SetPane1Length(float length) const;

    QPointer<QWidget> fSubview1;
    QPointer<QWidget> fSubview2;
    views::TViewEventHandler<TDividerView> fPane1Handler{this, &TDividerView::HandleSubview1BoundsChanged};
    views::TViewEventHandler<TDividerView> fPane2Handler{this, &TDividerView::HandleSubview2BoundsChanged};
    bool fTracking = false;
    bool fLayingOut = false;
    // Until the first change of size the panes are laid out for the size the view was made with.
    bool fProvisionalSize = false;
    CGSize fLaidOutFor;
    // The drag under way.
    bool fDragging = false;
    bool fTrackingBefore = false;
    float fStartMouse = 0;
    float fStartSize = 0;
    float fTotal = 0;
    float fLastSize = -1;
};

// A vertical divider between a left and a right pane; a background picture may be drawn in the
// divider, and resizing may be switched off.
class TVerticalDividerView : public TDividerView {
public:
    static constexpr const char* kClassID = "com.belka.vesko.TVerticalDividerView";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Belk")),
                                              uint32_t(platform::FourCharCode("VDiv"))};
    explicit TVerticalDividerView(QWidget* view) : TDividerView(view, Axis::kVertical, false) {}

    virtual void SetDividerBackground(const TCGImage& image);
    virtual void SetResizingEnabled(bool enabled);
    virtual bool GetResizingEnabled() const { return fResizingEnabled; }

protected:
    TVerticalDividerView(QWidget* view, bool thin) : TDividerView(view, Axis::kVertical, thin) {}
    bool CanResize() const override { return fResizingEnabled; }
    void DrawDivider(CGContext* context, const TRect& divider) override;

    TCGImage fDividerBackground;

private:
    bool fResizingEnabled = true;
};

// The empty view that lies over a thin divider's grab area, above the panes, so that presses there
// reach the splitter.
class TSplitterHelperView : public TViewPlus {
public:
    static constexpr const char* kClassID = "com.marvok.hif.TSplitterHelperView";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("MaRv")),
                                              uint32_t(platform::FourCharCode("SpHp"))};
    static constexpr THIViewID kViewID{uint32_t(platform::FourCharCode("SpHp")),
                                       int32_t(platform::FourCharCode("SpHp"))};
    explicit TSplitterHelperView(QWidget* view) : TViewPlus(view, false) {}
    int16_t HitTest(const CGPoint& where) override;
    OSStatus Track(TCarbonEvent& event, int16_t* outPart) override;
};

// A one-point divider line with an invisible seven-point grab area around it.
class TThinVerticalDividerView : public TVerticalDividerView {
public:
    static constexpr const char* kClassID = "com.belka.vesko.TThinVerticalDividerView";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Belk")),
                                              uint32_t(platform::FourCharCode("TDiv"))};
    explicit TThinVerticalDividerView(QWidget* view) : TVerticalDividerView(view, true) {}

    void SetResizingEnabled(bool enabled) override;
    virtual void UpdateSplitterHelperRect();

protected:
    void UpdateCursor() override;
    void CreateSubviews() override;
    OSStatus HandleSubview1BoundsChanged(views::HICallRef call, TCarbonEvent& event) override;
    OSStatus HandleSubview2BoundsChanged(views::HICallRef call, TCarbonEvent& event) override;
    void DrawDivider(CGContext* context, const TRect& divider) override;
};

// A horizontal divider between an upper and a lower pane.
class THorizontalDividerView : public TDividerView {
public:
    static constexpr const char* kClassID = "com.belka.vesko.THorizontalDividerView";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Belk")),
                                              uint32_t(platform::FourCharCode("HDiv"))};
    explicit THorizontalDividerView(QWidget* view) : TDividerView(view, Axis::kHorizontal, false) {}
};
