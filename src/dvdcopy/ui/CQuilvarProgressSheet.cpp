/*
 * Shows a copy's progress and turns its buttons into a pause or a cancellation. The running work
 * calls the setters, which store the figures and mostly end in Show, where the bar, the time left
 * and the speed are redrawn. A confirmed stop only sets fCancelled; the work ends when it next
 * calls CheckCancelCondition, which throws. Pausing acts on the process-wide switch of
 * UPauseEncoder, and fPaused records whether this sheet holds it.
 */
#include "dvdcopy/ui/CQuilvarProgressSheet.h"

#include "core/LException.h"
#include "core/types/TCFString.h"
#include "dvdcopy/ui/QuilvarUIStrings.h"
#include "mainwindow/ProgressMath.h"
#include "media/convert/UPauseEncoder.h"
#include "platform/Errors.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int kSteps = 1000;
constexpr int kMinimumWidth = 420;
// The progress texts of the main window: the pause button's two states and the time left.
constexpr int16_t kProgressTextsList = 8162;
constexpr int16_t kPauseText = 6;
constexpr int16_t kResumeText = 7;
constexpr int16_t kTimeLeftText = 10;   // %1 the time
constexpr int16_t kMegabytesText = 12;  // %1 megabytes a second
constexpr double kSectorBytes = 2048;
}  // namespace

void CQuilvarStopDialog::RequestStop()
{
    // A confirmation may run its own event loop, in which Escape or the close box can ask again;
    // fAsking drops such a request, and fStopRequested keeps stopTaken from being called twice.
    if (fStopRequested || fAsking)
        return;
    fAsking = true;
    const bool stop = !confirmStop || confirmStop();
    fAsking = false;
    if (!stop)
        return;
    fStopRequested = true;
    if (stopTaken)
        stopTaken();
}

void CQuilvarStopDialog::closeEvent(QCloseEvent* event)
{
    // Ignored even when the stop is confirmed, as the dialog must stay until the copy has ended.
    event->ignore();
    RequestStop();
}

CQuilvarProgressSheet::CQuilvarProgressSheet(QWidget* parent, const QString& text) : fDialog(parent)
{
    fDialog.setWindowTitle(TCFString(kQuilvarLabelsList, quilvarlabels::kSaveImagePrompt).Ref());
    fDialog.setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    fDialog.setMinimumWidth(kMinimumWidth);
    auto* const layout = new QVBoxLayout(&fDialog);
    fText = new QLabel(text);
    fText->setWordWrap(true);
    layout->addWidget(fText);
    fBar = new QProgressBar;
    fBar->setRange(0, kSteps);
    fBar->setValue(0);
    fBar->setTextVisible(false);
    layout->addWidget(fBar);
    // Empty until the copy can tell how long it needs; the line keeps its room so that nothing jumps.
    auto* const figures = new QHBoxLayout;
    fTimeLeft = new QLabel(QStringLiteral(" "));
    fSpeed = new QLabel(QStringLiteral(" "));
    fSpeed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    figures->addWidget(fTimeLeft, 1);
    figures->addWidget(fSpeed);
    layout->addLayout(figures);
    auto* const buttons = new QDialogButtonBox;
    fPause =
        buttons->addButton(TCFString(kProgressTextsList, kPauseText).Ref(), QDialogButtonBox::ActionRole);
    fStop = buttons->addButton(TCFString(kQuilvarLabelsList, quilvarlabels::kStopButton).Ref(),
                               QDialogButtonBox::RejectRole);
    // Keeps Return from pressing a button that merely has the focus or comes first in the dialog.
    fPause->setAutoDefault(false);
    fStop->setAutoDefault(false);
    layout->addWidget(buttons);
    QObject::connect(fPause, &QPushButton::clicked, &fDialog, [this] { TogglePause(); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &fDialog, [this] { fDialog.RequestStop(); });
    // Stop, Escape and closing the sheet all ask to stop; the sheet stays until the copy has ended.
    fDialog.stopTaken = [this] {
        fCancelled = true;
        fStop->setEnabled(false);
        ShowPauseState();
    };
    fDialog.show();
}

CQuilvarProgressSheet::~CQuilvarProgressSheet()
{
    // The switch outlives the sheet: left on, it would go on holding encodings with no Resume
    // button to release them. It is touched only if this sheet set it.
    if (fPaused)
        UPauseEncoder::SetIsPaused(false);
}

void CQuilvarProgressSheet::CheckCancelCondition()
{
    if (IsCancelled())
        LException::Throw(kErrUserCanceled);
}

void CQuilvarProgressSheet::SetTotalToDo(int64_t total)
{
    // Setting the same total again keeps the rate and the texts.
    if (total != fTotal) {
        // A new stage: the rate of the last one says nothing about it.
        fRate = 0;
        fTimeLeft->setText(QStringLiteral(" "));
        fSpeed->setText(QStringLiteral(" "));
    }
    fTotal = total;
    Show();
}

void CQuilvarProgressSheet::SetProgress(int64_t done)
{
    fDone = done;
    Show();
}

void CQuilvarProgressSheet::SetString(const TCFString& text, bool writing)
{
    fText->setText(text.Ref());
    fCountsSectors = writing;
    // Show writes the speed only while sectors are counted and never clears it, so the last figure
    // has to be removed here.
    if (!writing)
        fSpeed->setText(QStringLiteral(" "));
}

void CQuilvarProgressSheet::SetIndString(int16_t list, int16_t index)
{
    fText->setText(TCFString(list, index).Ref());
}

void CQuilvarProgressSheet::SetTimer(double unitsPerSecond)
{
    fRate = unitsPerSecond;
    Show();
}

QString CQuilvarProgressSheet::TimeLeftText() const
{
    return fTimeLeft->text().trimmed();
}

QString CQuilvarProgressSheet::SpeedText() const
{
    return fSpeed->text().trimmed();
}

QString CQuilvarProgressSheet::StageText() const
{
    return fText->text();
}

void CQuilvarProgressSheet::Show()
{
    // Every redraw checks the pause as well, so the button follows when pausing becomes impossible
    // during the work.
    ShowPauseState();
    // Without a total the bar only shows that work goes on.
    if (fTotal <= 0) {
        fBar->setRange(0, 0);
        return;
    }
    fBar->setRange(0, kSteps);
    // Multiplied before dividing, since whole-number division of done by total would give 0 until
    // the end: 1000 of 4000 gives 250 of 1000 steps. The clamp holds the bar in range when `done`
    // is negative or passes the total.
    fBar->setValue(int(std::clamp<int64_t>(fDone * kSteps / fTotal, 0, kSteps)));
    // When no remaining time can be given, the text shown before stays.
    if (const auto seconds = progress::RemainingSeconds(fDone, fTotal, fRate))
        fTimeLeft->setText(TCFString(kProgressTextsList, kTimeLeftText)
                               .Ref()
                               .arg(progress::FormatRemaining(*seconds).Ref()));
    // The rate is in sectors here: 5000 a second are 10,240,000 bytes, shown as 10.2.
    if (fCountsSectors && fRate > 0)
        fSpeed->setText(
            TCFString(kProgressTextsList, kMegabytesText).Ref().arg(fRate * kSectorBytes / 1e6, 0, 'f', 1));
}

void CQuilvarProgressSheet::TogglePause()
{
    // A pause starts only if the encoder allows it, but Resume works regardless.
    fPaused = !fPaused && UPauseEncoder::CanPause();
    UPauseEncoder::SetIsPaused(fPaused);
    ShowPauseState();
}

void CQuilvarProgressSheet::ShowPauseState()
{
    // Once the image is being written pausing has no hold: the recorder must not starve.
    if (fPaused && !UPauseEncoder::CanPause()) {
        // The switch is released along with the flag, or the button would offer Pause while the
        // process was still marked as paused.
        UPauseEncoder::SetIsPaused(false);
        fPaused = false;
    }
    fPause->setEnabled(!fCancelled && UPauseEncoder::CanPause());
    fPause->setText(TCFString(kProgressTextsList, fPaused ? kResumeText : kPauseText).Ref());
}
