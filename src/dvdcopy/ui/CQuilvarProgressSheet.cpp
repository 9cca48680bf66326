#include "dvdcopy/ui/CQuilvarProgressSheet.h"

#include "core/LException.h"
#include "core/types/TCFString.h"
#include "dvdcopy/ui/QuilvarUIStrings.h"
#include "platform/Errors.h"

#include <QCloseEvent>

#include <algorithm>

namespace {
constexpr int kSteps = 1000;
constexpr int kMinimumWidth = 420;
}  // namespace

CQuilvarStopDialog::CQuilvarStopDialog(const QString& text, const QString& stop, QWidget* parent)
    : QProgressDialog(text, stop, 0, kSteps, parent)
{
    // The Stop button asks first; a stop taken keeps the dialog until the copy has ended.
    QObject::disconnect(this, SIGNAL(canceled()), this, SLOT(cancel()));
    QObject::connect(this, &QProgressDialog::canceled, this, [this] { RequestStop(); });
}

void CQuilvarStopDialog::RequestStop()
{
    if (fStopRequested || fAsking)
        return;
    fAsking = true;
    const bool stop = !confirmStop || confirmStop();
    fAsking = false;
    fStopRequested = stop;
}

void CQuilvarStopDialog::closeEvent(QCloseEvent* event)
{
    event->ignore();
    RequestStop();
}

CQuilvarProgressSheet::CQuilvarProgressSheet(QWidget* parent, const QString& text)
    : fDialog(text, TCFString(kQuilvarLabelsList, quilvarlabels::kStopButton).Ref(), parent)
{
    fDialog.setWindowTitle(TCFString(kQuilvarLabelsList, quilvarlabels::kSaveImagePrompt).Ref());
    fDialog.setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    fDialog.setMinimumDuration(0);
    fDialog.setAutoClose(false);
    fDialog.setAutoReset(false);
    fDialog.setMinimumWidth(kMinimumWidth);
    fDialog.setValue(0);
    fDialog.show();
}

void CQuilvarProgressSheet::CheckCancelCondition()
{
    if (IsCancelled())
        LException::Throw(kErrUserCanceled);
}

void CQuilvarProgressSheet::SetTotalToDo(int64_t total)
{
    fTotal = total;
    Show();
}

void CQuilvarProgressSheet::SetProgress(int64_t done)
{
    fDone = done;
    Show();
}

void CQuilvarProgressSheet::SetString(const TCFString& text, bool)
{
    fDialog.setLabelText(text.Ref());
}

void CQuilvarProgressSheet::SetIndString(int16_t list, int16_t index)
{
    fDialog.setLabelText(TCFString(list, index).Ref());
}

void CQuilvarProgressSheet::Show()
{
    // Without a total the bar only shows that work goes on.
    if (fTotal <= 0) {
        fDialog.setMaximum(0);
        return;
    }
    fDialog.setMaximum(kSteps);
    fDialog.setValue(int(std::clamp<int64_t>(fDone * kSteps / fTotal, 0, kSteps)));
}
