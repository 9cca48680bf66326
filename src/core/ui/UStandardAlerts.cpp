/*
 * Builds a standard alert of up to three buttons and shows it through RunAlertDialog on the main
 * thread. StandardAlert does the work, from a button record or, without one, from its simple
 * flags; StandardAlertCustomButtons packs its arguments into a record and calls it. A spinning
 * cursor is paused for as long as the alert is up.
 */
#include "core/ui/UStandardAlerts.h"

#include "core/ui/UCarbon.h"
#include "core/ui/UMessenger.h"

namespace {

const TCFString kDefaultTitle("OK");
const TCFString kCancelTitle("Cancel");

// The spinning cursor stops while the alert is up and comes back after it.
class StPauseSpinning {
public:
    // Remembers the state on entry, so that a cursor at rest is not set spinning afterwards. An
    // inner pause finds it already stopped and leaves the restart to the outer one.
    StPauseSpinning() : fWasSpinning(CACurs::IsSpinning())
    {
        if (fWasSpinning)
            CACurs::StopSpinning();
    }
    ~StPauseSpinning()
    {
        if (fWasSpinning)
            gACurs.StartSpinning(80);
    }
    StPauseSpinning(const StPauseSpinning&) = delete;
    StPauseSpinning& operator=(const StPauseSpinning&) = delete;

private:
    bool fWasSpinning = false;
};

}  // namespace

int16_t UStandardAlerts::StandardAlert(int16_t alertType, const TCFString& message,
                                       const TCFString& explanation, bool hasCancel,
                                       const AlertStdCFStringAlertParamRec* params, bool cancelIsDefault,
                                       uint16_t position, Filter*)
{
    AlertStdCFStringAlertParamRec rec;
    // A record replaces the flags entirely: hasCancel, cancelIsDefault and position count only
    // without one.
    if (params) {
        rec = *params;
    } else {
        rec.defaultText = kDefaultTitle;
        rec.cancelText = hasCancel ? kCancelTitle : TCFString();
        rec.defaultButton = cancelIsDefault ? 2 : 1;
        rec.cancelButton = (hasCancel && !cancelIsDefault) ? 2 : 0;
        rec.position = position;
    }
    const StPauseSpinning pause;
    AlertRequest request;
    request.kind = AlertRequest::Kind::kStandard;
    request.alertType = alertType;
    request.message = message;
    request.explanation = explanation;
    request.buttons.push_back(rec.defaultText.IsEmpty() ? kDefaultTitle : rec.defaultText);
    // Another button needs a cancel button before it to stay number 3. "Save" and "Discard"
    // without a cancel text become Save, Cancel, Discard.
    if (!rec.cancelText.IsEmpty() || !rec.otherText.IsEmpty())
        request.buttons.push_back(rec.cancelText.IsEmpty() ? kCancelTitle : rec.cancelText);
    if (!rec.otherText.IsEmpty())
        request.buttons.push_back(rec.otherText);
    const auto count = static_cast<int16_t>(request.buttons.size());
    // Numbers without a button fall back. With cancelIsDefault but no cancel button the default is
    // 2 of 1, so it becomes 1.
    request.defaultButton = rec.defaultButton >= 1 && rec.defaultButton <= count ? rec.defaultButton : 1;
    request.cancelButton = rec.cancelButton >= 1 && rec.cancelButton <= count ? rec.cancelButton : 0;
    // A button in both roles keeps only that of the default here, whereas BuildAlertRequest lets
    // it have both.
    if (request.cancelButton == request.defaultButton)
        request.cancelButton = 0;
    // Asks for no self-answer, whatever SetupAlert last decided.
    return RunAlertDialog(request, nullptr, false);
}

int16_t UStandardAlerts::StandardAlertCustomButtons(
    int16_t alertType, const TCFString& message, const TCFString& explanation, const TCFString& defaultText,
    bool hasCancel, const TCFString& cancelText, int16_t defaultButton, int16_t cancelButton,
    const TCFString& otherText, unsigned char helpButton, uint16_t position, Filter* filter)
{
    AlertStdCFStringAlertParamRec rec;
    rec.helpButton = helpButton != 0;
    rec.defaultText = defaultText.IsEmpty() ? kDefaultTitle : defaultText;
    rec.cancelText = cancelText;
    // hasCancel only supplies the standard title; a cancel text that is given shows its button
    // even when hasCancel is false.
    if (hasCancel && rec.cancelText.IsEmpty())
        rec.cancelText = kCancelTitle;
    rec.otherText = otherText;
    rec.defaultButton = defaultButton;
    rec.cancelButton = cancelButton;
    rec.position = position;
    return StandardAlert(alertType, message, explanation, hasCancel, &rec, false, 0, filter);
}
