#pragma once

#include "app/MainDiscTypes.h"

#include "mainwindow/CV5UIController.h"

#include <memory>

// The mode controllers of the main document come from the features that own them. Each feature
// installs a maker for its roles; a role without one gets a controller that shows the job as not
// available in this version.
using ModeControllerMaker = std::unique_ptr<CV5UIController> (*)(CV5Document& document,
                                                                 const ModeControllerRole& role);
// Answers the maker installed before; null uninstalls.
ModeControllerMaker SetModeControllerMaker(EModeController role, ModeControllerMaker maker);
std::unique_ptr<CV5UIController> MakeModeController(CV5Document& document, EModeController role);

// The controller of a job this version cannot do: its page in the window says so, and it takes over no
// button.
class CUnavailableModeController : public CV5UIController {
public:
    CUnavailableModeController(CV5Document& document, const ModeControllerRole& role);

    EModeController GetRole() const { return fRole.role; }
    int32_t GetMode() const { return fRole.mode; }
    void CreateCustomGUI() override;

private:
    ModeControllerRole fRole;
};
