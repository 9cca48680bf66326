/*
 * Connects the write flow's questions to the window dialogs. Install hands one static object to
 * the flow, whose calls are then translated into dialog arguments, and the dialogs' results into
 * the flow's own answers. The settings sheet can also be run directly through its static method,
 * without an installed object.
 */
#include "app/CWindowWriteFlowDialogs.h"

#include "app/CRecorderSettingsDialog.h"
#include "app/CZivaCommonDoc.h"
#include "app/DiscWriteSupport.h"
#include "app/WaitForRecorderDirector.h"

#include "core/Failure.h"
#include "core/LException.h"
#include "disc/CDisc.h"
#include "framework/views/CWindow.h"
#include "recording/CRecorderSettings.h"

namespace {

// Null when there is no main window; the settings sheet is then given no parent.
QWidget* MainWindowWidget()
{
    CWindow* window = CZivaCommonDoc::GetMainWindow(false);
    return window != nullptr ? window->GetMacWindow() : nullptr;
}

}  // namespace

bool CWindowWriteFlowDialogs::RunRecorderSettingsSheet(CDisc* disc, bool beforeWriting)
{
    if (disc == nullptr)
        return CRecorderSettingsDialog::RunRecorderSettingsDialog(nullptr, beforeWriting, MainWindowWidget());
    // Lives on the stack for the length of the sheet, so the dialog may use the pointer only until
    // it returns.
    CDiscCopies copies(*disc);
    return CRecorderSettingsDialog::RunRecorderSettingsDialog(&copies, beforeWriting, MainWindowWidget());
}

bool CWindowWriteFlowDialogs::RunRecorderSettings(CDisc* disc)
{
    return RunRecorderSettingsSheet(disc, true);
}

IWriteFlowDialogs::EWaitAnswer CWindowWriteFlowDialogs::WaitForRecorder(EWaitKind kind,
                                                                        const WaitTexts& texts)
{
    // Only kWaitBlankMedium insists on a blank disc; every other kind accepts any medium.
    const long expected =
        kind == kWaitBlankMedium ? WaitForRecorderDirector::kBlank : WaitForRecorderDirector::kAnyMedium;
    // A user who gives up ends the wait with the quiet code, which the sheet throws.
    const long sheet =
        texts.spanning ? WaitForRecorderDirector::kSpanning : WaitForRecorderDirector::kOrdinary;
    const int32_t result = WaitForRecorderDirector::RunWaitForRecorderDialogWarnCancel(
        expected, nullptr, sheet, texts.stage, texts.label1, texts.label2, texts.nextLabel, texts.problem);
    // Only 0 means ready; any other returned code counts as no recorder.
    return result == 0 ? kWaitReady : kWaitNoRecorder;
}

void CWindowWriteFlowDialogs::DoneSpanning(const TCFString& label1, const TCFString& label2)
{
    WaitForRecorderDirector::RunDoneSpanningDialog(label1, label2);
}

void CWindowWriteFlowDialogs::LabelReminder(const TCFString& name, const TCFString& written)
{
    WaitForRecorderDirector::RunLabelReminderDialog(name, written);
}

void CWindowWriteFlowDialogs::Install()
{
    static CWindowWriteFlowDialogs dialogs;
    SetWriteFlowDialogs(&dialogs);
}
