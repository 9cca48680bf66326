#pragma once

#include "core/threads/LPeriodical.h"

#include <atomic>

// An action run once from the main thread's event loop, after which the object destroys itself. Make
// it with new and call Run, from any thread.
class COneShot : public LPeriodical {
public:
    COneShot();
    ~COneShot() override;

    void Run();
    void SpendTime(const EventRecord& event) override;
    // The action; what it throws is dropped.
    virtual void Perform() = 0;

    void DoBootTimerTask(LTimerTask* task);

private:
    class Installation;
    void Install();

    TTimerTask<COneShot> fBootTimer{this, &COneShot::DoBootTimerTask};
    std::atomic<bool> fBusy{false};
};
