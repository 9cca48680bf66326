#pragma once

#include "core/threads/EventRecord.h"
#include "core/types/CCollaborator.h"
#include "core/types/LongRect.h"
#include "core/types/TCFString.h"

#include <cstdint>

class CTask;
class CWindow;

// Broadcast by BecomeGopher: this bureaucrat became the gopher / gave it up.
constexpr int32_t kBureaucratBecameGopher = int32_t(0x42555230);  // 'BUR0'
constexpr int32_t kBureaucratLeftGopher = int32_t(0x42555231);    // 'BUR1'
// A system command that nobody handled.
constexpr int32_t kEventNotHandledErr = -9874;

// Anything that can receive a command, a key or an idle call. What it does not handle goes to its
// supervisor, so a command climbs from the gopher to the application.
class CBureaucrat : public CCollaborator {
public:
    explicit CBureaucrat(CBureaucrat* supervisor = nullptr);
    ~CBureaucrat() override;

    void IBureaucrat(CBureaucrat* supervisor);
    CBureaucrat* GetSupervisor() const { return fSupervisor; }
    void SetSupervisor(CBureaucrat* supervisor) { fSupervisor = supervisor; }

    virtual void Notify(CTask* task);
    virtual void NotifyClean(CTask* task);
    virtual bool IsTaskWindowInFront();
    virtual void SetChanged(bool changed);
    virtual bool GetChanged();
    virtual void ToggleChanged();
    virtual void DoKeyDown(char character, uint8_t keyCode, const EventRecord& event);
    virtual void DoAutoKey(char character, uint8_t keyCode, const EventRecord& event);
    virtual void DoKeyUp(char character, uint8_t keyCode, const EventRecord& event);
    virtual void DoCommand(int32_t command);
    virtual void Dawdle(int32_t* maxSleep);
    virtual void UpdateMenus();
    virtual bool BecomeGopher(bool become);
    virtual int32_t ProcessHICommand(uint32_t command);
    virtual bool ValidateHICommand(uint32_t command);
    virtual bool FindWindowTooltipsSelf(CWindow* window, Point where, Rect* rect, TCFString* text,
                                        TCFString* extendedText);
    virtual bool FindWindowTooltips(CWindow* window, Point where, Rect* rect, TCFString* text,
                                    TCFString* extendedText);

    void BroadcastChange(int32_t reason, void* info) override;
    void ProviderChanged(CCollaborator* provider, int32_t reason, void* info) override;

private:
    CBureaucrat* fSupervisor = nullptr;
};
