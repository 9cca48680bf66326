/*
 * Puts the sharing layer's questions and failures before the user and hands each outcome back as a
 * return value. Install registers one static object that answers the calls, while the counters and
 * burn flags are shared at file level. A burn guard sets the flags, and ShowError reads them to
 * choose between an alert and a line on stderr.
 */
#include "app/CWindowSharingServices.h"

#include "app/CZivaCommonDoc.h"
#include "app/WaitForRecorderDirector.h"

#include "core/Failure.h"
#include "core/LException.h"
#include "core/ui/UAuthorization.h"
#include "core/ui/UStandardAlerts.h"
#include "platform/Errors.h"
#include "sharing/CTindrelwaveHub.h"

#include <atomic>
#include <cstdio>

namespace {

std::atomic<int32_t> sErrorsShown{0};
std::atomic<int32_t> sMediaChecksDeclined{0};
// Main thread only: whether a burn is under way, and whether it has told a failure.
bool sInBurn = false;
bool sBurnFailureShown = false;

// Fills the placeholders in order: with two params, ^0 takes the first and ^1 the second.
TCFString Text(int16_t index, std::initializer_list<QString> params = {})
{
    QString text = TCFString(kSharingWindowList, index).Ref();
    int n = 0;
    for (const QString& param : params)
        text.replace(QStringLiteral("^%1").arg(n++), param);
    return TCFString(text);
}

}  // namespace

std::optional<TCFString> CWindowSharingServices::PromptForPassword(const CTindrelwaveAddress& /*address*/,
                                                                   const TCFString& prompt, bool& remember)
{
    TCFString password;
    remember = false;
    // An empty password counts as no answer, just like a cancelled dialog.
    if (RunAuthenticateDialog(prompt, password, &remember, nullptr, true) != 0 || password.IsEmpty())
        return std::nullopt;
    return password;
}

bool CWindowSharingServices::ApproveNewPeerAddress(const TCFString& account, const TCFString& firstAddress,
                                                   const TCFString& newAddress)
{
    // A computer that only claims the peer's name must not get the digest by a stray key: Return keeps
    // the password here, Escape presses nothing, and sending takes a click on its own button.
    AlertStdCFStringAlertParamRec params;
    params.defaultText = Text(kSharingKeepPasswordButton);
    params.cancelText = Text(kSharingSendPasswordButton);
    params.defaultButton = kAlertStdAlertOKButton;
    params.cancelButton = kAlertStdAlertOKButton;
    const int16_t answer = UStandardAlerts::StandardAlert(
        0, Text(kSharingSendPasswordQuestion, {account.Ref(), newAddress.Ref()}),
        Text(kSharingSendPasswordExplanation, {firstAddress.Ref()}), true, &params, false, 0, nullptr);
    // The Cancel item carries the send title, so only that answer approves; whatever else comes
    // back keeps the password.
    return answer == kAlertStdAlertCancelButton;
}

void CWindowSharingServices::ShowError(int32_t code, const TCFString& message)
{
    ++sErrorsShown;
    const TCFString text = message.IsEmpty() ? Text(kSharingNotWritten) : message;
    if (sInBurn && sBurnFailureShown) {
        std::fprintf(stderr, "%s (error %d)\n", text.UTF8().c_str(), int(code));
        return;
    }
    // Set before the alert goes up, so a second failure arriving while it is still open is only
    // logged. Outside a burn this stores false, and the next failure gets its own alert.
    sBurnFailureShown = sInBurn;
    ErrorAlert(code, &text);
}

CWindowSharingServices::StOneFailurePerBurn::StOneFailurePerBurn()
{
    // Guards must not be nested: the flags are plain booleans, so the end of an inner guard would
    // end the outer burn too.
    sInBurn = true;
    sBurnFailureShown = false;
}

CWindowSharingServices::StOneFailurePerBurn::~StOneFailurePerBurn()
{
    sInBurn = false;
    sBurnFailureShown = false;
}

int32_t CWindowSharingServices::RunRemoteMediaDialog()
{
    try {
        return WaitForRecorderDirector::RunWaitForRecorderDialog(
            WaitForRecorderDirector::kWritable, nullptr, WaitForRecorderDirector::kSharing, TCFString(),
            TCFString(), TCFString(), TCFString(), TCFString());
    } catch (const LException& failure) {
        // The sheet also closes when the session is gone; only a sheet the user closed is a decline.
        if (!CTindrelwaveHub::Get().WaitInsideMediaDialog())
            NoteMediaCheckDeclined();
        // A failure thrown with code 0 becomes the quiet cancel, so that a wait that threw is not
        // returned as 0.
        return failure.GetErrorCode() == 0 ? kErrQuietCancel : failure.GetErrorCode();
    }
}

int32_t CWindowSharingServices::MediaChecksDeclined()
{
    return sMediaChecksDeclined.load();
}

void CWindowSharingServices::NoteMediaCheckDeclined()
{
    ++sMediaChecksDeclined;
}

void CWindowSharingServices::RecordersChanged()
{
    CZivaCommonDoc::SendCommandToEachZivaCommonDoc(cmdRecorderChanged);
}

int32_t CWindowSharingServices::ErrorsShown()
{
    return sErrorsShown.load();
}

void CWindowSharingServices::Install()
{
    // Built on the first call and kept until the process ends, so the registered pointer stays
    // valid.
    static CWindowSharingServices services;
    SharingServices::Install(&services);
}
