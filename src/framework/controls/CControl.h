#pragma once

#include "core/ui/CFDraw.h"
#include "framework/views/CPane.h"

#include <cstdint>
#include <functional>

class QWidget;

// Broadcast by every SetValue, changed or not, with a pointer to the new value (int16_t).
constexpr int32_t kControlValueChanged = int32_t(0x434F4E30);  // 'CON0'
// Broadcast by a radio button that is going away.
constexpr int32_t kRadioControlDisposing = int32_t(0x52414430);  // 'RAD0'

// Parts of a control that a click can hit: 1 ... 128 are buttons and fields, above 128 indicators.
constexpr int16_t kControlNoPart = 0;
constexpr int16_t kControlButtonPart = 10;
constexpr int16_t kControlCheckBoxPart = 11;
constexpr int16_t kControlIndicatorPart129 = 129;
// Hilite state of an inactive control.
constexpr int16_t kControlInactivePart = 255;

class QAbstractButton;
// Runs `action` after each finished click of the widget; what it throws is reported, since nothing may
// cross the widget toolkit's loop.
void ConnectClicks(QAbstractButton* button, std::function<void()> action);

// The fields of a 'CNTL' resource ("controls/<id>.txt", lines of "key: value"):
//   bounds: top left bottom right (in the enclosure's coordinates), value, visible, max, min,
//   proc (the variant), title.
struct ControlResource {
    Rect bounds{0, 0, 20, 80};
    int16_t value = 0;
    bool visible = true;
    int16_t maximum = 0;
    int16_t minimum = 0;
    int16_t procID = 0;
    TCFString title;
};
// -192 when the resource is missing, -50 when a line cannot be read.
ControlResource LoadControlResource(int16_t id);
ControlResource ParseControlResource(const std::string& text);

// The pane that owns one platform control, a real widget, and keeps it in step with the pane: place,
// size, visibility, activation, value and title. What the user does to the widget arrives as
// DoGoodClick (a button part) or DoThumbDragged (an indicator), as a tracked click would.
class CControl : public CPane {
public:
    CControl();
    ~CControl() override;

    virtual void SetValue(int16_t value);
    virtual int16_t GetValue() const;
    virtual void SetMaxValue(int16_t maximum);
    virtual int16_t GetMaxValue() const;
    virtual void SetMinValue(int16_t minimum);
    virtual int16_t GetMinValue() const;
    virtual void SetTitle(const TCFString& title);
    virtual TCFString GetTitle() const;
    // Called with the part while the user tracks the control (a slider moving, a button held).
    virtual void SetActionProc(std::function<void(CControl*, int16_t part)> action);
    virtual void HideSelf();
    // 1 inactive; 2 no control or its value is not 0; else 0.
    virtual int16_t GetHelpBalloonState() const;
    // -50 without a control.
    virtual void SetFontStyle(const ControlFontStyleRec& style);
    virtual void GetFontStyle(ControlFontStyleRec* style) const;
    virtual void DoThumbDragged(int16_t delta);
    virtual void DoGoodClick(int16_t part);
    virtual bool SupportsKeyboardFocus() const;

    // The hilite state the control shows: 0 normal, 1 ... 254 a part pressed, 255 inactive.
    virtual void HiliteControl(int16_t part);
    int16_t GetHilite() const { return fHilite; }

    // Moves a control made in another enclosure's widget into this pane's enclosure widget.
    void EmbedControlInParentHIView(QWidget* control = nullptr);
    // The platform control; null until the pane has a widget.
    QWidget* GetControl() const { return fControl; }
    bool HasControl() const { return fControl != nullptr; }

    void SetPatternOffset(Point offset) { fPatternOffset = offset; }
    void SetClipOutset(Point outset) { fClipOutset = outset; }
    Point GetClipOutset() const { return fClipOutset; }

    // CPane
    void DoKeyDown(char character, uint8_t keyCode, const EventRecord& event) override;
    void DoAutoKey(char character, uint8_t keyCode, const EventRecord& event) override;
    void DoKeyUp(char character, uint8_t keyCode, const EventRecord& event) override;
    void Show() override;
    void Hide() override;
    void SuperHide() override;
    void SuperShow() override;
    void Activate() override;
    void Deactivate() override;
    void DoClick(Point hitPt, int16_t modifiers, int32_t when) override;
    void Draw(Rect* area) override;
    void DrawAll(Rect* area) override;
    void SetEnabled(bool enabled) override;

protected:
    // The widget of the control, made on first use in the enclosure's widget.
    virtual QWidget* MakeControl(QWidget* parent) = 0;
    // Brings the widget to the pane's value, range, title and state; signals are held meanwhile.
    virtual void SyncControl();
    // A key handed to the control, as the platform's key handling would take it.
    virtual void HandleControlKey(uint8_t keyCode, char character, int16_t modifiers);
    // The hilite a user's press should show, or a click that the widget itself reports.
    void UserPressed(int16_t part);
    // Runs the action procedure for a part.
    void RunAction(int16_t part);

    QWidget* MakeWidget(QWidget* parent) final;
    void SyncWidget() override;

    Point fPatternOffset;
    Point fClipOutset;
    int16_t fValue = 0;
    int16_t fMinimum = 0;
    int16_t fMaximum = 0;
    TCFString fTitle;
    int16_t fHilite = 0;
    bool fHiddenByForm = false;  // hidden by SuperHide: the widget waits for SuperShow
    std::function<void(CControl*, int16_t)> fAction;
    ControlFontStyleRec fFontStyle;
    QWidget* fControl = nullptr;  // owned by its parent widget
    bool fSyncing = false;
};
