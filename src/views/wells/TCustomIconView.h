#pragma once

#include "framework/controls/TIconRef.h"
#include "views/hiview/TViewRegistrar.h"
#include "views/wells/UWells.h"

// A well that shows a default icon or the user's own. It takes focus, draws a ring shaped by the icon,
// and clears the custom icon with Delete or Backspace; drops and the clipboard are its owner's, which
// hears the drop as the toolkit's drop command.
class TCustomIconView : public wells::TWellView<TViewPlus, 129> {
public:
    static constexpr const char* kClassID = "com.marvok.hif.TCustomIconView";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("MaRv")),
                                              uint32_t(platform::FourCharCode("CIco"))};
    static constexpr bool kDragFlag = true;
    static constexpr int16_t kIndicatorPart = 129;

    TCustomIconView(QWidget* view, bool dragAndDrop);

    virtual void SetDefaultIcon(const TIconRef& icon);
    virtual TIconRef GetDefaultIcon() const { return fDefaultIcon; }
    virtual void SetCustomIcon(const TIconRef& icon);
    virtual TIconRef GetCustomIcon() const { return fCustomIcon; }
    virtual bool HasCustomIcon() const { return !fCustomIcon.IsNull(); }
    void DoClear() override;

    int16_t HitTest(const CGPoint& where) override;
    void Draw(const QRegion& region, CGContext* context) override;
    OSStatus ActivateInterface(Interface interface) override;
    OSStatus DeactivateInterface(Interface interface) override;
    void InitializeSelf(TCarbonEvent& event) override;
    bool DragIsAcceptable(const DragRef& drag) override;

    bool DragEnabled() const { return fDragEnabled; }
    // The focus ring's shape: the bounds less the icon's dark and transparent pixels.
    QRegion FocusRegion() const;

private:
    TIconRef fDefaultIcon;
    TIconRef fCustomIcon;
    bool fDragEnabled = true;
};
