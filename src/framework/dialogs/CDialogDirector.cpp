/*
 * Runs a dialog window either in a nested modal loop or modelessly, and records the command that
 * ended it. In the modal case DoChangeableModalDialog shows the window, gives a field the
 * keyboard, turns the menus off and pumps events until fDismiss is nonzero. Commands handled
 * inside those events reach DoCommand or Close, which go through EndDialog to set fDismiss.
 * BeginDialog returns at once instead, and an ended dialog with auto-dispose deletes its director
 * from DoCommand. The loop and the destructor share a flag through fAlive, because an event may
 * delete the director while its loop still runs.
 */
#include "framework/dialogs/CDialogDirector.h"

#include "core/Failure.h"
#include "core/Log.h"
#include "framework/app/CApplication.h"
#include "framework/app/CBartender.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/dialogs/CDialog.h"
#include "framework/dialogs/CDialogText.h"
#include "platform/windowing/ModalLoops.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

constexpr int32_t kErrNilObject = int32_t(0x6E696C50);  // 'nilP'

}  // namespace

CDialogDirector::CDialogDirector(CDirectorOwner* owner)
{
    if (owner != nullptr)
        IDialogDirector(owner);
}

CDialogDirector::~CDialogDirector()
{
    // fAlive points at a local variable of the running modal loop. Clearing it tells that loop
    // that its object is gone and its members must not be read.
    if (fAlive != nullptr)
        *fAlive = false;
    EnableTheMenus();
}

void CDialogDirector::IDialogDirector(CDirectorOwner* owner)
{
    IDirector(owner);
    fDismiss = 0;
    fEnded = false;
    fInModal = false;
    fSavedMenuBarState = 0;
}

CDialog* CDialogDirector::GetDialog() const
{
    return dynamic_cast<CDialog*>(fWindow);
}

void CDialogDirector::ProcessOneEvent()
{
    if (gApplication != nullptr)
        gApplication->Process1Event();
    else
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents, 50);
}

// The window itself is the fallback when it is no CDialog or has no field to offer, so fItsGopher
// is set for the callers that use it straight afterwards. They check fWindow beforehand.
void CDialogDirector::RememberFirstGopher(bool selectAll)
{
    CDialog* dialog = GetDialog();
    CBureaucrat* gopher = fWindow;
    if (dialog != nullptr) {
        tGopherInfo info;
        dialog->FindGophers(&info);
        if (info.first != nullptr)
            gopher = info.first;
    }
    fItsGopher = gopher;
    if (auto* field = dynamic_cast<CDialogText*>(gopher))
        field->SelectAll(selectAll);
}

void CDialogDirector::ShowForModal()
{
    if (fWindow->IsSheet()) {
        fWindow->SetModal(true);
        fWindow->ShowSheetWindow(true);
        fWindow->Select();
        return;
    }
    // Qt applies a change of modality when a window is next shown, so it is set while the widget
    // is still hidden and before Activate.
    fWindow->SetModal(true);
    // The window blocks the others while it is up, as a modal dialog on the desktop does.
    if (QWidget* widget = fWindow->GetMacWindow(); widget != nullptr && !widget->isVisible())
        widget->setWindowModality(Qt::ApplicationModal);
    fWindow->Activate();
    fWindow->Select();
}

int32_t CDialogDirector::DoModalDialog(int32_t defaultCmd)
{
    return DoChangeableModalDialog(defaultCmd, false);
}

int32_t CDialogDirector::DoChangeableModalDialog(int32_t defaultCmd, bool changeable)
{
    if (fWindow == nullptr)
        throw LException(kErrNilObject);
    // Taken before the dialog can mark anything. With changeable true, an end by 100 or 4 keeps
    // the new flag; 101, or changeable false, puts this value back.
    const bool saved = GetChanged();
    StSetModal parentModal(fWindow->GetSheetWindowParent());
    fInModal = true;
    fEnded = false;
    if (CDialog* dialog = GetDialog())
        dialog->SetDefaultCmd(defaultCmd);
    // Showing comes first: a CDialogText moves the widget focus in BecomeGopher only when its
    // window is visible. RememberFirstGopher then sets the fItsGopher used below.
    ShowForModal();
    RememberFirstGopher(false);
    DisableTheMenus();
    fItsGopher->BecomeGopher(true);
    if (auto* field = dynamic_cast<CDialogText*>(fItsGopher))
        field->SelectAll(false);

    bool alive = true;
    fAlive = &alive;
    fDismiss = 0;
    // The local is tested first because fDismiss belongs to an object that may have been deleted
    // during the last event. Zero means still running, so a command of 0 would not end the dialog.
    while (alive && fDismiss == 0) {
        // Told to end, the program has nobody to answer the dialog: it ends as by its Cancel.
        if (platform::ModalLoopsEnd()) {
            fDismiss = cmdCancel;
            break;
        }
        try {
            ProcessOneEvent();
        } catch (const LException& failure) {
            // A reported failure does not end the dialog; the loop goes on with the next event.
            ErrorAlert(failure, 0);
        } catch (...) {
            // Other exceptions leave this frame, so fAlive must not keep pointing into it. When
            // the director is already gone, no member may be touched.
            if (alive) {
                fAlive = nullptr;
                fInModal = false;
                EnableTheMenus();
            }
            throw;
        }
    }
    // The director was deleted by an event, so the answer is given without reading any member.
    if (!alive)
        return cmdClose;
    fAlive = nullptr;
    fInModal = false;
    EnableTheMenus();
    if (fDismiss == cmdCancel || !changeable)
        SetChanged(saved);
    // What the loop showed goes when it ends; the caller disposes of the director.
    if (fWindow != nullptr) {
        fWindow->SetModal(false);
        if (fWindow->IsSheet())
            fWindow->HideSheetWindow();
        else
            fWindow->Hide();
        if (QWidget* widget = fWindow->GetMacWindow())
            widget->setWindowModality(Qt::NonModal);
    }
    return fDismiss;
}

// Returns while the dialog is still up. The chosen field takes the keyboard now only if the
// director is active; otherwise it stays remembered in fItsGopher.
void CDialogDirector::BeginDialog(int32_t defaultCmd)
{
    if (fWindow == nullptr)
        throw LException(kErrNilObject);
    fInModal = false;
    fEnded = false;
    if (CDialog* dialog = GetDialog())
        dialog->SetDefaultCmd(defaultCmd);
    if (fWindow->IsSheet()) {
        fWindow->SetModal(true);
        fWindow->ShowSheetWindow(true);
    }
    fWindow->Select();
    RememberFirstGopher(true);
    if (IsActive())
        fItsGopher->BecomeGopher(true);
    fDismiss = 0;
}

bool CDialogDirector::Validate()
{
    CDialog* dialog = GetDialog();
    return dialog == nullptr || dialog->Validate();
}

// Records the end but neither hides nor deletes anything. The modal loop notices fDismiss, and
// DoCommand acts on fEnded. A failed validation returns before either is set, so the dialog
// carries on.
bool CDialogDirector::EndDialog(int32_t command, bool validate)
{
    if (fWindow != nullptr) {
        if (validate && !Validate())
            return false;
        fDismiss = command;
    }
    if (fAutoDispose)
        fEnded = true;
    return true;
}

void CDialogDirector::DisableTheMenus()
{
    // The flag keeps a second call from saving the disabled state, 0, over the real one.
    if (gBartender == nullptr || fMenusDisabled)
        return;
    fSavedMenuBarState = gBartender->SetMenuBarState(0);
    fMenusDisabled = true;
}

void CDialogDirector::EnableTheMenus()
{
    if (fWindow == nullptr || !fMenusDisabled || gBartender == nullptr)
        return;
    gBartender->SetMenuBarState(fSavedMenuBarState);
    fMenusDisabled = false;
}

int32_t CDialogDirector::HandleUserEventSelf(uint32_t)
{
    return kEventNotHandledErr;
}

void CDialogDirector::PostUserEvent(uint32_t eventKind)
{
    if (fWindow == nullptr || fWindow->GetMacWindow() == nullptr)
        throw LException(kErrNilObject);
    fHandlerInstalled = true;
    QPointer<QWidget> widget(fWindow->GetMacWindow());
    // The widget is the timer's context, so Qt drops the call if the window's widget is destroyed
    // first.
    QTimer::singleShot(0, widget, [this, widget, eventKind] {
        if (!widget)
            return;
        try {
            HandleUserEventSelf(eventKind);
        } catch (...) {
            LogCaught();
            // A user event that fails is one nobody handled.
        }
    });
}

void CDialogDirector::DoCommand(int32_t command)
{
    if (command == cmdOK) {
        EndDialog(cmdOK, true);
    } else if (command == cmdCancel) {
        // Cancel skips validation, so a field with wrong content cannot hold the dialog open.
        EndDialog(cmdCancel, false);
        EnableTheMenus();
        if (fWindow != nullptr) {
            if (fWindow->IsSheet())
                fWindow->HideSheetWindow();
            fWindow->Hide();
        }
    } else {
        CDirector::DoCommand(command);
    }
    // During a modal run the loop still needs the object, so deletion is left to its caller. After
    // this line the director may be gone: callers must not touch it, and ProcessHICommand just
    // returns a constant.
    if (fEnded && !fInModal)
        delete this;
}

int32_t CDialogDirector::ProcessHICommand(uint32_t command)
{
    if (command == kHICommandCancel) {
        DoCommand(cmdCancel);
        return 0;
    }
    if (command == kHICommandOK) {
        DoCommand(cmdOK);
        return 0;
    }
    // While the window is modal, commands other than OK and Cancel stop here and do not reach
    // CDirector.
    if (fWindow != nullptr && fWindow->IsModal())
        return kEventNotHandledErr;
    return CDirector::ProcessHICommand(command);
}

bool CDialogDirector::Close(bool quitting)
{
    if (fWindow != nullptr && !fWindow->IsActive())
        fWindow->Select();
    if (!EndDialog(cmdOK, true))
        return false;
    // EndDialog has just stored 100; it is replaced by 4 so that the modal call can tell a close
    // from OK. The loop is still running, so CDirector::Close is not called here.
    if (fInModal) {
        fDismiss = cmdClose;
        return true;
    }
    return CDirector::Close(quitting);
}
