#include "mainwindow/CThermometerPane.h"

#include "core/LException.h"
#include "core/threads/EventRecord.h"
#include "core/threads/LXThread.h"
#include "core/types/Int64.h"
#include "framework/app/CApplication.h"
#include "framework/app/Globals.h"
#include "mainwindow/CQuartzProgressComposition.h"
#include "mainwindow/ProgressMath.h"
#include "recording/devices/UMMC3.h"
#include "views/compositions/TQuartzComposerView.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace keys = composition_keys;

namespace {

// A one-line text that gives up its middle, not its end, when it does not fit; text() stays whole.
class MiddleElidedLabel : public QLabel {
public:
    explicit MiddleElidedLabel(QWidget* parent) : QLabel(parent)
    {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setTextFormat(Qt::PlainText);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(
            palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
        painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, shown);
    }
};

std::function<int64_t()>& MicrosecondClock()
{
    static std::function<int64_t()> clock = [] { return Int64::Microseconds().Value(); };
    return clock;
}

std::function<bool()>& TurboPreference()
{
    static std::function<bool()> preference = [] { return true; };
    return preference;
}

// A composition keeps at most this many characters of a status text; longer ones end in "...".
TCFString CompositionText(const QString& line)
{
    constexpr int kKept = CThermometerPane::kMaxCompositionText - 3;
    if (line.size() <= CThermometerPane::kMaxCompositionText)
        return TCFString(line);
    return TCFString(line.left(kKept) + QStringLiteral("..."));
}

// Whether a new text is the old one with a percentage that moved on ("... 45%" to "... 46%").
bool OnlyThePercentageMoved(const QString& before, const QString& after)
{
    constexpr int kPercentTail = 4;
    constexpr int kShortest = 5;
    if (!before.endsWith(u'%') || !after.endsWith(u'%') || before.size() <= kShortest ||
        after.size() <= kShortest)
        return false;
    return after.left(after.size() - kPercentTail).startsWith(before.left(before.size() - kPercentTail));
}

}  // namespace

CThermometerPane::CThermometerPane(QWidget* view) : TContainerView(view, false)
{
    PushFreshLevel();
}

CThermometerPane::~CThermometerPane()
{
    Teardown();
}

void CThermometerPane::SetMicrosecondClock(std::function<int64_t()> clock)
{
    MicrosecondClock() = clock ? std::move(clock) : [] { return Int64::Microseconds().Value(); };
}

void CThermometerPane::SetTurboPreference(std::function<bool()> preference)
{
    TurboPreference() = preference ? std::move(preference) : [] { return true; };
}

OSStatus CThermometerPane::RegisterClass()
{
    return TViewRegistrar<CThermometerPane>::RegisterClass();
}

void CThermometerPane::InitializeSelf(TCarbonEvent&)
{
    fLevels.clear();
    PushFreshLevel();
    BuildControls();
}

// The plain form: the status text with the time left at its right, the bar, then the stage text with
// the write speeds at its right. The layout follows the view's size.
void CThermometerPane::BuildControls()
{
    QWidget* view = GetView();
    fPlainForm = new QWidget(view);
    auto* grid = new QGridLayout(fPlainForm);
    grid->setContentsMargins(13, 8, 13, 8);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    QFont small = view->font();
    small.setPointSizeF(std::max(small.pointSizeF() * 0.9, 7.0));

    fStatusText = new MiddleElidedLabel(fPlainForm);
    fStatusText->setFont(small);
    fTimeText = new QLabel(fPlainForm);
    fTimeText->setFont(small);
    fTimeText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fTimeText->hide();
    fBar = new QProgressBar(fPlainForm);
    fBar->setRange(0, progress::kBarScale);
    fBar->setValue(0);
    fBar->setTextVisible(false);
    fStageText = new MiddleElidedLabel(fPlainForm);
    fStageText->setFont(small);
    fStageText->hide();
    fSpeedText = new QLabel(fPlainForm);
    fSpeedText->setFont(small);
    fSpeedText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fSpeedText->hide();

    grid->addWidget(fStatusText, 0, 0);
    grid->addWidget(fTimeText, 0, 1);
    grid->addWidget(fBar, 1, 0, 1, 2);
    grid->addWidget(fStageText, 2, 0);
    grid->addWidget(fSpeedText, 2, 1);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(3, 1);

    auto* outer = new QGridLayout(view);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(fPlainForm, 0, 0);
    fPlainForm->setVisible(fComposition == nullptr);
}

CThermometerPane::tThermoInfo& CThermometerPane::FrontLevel()
{
    if (fLevels.empty())
        PushFreshLevel();
    return fLevels.front();
}

void CThermometerPane::ShowDockProgress(double fraction)
{
    // A thousandth of the bar: each report of a write would otherwise be a message to the desktop.
    constexpr double kDockStep = 0.001;
    if (fDockFraction >= 0 && std::abs(fraction - fDockFraction) < kDockStep)
        return;
    fDockFraction = fraction;
    fDockProgress.Update(fraction);
}

void CThermometerPane::RestoreDockIcon()
{
    fDockFraction = -1;
    fDockProgress.Destroy();
}

void CThermometerPane::RenderNow()
{
    if (QWidget* view = GetView())
        view->repaint();
}

// ---- Life of a job -------------------------------------------------------------------------------------

void CThermometerPane::Destroy()
{
    if (QWidget* view = GetView())
        view->hide();
    Teardown();
}

void CThermometerPane::Reset()
{
    fLastKeyboardCheck = 0;
    fTextSetTick = 0;
    fLastPeriodicCheck = 0;
    fCancelRequested = false;
    fStopping = false;
    fRedrawOnProgress = true;
    SetProgress(0);
    SetTotalToDo(0);
    fThisMeasurement = 0;
    RestartSpeeds(0);
    fTextChangePending = false;
}

void CThermometerPane::RestartSpeeds(int64_t measuredFrom)
{
    fPreviousMeasurement = measuredFrom;
    fAccumulatedWriting = 0;
    fUnitsSinceMeasurement = 0;
    fDoneAtWritingStart = 0;
    fWrittenSinceStart = 0;
    fSpeedWindow.clear();
    fLastCurrentSpeed = 0;
    fLastAverageSpeed = 0;
}

void CThermometerPane::Teardown()
{
    fLevels.clear();
    PushFreshLevel();
    RestoreDockIcon();
}

void CThermometerPane::PeriodicCheck()
{
    const uint32_t now = TickCount();
    if (now - fLastPeriodicCheck <= kPeriodicTicks)
        return;
    gSleepTime = 0;
    if (gApplication != nullptr)
        gApplication->Process1Event();
    fLastPeriodicCheck = TickCount();
    if (!gInBackground && fCancelRequested)
        LException::Throw(1);
}

void CThermometerPane::CheckCancelCondition()
{
    if (fCancelRequested)
        LException::Throw(1);
    const uint32_t now = TickCount();
    if (now - fLastKeyboardCheck > kKeyboardCancelTicks) {
        fLastKeyboardCheck = now;
        if (UEvents::AbortInQueue())
            LException::Throw(1);
    }
}

void CThermometerPane::Cancel()
{
    fCancelRequested = true;
}

void CThermometerPane::ShowStopping()
{
    SetString(TCFString("Stopping\u2026"), fWriting);
    fStopping = true;
    ShowSpeeds(0, 0);
}

// ---- Progress ------------------------------------------------------------------------------------------

void CThermometerPane::SetTotalToDo(int64_t total)
{
    // A stopped job's last steps (closing the track, giving the drive back) are no progress of it: the
    // bar stays where the stop found it.
    if (fStopping)
        return;
    tThermoInfo& level = FrontLevel();
    // A new stage: the time left of the last one says nothing about it.
    if (fComposition != nullptr && level.hasRate)
        fComposition->SetStringInput(keys::kRemainingString, TCFString());
    fRedrawOnProgress = true;
    level.totalToDo = total;
    level.done = 0;
    level.hasRate = false;
    level.rate = 0;
    Update();
    RenderNow();
}

void CThermometerPane::SetProgress(int64_t done)
{
    if (fLevels.empty() || fStopping)
        return;
    // The speed counts what was written since the last measurement, however it was reported.
    fUnitsSinceMeasurement += std::max<int64_t>(done - fLevels.front().done, 0);
    fLevels.front().done = done;
    if (fRedrawOnProgress)
        Update();
}

void CThermometerPane::UpdateProgress(int64_t delta)
{
    if (fLevels.empty() || fLevels.front().totalToDo < 0 || fStopping)
        return;
    fLevels.front().done += delta;
    fUnitsSinceMeasurement += std::max<int64_t>(delta, 0);
    if (fRedrawOnProgress)
        Update();
}

void CThermometerPane::DelayProgressUpdate()
{
    fRedrawOnProgress = false;
}

void CThermometerPane::UpdateQtzString()
{
    if (!fTextChangePending)
        return;
    fRedrawOnProgress = true;
    Update();
}

void CThermometerPane::Push()
{
    PushFreshLevel();
    Update();
    RestoreDockIcon();
}

void CThermometerPane::Pop()
{
    if (!fLevels.empty())
        fLevels.pop_front();
    Update();
}

void CThermometerPane::SetTimer(double unitsPerSecond)
{
    if (fLevels.empty())
        return;
    tThermoInfo& level = fLevels.front();
    level.rate = unitsPerSecond;
    level.hasRate = true;
    level.lastShownSeconds = -1;
    if (fComposition != nullptr)
        fComposition->SetStringInput(keys::kRemaining, TCFString(kStringsID, kStrRemaining));
    else if (fTimeText != nullptr)
        fTimeText->show();
    Update();
}

void CThermometerPane::Update()
{
    if (fLevels.empty()) {
        RestoreDockIcon();
        return;
    }
    tThermoInfo& level = fLevels.front();
    const int64_t shownDone = progress::ShownDone(level.done, level.totalToDo);
    ShowDockProgress(progress::Fraction(level.done, level.totalToDo));

    if (fComposition != nullptr) {
        fComposition->SetNumberInput(keys::kElapsed, double(std::max<int64_t>(shownDone, 0)));
        fComposition->SetNumberInput(keys::kTotal, double(level.totalToDo));
    } else if (fBar != nullptr) {
        if (level.totalToDo < 0) {
            fBar->setRange(0, 0);
        } else {
            fBar->setRange(0, progress::kBarScale);
            fBar->setValue(progress::BarValue(level.done, level.totalToDo));
        }
    }
    ShowRemaining(level, shownDone);
    if (fComposition != nullptr)
        AnimateText(level);
    MeasureSpeeds(level);
}

void CThermometerPane::ShowRemaining(tThermoInfo& level, int64_t shownDone)
{
    const auto seconds =
        level.hasRate ? progress::RemainingSeconds(shownDone, level.totalToDo, level.rate) : std::nullopt;
    if (!seconds) {
        // A rate of 0 is no rate: the plain form hides the time, the composition keeps its last one.
        if (fComposition == nullptr && fTimeText != nullptr) {
            fTimeText->hide();
            fTimeText->clear();
        }
        return;
    }
    if (*seconds == level.lastShownSeconds)
        return;
    level.lastShownSeconds = *seconds;
    const TCFString time = progress::FormatRemaining(*seconds);
    // The launcher's menu tells the stage and its time left to a user who looks at another window.
    const QString timeLeft = TCFString(kStringsID, kStrTimeLeft).Ref().arg(time.Ref());
    fDockProgress.SetDockMenuString(
        TCFString(fDockLine.isEmpty() ? timeLeft : fDockLine + QStringLiteral(" \u2014 ") + timeLeft));
    if (fComposition != nullptr) {
        fComposition->SetStringInput(keys::kRemainingString, time);
    } else if (fTimeText != nullptr) {
        fTimeText->setText(timeLeft);
        fTimeText->setToolTip(fTimeText->text());
        fTimeText->show();
    }
}

// The composition slides a new status text in; a percentage that moves on, or a text that waited for
// the last slide to end, replaces the old one at once.
void CThermometerPane::AnimateText(const tThermoInfo& level)
{
    const TCFString shown = fComposition->GetStringInput(keys::kNextString);
    fComposition->SetStringInput(keys::kCurrentString, TCFString());
    if (level.text.IsEmpty() || level.text.Ref() == shown.Ref())
        return;
    if (fComposition->GetNumberOutput(keys::kAnimationDone).value_or(0) != 1) {
        fTextChangePending = true;
        RetryTextLater();
        return;
    }
    const bool direct = fTextChangePending || OnlyThePercentageMoved(shown.Ref(), level.text.Ref());
    fComposition->SetStringInput(keys::kNextString, level.text);
    if (direct) {
        fComposition->SetStringInput(keys::kCurrentString, level.text);
        fComposition->SpendTime();
    } else {
        fComposition->SpendTime();
        fComposition->SetNumberInput(keys::kStartSignal, 1);
        fComposition->SpendTime();
        fComposition->SetNumberInput(keys::kStartSignal, 0);
    }
    fTextChangePending = false;
}

// The slide ends without a word, and the next progress report may never come: a verification that
// fails shows its alert over this view with the old stage's name still on it. The text that waits is
// tried again shortly instead.
void CThermometerPane::RetryTextLater()
{
    constexpr int kRetryMs = 100;
    if (!fTextRetry) {
        fTextRetry = std::make_unique<QTimer>();
        fTextRetry->setSingleShot(true);
        fTextRetry->setInterval(kRetryMs);
        QObject::connect(fTextRetry.get(), &QTimer::timeout, fTextRetry.get(), [this] {
            if (fTextChangePending)
                Update();
        });
    }
    if (!fTextRetry->isActive())
        fTextRetry->start();
}

int16_t CThermometerPane::SpeedFactor(uint32_t kilobytesPerSecond) const
{
    return UMMC3::DataRateKBPerSecondToWriteSpeed(kilobytesPerSecond, fMediaStructureType);
}

// The current speed is shown once a window of it is measured, and the average only beside it.
void CThermometerPane::MeasureSpeeds(const tThermoInfo& level)
{
    if (fIsDiscImage || !fWriting || fStopping) {
        ShowSpeeds(0, 0);
        return;
    }
    fThisMeasurement = MicrosecondClock()();
    if (fPreviousMeasurement != 0) {
        const int64_t elapsed = fThisMeasurement - fPreviousMeasurement;
        fAccumulatedWriting += elapsed;
        fWrittenSinceStart += fUnitsSinceMeasurement;
        // The drive takes its first sectors into its buffer, and a rewritable medium's formatting ends,
        // far faster than the medium is written: the current speed is measured only after that, over
        // the last seconds of sectors written, and none is shown until such a span has gone by.
        if (fAccumulatedWriting >= kSpeedSettleMicroseconds)
            fSpeedWindow.push_back({fThisMeasurement, fWrittenSinceStart});
        while (fSpeedWindow.size() > 1 && fThisMeasurement - fSpeedWindow[1].time >= kSpeedWindowMicroseconds)
            fSpeedWindow.pop_front();
        int16_t speed = 0;
        if (!fSpeedWindow.empty()) {
            const SpeedSample& first = fSpeedWindow.front();
            const int64_t span = fThisMeasurement - first.time;
            if (span >= kSpeedWindowMicroseconds)
                speed = SpeedFactor(progress::KilobytesPerSecond(fWrittenSinceStart - first.written, span));
        }
        if (speed > 0) {
            int16_t average = fLastAverageSpeed;
            const int64_t written = level.done - fDoneAtWritingStart;
            if (written > 0 && fAccumulatedWriting > 0)
                average = SpeedFactor(progress::KilobytesPerSecond(written, fAccumulatedWriting));
            ShowSpeeds(speed, average);
        } else {
            ShowSpeeds(0, 0);
        }
    }
    fPreviousMeasurement = fThisMeasurement;
    fUnitsSinceMeasurement = 0;
}

void CThermometerPane::ShowSpeeds(int16_t current, int16_t average)
{
    fLastCurrentSpeed = current;
    fLastAverageSpeed = average;
    if (fComposition != nullptr) {
        fComposition->SetNumberInput(keys::kCurrentWriteSpeed, current);
        fComposition->SetNumberInput(keys::kAverageWriteSpeed, average);
        return;
    }
    if (fSpeedText == nullptr)
        return;
    if (current <= 0) {
        fSpeedText->hide();
        return;
    }
    fSpeedText->setText(TCFString(kStringsID, fVerifying ? kStrReadingSpeedLine : kStrSpeedLine)
                            .Ref()
                            .arg(current)
                            .arg(average));
    fSpeedText->show();
}

// ---- Texts ---------------------------------------------------------------------------------------------

void CThermometerPane::SetString(const TCFString& text, bool writing)
{
    // A job that was stopped says so until it has ended, whatever stage it reports meanwhile.
    if (fStopping)
        return;
    const QString line = fPrefix.IsEmpty() ? text.Ref() : fPrefix.Ref() + u' ' + text.Ref();
    FrontLevel().text = CompositionText(line);
    SetIsWriting(writing);
    fRedrawOnProgress = true;
    if (fComposition != nullptr) {
        Update();
    } else if (fStatusText != nullptr) {
        fStatusText->setText(line);
        fStatusText->setToolTip(line);
        fStatusText->repaint();
    }
    fTextSetTick = TickCount();
    fDockLine = line;
    fDockProgress.SetDockMenuString(TCFString(line));
}

void CThermometerPane::SetIndString(int16_t list, int16_t index)
{
    SetString(TCFString(list, index), false);
}

void CThermometerPane::WaitUntilStringWasVisible()
{
    // The workers run meanwhile; without the thread layer there is nobody to give way to.
    while (TickCount() - fTextSetTick < kTextVisibleTicks) {
        if (LXThread::Yield(nullptr) != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void CThermometerPane::SetPrefixString(int16_t list, int16_t index)
{
    SetPrefixString(TCFString(list, index));
}

void CThermometerPane::SetPrefixString(const TCFString& prefix)
{
    fPrefix = prefix;
}

void CThermometerPane::SetStageString(const TCFString& text)
{
    if (fComposition != nullptr) {
        fComposition->SetStringInput(keys::kDiscInfo, text);
        return;
    }
    fStage = text;
    if (fStageText != nullptr) {
        fStageText->setText(text.Ref());
        fStageText->setToolTip(text.Ref());
        fStageText->setVisible(!text.IsEmpty());
    }
}

// ---- Settings ------------------------------------------------------------------------------------------

void CThermometerPane::SetCompositionView(IBurnProgressComposition* composition)
{
    fComposition = composition;
    if (fPlainForm != nullptr)
        fPlainForm->setVisible(composition == nullptr);
    if (composition == nullptr)
        return;
    try {
        composition->SetStringInput(keys::kRemainingString, TCFString());
        composition->SetStringInput(keys::kRemaining, TCFString());
        composition->SetStringInput(keys::kAverageSpeedLabel, TCFString(kStringsID, kStrAverageSpeed));
        composition->SetStringInput(keys::kCurrentSpeedLabel, TCFString(kStringsID, kStrCurrentSpeed));
        composition->SetStringInput(keys::kCompleted, TCFString(kStringsID, kStrCompleted));
        composition->SetNumberInput(keys::kStartSignal, 0);
    } catch (const LException&) {
        // A composition that refuses an input still shows the rest.
    }
    SetVerifyStatus(false);
}

void CThermometerPane::SetQuartzComposerView(TQuartzComposerView* view)
{
    if (view != nullptr && !TQuartzComposerView::IsQuartzComposerSupported())
        return;
    std::unique_ptr<IBurnProgressComposition> adapter;
    if (view != nullptr)
        adapter = std::make_unique<CQuartzProgressComposition>(view);
    SetCompositionView(adapter.get());
    fOwnedComposition = std::move(adapter);
}

void CThermometerPane::SetVerifyStatus(bool verifying)
{
    // The speed of reading back is measured from its own start.
    if (verifying != fVerifying)
        RestartSpeeds(fWriting ? MicrosecondClock()() : 0);
    fVerifying = verifying;
    if (fComposition == nullptr)
        return;
    if (verifying) {
        fComposition->SetNumberInput(keys::kCurrentItem, 4);
        fComposition->SetStringInput(keys::kRemainingString, TCFString());
        fComposition->SetStringInput(keys::kRemaining, TCFString());
        fComposition->SetNumberInput(keys::kAverageWriteSpeed, 0);
        fComposition->SetNumberInput(keys::kCurrentWriteSpeed, 0);
    } else {
        fComposition->SetNumberInput(keys::kCurrentItem, 0);
    }
}

void CThermometerPane::SetIsWriting(bool writing)
{
    if (writing && !fWriting) {
        // The first report is timed from here, not from a later update.
        fPreviousMeasurement = MicrosecondClock()();
        fUnitsSinceMeasurement = 0;
        fDoneAtWritingStart = fLevels.empty() ? 0 : fLevels.front().done;
        fAccumulatedWriting = 0;
        fWrittenSinceStart = 0;
        fSpeedWindow.clear();
    }
    fWriting = writing;
    if (!writing) {
        fThisMeasurement = 0;
        fPreviousMeasurement = 0;
    }
}

void CThermometerPane::SetIsTurboTask(bool is)
{
    if (fComposition == nullptr)
        return;
    try {
        fComposition->SetNumberInput(keys::kTurboBlobs, is ? 1 : 0);
    } catch (const LException&) {
    }
}

void CThermometerPane::SetCouldBeTurboTask(bool could)
{
    if (fComposition == nullptr)
        return;
    try {
        fComposition->SetNumberInput(keys::kTurbo, could && TurboPreference()() ? 1 : 0);
        fComposition->SetTurboButtonEnabled(could);
    } catch (const LException&) {
    }
}

void CThermometerPane::SetMediaStructureType(uint8_t type)
{
    fMediaStructureType = type;
}

void CThermometerPane::SetControlSize(uint16_t size)
{
    if (fBar == nullptr)
        return;
    constexpr uint16_t kSmall = 1;
    fBar->setMaximumHeight(size == kSmall ? fBar->fontMetrics().height() / 2 + 4 : QWIDGETSIZE_MAX);
}
