#pragma once

#include <cstdint>

class CV5UIController;

// Makes the main window busy (or idle) for its scope: the controller and the document's current one
// show it, and becoming busy disables the menu bar. Only the guard that changed the state restores it,
// so nested guards of the same state change nothing.
class StSetBusy {
public:
    StSetBusy(CV5UIController* controller, bool busy);
    ~StSetBusy();
    StSetBusy(const StSetBusy&) = delete;
    StSetBusy& operator=(const StSetBusy&) = delete;

private:
    static void Apply(CV5UIController* controller, bool busy);

    CV5UIController* fController = nullptr;
    bool fWasBusy = false;
};
