#include "mainwindow/StSetBusy.h"

#include "mainwindow/CV5UIController.h"

#include "framework/app/CBartender.h"
#include "framework/app/Globals.h"

namespace {

// The menu bar's state from before the window became busy; 0 when nothing is saved.
uint32_t sMenuBarSavedState = 0;

}  // namespace

void StSetBusy::Apply(CV5UIController* controller, bool busy)
{
    CV5UIController::sIsBusy = busy;
    controller->SetBusy(busy);
    CV5UIController* current = controller->GetDocument().GetCurrentUIController();
    if (current != nullptr && current != controller)
        current->SetBusy(busy);
}

StSetBusy::StSetBusy(CV5UIController* controller, bool busy)
    : fController(controller), fWasBusy(CV5UIController::sIsBusy)
{
    if (busy == fWasBusy)
        return;
    Apply(controller, busy);
    if (busy && gBartender != nullptr)
        sMenuBarSavedState = gBartender->SetMenuBarState(0);
}

StSetBusy::~StSetBusy()
{
    if (fWasBusy == CV5UIController::sIsBusy)
        return;
    try {
        Apply(fController, fWasBusy);
    } catch (...) {
        // The window may be going away with the scope; the state is already restored.
    }
    if (sMenuBarSavedState != 0 && gBartender != nullptr) {
        gBartender->SetMenuBarState(sMenuBarSavedState);
        sMenuBarSavedState = 0;
    }
}
