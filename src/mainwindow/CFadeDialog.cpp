#include "mainwindow/CFadeDialog.h"

#include "framework/app/CApplication.h"
#include "framework/app/CDesktop.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/views/CWindow.h"

#include <QDoubleSpinBox>
#include <QLabel>

#include <memory>

namespace {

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

void CFadeDialog::IFadeDialog(UDisc::FadeKind kind, const KRVFQuickFade& fade)
{
    CNibDialog* window = INibDialogDirector(TCFString(kNib), TCFString(kWindow), gApplication);
    static const char* const kPrompts[] = {
        "How long the first track takes to rise from silence:",
        "How long the end of the track and the start of the next one overlap while one fades into the other:",
        "How long the last track takes to fall to silence:"};
    if (auto* prompt = qobject_cast<QLabel*>(window->FindHIView(kPromptID, true).Get()))
        prompt->setText(QString::fromUtf8(kPrompts[kind]));
    Spin(*window, kLengthID)->setValue(fade.length.ticks / KDuration::kTicksPerSecond);
    Spin(*window, kCurveID)->setValue(fade.curve);
}

KRVFQuickFade CFadeDialog::GetFade() const
{
    const CNibDialog& window = *GetNibDialog();
    return {KDuration{Spin(window, kLengthID)->value() * KDuration::kTicksPerSecond},
            Spin(window, kCurveID)->value()};
}

bool CFadeDialog::DoFadeDialog(UDisc::FadeKind kind, KRVFQuickFade& fade)
{
    auto dialog = std::make_unique<CFadeDialog>();
    dialog->IFadeDialog(kind, fade);
    CNibDialog* window = dialog->GetNibDialog();
    if (gDesktop != nullptr && gDesktop->GetTopWindow() != nullptr && gDesktop->GetTopWindow() != window)
        window->SetSheetWindowParent(gDesktop->GetTopWindow());
    sRunning = dialog.get();
    // Also when the modal run throws.
    const struct NoneRunning {
        ~NoneRunning() { sRunning = nullptr; }
    } noneRunning;
    if (dialog->DoModalDialog(cmdOK) != cmdOK)
        return false;
    fade = dialog->GetFade();
    return true;
}
