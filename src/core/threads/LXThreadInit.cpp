#include "core/LException.h"
#include "core/Log.h"
#include "core/threads/LXThread.h"
#include "core/threads/LXThreadGlobals.h"
#include "core/threads/LXThreadSet.h"
#include "platform/Errors.h"
#include "platform/MainLoop.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

using threads_detail::Glo;

namespace {

constexpr int kMasterSetCapacity = 2048;
constexpr double kMainTimerSeconds = 0.01;

void MainTimerFired()
{
    if (LXThread* self = LXThread::Current())
        self->CarbonTimerPrivate();
}

}  // namespace

LXThread::Globals::Globals()
{
    for (int index = 0; index < Group::kCount; ++index)
        groups[size_t(index)].fIndex = index;
    // The main thread starts out holding the task level's token.
    groups[Group::kTaskLevel].fBusy = true;
}

LXThread::Globals::~Globals()
{
    delete masterSet;
    delete mainThread;
}

namespace {

void JoinEndedThreads()
{
    LXThread::DeletedToJoin::PerformJoins();
}

}  // namespace

int LXThread::Init()
{
    if (const int error = UXThread::Init())
        return error;
    if (Glo())
        return kErrParam;
    std::unique_ptr<Globals> g(new (std::nothrow) Globals);
    if (!g)
        return kErrNotEnoughMemory;
    try {
        g->mainThread = new LXThread("main");
        g->currentThread.Set(g->mainThread);
        g->table[size_t(g->mainThread->fID % Globals::kBuckets)] = g->mainThread;
        std::set_terminate(&LXThreadTerminate);
        g->masterSet = new LXThreadSet(kMasterSetCapacity);
        g->masterSet->AppendID(g->mainThread->fID);
        // While the main thread sits in its loop, this timer hands its token to waiting task-level
        // threads and serves the requests that workers make of it.
        g->timer = std::make_unique<platform::LoopTimer>(&MainTimerFired);
        g->timer->Install(kMainTimerSeconds, kMainTimerSeconds);
    } catch (const LException& failure) {
        g->currentThread.Set(nullptr);
        return failure.GetErrorCode();
    } catch (...) {
        LogCaught();
        g->currentThread.Set(nullptr);
        return kErrParam;
    }
    sGlo.store(g.release(), std::memory_order_release);
    // Threads that end after the main thread's last turn would otherwise never be joined.
    std::atexit(&JoinEndedThreads);
    return kNoErr;
}

void LXThreadUnexpected()
{
    std::fputs("The program ends: an exception nobody expected.\n", stderr);
    std::abort();
}

void LXThreadTerminate()
{
    std::fputs("The program ends: an exception that nothing handled.\n", stderr);
    std::abort();
}
