#pragma once

#include "framework/app/CDirector.h"

#include <functional>

class CDialog;

// Runs a dialog modally (its own loop of application events until a button ends it, the menu bar off
// meanwhile) or modelessly, and maps the standard OK and Cancel commands. A modal dialog answers the
// command that ended it: 100 OK, 101 Cancel, 4 closed, or a subclass's own.
class CDialogDirector : public CDirector {
public:
    static constexpr uint32_t kHICommandOK = 0x6F6B2020;      // 'ok  '
    static constexpr uint32_t kHICommandCancel = 0x6E6F7421;  // 'not!'
    static constexpr uint32_t kUserEventClass = 0x56416433;   // 'VAd3'

    explicit CDialogDirector(CDirectorOwner* owner = nullptr);
    ~CDialogDirector() override;

    void IDialogDirector(CDirectorOwner* owner);

    virtual int32_t DoModalDialog(int32_t defaultCmd);
    // A changeable dialog ended with OK keeps the changes it marked; any other end puts the director's
    // changed flag back.
    virtual int32_t DoChangeableModalDialog(int32_t defaultCmd, bool changeable);
    virtual bool Validate();
    virtual void BeginDialog(int32_t defaultCmd);
    // False, and nothing changes, when validate is asked and a field is wrong.
    virtual bool EndDialog(int32_t command, bool validate);
    virtual void SetAutoDisposeDialog(bool autoDispose) { fAutoDispose = autoDispose; }
    virtual bool GetAutoDisposeDialog() const { return fAutoDispose; }
    virtual void DisableTheMenus();
    virtual void EnableTheMenus();
    // A user event posted to the dialog; answers -9874 here.
    virtual int32_t HandleUserEventSelf(uint32_t eventKind);

    // Posts a user event of the class 'VAd3' to the dialog's window, handled in a later turn of the
    // loop; 'nilP' without a window.
    void PostUserEvent(uint32_t eventKind);
    int32_t GetDismissCommand() const { return fDismiss; }
    bool IsInModal() const { return fInModal; }
    CDialog* GetDialog() const;

    void DoCommand(int32_t command) override;
    int32_t ProcessHICommand(uint32_t command) override;
    bool Close(bool quitting) override;

protected:
    void ShowForModal();
    void RememberFirstGopher(bool selectAll);
    // One turn of the application's loop, or of Qt's when there is no application.
    static void ProcessOneEvent();

    int32_t fDismiss = 0;
    uint32_t fSavedMenuBarState = 0;
    bool fMenusDisabled = false;
    bool fInModal = false;
    bool fEnded = false;
    bool fAutoDispose = false;
    bool fHandlerInstalled = false;
    bool* fAlive = nullptr;  // cleared when the director goes, for a loop that outlives it
};
