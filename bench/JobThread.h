#pragma once

#include "core/threads/LXMainThreadSwitcher.h"
#include "core/threads/LXThread.h"
#include "platform/MainLoop.h"

#include <atomic>
#include <functional>
#include <stdexcept>

// Runs a job as the application runs its jobs: on a free-level thread of the thread layer, while the
// main thread serves its loop (the switcher's requests, the repeaters). Without the layer the engine's
// read-ahead and progress could not start their threads, and the figures would not be the product's.
inline int RunOnJobThread(int argc, char** argv, std::function<int()> job)
{
    constexpr int kEventWaitMilliseconds = 5;
    platform::InitializeMainLoop(argc, argv);
    if (LXThread::Init() != 0)
        throw std::runtime_error("the thread layer does not start");

    class Runner : public LXThread::Runner {
    public:
        Runner(std::function<int()> job_, std::atomic<int>& result_, std::atomic<bool>& done_)
            : LXThread::Runner(LXThread::Group::kFreeLevel, nullptr, nullptr), job(std::move(job_)),
              result(result_), done(done_)
        {
        }
        void Run() override
        {
            result = job();
            done = true;
        }

    private:
        std::function<int()> job;
        std::atomic<int>& result;
        std::atomic<bool>& done;
    };

    std::atomic<int> result{1};
    std::atomic<bool> done{false};
    (new Runner(std::move(job), result, done))->GetThread()->Resume();
    // The main thread serves its loop as the application's does: it blocks in the event wait between
    // its turns, and serves what the job's threads ask of it at each.
    while (!done) {
        platform::WaitForEvents(kEventWaitMilliseconds);
        LXThread::Yield(nullptr);
        LXMainThreadSwitcher::ProcessRequestsToMain();
    }
    return result;
}
