/*
 * Passes commands, keys and state queries up a chain of supervisors, and moves the gopher role,
 * held in gGopher, from one link to another. Most default handlers do no work of their own: they
 * forward to fSupervisor and, at the top of the chain, do nothing or answer false or
 * kEventNotHandledErr. Dawdle and FindWindowTooltipsSelf do not climb. The chain is held by a bare
 * pointer that is not deleted here, so a supervisor has to outlive its subordinates or be replaced
 * in them first.
 */
#include "framework/app/CBureaucrat.h"

#include "core/Log.h"
#include "framework/app/Globals.h"

CBureaucrat::CBureaucrat(CBureaucrat* supervisor) : fSupervisor(supervisor) {}

CBureaucrat::~CBureaucrat()
{
    if (gGopher != this)
        return;
    // The role passes up; a supervisor that refuses still cannot keep a dangling gopher.
    gGopher = nullptr;
    // With gGopher already null, the supervisor finds no previous holder to ask, so
    // BecomeGopher(false) is not called on this half-destroyed object.
    if (fSupervisor != nullptr) {
        try {
            fSupervisor->BecomeGopher(true);
        } catch (...) {
            // A destructor must not let an exception out, so it is logged and the fallback below
            // still runs.
            LogCaught();
        }
        if (gGopher == nullptr)
            gGopher = fSupervisor;
    }
}

void CBureaucrat::IBureaucrat(CBureaucrat* supervisor)
{
    fSupervisor = supervisor;
}

void CBureaucrat::Notify(CTask* task)
{
    if (fSupervisor)
        fSupervisor->Notify(task);
}

void CBureaucrat::NotifyClean(CTask* task)
{
    if (fSupervisor)
        fSupervisor->NotifyClean(task);
}

bool CBureaucrat::IsTaskWindowInFront()
{
    return fSupervisor ? fSupervisor->IsTaskWindowInFront() : false;
}

void CBureaucrat::SetChanged(bool changed)
{
    if (fSupervisor)
        fSupervisor->SetChanged(changed);
}

bool CBureaucrat::GetChanged()
{
    return fSupervisor ? fSupervisor->GetChanged() : false;
}

void CBureaucrat::ToggleChanged()
{
    if (fSupervisor)
        fSupervisor->ToggleChanged();
}

void CBureaucrat::DoKeyDown(char character, uint8_t keyCode, const EventRecord& event)
{
    if (fSupervisor)
        fSupervisor->DoKeyDown(character, keyCode, event);
}

void CBureaucrat::DoAutoKey(char character, uint8_t keyCode, const EventRecord& event)
{
    if (fSupervisor)
        fSupervisor->DoAutoKey(character, keyCode, event);
}

void CBureaucrat::DoKeyUp(char character, uint8_t keyCode, const EventRecord& event)
{
    if (fSupervisor)
        fSupervisor->DoKeyUp(character, keyCode, event);
}

void CBureaucrat::DoCommand(int32_t command)
{
    if (fSupervisor)
        fSupervisor->DoCommand(command);
}

void CBureaucrat::Dawdle(int32_t*) {}

void CBureaucrat::UpdateMenus()
{
    if (fSupervisor)
        fSupervisor->UpdateMenus();
}

bool CBureaucrat::BecomeGopher(bool become)
{
    gSleepTime = 0;
    if (become) {
        if (gGopher == this)
            return true;
        // The role is taken before the previous holder is asked, so during its BecomeGopher(false)
        // gGopher already names the new one. A refusal puts the old pointer back, and nothing is
        // broadcast from here.
        CBureaucrat* previous = gGopher;
        gGopher = this;
        if (previous != nullptr && !previous->BecomeGopher(false)) {
            gGopher = previous;
            return false;
        }
        BroadcastChange(kBureaucratBecameGopher, nullptr);
    } else {
        // Giving up only announces it: gGopher is left for the caller to set.
        BroadcastChange(kBureaucratLeftGopher, nullptr);
    }
    return true;
}

int32_t CBureaucrat::ProcessHICommand(uint32_t command)
{
    return fSupervisor ? fSupervisor->ProcessHICommand(command) : kEventNotHandledErr;
}

bool CBureaucrat::ValidateHICommand(uint32_t command)
{
    return fSupervisor ? fSupervisor->ValidateHICommand(command) : false;
}

bool CBureaucrat::FindWindowTooltipsSelf(CWindow*, Point, Rect*, TCFString*, TCFString*)
{
    return false;
}

bool CBureaucrat::FindWindowTooltips(CWindow* window, Point where, Rect* rect, TCFString* text,
                                     TCFString* extendedText)
{
    return fSupervisor ? fSupervisor->FindWindowTooltips(window, where, rect, text, extendedText) : false;
}

void CBureaucrat::BroadcastChange(int32_t reason, void* info)
{
    if (fSupervisor)
        fSupervisor->ProviderChanged(this, reason, info);
    CCollaborator::BroadcastChange(reason, info);
}

void CBureaucrat::ProviderChanged(CCollaborator* provider, int32_t reason, void* info)
{
    // The original provider is passed on, not this link, so every supervisor above learns who
    // really changed.
    if (fSupervisor)
        fSupervisor->ProviderChanged(provider, reason, info);
}
