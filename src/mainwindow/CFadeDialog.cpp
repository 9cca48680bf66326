/*
 * Edits one quick fade in a modal window. Install hands DoFadeDialog to the disc model as a
 * callback; a call builds the dialog, fills it from the fade and its site, and runs it. The
 * caller's fade is overwritten after OK alone.
 */
#include "mainwindow/CFadeDialog.h"

#include "core/types/Utilities.h"
#include "framework/app/CApplication.h"
#include "framework/app/CDesktop.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/views/CWindow.h"

#include <QDoubleSpinBox>
#include <QLabel>

#include <array>
#include <memory>

namespace {

// Null when the view is no double spin box. Callers use the result unchecked, so the nib must hold
// one under both ids.
QDoubleSpinBox* Spin(const CNibDialog& window, const THIViewID& id)
{
    return qobject_cast<QDoubleSpinBox*>(window.FindHIView(id, true).Get());
}

}  // namespace

CFadeDialog::CFadeDialog() : CNibDialogDirector(gApplication) {}

void CFadeDialog::Install()
{
    UDisc::SetFadeDialog(&CFadeDialog::DoFadeDialog);
}

void CFadeDialog::IFadeDialog(const UDisc::FadeSite& site, const KRVFQuickFade& fade)
{
    CNibDialog* window = INibDialogDirector(TCFString(kNib), TCFString(kWindow), gApplication);
    // The order is fixed by the strings' placeholders: track, title, next track, next title.
    const std::array<TCFString, 4> params{TCFString::Int(site.track), site.title,
                                          TCFString::Int(site.nextTrack), site.nextTitle};
    // The kind is added to the first index: kind 2 takes title 3 and prompt 6. A fourth kind would
    // run the titles into the prompts.
    window->SetTitle(SubstituteParams(TCFString(kStrings, int16_t(kFirstTitle + site.kind)), params));
    if (auto* prompt = qobject_cast<QLabel*>(window->FindHIView(kPromptID, true).Get()))
        prompt->setText(
            SubstituteParams(TCFString(kStrings, int16_t(kFirstPrompt + site.kind)), params).Ref());
    // Shown in seconds and stored in ticks; GetFade multiplies back. The spin box rounds to its
    // decimals, so an untouched value can still change slightly on OK.
    Spin(*window, kLengthID)->setValue(fade.length.ticks / KDuration::kTicksPerSecond);
    Spin(*window, kCurveID)->setValue(fade.curve);
}

KRVFQuickFade CFadeDialog::GetFade() const
{
    // Reads the live controls, so it needs the window made by IFadeDialog and must run before the
    // dialog is destroyed.
    const CNibDialog& window = *GetNibDialog();
    return {KDuration{Spin(window, kLengthID)->value() * KDuration::kTicksPerSecond},
            Spin(window, kCurveID)->value()};
}

bool CFadeDialog::DoFadeDialog(const UDisc::FadeSite& site, KRVFQuickFade& fade)
{
    auto dialog = std::make_unique<CFadeDialog>();
    dialog->IFadeDialog(site, fade);
    CNibDialog* window = dialog->GetNibDialog();
    if (gDesktop != nullptr && gDesktop->GetTopWindow() != nullptr && gDesktop->GetTopWindow() != window)
        window->SetSheetWindowParent(gDesktop->GetTopWindow());
    sRunning = dialog.get();
    // Also when the modal run throws.
    const struct NoneRunning {
        // Declared after the dialog and so destroyed before it: GetRunning never returns a dialog
        // that is already being deleted.
        ~NoneRunning() { sRunning = nullptr; }
    } noneRunning;
    if (dialog->DoModalDialog(cmdOK) != cmdOK)
        return false;
    fade = dialog->GetFade();
    return true;
}
