#pragma once

#include "framework/controls/CButton.h"
#include "framework/controls/CGroupButton.h"

// A real radio button (the platform's own exclusion is off: the group does it). Turning one on turns
// off every other button of its group in the window, whatever pane encloses them.
class CRadioControl : public CButton, public CGroupButton {
public:
    CRadioControl();
    ~CRadioControl() override;

    void INewRadioControl(int16_t width, int16_t height, int16_t hEncl, int16_t vEncl, const TCFString& title,
                          bool visible, CView* enclosure, CBureaucrat* supervisor);

    // Off without telling the group.
    void TurnOff() override;
    bool IsRadioButton() const override { return true; }

    void SetValue(int16_t value) override;
    void DoGoodClick(int16_t part) override;

protected:
    QWidget* MakeControl(QWidget* parent) override;
    void SyncControl() override;
};
