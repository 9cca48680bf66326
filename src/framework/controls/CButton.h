#pragma once

#include "framework/controls/CControl.h"

class QMenu;

// Variants (the control definitions) a button is made with.
constexpr int16_t kPushButProc = 0;
constexpr int16_t kCheckBoxProc = 1;
constexpr int16_t kRadioButProc = 2;
constexpr int16_t kFirstBevelProc = 32;
constexpr int16_t kLastBevelProc = 47;

// A push button (a real push button) or a bevel button (a tool button, which may carry a menu whose
// chosen item's command it sends). A successful click sends the click command to the supervisor.
class CButton : public CControl {
public:
    CButton();
    ~CButton() override;

    void INewButton(int16_t width, int16_t height, int16_t hEncl, int16_t vEncl, const TCFString& title,
                    bool visible, int16_t procID, CView* enclosure, CBureaucrat* supervisor,
                    int16_t value = 0, int16_t minimum = 0, int16_t maximum = 1);
    void INewButtonX(const TCFString& title, bool visible, int16_t procID, int16_t value, int16_t minimum,
                     int16_t maximum);
    // From 'CNTL' cntlID; -192 when it is missing.
    void IButton(int16_t cntlID, CView* enclosure, CBureaucrat* supervisor);

    virtual void SetClickCmd(int32_t command) { fClickCmd = command; }
    virtual int32_t GetClickCmd() const { return fClickCmd; }
    virtual bool IsDefault() const { return fIsDefault; }
    virtual void SetDefault(bool isDefault);
    // As a keyboard equivalent: the button shows pressed for 8 ticks, then acts as a click.
    virtual void SimulateClick();

    int16_t GetVariant() const { return fVariant; }
    bool IsBevel() const { return fVariant >= kFirstBevelProc && fVariant <= kLastBevelProc; }
    QMenu* GetBevelMenu() const { return fBevelMenu; }

    void Activate() override;
    void Deactivate() override;
    void DoClick(Point hitPt, int16_t modifiers, int32_t when) override;
    void DoGoodClick(int16_t part) override;

protected:
    QWidget* MakeControl(QWidget* parent) override;
    void SyncControl() override;
    // The widget reports a finished click (pressed and released inside).
    void WidgetClicked();
    // The bevel menu's chosen item, 0 for none.
    int16_t fBevelMenuItem = 0;

    int32_t fClickCmd = 0;
    int16_t fVariant = 0;
    bool fIsDefault = false;
    QMenu* fBevelMenu = nullptr;  // the bartender's
    int16_t fBevelMenuID = 0;
};
