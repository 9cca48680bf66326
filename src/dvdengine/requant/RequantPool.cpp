#include "dvdengine/requant/RequantPool.h"

#include <algorithm>
#include <system_error>

namespace dvdengine {

RequantPool::RequantPool(int workers) : fWorkers(std::max(workers, 1)) {}

RequantPool::~RequantPool()
{
    {
        const std::lock_guard lock(fMutex);
        fQuit = true;
    }
    fWorkReady.notify_all();
    for (std::thread& thread : fThreads)
        thread.join();
}

void RequantPool::StartThreads()
{
    fStarted = true;
    for (int worker = 1; worker < fWorkers; ++worker) {
        try {
            fThreads.emplace_back([this, worker] { WorkerLoop(worker); });
        } catch (const std::system_error&) {
            break;  // the workers started so far do the work
        }
    }
    fWorkers = int(fThreads.size()) + 1;
}

void RequantPool::Run(size_t count, const Job& job)
{
    if (count == 0)
        return;
    if (!fStarted && fWorkers > 1 && count > 1)
        StartThreads();
    std::unique_lock lock(fMutex);
    fJob = &job;
    fCount = count;
    fNext = 0;
    fRunning = 0;
    fFailure = nullptr;
    ++fBatch;
    if (count > 1)
        fWorkReady.notify_all();
    Work(0, lock);
    fBatchDone.wait(lock, [this] { return fNext == fCount && fRunning == 0; });
    fJob = nullptr;
    if (std::exception_ptr failure = std::exchange(fFailure, nullptr))
        std::rethrow_exception(failure);
}

void RequantPool::WorkerLoop(int worker)
{
    std::unique_lock lock(fMutex);
    uint64_t seen = 0;
    for (;;) {
        fWorkReady.wait(lock, [&] { return fQuit || (fBatch != seen && fJob && fNext < fCount); });
        if (fQuit)
            return;
        seen = fBatch;
        Work(worker, lock);
    }
}

void RequantPool::Work(int worker, std::unique_lock<std::mutex>& lock)
{
    while (fNext < fCount) {
        const size_t index = fNext++;
        ++fRunning;
        const Job& job = *fJob;
        lock.unlock();
        std::exception_ptr failure;
        try {
            job(index, worker);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        if (failure && !fFailure)
            fFailure = failure;
        --fRunning;
    }
    if (fRunning == 0)
        fBatchDone.notify_all();
}

}  // namespace dvdengine
