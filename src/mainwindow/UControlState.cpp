#include "mainwindow/UControlState.h"

#include "framework/controls/CControl.h"
#include "framework/views/CWindow.h"

void SetControlEnabled(CControl* control, bool enable)
{
    if (control == nullptr)
        return;
    CWindow* window = control->GetWindow();
    if (window != nullptr && window->IsActive()) {
        if (enable)
            control->Activate();
        else
            control->Deactivate();
        return;
    }
    // Takes effect at the window's next activation; the control shows it now.
    control->PokeActive(enable);
    control->HiliteControl(enable ? kControlNoPart : kControlInactivePart);
}

bool IsControlEnabled(const CControl* control)
{
    return control != nullptr && control->PeekActive() && control->GetHilite() != kControlInactivePart;
}
