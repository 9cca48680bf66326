/*
 * Runs a sheet with two password fields and reports one outcome to its target. Creation fills both
 * fields and starts the sheet; each edit then compares the fields and switches OK. OK, Cancel and
 * destruction meet in Finish, whose flag lets only the first of them count. The target is told
 * before the base class ends the sheet, because the director and its fields are gone afterwards.
 */
#include "core/prefs/ui/CSetPasswordDialog.h"

#include "core/Log.h"
#include "framework/app/CApplication.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/views/CWindow.h"

#include <QApplication>
#include <QLineEdit>

namespace {

const TCFString kNibName("Vesko");
const TCFString kWindowName("Set Password");

}  // namespace

CSetPasswordDialog* CSetPasswordDialog::ShowSetPasswordDialog(const TCFString& password,
                                                              const TCFString& prompt,
                                                              CSetPasswordDialogTarget* target, void* tag,
                                                              CWindow* parent)
{
    auto dialog = std::make_unique<CSetPasswordDialog>();
    dialog->ISetPasswordDialog(password, prompt, target, tag, parent);
    dialog->BeginDialog(cmdOK);
    // Until here the pointer deletes the director if a step throws; its destructor then reports a
    // cancel to a target already stored. From here on the running sheet disposes of itself, so the
    // caller must not delete it.
    return dialog.release();
}

CSetPasswordDialog::CSetPasswordDialog() = default;

CSetPasswordDialog::~CSetPasswordDialog()
{
    // A sheet that goes without an answer, with the window it belongs to, was cancelled.
    try {
        Finish(true);
    } catch (...) {
        LogCaught();
    }
}

void CSetPasswordDialog::ISetPasswordDialog(const TCFString& password, const TCFString& prompt,
                                            CSetPasswordDialogTarget* target, void* tag, CWindow* parent)
{
    fTarget = target;
    fTag = tag;
    // The sheet belongs to the director of its parent, so that the two close together.
    CDirectorOwner* owner = parent != nullptr && parent->GetDirector() != nullptr
                                ? static_cast<CDirectorOwner*>(parent->GetDirector())
                                : static_cast<CDirectorOwner*>(gApplication);
    CNibDialog* dialog = INibDialogDirector(kNibName, kWindowName, owner);
    if (parent != nullptr)
        dialog->SetSheetWindowParent(parent);
    fOK = dialog->GetDefaultHIButton();
    dialog->FindHIView({kPromptText, 0}, true).SetStaticText(prompt);
    fPassword = dialog->FindHIView({kPasswordField, 0}, true);
    fVerify = dialog->FindHIView({kVerifyField, 0}, true);
    for (const auto& [field, message] :
         {std::pair{fPassword, kPasswordField}, std::pair{fVerify, kVerifyField}}) {
        auto* edit = qobject_cast<QLineEdit*>(field.Get());
        if (edit == nullptr)
            LException::Throw(-50);
        // Typed characters never show, and nothing offers to keep them.
        edit->setEchoMode(QLineEdit::Password);
        // Set before the signal is connected, so filling the fields sends no message. The call at
        // the end of this method gives OK its first state instead.
        edit->setText(password.Ref());
        // The field is also the connection's context, so the connection ends with it. The message
        // is copied into the lambda, since the loop's variables are gone when it runs.
        QObject::connect(edit, &QLineEdit::textChanged, edit,
                         [this, message = message] { ListenToMessage(int32_t(message), nullptr); });
    }
    SetAutoDisposeDialog(true);
    ListenToMessage(int32_t(kPasswordField), nullptr);
}

// Two empty fields agree as well, so an empty password can be confirmed.
bool CSetPasswordDialog::FieldsAgree() const
{
    return fPassword && fVerify && fPassword.GetEditText() == fVerify.GetEditText();
}

void CSetPasswordDialog::ListenToMessage(int32_t message, void*)
{
    if ((message == int32_t(kPasswordField) || message == int32_t(kVerifyField)) && fOK)
        fOK.SetEnabled(FieldsAgree());
}

bool CSetPasswordDialog::Validate()
{
    return CNibDialogDirector::Validate();
}

int32_t CSetPasswordDialog::ProcessHICommand(uint32_t command)
{
    if (command == CDialogDirector::kHICommandOK) {
        DoCommand(cmdOK);
        return noErr;
    }
    if (command == CDialogDirector::kHICommandCancel) {
        DoCommand(cmdCancel);
        return noErr;
    }
    return CNibDialogDirector::ProcessHICommand(command);
}

void CSetPasswordDialog::DoCommand(int32_t command)
{
    if (command == cmdOK) {
        if (!Validate())
            return;
        // The command can be called without the button, so its disabled state is not enough. On a
        // mismatch the sheet stays open and the target hears nothing.
        if (!FieldsAgree()) {
            QApplication::beep();
            return;
        }
        Finish(false);
    } else if (command == cmdCancel) {
        Finish(true);
    }
    // The base ends the sheet and, as it disposes of itself, deletes this director.
    CNibDialogDirector::DoCommand(command);
}

void CSetPasswordDialog::Finish(bool cancelled)
{
    if (fFinished)
        return;
    // Set before the target is called, so that a call coming back in, or the destructor later,
    // does not report again.
    fFinished = true;
    CSetPasswordDialogTarget* target = std::exchange(fTarget, nullptr);
    if (target != nullptr)
        target->PasswordChanged(cancelled ? TCFString() : fPassword.GetEditText(), fTag, cancelled);
}
