#include "media/convert/threads/CMediaThread.h"

#include "core/GivenUpFailure.h"
#include "core/LException.h"
#include "core/Log.h"
#include "platform/Errors.h"
#include "platform/Failure.h"
#include "platform/media/CodecThreads.h"

#include <pthread.h>
#include <sched.h>

#include <cstring>
#include <new>
#include <thread>

CMediaThread::CMediaThread() : CThread(LXThread::Group::kFreeLevel, nullptr) {}

CMediaThread::~CMediaThread() = default;

void CMediaThread::ApplyPriority()
{
    // On several processors every thread of the graph runs at the ordinary priority. An encoder at the
    // layer's high priority paused before each of its waits with the layer's lock held, the lock every
    // queue of the graph takes, so that the producer's hand-offs, and with them the decoder it feeds,
    // waited behind it; and the real-time turn it took, which the codec's slice threads inherit, broke
    // into the decoder's threads.
    if (platform::media::CodecThreads(2) > 1)
        return;
    // One processor gains nothing from preferring one thread of the graph over another, and loses by
    // letting each hand-off switch to the thread it woke: a thread woken for one picture or one block of
    // sound took the processor at once, thousands of times a movie, where as a batch thread it waits for
    // its turn and then finds the queue filled. The thread's niceness stays as it was.
    const sched_param parameters{};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &parameters);
}

void CMediaThread::FinalizeQuietly() noexcept
{
    try {
        Finalize();
    } catch (...) {
        LogCaught();
    }
}

void CMediaThread::Run()
{
    ApplyPriority();
    bool failed = false;
    int32_t error = 0;
    // Only what this thread gives up on is its failure.
    TakeGivenUpFailure();
    try {
        // A work that answers a code has kept its place where it failed; else this is the place.
        if (const int32_t result = DoWork()) {
            failed = true;
            error = result;
            KeepFailedCode(result);
        }
    } catch (const LException& failure) {
        // Logged with its place, which the controller keeps for the side that waits for the pass; a
        // thread its pass stopped (another failed first, or the job was stopped) has nothing to add.
        const LXThread* self = LXThread::Current();
        if (!self || self->GetKillError() == 0 || self->GetKillError() != failure.GetErrorCode())
            LogCaught();
        failed = true;
        error = failure.GetErrorCode();
    } catch (const platform::Error& failure) {
        failed = true;
        error = failure.Code();
    } catch (const std::bad_alloc&) {
        failed = true;
        error = kErrNotEnoughMemory;
    } catch (...) {
        LogCaught();
        failed = true;
        error = kMediaErrNotAnLException;
    }
    // Finalize runs once the exception is gone: while one lives, the thread cannot wait on anything.
    if (failed) {
        FinalizeQuietly();
        SetError(error);
    }
    FinalizeQuietly();
    if (const int32_t callback = fCallbackError.load())
        SetError(callback);
}

void CMediaThread::Start()
{
    CThread::Start();
}

void CMediaThread::SetProgressHandler(CMediaEncoderProgressHandler* handler)
{
    fProgressHandler = handler;
}

CMediaEncoderProgressHandler* CMediaThread::GetProgressHandler() const
{
    return fProgressHandler;
}

const char* CMediaThread::GetThreadName() const
{
    return fThreadName.data();
}

void CMediaThread::SetThreadName(const char* name)
{
    std::strncpy(fThreadName.data(), name ? name : "", fThreadName.size() - 1);
    fThreadName.back() = '\0';
}

int32_t CMediaThread::UpdateCallbackError(int32_t error)
{
    int32_t none = 0;
    if (error != 0)
        fCallbackError.compare_exchange_strong(none, error);
    return GetAdjustedCallbackError();
}

int32_t CMediaThread::GetAdjustedCallbackError() const
{
    const int32_t error = fCallbackError.load();
    return error > 0 ? -1 : error;
}
