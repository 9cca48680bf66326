/*
 * Ties a window to a place in the chain of supervisors, so that what happens to the window reaches
 * the directors above it. Activation climbs from a director to its owner, and each owning director
 * brings the branch it came from to the front of its list. Closing runs the other way: the
 * sub-directors go first, then the director deletes itself and its destructor takes the window
 * along. fClosing marks a close under way and stops the loss of the last sub-director from
 * starting a second one.
 */
#include "framework/app/CDirector.h"

#include "framework/app/CApplication.h"
#include "framework/app/CBartender.h"
#include "framework/app/CDesktop.h"
#include "framework/app/CHandledEvent.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/views/CPane.h"
#include "framework/views/CWindow.h"

CWindow* CDirector::cTaskWindow = nullptr;

namespace {

// The search starts at the view itself, so a window is its own answer. A null view, or one with no
// window around it, gives null.
CWindow* WindowOfView(const CView* view)
{
    while (view != nullptr && dynamic_cast<const CWindow*>(view) == nullptr)
        view = view->GetEnclosure();
    return const_cast<CWindow*>(dynamic_cast<const CWindow*>(view));
}

// The director a bureaucrat works for: the first one up its chain of supervisors; null for none.
const CDirector* DirectorOf(const CBureaucrat* bureaucrat)
{
    // Starts above the bureaucrat, so for a director this finds the director that owns it, not
    // itself.
    for (const CBureaucrat* above = bureaucrat->GetSupervisor(); above != nullptr;
         above = above->GetSupervisor())
        if (const auto* director = dynamic_cast<const CDirector*>(above))
            return director;
    return nullptr;
}

}  // namespace

CDirector::CDirector(CDirectorOwner* owner) : CDirectorOwner(nullptr), fItsGopher(this)
{
    // Without an owner the director is in no list until IDirector is called.
    if (owner != nullptr)
        IDirector(owner);
}

CDirector::~CDirector()
{
    if (fWindow != nullptr) {
        CWindow* window = fWindow;
        // Cleared before the window goes, so that code called back meanwhile finds no window
        // through this director.
        fWindow = nullptr;
        if (gDesktop != nullptr)
            gDesktop->RemoveWind(window);
        // A window that now names another director only leaves the desktop; deleting it is left to
        // that director.
        if (window->GetDirector() == this)
            delete window;
    }
    cTaskWindow = nullptr;
    if (gApplication != nullptr)
        gApplication->NotifyClean(nullptr);
    // An owning director that has no window and loses its last sub-director here closes too,
    // unless it is already closing.
    if (auto* owner = dynamic_cast<CDirectorOwner*>(GetSupervisor()))
        owner->RemoveDirector(this);
}

void CDirector::SetWindow(CWindow* window)
{
    if (fWindow == window)
        return;
    // The former window leaves the desktop but is not deleted, so the caller still has to deal
    // with it.
    if (fWindow != nullptr && gDesktop != nullptr)
        gDesktop->RemoveWind(fWindow);
    fWindow = window;
    // Index 0 counts as not on the desktop; the test keeps a window from being added twice.
    if (window != nullptr && gDesktop != nullptr && gDesktop->GetWindowIndex(window) == 0)
        gDesktop->AddWind(window);
}

void CDirector::IDirector(CDirectorOwner* owner)
{
    IDirectorOwner(owner);
    // Each call adds an entry, so a director constructed with an owner must not be given the same
    // one again. The owner must not be null here.
    owner->AddDirector(this);
}

void CDirector::DoCommand(int32_t command)
{
    if (command == cmdClose && fWindow != nullptr) {
        fWindow->UserClose();
        // Closing the window may have deleted this director, so nothing of it is used after the
        // call.
        return;
    }
    CDirectorOwner::DoCommand(command);
}

void CDirector::UpdateMenus()
{
    CDirectorOwner::UpdateMenus();
    if (gBartender == nullptr)
        return;
    // A sheet or a window without a close box does not offer Close by itself, but having
    // sub-directors is enough to enable it.
    const bool closable = fWindow != nullptr && !fWindow->IsSheet() &&
                          fWindow->TestWindowAttributes(CWindow::kCloseBoxAttribute);
    if (closable || !fDirectors.empty())
        gBartender->EnableCmd(cmdClose);
}

void CDirector::Activate()
{
    if (!IsActive()) {
        // Marked active before the gopher is asked for, because ProviderChanged remembers a new
        // gopher only while the director is active.
        PokeActive(true);
        // While a sheet is attached to the window, the sheet keeps the keys.
        const bool sheetAttached = gDesktop != nullptr && gDesktop->GetWindowSheetWindow(fWindow) != nullptr;
        if (fWindow != nullptr && !fWindow->IsFloating() && !sheetAttached) {
            CBureaucrat* gopher = fItsGopher != nullptr ? fItsGopher : this;
            if (!gopher->BecomeGopher(true))
                return;
            gSleepTime = 0;
        }
    }
    // Reached for an already active director too, so that its owner still moves it to the front.
    if (auto* owner = dynamic_cast<CDirectorOwner*>(GetSupervisor()))
        owner->ActivateDirector(this);
}

void CDirector::Deactivate()
{
    if (IsActive()) {
        PokeActive(false);
        // Only a director that is the gopher itself hands the keys up; a pane that holds them is
        // not asked here.
        if (gGopher == this && GetSupervisor() != nullptr && !GetSupervisor()->BecomeGopher(true))
            return;
    }
    if (auto* owner = dynamic_cast<CDirectorOwner*>(GetSupervisor()))
        owner->DeactivateDirector(this);
}

void CDirector::Suspend()
{
    CDirectorOwner::Suspend();
    if (IsActive() && OwnsWindow(fWindow) && fWindow->IsActive()) {
        fWindow->Deactivate();
        // The flag is set again after the window's deactivation, because Resume uses it to tell
        // which director was active before.
        PokeActive(true);
    }
}

void CDirector::Resume()
{
    CDirectorOwner::Resume();
    // The window that was in front when the program went to the background stayed marked active, so
    // its own activation coming back would not take the keys and commands back from the application.
    if (IsActive() && OwnsWindow(fWindow) && fWindow->IsVisible() && !fWindow->IsFloating()) {
        // With the flag left on, Activate would skip the part that takes the gopher back.
        PokeActive(false);
        if (fWindow->PeekActive())
            Activate();
        else
            fWindow->Activate();
    }
}

void CDirector::ActivateDirector(CDirector* director)
{
    CDirectorOwner::ActivateDirector(director);
    if (auto* owner = dynamic_cast<CDirectorOwner*>(GetSupervisor()))
        owner->ActivateDirector(this);
}

void CDirector::DeactivateDirector(CDirector* director)
{
    CDirectorOwner::DeactivateDirector(director);
    if (auto* owner = dynamic_cast<CDirectorOwner*>(GetSupervisor()))
        owner->DeactivateDirector(this);
}

// A refusal or an exception clears fClosing, so the close can be tried again later. After a true
// answer the object no longer exists and the caller must not touch it.
bool CDirector::Close(bool quitting)
{
    if (fClosing)
        return false;
    fClosing = true;
    bool closed = false;
    try {
        closed = CDirectorOwner::Close(quitting);
    } catch (...) {
        fClosing = false;
        throw;
    }
    if (!closed) {
        fClosing = false;
        return false;
    }
    delete this;
    return true;
}

void CDirector::DoCloseEvent(CHandledEvent* event, AEDesc*)
{
    event->FailMoreRequiredParams();
    CloseWind(fWindow);
}

bool CDirector::CloneWindow(CWindow* window, CHandledEvent* event, AEDesc* reply)
{
    // Only a director that owns this one can make the copy; the application makes none.
    if (auto* owner = dynamic_cast<CDirector*>(GetSupervisor()))
        return owner->CloneWindow(window, event, reply);
    return false;
}

// Closing the main window closes the whole director. Another window is simply deleted, and the
// director follows if it has neither a main window nor sub-directors; a null window goes the same
// way, since deleting null does nothing.
void CDirector::CloseWind(CWindow* window)
{
    if (window != nullptr && window == fWindow) {
        Close(false);
        return;
    }
    delete window;
    if (fWindow == nullptr && fDirectors.empty())
        Close(false);
}

void CDirector::ActivateWind(CWindow*)
{
    Activate();
}

void CDirector::DeactivateWind(CWindow*)
{
    Deactivate();
}

void CDirector::RemoveDirector(CDirector* director)
{
    CDirectorOwner::RemoveDirector(director);
    if (fWindow == nullptr && fDirectors.empty() && !fClosing)
        Close(false);
}

bool CDirector::OwnsWindow(CWindow* window) const
{
    return window != nullptr && window->GetDirector() == this;
}

CWindow* CDirector::GetWindow() const
{
    return fWindow;
}

CView* CDirector::FindViewByID(int32_t id)
{
    return fWindow != nullptr ? fWindow->FindViewByID(id) : nullptr;
}

void CDirector::ChangeName(const TCFString& name)
{
    if (fWindow != nullptr)
        fWindow->SetTitle(name);
}

void CDirector::SetChanged(bool changed)
{
    // Keeps one step of history for ToggleChanged. From false, SetChanged(true) stores false as
    // previous; a toggle then makes it false with true as previous, and the next toggle makes it
    // true again.
    fPreviousChanged = fChanged;
    fChanged = changed;
    CDirectorOwner::SetChanged(changed);
}

bool CDirector::GetChanged()
{
    return fChanged || CDirectorOwner::GetChanged();
}

void CDirector::ToggleChanged()
{
    SetChanged(fPreviousChanged);
    CDirectorOwner::ToggleChanged();
}

void CDirector::Notify(CTask* task)
{
    // A null task forgets the task window and leaves the changed state alone.
    cTaskWindow = task != nullptr ? fWindow : nullptr;
    if (task != nullptr)
        SetChanged(true);
    if (gApplication != nullptr)
        gApplication->NotifyClean(task);
}

void CDirector::NotifyClean(CTask* task)
{
    // Unlike Notify, this does not mark the director changed.
    cTaskWindow = task != nullptr ? fWindow : nullptr;
    if (gApplication != nullptr)
        gApplication->NotifyClean(task);
}

bool CDirector::IsTaskWindowInFront()
{
    return fWindow != nullptr && gDesktop != nullptr && gDesktop->GetTopWindow() == fWindow &&
           fWindow == cTaskWindow && fWindow->IsVisible();
}

void CDirector::ProviderChanged(CCollaborator* provider, int32_t reason, void* info)
{
    if (IsActive() && reason == kBureaucratBecameGopher) {
        // A pane of another director's window is not this director's to give the focus back to, and
        // nor is anything of a director it owns, whose news only passes through.
        const auto* pane = dynamic_cast<CPane*>(provider);
        const bool foreignPane = pane != nullptr && !OwnsWindow(WindowOfView(pane));
        const auto* gopher = dynamic_cast<CBureaucrat*>(provider);
        const CDirector* director = gopher != nullptr ? DirectorOf(gopher) : nullptr;
        const bool foreign = foreignPane || (director != nullptr && director != this);
        // A director that becomes gopher is not remembered, so the last pane keeps its place for
        // the next Activate. A bureaucrat with no director above it is not foreign. What is
        // remembered here is not passed on.
        if (dynamic_cast<CDirector*>(provider) == nullptr && !foreign) {
            fItsGopher = dynamic_cast<CBureaucrat*>(provider);
            return;
        }
    }
    CDirectorOwner::ProviderChanged(provider, reason, info);
}
