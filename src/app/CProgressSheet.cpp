/*
 * Shows the progress of work that runs on the main thread and lets the user stop it.
 * IProgressSheet comes first, because it finds the views the other calls draw in;
 * ShowProgressSheet then brings the window up. Each SetProgress moves the bar, redraws the time
 * left and ends in PeriodicCheck, which may run one event cycle. A Stop command handled in that
 * cycle only sets fStopRequested; CheckCancelCondition later throws from the caller's own stack,
 * so callers must be ready for an exception from a progress call.
 */
#include "app/CProgressSheet.h"

#include "app/ApplicationPicture.h"
#include "core/Failure.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/threads/EventRecord.h"
#include "core/ui/UCarbon.h"
#include "core/ui/UMessenger.h"
#include "framework/app/CApplication.h"
#include "framework/app/CDesktop.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/views/CWindow.h"
#include "platform/Errors.h"

#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>
#include <cmath>

namespace {

constexpr THIViewID kPictureID{0x50696374, 0};  // 'Pict'
constexpr THIViewID kStopID{0x6E6F7421, 0};     // 'not!'
constexpr THIViewID kCounterID{0x436E7472, 0};  // 'Cntr'
constexpr THIViewID kTitleID{0x5469746C, 0};    // 'Titl'
constexpr THIViewID kBarID{0x50726F67, 0};      // 'Prog'

constexpr uint32_t kCheckTicks = 2;
constexpr uint32_t kStringVisibleTicks = 20;
constexpr int32_t kFinalCounterTicks = 5;
constexpr int kFirstShowCycles = 3;
// The first idle pass comes within a few cycles; a loop that never gets one must not hang the caller.
constexpr uint32_t kIdleWaitTicks = 60;
// The bar's own range: a 64-bit total is shown in these steps.
constexpr int kBarSteps = 10000;
constexpr int kPictureSize = 48;
constexpr int kStopButtonMinimumWidth = 90;
constexpr int32_t kInteractionTimeout = -2;
constexpr int32_t kSecondsPerMinute = 60;

void HideWindowOf(CWindow* window)
{
    if (window == nullptr)
        return;
    if (window->IsSheet())
        window->HideSheetWindow();
    else
        window->Hide();
}

}  // namespace

CProgressSheet::CProgressSheet() = default;

CProgressSheet::~CProgressSheet()
{
    if (fInteractionWhenDone) {
        // An exception that left the destructor would end the program, so it is logged here
        // instead.
        try {
            UMessenger::RequestInteraction(false, kInteractionTimeout);
        } catch (...) {
            LogCaught();
        }
    }
    if (fModal && fShown)
        EnableTheMenus();
    if (fShown)
        HideWindowOf(GetWindow());
}

void CProgressSheet::IProgressSheet(CWindow* parent, const TCFString& nibName, const TCFString& windowName,
                                    bool stringIsDescriptor)
{
    CNibDialog* dialog = INibDialogDirector(nibName, windowName, gApplication);
    if (parent == nullptr && gDesktop != nullptr)
        parent = gDesktop->GetTopWindow();
    // The top window can be this dialog itself, which must not become its own parent.
    if (parent != nullptr && parent != dialog)
        dialog->SetSheetWindowParent(parent);
    fPicture = dialog->FindHIView(kPictureID, false);
    fStopButton = dialog->FindHIView(kStopID, false);
    fCounterView = dialog->FindHIView(kCounterID, true);
    fTitle = dialog->FindHIView(kTitleID, true);
    fBar = dialog->FindHIView(kBarID, true);
    if (auto* picture = qobject_cast<QLabel*>(fPicture.Get())) {
        picture->setPixmap(ApplicationPicture(kPictureSize));
    }
    fStringIsDescriptor = stringIsDescriptor;
    fCounterView.Hide();
    fLastCheck = 0;
    fStopRequested = false;
    fShown = false;
    // Starts the bar as indeterminate, so it must follow the lookup of fBar. Through SetProgress
    // it also reaches PeriodicCheck, so an event cycle can run before the sheet is shown.
    SetTotalToDo(0);
}

void CProgressSheet::ShowProgressSheet(bool modal)
{
    if (fShown || GetWindow() == nullptr)
        return;
    CWindow* window = GetWindow();
    fModal = modal;
    window->SetModal(modal);
    // Without a window to hang on, the sheet stands on its own.
    if (window->IsSheet())
        window->ShowSheetWindow(modal);
    else
        window->Select();
    if (modal)
        for (int cycle = 0; cycle < kFirstShowCycles; ++cycle)
            ProcessOneEvent();
    BeginDialog(0);
    window->Update();
    // Drops a stop left over from before; one requested during the idle wait below is kept and
    // throws at the next check.
    fStopRequested = false;
    if (modal) {
        DisableTheMenus();
        // In the background no idle pass is awaited, and the loop below runs just once.
        fWaitingForIdle = !gInBackground;
        const uint32_t giveUp = TickCount() + kIdleWaitTicks;
        do {
            gSleepTime = 1;
            ProcessOneEvent();
        } while (fWaitingForIdle && TickCount() < giveUp);
        fWaitingForIdle = false;
    }
    fShown = true;
}

void CProgressSheet::HideProgressSheet()
{
    if (!fShown)
        return;
    if (fModal)
        EnableTheMenus();
    HideWindowOf(GetWindow());
    fShown = false;
}

void CProgressSheet::Dawdle(int32_t* maxSleep)
{
    // This is the idle pass that ends the wait in ShowProgressSheet.
    fWaitingForIdle = false;
    CNibDialogDirector::Dawdle(maxSleep);
}

void CProgressSheet::CheckCancelCondition()
{
    // The flag is not cleared here, so later checks throw again until the sheet is set up or shown
    // anew.
    if (fStopRequested)
        LException::Throw(kErrQuietCancel);
}

bool CProgressSheet::IsIndeterminate() const
{
    const auto* bar = qobject_cast<const QProgressBar*>(fBar.Get());
    return bar != nullptr && bar->maximum() == 0;
}

void CProgressSheet::SetTotalToDo(int64_t total)
{
    fTotal = total;
    if (auto* bar = qobject_cast<QProgressBar*>(fBar.Get())) {
        bar->setRange(0, total < 1 ? 0 : kBarSteps);
        // The work done survives a new total, so the bar is placed again: 50 done stands at 2500
        // of 10000 for a total of 200, and at 5000 for 100.
        SetProgress(fDone);
    }
    if (GetWindow() != nullptr)
        GetWindow()->Update();
}

void CProgressSheet::SetProgress(int64_t done)
{
    fDone = done;
    if (auto* bar = qobject_cast<QProgressBar*>(fBar.Get()); bar != nullptr && fTotal >= 1) {
        const double fraction = std::clamp(double(done) / double(fTotal), 0.0, 1.0);
        bar->setValue(int(std::lround(fraction * kBarSteps)));
    }
    // The time is drawn first because PeriodicCheck may throw.
    UpdateTimer();
    PeriodicCheck();
}

void CProgressSheet::UpdateProgress(int64_t delta)
{
    SetProgress(fDone + delta);
}

TCFString CProgressSheet::GetTitleText() const
{
    return fStringIsDescriptor ? fTitle.GetStaticText() : fTitle.GetTitle();
}

void CProgressSheet::SetString(const TCFString& text, bool /*writing*/)
{
    if (fStringIsDescriptor)
        fTitle.SetStaticText(text);
    else
        fTitle.SetTitle(text);
    if (GetWindow() != nullptr)
        GetWindow()->Update();
    fStringTime = TickCount();
}

void CProgressSheet::SetIndString(int16_t list, int16_t index)
{
    SetString(TCFString(list, index), false);
}

void CProgressSheet::WaitUntilStringWasVisible()
{
    const uint32_t shownLongEnough = fStringTime + kStringVisibleTicks;
    // Waits only for what is left: text set at tick 100 holds a caller arriving at 112 until 120,
    // and one arriving at 125 not at all.
    if (TickCount() < shownLongEnough)
        UEvents::WaitUntil(shownLongEnough);
}

void CProgressSheet::ShowCounterText(const TCFString& text)
{
    fCounterView.SetStaticText(text);
}

TCFString CProgressSheet::GetCounterText() const
{
    return fCounterView.GetStaticText();
}

bool CProgressSheet::IsCounterVisible() const
{
    return fCounterView && fCounterView.IsLatentlyVisible();
}

void CProgressSheet::StartCounting(int64_t start, int64_t step)
{
    fCounter = start;
    fCounterStep = step;
    // One step behind the start, so that the first SetCounter has moved far enough to be drawn.
    fLastShownCounter = start - step;
    fCounterView.Show();
    SetCounter(start);
}

void CProgressSheet::SetCounter(int64_t value)
{
    fCounter = value;
    // The distance counts in both directions, so a falling counter is drawn too. With step 10 and
    // 40 on show, 49 is stored but not drawn, while 50 and 30 are. Values that are not drawn skip
    // PeriodicCheck as well.
    const int64_t moved = value > fLastShownCounter ? value - fLastShownCounter : fLastShownCounter - value;
    if (moved < fCounterStep)
        return;
    ShowCounterText(TCFString::Int(value));
    fLastShownCounter = value;
    PeriodicCheck();
}

void CProgressSheet::UpdateCounter(int64_t delta)
{
    SetCounter(fCounter + delta);
}

void CProgressSheet::StopCounting()
{
    // The last value is always drawn, however little it moved.
    fLastShownCounter = fCounter - std::max<int64_t>(fCounterStep, 1);
    const int64_t step = fCounterStep;
    fCounterStep = 0;
    SetCounter(fCounter);
    fCounterStep = step;
    UEvents::Wait(kFinalCounterTicks);
    fCounterView.Hide();
    if (GetWindow() != nullptr)
        GetWindow()->Update();
}

void CProgressSheet::SetTimer(double unitsPerSecond)
{
    fTimerRate = unitsPerSecond;
    // No time on show is ever -1, so the next UpdateTimer draws even if the seconds equal the last
    // ones.
    fLastShownSeconds = -1;
    // The time uses the counter's view, so StopCounting hides it too.
    fCounterView.SetVisible(unitsPerSecond != 0.0);
}

int32_t CProgressSheet::CalcTimerValue() const
{
    if (fTimerRate == 0.0)
        return 0;
    const double seconds = double(fTotal - fDone) / fTimerRate;
    // Clamped before the cast, since converting a double outside the range of int32_t is
    // undefined. With 900 units left at 10 per second the result is 90.
    return int32_t(std::clamp(seconds, double(INT32_MIN), double(INT32_MAX)));
}

void CProgressSheet::UpdateTimer()
{
    if (fTimerRate == 0.0)
        return;
    const int32_t seconds = CalcTimerValue();
    // Past the total the seconds turn negative and the last text stays.
    if (seconds < 0 || seconds == fLastShownSeconds)
        return;
    fLastShownSeconds = seconds;
    // Minutes are not folded into hours: 90 seconds read 01:30 and 6000 read 100:00.
    ShowCounterText(
        TCFString::CFPrintf("%02d:%02d", int(seconds / kSecondsPerMinute), int(seconds % kSecondsPerMinute)));
}

void CProgressSheet::EnableStopButton(bool enable)
{
    fStopButton.SetEnabled(enable);
}

void CProgressSheet::SetStopButtonText(const TCFString& text)
{
    if (auto* button = qobject_cast<QAbstractButton*>(fStopButton.Get())) {
        button->setText(text.Ref());
        button->setMinimumWidth(std::max(kStopButtonMinimumWidth, button->sizeHint().width()));
    }
}

void CProgressSheet::SetCancelConfirmationAlert(int16_t alert, int16_t confirmItem)
{
    fConfirmAlert = alert;
    fConfirmItem = confirmItem;
}

bool CProgressSheet::UserWantsToStop()
{
    if (!UEvents::AbortInQueue())
        return false;
    if (fStopButton && fStopButton.IsEnabled())
        fStopButton.SimulateClick(0);
    else
        DoCommand(kCmdStop);
    return true;
}

void CProgressSheet::PeriodicCheck()
{
    // In this mode no events are run here; only the stop flag is tested, at every call and without
    // the tick limit.
    if (fStandardEvents) {
        CheckCancelCondition();
        return;
    }
    const uint32_t now = TickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFFF to 2 is 3
    // ticks, enough to go on.
    if (now - fLastCheck <= kCheckTicks)
        return;
    // Stamped before the cycle so that a progress call made by an event handler returns early
    // instead of nesting another cycle, and again after it so that a slow event does not use up
    // the caller's interval.
    fLastCheck = now;
    if (fCanBackground) {
        // The caller is working: the cycle takes what is waiting and never sleeps.
        gSleepTime = 0;
        ProcessOneEvent();
        fLastCheck = TickCount();
        // In the background a requested stop stays pending, and throws at a check made once the
        // program is in front.
        if (!gInBackground)
            CheckCancelCondition();
        return;
    }
    // No event cycle runs in this mode, so the window is updated directly and the abort key is
    // polled.
    if (GetWindow() != nullptr)
        GetWindow()->Update();
    if (UserWantsToStop())
        LException::Throw(kErrQuietCancel);
}

void CProgressSheet::DoCommand(int32_t command)
{
    if (command != kCmdStop) {
        CNibDialogDirector::DoCommand(command);
        return;
    }
    if (fConfirmAlert == 0) {
        fStopRequested = true;
        return;
    }
    // Escape in the question never confirms the stop.
    const int16_t otherItem = fConfirmItem == 1 ? 2 : 1;
    // The second argument is always an item other than the confirming one: 2 when fConfirmItem is
    // 1, otherwise 1. Any other answer leaves fStopRequested as it was.
    if (UMessenger::PresentAlert(fConfirmAlert, otherItem) == fConfirmItem)
        fStopRequested = true;
}
