#pragma once

#include "views/dnd/CDropArea.h"
#include "views/hiview/CHIView.h"
#include "views/hiview/TView.h"

#include <QMenu>

#include <memory>
#include <vector>

class HIViewAttachment;
class HIMouseTrackingAttachment;

// What a view needs to hear the mouse come and go; the mouse-tracking attachment calls it and keeps
// itself in fMouseTrackingAttachment while it lives.
class CMouseTrackingTarget {
public:
    // A target that goes first leaves its attachment without a target.
    virtual ~CMouseTrackingTarget();
    virtual void HandleMouseEntered(views::HICallRef, TCarbonEvent&, void*) {}
    virtual void HandleMouseExited(views::HICallRef, TCarbonEvent&, void*) {}
    // May change the region (window coordinates) the attachment starts from.
    virtual void GetMouseTrackingRgn(QRegion&, void*) {}
    // Nothing without an attachment.
    virtual void RecalculateMouseTrackingRegion();

    bool fPassEnteredThroughOverlay = false;
    HIMouseTrackingAttachment* fMouseTrackingAttachment = nullptr;
};

// The base of every registered view class: its control kind, extra behaviours, a font style answered
// as control data, drag and drop with a hilite and an insertion mark, an overlay that draws after the
// subviews, validated contextual menus, interception of clicks on subviews, and commands.
class TViewPlus : public TView, public CMouseTrackingTarget, public CDropArea, public CAutoScrollArea {
public:
    static constexpr Interface kMouseTracking = uint32_t(platform::FourCharCode("MTrA"));
    static constexpr Interface kPostDraw = uint32_t(platform::FourCharCode("PDrw"));
    static constexpr uint32_t kDragAndDropBehavior = 0x1000;
    static constexpr uint32_t kDropCommand = uint32_t(platform::FourCharCode("V+Dp"));
    static constexpr THIViewID kPostDrawViewID{uint32_t(platform::FourCharCode("PDrE")),
                                               int32_t(platform::FourCharCode("PDrE"))};

    TViewPlus(QWidget* view, bool dragAndDrop);
    ~TViewPlus() override;

    CHIView GetCHIView() const { return CHIView(GetView()); }
    void SetKind(ControlKind kind) { fKind = kind; }
    ControlKind GetKind() override { return fKind; }
    uint32_t GetBehaviors() override;
    OSStatus Initialize(TCarbonEvent& event) override;
    void BoundsChanged(uint32_t attributes, const TRect& before, const TRect& after) override;
    OSStatus GetData(uint32_t tag, int16_t part, ControlDataValue& buffer, uint32_t* outSize) override;
    OSStatus SetData(uint32_t tag, int16_t part, const ControlDataValue& data) override;
    bool DragEnter(const DragRef& drag) override;
    bool DragWithin(const DragRef& drag) override;
    bool DragLeave(const DragRef& drag) override;
    OSStatus DragReceive(const DragRef& drag) override;
    OSStatus ActivateInterface(Interface interface) override;

    virtual void InitializeSelf(TCarbonEvent&) {}
    virtual void Render(bool invalidateFirst);
    // -50 for an interface that cannot be switched off.
    virtual OSStatus DeactivateInterface(Interface interface);
    virtual OSStatus HandleViewPlusEvents(views::HICallRef call, TCarbonEvent& event);
    virtual OSStatus InterceptSubviewClick(views::HICallRef call, TCarbonEvent& mouseDown);
    virtual CHIView GetPostDrawEnablerView();
    virtual OSStatus InterceptContextualMenuClick(views::HICallRef call, TCarbonEvent& event);
    virtual OSStatus AddedSubControl(views::HICallRef call, TCarbonEvent& event);
    virtual bool ViewIsReallyVisible();
    virtual bool ValidateHICommand(const HICommandExtended& command);
    // A menu the caller owns, or null.
    virtual QMenu* CopyContextualMenu(CGPoint where);
    virtual void SetAdditionalBehaviors(uint32_t bits) { fAdditionalBehaviors |= bits; }
    virtual bool CanReceiveDrags();
    virtual void PostDraw(const QRegion& region, CGContext* context);
    virtual void DrawDragHilite(const QRegion& region, CGContext* context);
    virtual void DrawDragHiliteRect(CGContext* context, const TRect& rect);
    virtual void DrawDragInsertionMark(const QRegion&, CGContext*, int32_t) {}
    void DropData(const std::shared_ptr<CDropData>& data) override;
    virtual bool PointInDropArea(Point) { return false; }
    bool DragIsAcceptable(const DragRef& drag) override;
    void TrackInsertionPoint(const DragRef& drag) override;
    virtual CGPoint GetViewMouse();
    virtual CGPoint GetViewDragMouse(const DragRef& drag);
    virtual CGPoint GlobalPointToView(CGPoint global);
    bool InsideAutoScrollArea(const DragRef& drag, CGPoint globalPoint) override;
    virtual void SendCommand(uint32_t command);
    virtual OSStatus ProcessHICommand(HICommandExtended& command, views::HICallRef call, TCarbonEvent& event);

    uint32_t GetCurrentThemeDrawState() { return IsActive() ? 1 : 0; }
    bool HasDragHilite() const { return fDragHilite; }
    int32_t GetInsertionIndex() const { return fInsertionIndex; }
    const ControlFontStyleRec& FontStyle() const { return fFontStyle; }

    // Lets the drag-leave notices that are still due arrive before a drop is handed over.
    static void WaitForDragLeaveHandlerCalls();
    static int DragEnteredViews() { return sDragEnteredTViews; }

protected:
    ControlKind fKind;
    uint32_t fAdditionalBehaviors = 0;

private:
    OSStatus HandleViewPlusEventsNonVirtual(views::HICallRef call, TCarbonEvent& event)
    {
        return HandleViewPlusEvents(call, event);
    }
    OSStatus InterceptClick(views::HICallRef call, TCarbonEvent& event);

    views::TViewEventHandler<TViewPlus> fPlusHandler{this, &TViewPlus::HandleViewPlusEventsNonVirtual};
    bool fDragHilite = false;
    bool fEntered = false;  // counted among the views a drag has entered
    DragRef fCurrentDrag;
    int32_t fInsertionIndex = 0;
    std::vector<std::shared_ptr<EventData>> fIntercepting;
    std::shared_ptr<EventData> fLastIntercepted;
    ControlFontStyleRec fFontStyle;

    static int sDragEnteredTViews;
};

// The plain container view.
class TContainerView : public TViewPlus {
public:
    TContainerView(QWidget* view, bool dragAndDrop = false);
};

// The overlay in front of a view's subviews that draws what the view draws after them.
class TPostDrawEnablerView : public TViewPlus {
public:
    explicit TPostDrawEnablerView(QWidget* view) : TViewPlus(view, false) {}
    void Draw(const QRegion& region, CGContext* context) override;
};

// Enables (or with hideDisabled hides) the items of a menu by the view's command validation; answers
// how many are left usable.
int16_t ValidateMenuItemsInMenu(QMenu* menu, TViewPlus& view, bool hideDisabled);
