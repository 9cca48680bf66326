/*
 * Runs a confirmation sheet modally: the director is built, bound to its window and published
 * through sRunning until the modal call ends.
 */
#include "dvdcopy/ui/UseDiscRecoveryDialog.h"

#include "framework/app/CApplication.h"
#include "framework/app/CDesktop.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/views/CWindow.h"

#include <memory>

int32_t UseDiscRecoveryDialog::DoUseDiscRecoveryDialog()
{
    auto dialog = std::make_unique<UseDiscRecoveryDialog>();
    dialog->IUseDiscRecoveryDialog();
    sRunning = dialog.get();
    int32_t ending = cmdCancel;
    try {
        ending = dialog->DoModalDialog(cmdOK);
    } catch (...) {
        // Unwinding destroys the dialog, so the pointer is cleared first, or GetRunning would
        // return a dangling one.
        sRunning = nullptr;
        throw;
    }
    sRunning = nullptr;
    return ending;
}

void UseDiscRecoveryDialog::IUseDiscRecoveryDialog()
{
    CNibDialog* const window = INibDialogDirector(TCFString(kNibName), TCFString(kWindowName), gApplication);
    // With no other window on top, no sheet parent is set.
    if (gDesktop != nullptr && gDesktop->GetTopWindow() != nullptr && gDesktop->GetTopWindow() != window)
        window->SetSheetWindowParent(gDesktop->GetTopWindow());
}
