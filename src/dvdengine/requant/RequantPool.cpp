#include "dvdengine/requant/RequantPool.h"

#include "core/Log.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace dvdengine {

RequantPool::RequantPool(int workers) : fWorkers(std::max(workers, 1)) {}

RequantPool::~RequantPool()
{
    {
        const std::lock_guard lock(fMutex);
        fQuit = true;
        fQueue.clear();
        fSpare.clear();
    }
    fWorkReady.notify_all();
    for (std::thread& thread : fThreads)
        thread.join();
}

void RequantPool::StartThread()
{
    const int worker = int(fThreads.size()) + 1;
    try {
        fThreads.emplace_back([this, worker] { WorkerLoop(worker); });
    } catch (const std::system_error&) {
        // The workers started so far do the work.
        fWorkers = worker;
    }
}

void RequantPool::Submit(Task task)
{
    std::unique_lock lock(fMutex);
    fQueue.push_back(std::move(task));
    WakeOrStart(lock);
}

void RequantPool::SubmitSpare(Task task)
{
    if (fWorkers < 2)
        return;
    std::unique_lock lock(fMutex);
    fSpare.push_back(std::move(task));
    WakeOrStart(lock);
}

void RequantPool::WakeOrStart(std::unique_lock<std::mutex>& lock)
{
    // A task that finds every thread busy brings another one, up to the pool's size.
    if (fQueue.size() + fSpare.size() > fIdle && int(fThreads.size()) + 1 < fWorkers)
        StartThread();
    lock.unlock();
    fWorkReady.notify_one();
}

void RequantPool::Wait()
{
    WaitUnlessStopped(nullptr);
}

bool RequantPool::WaitUnlessStopped(const std::function<bool()>& stopped)
{
    constexpr auto kStopPoll = std::chrono::milliseconds(100);
    std::unique_lock lock(fMutex);
    bool stop = AskStopped(lock, stopped);
    while (!stop && !fQueue.empty()) {
        RunTask(0, lock);
        stop = AskStopped(lock, stopped);
    }
    while (!stop && !fAllDone.wait_for(lock, kStopPoll, [this] { return fRunning == 0; }))
        stop = AskStopped(lock, stopped);
    if (stop) {
        fQueue.clear();
        fAllDone.wait(lock, [this] { return fRunning == 0; });
    }
    if (std::exception_ptr failure = std::exchange(fFailure, nullptr))
        std::rethrow_exception(failure);
    return !stop;
}

bool RequantPool::RunWhileMoreThan(size_t most, const std::function<bool()>& stopped)
{
    std::unique_lock lock(fMutex);
    while (fQueue.size() > most) {
        if (AskStopped(lock, stopped))
            return false;
        // The lock was let go while it asked: the workers may have taken what was past the bound.
        if (fQueue.size() > most)
            RunTask(0, lock);
    }
    return true;
}

bool RequantPool::AskStopped(std::unique_lock<std::mutex>& lock, const std::function<bool()>& stopped)
{
    if (!stopped)
        return false;
    // Asked without the lock, so that the workers go on while it is answered.
    lock.unlock();
    const bool stop = stopped();
    lock.lock();
    return stop;
}

void RequantPool::Run(size_t count, const Job& job)
{
    if (count == 0)
        return;
    for (size_t i = 0; i < count; ++i)
        Submit([&job, i](int worker) { job(i, worker); });
    Wait();
}

void RequantPool::WorkerLoop(int worker)
{
    std::unique_lock lock(fMutex);
    for (;;) {
        ++fIdle;
        fWorkReady.wait(lock, [&] { return fQuit || !fQueue.empty() || !fSpare.empty(); });
        --fIdle;
        if (fQuit)
            return;
        if (!fQueue.empty())
            RunTask(worker, lock);
        else
            RunSpare(worker, lock);
    }
}

void RequantPool::RunTask(int worker, std::unique_lock<std::mutex>& lock)
{
    Task task = std::move(fQueue.front());
    fQueue.pop_front();
    ++fRunning;
    lock.unlock();
    std::exception_ptr failure;
    try {
        task(worker);
    } catch (...) {
        failure = std::current_exception();
    }
    // The task's own state goes before the lock is taken again: nothing of it outlives its run.
    task = nullptr;
    lock.lock();
    if (failure && !fFailure)
        fFailure = failure;
    if (--fRunning == 0 && fQueue.empty())
        fAllDone.notify_all();
}

void RequantPool::RunSpare(int worker, std::unique_lock<std::mutex>& lock)
{
    Task task = std::move(fSpare.front());
    fSpare.pop_front();
    lock.unlock();
    try {
        task(worker);
    } catch (...) {
        LogCaught();
        // Nobody waits for a spare task's result.
    }
    task = nullptr;
    lock.lock();
}

}  // namespace dvdengine
