#pragma once

#include <cstdint>
#include <memory>

class CV5UIController;

// Makes the main window busy (or idle) for its scope: the controller and the document's current one
// show it, and becoming busy disables the menu bar. Only the guard that changed the state restores it,
// so nested guards of the same state change nothing. While busy, an alert that comes up takes the busy
// box away first, so that the box is never left drawn behind it; the box comes back after the usual
// pause if the window is still busy once the alert is answered.
class StSetBusy {
public:
    StSetBusy(CV5UIController* controller, bool busy);
    ~StSetBusy();
    StSetBusy(const StSetBusy&) = delete;
    StSetBusy& operator=(const StSetBusy&) = delete;

private:
    class AlertWatcher;
    static void Apply(CV5UIController* controller, bool busy);

    CV5UIController* fController = nullptr;
    bool fWasBusy = false;
    std::unique_ptr<AlertWatcher> fWatcher;  // while this guard made the window busy
};
