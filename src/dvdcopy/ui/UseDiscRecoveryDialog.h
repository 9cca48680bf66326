#pragma once

#include "views/dialogs/CNibDialog.h"

#include <cstdint>

// The sheet that asks before disc recovery is turned on for the disc copies. The caller switches the
// preference only on confirmation.
class UseDiscRecoveryDialog : public CNibDialogDirector {
public:
    static constexpr const char* kNibName = "CopySettings";
    static constexpr const char* kWindowName = "UseDiscRecovery";

    // Shows the sheet over the front window and answers the command that closed it: cmdOK, and only
    // that, confirms.
    static int32_t DoUseDiscRecoveryDialog();
    // The sheet on screen now, else null.
    static UseDiscRecoveryDialog* GetRunning() { return sRunning; }

    virtual void IUseDiscRecoveryDialog();

private:
    static inline UseDiscRecoveryDialog* sRunning = nullptr;
};
