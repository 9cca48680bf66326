#include "core/threads/COneShot.h"

#include "platform/MainLoop.h"

namespace {

constexpr double kRetrySeconds = 0.01;

}  // namespace

COneShot::COneShot() = default;

COneShot::~COneShot()
{
    StopRepeating();
    fBootTimer.Remove();
}

void COneShot::Run()
{
    fBusy = true;
    if (platform::IsMainThread())
        Install();
    else
        platform::PostToMainThread([this] { Install(); });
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
    }
    delete this;
}
