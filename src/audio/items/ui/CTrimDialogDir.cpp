/*
 * Runs a modal dialog that lets the user set a start and a stop time between two limits.
 * ITrimDialogDir must load the dialog first; DoTrimDialogDir then fills it, attaches the two time
 * fields and enters the modal loop. Changes in the fields arrive as commands in HandleFieldCommand
 * and go through ProcessHICommand to refresh the length. Validate stores the accepted times in
 * members, and DoTrimDialogDir copies them to the caller only when the answer is OK.
 */
#include "audio/items/ui/CTrimDialogDir.h"

#include "audio/items/ui/CTimeDialogTextAttachment.h"
#include "core/ui/UMessenger.h"
#include "core/ui/UVeskoGUI.h"
#include "framework/app/CApplication.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"

#include <QWidget>

namespace {

constexpr int32_t kCDRate = 44100;

}  // namespace

CTrimDialogDir::CTrimDialogDir() : CNibDialogDirector(gApplication) {}

CTrimDialogDir::~CTrimDialogDir()
{
    // Matters when the modal loop is left by an exception, which skips the reset in
    // DoTrimDialogDir. The test leaves another dialog's entry alone.
    if (sCurrent == this)
        sCurrent = nullptr;
}

void CTrimDialogDir::ITrimDialogDir(CWindow* parent)
{
    CNibDialog* dialog = INibDialogDirector(TCFString(kNib), TCFString(kWindow), gApplication);
    // On a window the dialog is that window's sheet, window-modal and attached to it; alone it is a
    // dialog modal to the whole application.
    if (parent != nullptr && parent != dialog)
        dialog->SetSheetWindowParent(parent);
    // Installed on the content view, above both time fields, before they exist; a failure throws.
    ThrowIfOSErr(fFieldCommands.Install(dialog->FindContentHIView().Get(),
                                        {{ev::kClassCommand, kEventCommandProcess}}));
}

OSStatus CTrimDialogDir::HandleFieldCommand(views::HICallRef call, TCarbonEvent& event)
{
    HICommandExtended command;
    if (event.GetParameter(ev::kParamDirectObject, command) == noErr &&
        (command.commandID == kStartID || command.commandID == kStopID))
        return ProcessHICommand(command.commandID);
    return views::CallNextEventHandler(call, event);
}

CHIView CTrimDialogDir::View(uint32_t signature) const
{
    return GetNibDialog()->FindHIView(THIViewID{signature, 0}, true);
}

void CTrimDialogDir::SetTimeString(const CHIView& view, const KDuration& time)
{
    // Uses the same rounding and format as the time fields, which Validate relies on when it
    // compares texts.
    view.SetDescriptor(GetStringWithNewTimeScale(DurationToCDSamples(time), kCDRate, fTimeScale));
}

void CTrimDialogDir::UpdateLength()
{
    // Commands can arrive before both fields are made.
    if (!fStartField || !fStopField)
        return;
    // Subtracts in whole samples and rounds to frames only for display. A start of 00:12:00 and a
    // stop of 00:10:00 show "-0:02:00".
    const int64_t length =
        DurationToCDSamples(fStopField->GetTimeValue()) - DurationToCDSamples(fStartField->GetTimeValue());
    View(kLengthID).SetDescriptor(GetStringWithNewTimeScale(length, kCDRate, fTimeScale));
}

// Revert and the two resets use the fields directly, so they need DoTrimDialogDir to have created
// them. They refresh the length themselves because SetTimeValue sends no command for an equal
// time.
int32_t CTrimDialogDir::ProcessHICommand(uint32_t command)
{
    switch (command) {
    case kRevertID:
        fStartField->SetTimeValue(fInitialStart);
        fStopField->SetTimeValue(fInitialEnd);
        UpdateLength();
        return noErr;
    case kResetStartID:
        fStartField->SetTimeValue(fMinimum);
        UpdateLength();
        return noErr;
    case kResetStopID:
        fStopField->SetTimeValue(fMaximum);
        UpdateLength();
        return noErr;
    case kStartID:
    case kStopID:
        View(kRevertID).Enable();
        UpdateLength();
        return noErr;
    default: return CNibDialogDirector::ProcessHICommand(command);
    }
}

bool CTrimDialogDir::DoTrimDialogDir(const TCFString& title, int16_t scale, const KDuration& minimum,
                                     const KDuration& maximum, KDuration& start, KDuration& stop)
{
    fMinimum = minimum;
    fMaximum = maximum;
    fInitialStart = start;
    fInitialEnd = stop;
    // Set before the limits are shown, since SetTimeString formats with it.
    fTimeScale = scale;
    CNibDialog* dialog = GetNibDialog();
    // A sheet comes up on its parent; a dialog of its own over the main window.
    if (UVeskoGUI::MainDocument* main = UVeskoGUI::GetMainDocument(); main && !dialog->IsSheet())
        if (QWidget* over = main->GetWindowWidget(); over && dialog->GetWidget())
            dialog->GetWidget()->move(over->geometry().center() - dialog->GetWidget()->rect().center());

    const CHIView titleView = View(kTitleID);
    titleView.SetDescriptor(titleView.GetDescriptor() + title);
    SetTimeString(View(kBeginningID), minimum);
    SetTimeString(View(kEndID), maximum);

    // The fields send their commands as they are filled: the length follows once both exist.
    fStartField = new CTimeDialogTextAttachment(View(kStartID));
    fStopField = new CTimeDialogTextAttachment(View(kStopID));
    fStartField->InitTimeValue(start, scale, true);
    // This only stores the choice; the UpdateSelection that follows makes it visible. The stop
    // field keeps its default, the minutes.
    fStartField->SetCurrSelection(kFieldFrames);
    fStartField->GetCore().UpdateSelection();
    fStopField->InitTimeValue(stop, scale, true);
    UpdateLength();
    // Has to follow the filling of both fields, whose commands enable this button.
    View(kRevertID).Disable();

    // Showing the dialog gives the keyboard to its first field; the stop field takes it back.
    if (QWidget* stopView = fStopField->GetView()) {
        CTimeDialogTextAttachment* stopField = fStopField;
        // Runs once the event loop does. With the view as context, the call is dropped if the view
        // is gone, and the attachment lives as long as the view.
        QMetaObject::invokeMethod(
            stopView,
            [stopField] {
                stopField->GetCHIView().SetKeyboardFocus();
                stopField->GetCore().UpdateSelection();
            },
            Qt::QueuedConnection);
    }
    sCurrent = this;
    const int32_t answer = DoModalDialog(cmdOK);
    sCurrent = nullptr;
    // Any other answer leaves start and stop as the caller passed them.
    if (answer != cmdOK)
        return false;
    start = fAcceptedStart;
    stop = fAcceptedStop;
    return true;
}

bool CTrimDialogDir::Validate()
{
    if (!fStartField || !fStopField)
        return CNibDialogDirector::Validate();
    // A field that shows a limit's text means the limit itself, which may lie between two frames.
    const KDuration start = View(kStartID).GetEditText() == View(kBeginningID).GetDescriptor()
                                ? fMinimum
                                : fStartField->GetTimeValue();
    // Example at scale 75: a maximum of 10.01 s shows as 00:10:01, but those numbers read back as
    // about 10.013 s, beyond the end. Taking the limit itself lets an untouched stop pass.
    const KDuration stop =
        View(kStopID).GetEditText() == View(kEndID).GetDescriptor() ? fMaximum : fStopField->GetTimeValue();
    // Compares exact ticks, not frames; equal times are refused, so the accepted length is above
    // zero.
    if (stop.ticks <= fMaximum.ticks && start.ticks >= fMinimum.ticks && stop.ticks > start.ticks) {
        fAcceptedStart = start;
        fAcceptedStop = stop;
        return true;
    }
    // A stop beyond the end has its own message and takes precedence; a start before the minimum
    // and a stop not after the start share the other.
    UMessenger::PostError(kMessagesList,
                          stop.ticks > fMaximum.ticks ? kMessageStopBeyondEnd : kMessageBadTimes);
    return false;
}
