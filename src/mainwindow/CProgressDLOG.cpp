/*
 * Runs the window of a long job, which has no event loop of its own: the job's progress calls keep
 * it alive. IProgressDLOG must come first to build the window and find its items, then
 * ShowProgressDLOG puts it on screen. SetProgress and UpdateProgress move the bar, SetCounter the
 * caption, and they end in PeriodicCheck, which handles events and throws LException 1 once a stop
 * was asked. A cancel command only sets fStopRequested, so the job unwinds from its own call and
 * not from inside event handling. Counter and time left share one caption.
 */
#include "mainwindow/CProgressDLOG.h"

#include "core/LException.h"
#include "core/Log.h"
#include "core/threads/EventRecord.h"
#include "core/ui/UCarbon.h"
#include "core/ui/UMessenger.h"
#include "framework/app/CApplication.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/controls/CButton.h"
#include "framework/controls/CStaticTextControl.h"
#include "mainwindow/CCaption.h"
#include "mainwindow/CProgressBar.h"
#include "mainwindow/ProgressMath.h"
#include "mainwindow/UControlState.h"
#include "mainwindow/UPaneFactory.h"
#include "platform/Errors.h"

#include <QWidget>

namespace {

// Theme font of the caption: the system font.
constexpr uint16_t kCaptionThemeFont = 0;
constexpr int16_t kRightJustified = -1;
// "%1 left", shared with the main window's progress view.
constexpr int16_t kTimeStringsID = 8162;
constexpr int16_t kStrTimeLeft = 10;

}  // namespace

CProgressDLOG::CProgressDLOG() = default;

CProgressDLOG::~CProgressDLOG()
{
    if (fRequestInteraction) {
        // An exception that left a destructor would end the program, so it is caught and logged
        // here.
        try {
            UMessenger::RequestInteraction(false, -2);
        } catch (...) {
            LogCaught();
            // Asking for attention is a courtesy; the work is done either way.
        }
    }
    // Still set when the job left by an exception before HideProgressDLOG; otherwise that method
    // has already given the menus back and cleared the flag.
    if (fModal)
        EnableTheMenus();
}

void CProgressDLOG::IProgressDLOG(int16_t dlogID, bool processEvents, bool truncateMiddle)
{
    UPaneFactory::Install();
    fProcessEvents = processEvents;
    fTruncateMiddle = truncateMiddle;
    fStandardEvents = false;
    fLastShownSeconds = 0;
    fRate = 0;
    fModal = false;
    IDLOGDirector(dlogID != 0 ? dlogID : kDefaultDLOG, gApplication, false);
    CDLOGDialog* dialog = GetDLOGDialog();
    fText = dynamic_cast<CStaticTextControl*>(dialog->FindViewByID(kItemText));
    fBar = dynamic_cast<CProgressBar*>(dialog->FindViewByID(kItemBar));
    // The bar is used without a test in the progress methods, so a dialog lacking it is refused
    // here. The text and the caption are tested before use.
    if (fBar == nullptr)
        LException::Throw(kErrResourceNotFound);
    fStop = dynamic_cast<CButton*>(dialog->FindViewByID(kItemStop));
    fCaption = dynamic_cast<CCaption*>(dialog->FindViewByID(kItemCaption));
    if (fCaption != nullptr) {
        // Stays hidden until StartCounting, or SetTimer with a rate other than 0, has something to
        // show in it.
        fCaption->Hide();
        fCaption->SetJustification(kRightJustified);
        fCaption->SetThemeFont(kCaptionThemeFont);
        fCaption->SetImmediateUpdate(true);
    }
}

void CProgressDLOG::UpdateWindow()
{
    if (fWindow != nullptr)
        fWindow->Update();
}

// ---- Showing -------------------------------------------------------------------------------------------

void CProgressDLOG::ShowProgressDLOG(bool modal)
{
    fModal = modal;
    if (fWindow == nullptr)
        LException::Throw(kErrNilPointer);
    fWindow->SetModal(modal);
    // Qt takes up a changed modality only when the widget is next shown, so it is set before Show
    // and skipped for a widget already visible.
    if (QWidget* widget = fWindow->GetMacWindow(); widget != nullptr && modal && !widget->isVisible())
        widget->setWindowModality(Qt::ApplicationModal);
    fWindow->Show();
    fWindow->Activate();
    fWindow->Select();
    if (modal) {
        // Only what is queued: a quiet queue must not hold the work back.
        for (int cycle = 0; cycle < 3; ++cycle) {
            gSleepTime = 1;
            ProcessOneEvent();
        }
    }
    BeginDialog(cmdOK);
    UpdateWindow();
    // Forgets the request of an earlier run. This stands after the event cycles above, so a
    // request from those is dropped too, while one made during the wait below is kept for the
    // first check.
    fStopRequested = false;
    if (!modal)
        return;
    DisableTheMenus();
    // The window is on screen before the work starts.
    fWaitingForFirstIdle = true;
    // Waits about two seconds at most (120 ticks of 1/60 s). The signed difference in the loop
    // stays right when the tick count wraps past 2^32.
    const uint32_t giveUp = TickCount() + 120;
    while (fWaitingForFirstIdle && int32_t(TickCount() - giveUp) < 0) {
        gSleepTime = 1;
        ProcessOneEvent();
        if (gApplication == nullptr)
            fWaitingForFirstIdle = false;
    }
}

void CProgressDLOG::HideProgressDLOG()
{
    if (fModal) {
        EnableTheMenus();
        fModal = false;
    }
    if (fWindow != nullptr)
        fWindow->Hide();
}

// The first idle call ends the wait in ShowProgressDLOG: events have been handled up to here.
void CProgressDLOG::Dawdle(int32_t* maxSleep)
{
    fWaitingForFirstIdle = false;
    CDLOGDirector::Dawdle(maxSleep);
}

void CProgressDLOG::EnableStopButton(bool enable)
{
    SetControlEnabled(fStop, enable);
}

void CProgressDLOG::SetCancelConfirmation(CCancelConfirmation* confirmation)
{
    fConfirmation.reset(confirmation);
}

// The base class does not see cmdCancel; it becomes a flag for CheckCancelCondition. A refused
// confirmation stores false, which also withdraws an earlier request.
void CProgressDLOG::DoCommand(int32_t command)
{
    if (command != cmdCancel) {
        CDLOGDirector::DoCommand(command);
        return;
    }
    // Stop asks first when the job has a confirmation; the work itself notices at its next check.
    fStopRequested = fConfirmation != nullptr ? fConfirmation->ConfirmCancel() : true;
}

// ---- Progress ------------------------------------------------------------------------------------------

void CProgressDLOG::SetTotalToDo(int64_t total)
{
    // Kept here besides the bar's copy because the time left is worked out from it.
    fTotalToDo = total;
    fBar->SetTotalToDo(total);
    UpdateWindow();
}

void CProgressDLOG::SetProgress(int64_t done)
{
    fBar->AbsoluteUpdate(done);
    UpdateTimer();
    PeriodicCheck();
}

void CProgressDLOG::UpdateProgress(int64_t delta)
{
    // With a negative total the bar only animates and adds nothing to its done count, so
    // GetTotalDone stands still.
    fBar->IncrementalUpdate(delta);
    UpdateTimer();
    PeriodicCheck();
}

int64_t CProgressDLOG::GetTotalDone() const
{
    return fBar->GetTotalDone();
}

void CProgressDLOG::CheckCancelCondition()
{
    if (fStopRequested)
        LException::Throw(1);
}

bool CProgressDLOG::UserWantsToStop()
{
    const bool stop = UEvents::AbortInQueue();
    if (stop && fStop != nullptr)
        fStop->SimulateClick();
    return stop;
}

void CProgressDLOG::PeriodicCheck()
{
    // With standard event processing no events are handled here; only the stop flag is looked at.
    if (!fStandardEvents) {
        const uint32_t now = TickCount();
        // Keeps frequent calls cheap: after a check at tick 100, calls at 101 and 102 return and
        // the one at 103 goes on. The stop flag is not looked at on this early return either.
        if (now - fLastPeriodicCheck <= kPeriodicTicks)
            return;
        if (fProcessEvents) {
            gSleepTime = 0;
            ProcessOneEvent();
            // Read again because handling an event can take long; the pause counts from its end.
            fLastPeriodicCheck = TickCount();
            if (gInBackground)
                return;
        } else {
            const bool stop = UserWantsToStop();
            fLastPeriodicCheck = TickCount();
            if (stop)
                LException::Throw(1);
        }
    }
    CheckCancelCondition();
}

// ---- Texts, counter and timer --------------------------------------------------------------------------

void CProgressDLOG::SetString(const TCFString& text, bool)
{
    if (fText != nullptr) {
        if (fTruncateMiddle)
            fText->SetTitle(text, kTruncMiddle);
        else
            fText->SetTitle(text);
    }
    UpdateWindow();
    // WaitUntilStringWasVisible measures from here, so a text stays for at least 20 ticks, a third
    // of a second.
    fTextSetTick = TickCount();
}

void CProgressDLOG::SetIndString(int16_t list, int16_t index)
{
    SetString(TCFString(list, index), false);
}

void CProgressDLOG::WaitUntilStringWasVisible()
{
    // The window keeps drawing meanwhile.
    while (TickCount() - fTextSetTick < kTextVisibleTicks) {
        gSleepTime = 1;
        ProcessOneEvent();
    }
}

void CProgressDLOG::StartCounting(int64_t start, int64_t step)
{
    fCounter = start;
    fCounterStep = step;
    // One step behind, so that SetCounter finds a full step of movement and shows the first value:
    // start 0 with step 10 gives -10, and 10 is not below 10.
    fLastShownCounter = start - step;
    if (fCaption != nullptr)
        fCaption->Show();
    SetCounter(start);
}

void CProgressDLOG::SetCounter(int64_t value)
{
    fCounter = value;
    const int64_t moved = value - fLastShownCounter;
    // Shows a value only after a full step in either direction. With step 10 and 40 shown, 49 is
    // stored but not drawn, while 50 or 30 is. A skipped value also skips PeriodicCheck.
    if ((moved < 0 ? -moved : moved) < fCounterStep)
        return;
    if (fCaption != nullptr)
        fCaption->SetValue(value);
    fLastShownCounter = value;
    PeriodicCheck();
}

void CProgressDLOG::UpdateCounter(int64_t delta)
{
    SetCounter(fCounter + delta);
}

void CProgressDLOG::StopCounting()
{
    if (fCaption == nullptr)
        return;
    // Forces the final value out although it may be less than a step on: at 47 with step 10 and 40
    // shown, this becomes 37 and SetCounter draws 47.
    fLastShownCounter = fCounter - fCounterStep;
    SetCounter(fCounter);
    // Leaves the last number readable for a moment before the caption goes.
    UEvents::Wait(kStopCountingPauseTicks);
    fCaption->Hide();
    UpdateWindow();
}

void CProgressDLOG::SetTimer(double unitsPerSecond)
{
    fLastShownSeconds = 0;
    fRate = unitsPerSecond;
    // Comes before Show so that the caption already has its new text when it appears. At a rate of
    // 0 it does nothing and the caption is hidden below.
    UpdateTimer();
    if (fCaption == nullptr)
        return;
    if (fRate != 0)
        fCaption->Show();
    else
        fCaption->Hide();
}

int64_t CProgressDLOG::CalcTimerValue() const
{
    return progress::RemainingSeconds(GetTotalDone(), fTotalToDo, fRate).value_or(0);
}

void CProgressDLOG::UpdateTimer()
{
    if (fRate == 0)
        return;
    const auto seconds = progress::RemainingSeconds(GetTotalDone(), fTotalToDo, fRate);
    // Without an estimate, or with the same second as before, the caption is left alone, so
    // frequent progress calls do not redraw it each time.
    if (!seconds || *seconds == fLastShownSeconds)
        return;
    fLastShownSeconds = *seconds;
    if (fCaption != nullptr)
        fCaption->SetDescriptor(
            TCFString(kTimeStringsID, kStrTimeLeft).Ref().arg(progress::FormatRemaining(*seconds).Ref()));
}
