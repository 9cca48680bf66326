#pragma once

#include "views/dnd/DragContext.h"
#include "views/graphics/CGContext.h"
#include "views/hiview/ControlData.h"
#include "views/hiview/TObject.h"

#include <QRegion>

#include <memory>

// The base of every view class: one handler on the view turns its control, text and command events
// into the virtual operations below. Results: noErr is handled, eventNotHandledErr leaves the event to
// the standard handling.
class TView : public TObject {
public:
    // Flags of automatic redrawing.
    static constexpr uint32_t kRedrawOnActivation = 1;
    static constexpr uint32_t kRedrawOnHilite = 2;
    static constexpr uint32_t kRedrawOnEnable = 4;
    static constexpr uint32_t kRedrawOnValue = 8;
    static constexpr uint32_t kRedrawOnTitle = 16;

    // Interfaces a view switches on.
    using Interface = uint32_t;
    static constexpr Interface kDragAndDrop = 1;
    static constexpr Interface kKeyboardFocus = 2;

    explicit TView(QWidget* view);
    ~TView() override;

    void PrintDebugInfoSelf() override;

    virtual int16_t HitTest(const CGPoint& where);
    virtual ControlKind GetKind() = 0;
    virtual uint32_t GetBehaviors();
    virtual void ActiveStateChanged() {}
    virtual void BoundsChanged(uint32_t attributes, const TRect& before, const TRect& after);
    virtual void EnabledStateChanged() {}
    virtual void HiliteChanged(int16_t oldPart, int16_t newPart);
    virtual void OwningWindowChanged(QWidget* oldWindow, QWidget* newWindow);
    virtual void VisibilityChanged() {}
    virtual void TitleChanged() {}
    virtual void ValueChanged() {}
    virtual OSStatus ControlHit(int16_t part, uint32_t modifiers);
    virtual void Draw(const QRegion& region, CGContext* context);
    // `buffer` holds the type asked for (monostate: the size only); `outSize` is the answer's size.
    virtual OSStatus GetData(uint32_t tag, int16_t part, ControlDataValue& buffer, uint32_t* outSize);
    virtual OSStatus GetRegion(int16_t part, QRegion& region);
    virtual OSStatus SetData(uint32_t tag, int16_t part, const ControlDataValue& data);
    virtual OSStatus SetFocusPart(int16_t part, bool focusEverywhere, int16_t* outPart);
    virtual OSStatus TextInput(TCarbonEvent& event);
    // Called at the mouse-down, at each move and at the mouse-up ('Trak' phase); the part left in
    // `outPart` at the mouse-up is the one hit. eventNotHandledErr at the mouse-down leaves the
    // tracking to the standard way.
    virtual OSStatus Track(TCarbonEvent& event, int16_t* outPart);
    virtual OSStatus GetSizeConstraints(CGSize* outMin, CGSize* outMax);
    virtual OSStatus GetOptimalSizeSelf(CGSize* outSize, float* outBaseline);
    virtual bool DragEnter(const DragRef& drag);
    virtual bool DragWithin(const DragRef& drag);
    virtual bool DragLeave(const DragRef& drag);
    virtual OSStatus DragReceive(const DragRef& drag);
    virtual OSStatus ProcessCommand(const HICommandExtended& command);
    virtual OSStatus UpdateCommandStatus(const HICommandExtended& command);
    virtual OSStatus ActivateInterface(Interface interface);

    void ChangeAutoInvalidateFlags(uint32_t set, uint32_t clear)
    {
        fAutoInvalidate = (fAutoInvalidate | set) & ~clear;
    }
    uint32_t GetAutoInvalidateFlags() const { return fAutoInvalidate; }

    // Conveniences on the view; results are not thrown.
    TRect Frame() const;
    void SetFrame(const TRect& rect) const;
    TRect Bounds() const;
    void Show() const;
    void Hide() const;
    void AddSubView(QWidget* view) const;
    int16_t GetHilite() const;
    int32_t GetValue() const;
    void SetValue(int32_t value) const;
    int32_t GetMaximum() const;
    void SetMaximum(int32_t value) const;
    QWidget* GetOwner() const;
    QWidget* GetWindowRef() const { return GetOwner(); }
    void Hilite(int16_t part) const;
    void Invalidate() const;
    bool IsVisible() const;
    bool IsEnabled() const;
    bool IsActive() const;

    OSStatus HandleEvent(views::HICallRef call, TCarbonEvent& event);

protected:
    views::TViewEventHandler<TView> fHandler{this, &TView::HandleEvent};

private:
    OSStatus Dispatch(views::HICallRef call, TCarbonEvent& event, OSStatus& result);
    void RedrawWhen(uint32_t flag) const;

    uint32_t fAutoInvalidate = 0;
};
