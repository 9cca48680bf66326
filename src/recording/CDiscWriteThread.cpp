#include "recording/CDiscWriteThread.h"

#include "core/LException.h"
#include "core/threads/CThread.h"
#include "core/threads/LXMainThreadSwitcher.h"
#include "media/convert/UPauseEncoder.h"
#include "platform/Errors.h"
#include "platform/MainLoop.h"
#include "recording/CChunkReader.h"
#include "recording/CRecorder.h"
#include "recording/CThreadSafeProgressIndicator.h"
#include "recording/RecordableDisc.h"

#include <memory>

std::atomic<CRecordableDisc*> CDiscWriteThread::sCurrentDisc{nullptr};
std::atomic<bool> CDiscWriteThread::sImporting{false};
std::atomic<bool> CDiscWriteThread::sEncoding{false};

namespace {

IWriteNotices* sNotices = nullptr;

// What the write thread hands back; it outlives the thread.
struct WriteResult {
    int32_t code = kNoErr;
    bool eject = false;
    CProducerLatch done;
};

class CWriteThread : public CThread {
public:
    CWriteThread(CRecordableDisc* disc, const tWriteOptions& options, std::shared_ptr<WriteResult> result)
        : CThread(LXThread::Group::kFreeLevel), fDisc(disc), fOptions(options), fResult(std::move(result))
    {
    }
    ~CWriteThread() override { fResult->done.Signal(); }

    void RunExceptionSafe() override
    {
        try {
            fResult->code = fDisc->WriteDisc(fOptions);
        } catch (...) {
            fResult->code = CurrentExceptionCode();
        }
        fResult->eject = fOptions.fEject;
    }

private:
    CRecordableDisc* fDisc = nullptr;
    tWriteOptions fOptions;
    std::shared_ptr<WriteResult> fResult;
};

// The disc-written dialog, run on the main thread.
class CDiscWrittenRequest : public LXMainThreadSwitcher {
public:
    CDiscWrittenRequest(IWriteNotices& notices, int32_t afterWriting, bool canVerify)
        : fNotices(notices), fAfterWriting(afterWriting), fCanVerify(canVerify)
    {
    }
    int Run() override
    {
        return fNotices.DoDiscWrittenDialog(fAfterWriting, TCFString("The disc was written."), fCanVerify);
    }

private:
    IWriteNotices& fNotices;
    int32_t fAfterWriting = kAfterWritingEject;
    bool fCanVerify = false;
};

class StFlag {
public:
    explicit StFlag(std::atomic<bool>& flag) : fFlag(flag) { fFlag = true; }
    ~StFlag() { fFlag = false; }
    StFlag(const StFlag&) = delete;
    StFlag& operator=(const StFlag&) = delete;

private:
    std::atomic<bool>& fFlag;
};

}  // namespace

IWriteNotices* GetWriteNotices()
{
    return sNotices;
}

IWriteNotices* SetWriteNotices(IWriteNotices* notices)
{
    IWriteNotices* previous = sNotices;
    sNotices = notices;
    return previous;
}

CRecordableDisc* CDiscWriteThread::CurrentDisc()
{
    return sCurrentDisc;
}

bool CDiscWriteThread::IsImporting()
{
    return sImporting;
}

bool CDiscWriteThread::IsEncoding()
{
    return sEncoding;
}

int32_t CDiscWriteThread::WriteDisc(CRecordableDisc* disc, tWriteOptions& options)
{
    if (!disc)
        return kErrParam;
    CRecordableDisc* expected = nullptr;
    if (!sCurrentDisc.compare_exchange_strong(expected, disc))
        return kErrThreadProtocol;
    struct StCurrent {
        ~StCurrent() { sCurrentDisc = nullptr; }
    } current;

    CProgressIndicator plain;
    CProgressIndicator* progress = options.fProgress ? options.fProgress : &plain;
    try {
        {
            StFlag importing(sImporting);
            disc->ImportMedia(progress);
        }
        StFlag encoding(sEncoding);
        disc->EncodeAndBuild(progress);
    } catch (...) {
        const int32_t code = CurrentExceptionCode();
        if (IWriteNotices* notices = GetWriteNotices())
            notices->PostWriteResult(code, TCFString());
        return code;
    }
    StDisablePauseEncoder noPausing;

    if (!LXThreadInMainThread() || !LXThread::Current()) {
        // Off the main thread nothing waits for the main thread's requests: write here.
        try {
            return disc->WriteDisc(options);
        } catch (...) {
            return CurrentExceptionCode();
        }
    }

    CThreadSafeProgressIndicator proxy(progress);
    tWriteOptions threadOptions = options;
    threadOptions.fProgress = &proxy;
    auto result = std::make_shared<WriteResult>();
    try {
        auto* thread = new CWriteThread(disc, threadOptions, result);
        thread->Start();
    } catch (...) {
        return CurrentExceptionCode();
    }
    // The main thread sleeps through the layer, so that workers that need its token get it.
    while (!result->done.IsSignalled()) {
        proxy.Replay();
        LXMainThreadSwitcher::ProcessRequestsToMain();
        platform::ProcessPendingEvents(0);
        LXThreadSleep(10);
    }
    proxy.Replay();
    options.fEject = result->eject;
    return result->code;
}

int32_t CDiscWriteThread::WriteOnCurrentRecorder(CRecordableDisc& disc, tWriteOptions& options)
{
    CRecorder* recorder = gRecorder;
    if (!recorder)
        return kErrNoRecorder;
    CProgressIndicator* progress = options.fProgress;
    IWriteNotices* notices = GetWriteNotices();
    int32_t result = kNoErr;
    try {
        disc.PrepareToWrite(progress);
        result = recorder->WriteDisc(&disc, options.fCloseDisc, CRecorder::GetSimulationMode(), progress);
        if (recorder->IsCancelled())
            result = kErrUserCanceled;
        bool verify = options.fVerify;
        if (result == kNoErr && !verify && options.fShowDiscWrittenDialog && notices) {
            CDiscWrittenRequest request(*notices, options.fAfterWriting,
                                        disc.CanVerify() && recorder->CanRead());
            const int answer = request.RunAsMain(false);
            verify = answer == kDiscWrittenVerify;
            options.fEject = answer == kDiscWrittenEject;
        } else if (result == kNoErr) {
            options.fEject = options.fAfterWriting == kAfterWritingEject;
        }
        if (result == kNoErr && verify && disc.CanVerify() && recorder->CanRead() &&
            !CRecorder::GetSimulationMode()) {
            disc.SetVerifying(true);
            result = recorder->VerifyDisc(&disc, progress);
            disc.SetVerifying(false);
            if (result == kErrVerifyMismatch && notices)
                notices->ReportVerifyMismatch(recorder->GetVerifyMismatch());
        }
    } catch (...) {
        result = CurrentExceptionCode();
        disc.SetVerifying(false);
    }
    try {
        disc.DoneWriting();
    } catch (...) {
        if (result == kNoErr)
            result = CurrentExceptionCode();
    }
    if (notices)
        notices->PostWriteResult(result, TCFString());
    return result;
}
