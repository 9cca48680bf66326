#pragma once

#include "core/threads/CThread.h"

#include <atomic>
#include <functional>

// One short job, such as the whole work of a codec over a single picture, on a free-level thread of
// its own while the calling thread keeps its events turning. The thread destroys itself when the job
// ends; the job's results are the caller's to read once Run returns.
class CNanoThread : public CThread {
public:
    // Runs `job` to its end. Without the thread layer it runs on the calling thread. The job must not
    // throw past itself: whatever escapes it is dropped.
    static void Run(std::function<void()> job);

    CNanoThread(std::function<void()> job, std::atomic<bool>& done);
    void RunExceptionSafe() override;

private:
    std::function<void()> fJob;
    std::atomic<bool>& fDone;
};
