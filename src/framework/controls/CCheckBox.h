/*
 * Declares a check box that is both a button and a member of a button group, with its state held
 * in the control's value.
 */
#pragma once

#include "framework/controls/CButton.h"
#include "framework/controls/CGroupButton.h"

// A real check box. In group 0, the default, it never turns anything off.
class CCheckBox : public CButton, public CGroupButton {
public:
    CCheckBox();
    ~CCheckBox() override;

    void INewCheckBox(int16_t width, int16_t height, int16_t hEncl, int16_t vEncl, const TCFString& title,
                      bool visible, CView* enclosure, CBureaucrat* supervisor);
    void ICheckBox(int16_t cntlID, CView* enclosure, CBureaucrat* supervisor);

    virtual bool IsChecked() const { return GetValue() == 1; }
    // Goes through SetValue, so turning a box off also updates the widget and broadcasts the
    // change.
    void TurnOff() override { SetValue(0); }

    void SetValue(int16_t value) override;
    void DoGoodClick(int16_t part) override;

protected:
    QWidget* MakeControl(QWidget* parent) override;
    void SyncControl() override;
};
