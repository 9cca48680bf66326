#pragma once

#include "core/types/LListener.h"
#include "core/types/TCFString.h"
#include "views/dialogs/CNibDialog.h"

class CWindow;

// Hears the outcome of a password sheet: the password typed twice alike, or that the user cancelled
// (then the password is empty).
class CSetPasswordDialogTarget {
public:
    virtual ~CSetPasswordDialogTarget() = default;
    virtual void PasswordChanged(const TCFString& password, void* tag, bool cancelled) = 0;
};

// A sheet that asks for a password twice. OK is enabled exactly while both fields hold the same text;
// the password only ever goes to the target, never to a file or a log.
class CSetPasswordDialog : public CNibDialogDirector, public LListener {
public:
    static constexpr uint32_t kPasswordField = 0x65506173;  // 'ePas'
    static constexpr uint32_t kVerifyField = 0x76506173;    // 'vPas'
    static constexpr uint32_t kPromptText = 0x50726D70;     // 'Prmp'

    // Shows the sheet on `parent` and returns at once; the target hears the outcome later. The target
    // must outlive the sheet (a preferences window that owns it closes it first).
    static CSetPasswordDialog* ShowSetPasswordDialog(const TCFString& password, const TCFString& prompt,
                                                     CSetPasswordDialogTarget* target, void* tag,
                                                     CWindow* parent);

    CSetPasswordDialog();
    ~CSetPasswordDialog() override;

    void ISetPasswordDialog(const TCFString& password, const TCFString& prompt,
                            CSetPasswordDialogTarget* target, void* tag, CWindow* parent);
    void DoCommand(int32_t command) override;
    int32_t ProcessHICommand(uint32_t command) override;
    bool Validate() override;
    void ListenToMessage(int32_t message, void* param) override;
    // A target that goes first says so, and hears nothing more.
    void ForgetTarget() { fTarget = nullptr; }

    bool FieldsAgree() const;

private:
    void Finish(bool cancelled);

    CSetPasswordDialogTarget* fTarget = nullptr;
    void* fTag = nullptr;
    CHIView fPassword;
    CHIView fVerify;
    CHIView fOK;
    bool fFinished = false;
};
