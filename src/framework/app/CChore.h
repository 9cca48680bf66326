#pragma once

#include <cstdint>

// Deferred work for the application's idle step or for right after the current event.
class CChore {
public:
    virtual ~CChore() = default;
    // May lower `*maxSleep` (ticks) to ask for an earlier idle event.
    virtual void Perform(int32_t* maxSleep);
};

// Redraws the menu bar once after the event that changed it.
class CMBarChore : public CChore {
public:
    void Perform(int32_t* maxSleep) override;
};
