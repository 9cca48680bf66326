#include "recording/WorkerThread.h"

#include "core/LException.h"
#include "core/Log.h"
#include "core/threads/CThread.h"
#include "core/threads/LXMainThreadSwitcher.h"
#include "platform/MainLoop.h"
#include "recording/CChunkReader.h"
#include "recording/CThreadSafeProgressIndicator.h"

#include <memory>

namespace {

// What the worker hands back; it outlives the worker.
struct JobResult {
    int32_t code = 0;
    CProducerLatch done;
};

class CWorker : public CThread {
public:
    CWorker(const std::function<int32_t(CProgressIndicator*)>& job, CProgressIndicator* progress,
            std::shared_ptr<JobResult> result)
        : CThread(LXThread::Group::kFreeLevel), fJob(job), fProgress(progress), fResult(std::move(result))
    {
    }
    ~CWorker() override { fResult->done.Signal(); }

    void RunExceptionSafe() override
    {
        try {
            fResult->code = fJob(fProgress);
        } catch (...) {
            LogCaught();
            fResult->code = CurrentExceptionCode();
        }
    }

private:
    std::function<int32_t(CProgressIndicator*)> fJob;
    CProgressIndicator* fProgress = nullptr;
    std::shared_ptr<JobResult> fResult;
};

}  // namespace

int32_t RunWhileMainServes(const std::function<int32_t(CProgressIndicator*)>& job,
                           CProgressIndicator* progress)
{
    CProgressIndicator plain;
    CProgressIndicator* target = progress ? progress : &plain;
    if (!LXThread::Current() || !LXThreadInMainThread()) {
        try {
            return job(target);
        } catch (...) {
            LogCaught();
            return CurrentExceptionCode();
        }
    }
    CThreadSafeProgressIndicator proxy(target);
    auto result = std::make_shared<JobResult>();
    try {
        (new CWorker(job, &proxy, result))->Start();
    } catch (...) {
        LogCaught();
        return CurrentExceptionCode();
    }
    // The main thread sleeps through the layer, so that workers that need its token get it.
    while (!result->done.IsSignalled()) {
        CThreadSafeProgressIndicator::ReplayAll();
        LXMainThreadSwitcher::ProcessRequestsToMain();
        platform::ProcessPendingEvents(0);
        LXThreadSleep(10);
    }
    CThreadSafeProgressIndicator::ReplayAll();
    LXMainThreadSwitcher::ProcessRequestsToMain();
    return result->code;
}
