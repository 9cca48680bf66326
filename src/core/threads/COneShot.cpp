#include "core/threads/COneShot.h"

#include "core/Log.h"
#include "core/threads/LXMainThreadSwitcher.h"
#include "core/threads/LXThread.h"

namespace {

constexpr double kRetrySeconds = 0.01;

}  // namespace

// Timers belong to the main thread: another thread asks it to install the one-shot's.
class COneShot::Installation : public LXMainThreadSwitcher {
public:
    explicit Installation(COneShot* shot) : fShot(shot) {}
    int Run() override
    {
        fShot->Install();
        return 0;
    }

private:
    COneShot* fShot = nullptr;
};

COneShot::COneShot() = default;

// Leaving the repeaters and destroying the timers stops everything; nothing here may throw, as
// removing a timer does off the main thread.
COneShot::~COneShot() = default;

void COneShot::Run()
{
    fBusy = true;
    if (LXThreadInMainThread())
        Install();
    else
        (new Installation(this))->RunAsMain(true);
    fBusy = false;
}

void COneShot::Install()
{
    fBootTimer.Install(0, 0);
}

void COneShot::DoBootTimerTask(LTimerTask* task)
{
    if (fBusy) {
        task->SetNextFireTime(kRetrySeconds);
        return;
    }
    task->Remove();
    StartRepeating();
}

void COneShot::SpendTime(const EventRecord& /*event*/)
{
    StopRepeating();
    try {
        Perform();
    } catch (...) {
        LogCaught();
    }
    delete this;
}
