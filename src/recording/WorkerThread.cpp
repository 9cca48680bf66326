#include "recording/WorkerThread.h"

#include "core/LException.h"
#include "core/Log.h"
#include "core/threads/CThread.h"
#include "core/threads/LXMainThreadSwitcher.h"
#include "platform/Errors.h"
#include "platform/MainLoop.h"
#include "recording/CChunkReader.h"
#include "recording/CThreadSafeProgressIndicator.h"

#include <memory>

namespace {

// What the worker hands back; it outlives the worker.
struct JobResult {
    int32_t code = 0;
    // What raised a failed job's code on the worker; read once done.
    std::optional<GivenUpFailure> failure;
    CProducerLatch done;
};

// The job's result; a failure keeps what this thread's catches gave up on since the job began.
int32_t RunCaught(const std::function<int32_t(CProgressIndicator*)>& job, CProgressIndicator* progress,
                  std::optional<GivenUpFailure>& failure)
{
    TakeGivenUpFailure();
    int32_t code = kNoErr;
    try {
        code = job(progress);
    } catch (...) {
        LogCaught();
        code = CurrentExceptionCode();
    }
    failure = code != kNoErr ? TakeGivenUpFailure() : std::nullopt;
    return code;
}

class CWorker : public CThread {
public:
    CWorker(const std::function<int32_t(CProgressIndicator*)>& job, CProgressIndicator* progress,
            std::shared_ptr<JobResult> result)
        : CThread(LXThread::Group::kFreeLevel), fJob(job), fProgress(progress), fResult(std::move(result))
    {
    }
    ~CWorker() override { fResult->done.Signal(); }

    void RunExceptionSafe() override { fResult->code = RunCaught(fJob, fProgress, fResult->failure); }

private:
    std::function<int32_t(CProgressIndicator*)> fJob;
    CProgressIndicator* fProgress = nullptr;
    std::shared_ptr<JobResult> fResult;
};

}  // namespace

int32_t RunWhileMainServes(const std::function<int32_t(CProgressIndicator*)>& job,
                           CProgressIndicator* progress, std::optional<GivenUpFailure>* failure)
{
    CProgressIndicator plain;
    CProgressIndicator* target = progress ? progress : &plain;
    std::optional<GivenUpFailure> unasked;
    std::optional<GivenUpFailure>& given = failure != nullptr ? *failure : unasked;
    if (!LXThread::Current() || !LXThreadInMainThread())
        return RunCaught(job, target, given);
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
    given = result->failure;
    return result->code;
}
