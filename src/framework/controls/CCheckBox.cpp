/*
 * Builds a check box from CButton's setup and CGroupButton's grouping. A click flips the stored
 * value through SetValue, which also reports the change to the group code, and then sends the
 * click command. The pane's value, not the widget's own toggle, decides the tick.
 */
#include "framework/controls/CCheckBox.h"

#include "framework/app/CApplication.h"

#include <QCheckBox>
#include <QSignalBlocker>

CCheckBox::CCheckBox() = default;

CCheckBox::~CCheckBox() = default;

void CCheckBox::INewCheckBox(int16_t width, int16_t height, int16_t hEncl, int16_t vEncl,
                             const TCFString& title, bool visible, CView* enclosure, CBureaucrat* supervisor)
{
    INewButton(width, height, hEncl, vEncl, title, visible, kCheckBoxProc, enclosure, supervisor, 0, 0, 1);
    // Group setup comes after the button and its enclosure are in place.
    IGroupButton(enclosure);
}

void CCheckBox::ICheckBox(int16_t cntlID, CView* enclosure, CBureaucrat* supervisor)
{
    IButton(cntlID, enclosure, supervisor);
    IGroupButton(enclosure);
}

QWidget* CCheckBox::MakeControl(QWidget* parent)
{
    auto* box = new QCheckBox(parent);
    // The widget has toggled itself already; the value decides what it shows.
    ConnectClicks(box, [this] {
        DoGoodClick(kControlCheckBoxPart);
        SyncWidget();
    });
    return box;
}

void CCheckBox::SyncControl()
{
    CControl::SyncControl();
    if (auto* box = qobject_cast<QCheckBox*>(fControl)) {
        const QSignalBlocker blocker(box);
        // Signals are held so that setting the tick from code does not look like a toggle by the
        // user.
        box->setChecked(fValue != 0);
    }
}

void CCheckBox::SetValue(int16_t value)
{
    // Read before the base call overwrites it, since ValueSet needs both the old and the new
    // value.
    const int16_t previous = GetValue();
    CControl::SetValue(value);
    ValueSet(previous, value);
}

void CCheckBox::DoGoodClick(int16_t)
{
    // Turns 0 into 1 and 1 into 0, and relies on the value being one of these. It is set before
    // the command goes out, so the supervisor sees the new state.
    SetValue(int16_t(1 - GetValue()));
    if (fClickCmd != 0 && GetSupervisor() != nullptr)
        GetSupervisor()->DoCommand(fClickCmd);
}
