#include "dvdcopy/ui/CQuilvarProgressSheet.h"

#include "core/LException.h"
#include "core/types/TCFString.h"
#include "dvdcopy/ui/QuilvarUIStrings.h"
#include "platform/Errors.h"

#include <algorithm>

namespace {
constexpr int kSteps = 1000;
constexpr int kMinimumWidth = 420;
}  // namespace

CQuilvarProgressSheet::CQuilvarProgressSheet(QWidget* parent, const QString& text)
    : fDialog(text, TCFString(kQuilvarLabelsList, quilvarlabels::kStopButton).Ref(), 0, kSteps, parent)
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
