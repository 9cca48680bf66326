#pragma once

#include "framework/views/CView.h"
#include "views/hiview/TViewRegistrar.h"

#include <memory>

class TPaneView;

// The root enclosure of framework panes that live inside a toolkit view. Every hosted pane keeps a
// widget of its own, a child of the pane view's widget, so the panes' window coordinates are the pane
// view's own: its top-left is (0, 0) and its size is the panes' interior.
class CHIViewPane : public CView {
public:
    CHIViewPane();
    ~CHIViewPane() override;

    void IHIViewPane(TPaneView* paneView);
    // The first enclosure of the pane, itself included, that is a CHIViewPane; null when none.
    static CHIViewPane* GetHIViewPaneForPane(CView* pane);
    // The pane view's handle; throws 'nilP' before IHIViewPane.
    CHIView GetEmbeddingCHIView() const;
    TPaneView* GetPaneView() const { return fPaneView; }

    bool IsActive() const override;
    bool ReallyVisible() const override;
    void GetFrame(LongRect* frame) const override;
    void GetInterior(LongRect* interior) const override;
    void GetAperture(LongRect* aperture) const override;
    bool Contains(Point where) const override;
    QWidget* GetWidget() const override;
    // A pane arriving is laid out against the view's size as it is now.
    void AddSubview(CView* subview) override;

    // The hosted panes paint through their own widgets; the pane view draws what lies outside them,
    // their borders, with its painter. A drawing that starts while one is under way draws nothing.
    virtual void DrawContent(const Rect& area);
    // The pane view's frame changed: the hosted panes follow its edges.
    virtual void ChangeBounds(const TRect& before, const TRect& after);
    virtual void ActiveStateChanged();
    virtual void EnabledStateChanged();
    // The pane view's mouse-down: a drag when a hosted pane starts one, else a click; 0.
    virtual OSStatus HandleControlClick(const CGPoint& where, uint32_t modifiers, uint32_t clicks);
    virtual void HandleMouseUp(const CGPoint& where, uint32_t modifiers);
    virtual OSStatus InterceptContextualMenuClick(const CGPoint& where);
    virtual void SetNeedsDisplay(bool needed);
    virtual void SetNeedsDisplayInRegion(const QRegion& region, bool needed);
    virtual void OwningWindowChanged(QWidget* oldWindow, QWidget* newWindow);

    bool IsDrawing() const { return fDrawing; }

private:
    EventRecord MouseRecord(const CGPoint& where, uint32_t modifiers, int16_t what) const;
    void ForEachHostedPane(const std::function<void(class CPane*)>& action) const;

    TPaneView* fPaneView = nullptr;
    bool fDrawing = false;
    TRect fFrame;  // the pane view's frame when the panes last followed it
};

// A registered view class that hosts framework panes: drawing, clicks, contextual clicks, size
// changes, activation, enabling and window changes of the view reach them.
class TPaneView : public TViewPlus {
public:
    static constexpr const char* kClassID = "com.belka.fwk.TPaneView";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Belk")),
                                              uint32_t(platform::FourCharCode("TPnV"))};

    explicit TPaneView(QWidget* view);
    ~TPaneView() override;

    CHIViewPane* GetHIViewPane() const { return fPane.get(); }

    void InitializeSelf(TCarbonEvent& event) override;
    void ActiveStateChanged() override;
    void EnabledStateChanged() override;
    void BoundsChanged(uint32_t attributes, const TRect& before, const TRect& after) override;
    void OwningWindowChanged(QWidget* oldWindow, QWidget* newWindow) override;
    void Draw(const QRegion& region, CGContext* context) override;
    OSStatus Track(TCarbonEvent& event, int16_t* outPart) override;
    // Clicks on the view's subviews are the hosted panes' to take: never intercepted.
    OSStatus InterceptSubviewClick(views::HICallRef call, TCarbonEvent& mouseDown) override;
    OSStatus InterceptContextualMenuClick(views::HICallRef call, TCarbonEvent& event) override;

    // The context of the pane view being drawn; null outside drawing.
    static CGContext* sCurrentCGContext;

private:
    std::unique_ptr<CHIViewPane> fPane;
};

// A view handle with the pane view behind it.
class CPaneHIView {
public:
    // Throws when the view is not a pane view.
    explicit CPaneHIView(const CHIView& view);
    const CHIView& GetView() const { return fView; }
    TPaneView* GetPaneView() const { return fPaneView; }
    CHIViewPane* GetHIViewPane() const { return fPaneView->GetHIViewPane(); }

private:
    CHIView fView;
    TPaneView* fPaneView = nullptr;
};
