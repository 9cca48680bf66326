/*
 * Drives a Qt radio button whose on and off state comes from the control's value, not from the
 * widget. A click goes through DoGoodClick to SetValue, which tells the group through ValueSet;
 * TurnOff changes the value without that step.
 */
#include "framework/controls/CRadioControl.h"

#include "framework/app/CApplication.h"

#include <QRadioButton>
#include <QSignalBlocker>

CRadioControl::CRadioControl() = default;

CRadioControl::~CRadioControl()
{
    // Sent from this destructor body because the object is still a CRadioControl here, so a
    // dynamic_cast by a dependent such as CRadioGroupPane still succeeds and it can drop its
    // pointer.
    BroadcastChange(kRadioControlDisposing, nullptr);
}

void CRadioControl::INewRadioControl(int16_t width, int16_t height, int16_t hEncl, int16_t vEncl,
                                     const TCFString& title, bool visible, CView* enclosure,
                                     CBureaucrat* supervisor)
{
    INewButton(width, height, hEncl, vEncl, title, visible, kRadioButProc, enclosure, supervisor, 0, 0, 1);
    IGroupButton(enclosure);
    fGroup = 1;
}

QWidget* CRadioControl::MakeControl(QWidget* parent)
{
    auto* radio = new QRadioButton(parent);
    // The group buttons turn each other off, across panes; the widget's own exclusion would not.
    radio->setAutoExclusive(false);
    // Without auto-exclusion Qt unchecks a checked radio when it is clicked. DoGoodClick ignores a
    // radio that is already on, so SyncWidget is what puts the check back.
    ConnectClicks(radio, [this] {
        DoGoodClick(kControlButtonPart);
        SyncWidget();
    });
    return radio;
}

void CRadioControl::SyncControl()
{
    CControl::SyncControl();
    if (auto* radio = qobject_cast<QRadioButton*>(fControl)) {
        const QSignalBlocker blocker(radio);
        radio->setChecked(fValue != 0);
    }
}

void CRadioControl::TurnOff()
{
    CControl::SetValue(0);
}

void CRadioControl::SetValue(int16_t value)
{
    const int16_t previous = GetValue();
    CControl::SetValue(value);
    ValueSet(previous, value);
}

void CRadioControl::DoGoodClick(int16_t)
{
    // A radio that is on stays on, and its command is not sent again.
    if (GetValue() != 0)
        return;
    SetValue(1);
    if (fClickCmd != 0 && GetSupervisor() != nullptr)
        GetSupervisor()->DoCommand(fClickCmd);
}
