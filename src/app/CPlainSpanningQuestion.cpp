/*
 * Asks in a standard alert whether to write a spanned set, and offers that question to
 * CDiscSpanner for the lifetime of a StSpanningQuestion, unless another is already set.
 */
#include "app/CPlainSpanningQuestion.h"

#include "core/types/TCFString.h"
#include "core/ui/UStandardAlerts.h"

#include <QString>

namespace {

constexpr int16_t kSpanningList = 8185;
enum : int16_t { kQuestion = 1, kExplanation, kWriteButton, kCancelButton };

TCFString Text(int16_t index, int32_t discs)
{
    // Replaces each ^0 with the number of discs: for 3 discs, "^0 discs" becomes "3 discs".
    return TCFString(
        QString(TCFString(kSpanningList, index).Ref()).replace(QStringLiteral("^0"), QString::number(discs)));
}

}  // namespace

bool CPlainSpanningQuestion::ConfirmSpannedSet(const CDiscSpanner& spanner)
{
    const int32_t discs = spanner.GetNumSpannedDiscs();
    AlertStdCFStringAlertParamRec params;
    params.defaultText = Text(kWriteButton, discs);
    params.cancelText = Text(kCancelButton, discs);
    params.cancelButton = kAlertStdAlertCancelButton;
    const int16_t answer = UStandardAlerts::StandardAlert(
        0, Text(kQuestion, discs), Text(kExplanation, discs), true, &params, false, 0, nullptr);
    return answer == kAlertStdAlertOKButton;
}

StSpanningQuestion::StSpanningQuestion()
{
    if (CDiscSpanner::GetQuestion() == nullptr) {
        CDiscSpanner::SetQuestion(&fPlain);
        fInstalled = true;
    }
}

StSpanningQuestion::~StSpanningQuestion()
{
    // A question installed since then stays; our own must go, because fPlain dies with this
    // object.
    if (fInstalled && CDiscSpanner::GetQuestion() == &fPlain)
        CDiscSpanner::SetQuestion(nullptr);
}
