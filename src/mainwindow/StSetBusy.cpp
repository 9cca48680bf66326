/*
 * Switches a static busy flag, and the controllers that show it, for the life of a guard object,
 * and puts the earlier state back in the destructor. The guard that turns the window busy also
 * links an AlertWatcher in front of the installed one and saves the menu bar's state in a
 * file-wide variable, so guards have to end in the reverse order of their creation.
 */
#include "mainwindow/StSetBusy.h"

#include "core/Log.h"
#include "mainwindow/CV5UIController.h"

#include "core/ui/UMessenger.h"

#include "framework/app/CBartender.h"
#include "framework/app/Globals.h"

namespace {

// The menu bar's state from before the window became busy; 0 when nothing is saved.
uint32_t sMenuBarSavedState = 0;

}  // namespace

class StSetBusy::AlertWatcher : public IAlertWatcher {
public:
    explicit AlertWatcher(CV5UIController* controller)
        : fController(controller), fPrevious(SetAlertWatcher(this))
    {
    }
    ~AlertWatcher() override { SetAlertWatcher(fPrevious); }
    AlertWatcher(const AlertWatcher&) = delete;
    AlertWatcher& operator=(const AlertWatcher&) = delete;

    void AlertShowing() override
    {
        if (fPrevious != nullptr)
            fPrevious->AlertShowing();
        if (!CV5UIController::sIsBusy)
            return;
        // The busy flag stays set while the boxes are hidden; that is how AlertAnswered knows to
        // bring them back.
        ForEachShown([](CV5UIController* controller) { controller->HideBusyBoxNow(); });
    }
    void AlertAnswered() override
    {
        if (CV5UIController::sIsBusy)
            ForEachShown([](CV5UIController* controller) { controller->SetBusy(true); });
        if (fPrevious != nullptr)
            fPrevious->AlertAnswered();
    }

private:
    template <typename Action>
    void ForEachShown(Action action)
    {
        action(fController);
        // Looked up on each call, so a controller that became current after the guard was made is
        // reached too.
        CV5UIController* current = fController->GetDocument().GetCurrentUIController();
        if (current != nullptr && current != fController)
            action(current);
    }

    CV5UIController* fController = nullptr;
    IAlertWatcher* fPrevious = nullptr;
};

void StSetBusy::Apply(CV5UIController* controller, bool busy)
{
    // Set before the controllers are called, so the flag holds even if one of them throws.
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
    if (busy)
        fWatcher = std::make_unique<AlertWatcher>(controller);
    if (busy && gBartender != nullptr)
        sMenuBarSavedState = gBartender->SetMenuBarState(0);
}

StSetBusy::~StSetBusy()
{
    // Unlinked first, so that an alert during the restore no longer passes through this guard.
    fWatcher.reset();
    if (fWasBusy == CV5UIController::sIsBusy)
        return;
    // An exception leaving a destructor would end the program. Catching it here also lets the menu
    // bar be restored below.
    try {
        Apply(fController, fWasBusy);
    } catch (...) {
        LogCaught();
        // The window may be going away with the scope; the state is already restored.
    }
    if (sMenuBarSavedState != 0 && gBartender != nullptr) {
        gBartender->SetMenuBarState(sMenuBarSavedState);
        sMenuBarSavedState = 0;
    }
}
