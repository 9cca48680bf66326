#include "core/threads/LTimerTask.h"

#include "platform/MainLoop.h"

LTimerTask::LTimerTask() = default;

LTimerTask::~LTimerTask() = default;

void LTimerTask::Install(double delay, double interval)
{
    // The loop's timer is made at the first installation, so that a task may be made off the main
    // thread and installed on it.
    if (!fTimer)
        fTimer = std::make_unique<platform::LoopTimer>([this] { DoTask(); });
    fTimer->Install(delay, interval);
    fInterval = interval;
    fInstalled = true;
}

void LTimerTask::SetNextFireTime(double seconds)
{
    if (!fInstalled)
        return;
    if (fTimer->IsInstalled())
        fTimer->SetNextFireTime(seconds);
    else
        fTimer->Install(seconds, fInterval);
}

void LTimerTask::Remove()
{
    fInstalled = false;
    if (fTimer)
        fTimer->Remove();
}

bool LTimerTask::IsInstalled() const
{
    return fInstalled;
}
