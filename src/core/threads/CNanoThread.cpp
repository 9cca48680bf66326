#include "core/threads/CNanoThread.h"

#include "core/Log.h"
#include "platform/MainLoop.h"

CNanoThread::CNanoThread(std::function<void()> job, std::atomic<bool>& done)
    : CThread(LXThread::Group::kFreeLevel), fJob(std::move(job)), fDone(done)
{
}

void CNanoThread::RunExceptionSafe()
{
    try {
        fJob();
    } catch (...) {
        LogCaught();
    }
    // The last touch of the caller's memory: once the flag is up the caller may return.
    fDone.store(true, std::memory_order_release);
}

void CNanoThread::Run(std::function<void()> job)
{
    if (!LXThread::sGlo.load(std::memory_order_acquire)) {
        try {
            job();
        } catch (...) {
            LogCaught();
        }
        return;
    }
    std::atomic<bool> done{false};
    // The thread owns the object from here on and destroys it when the job has ended.
    auto* thread = new CNanoThread(std::move(job), done);
    thread->Start();
    while (!done.load(std::memory_order_acquire)) {
        LXThread::Yield(nullptr);
        if (platform::IsMainThread())
            platform::ProcessPendingEvents(1);
        LXThreadSleep(1);
    }
}
