#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace dvdengine {

// Runs jobs side by side on a fixed number of workers. The calling thread is worker 0: it takes jobs
// while it waits for them; the other workers are threads of the pool, started one by one as jobs wait
// for a free worker, and joined when the pool goes.
//
// Jobs can be handed in one at a time (`Submit`) while the caller goes on with work of its own, and
// waited for together (`Wait`); `Run` does both for a batch of numbered jobs. A job is told which
// worker runs it, so that state kept per worker (a re-quantiser, its buffers) is only ever touched by
// one thread at a time; between a `Wait` and the next `Submit` the caller may change it freely. Which
// worker runs which job is not fixed, so a job's result must depend on its own inputs alone. The
// workers do nothing but compute: they take no locks of the thread layer and are never killed, so a
// job always runs to its end before the pool goes.
class RequantPool {
public:
    using Job = std::function<void(size_t job, int worker)>;
    using Task = std::function<void(int worker)>;

    // At least one worker; more than the system can start fall back to the ones it did.
    explicit RequantPool(int workers);
    // Jobs not yet taken are dropped; the ones running end first.
    ~RequantPool();
    RequantPool(const RequantPool&) = delete;
    RequantPool& operator=(const RequantPool&) = delete;

    int Workers() const { return fWorkers; }
    // Queues a task for the next free worker; with one worker it waits for `Wait`. Tasks are taken in
    // the order they came.
    void Submit(Task task);
    // Queues a task for a thread of the pool that has nothing else to do: it is taken only while no
    // task of `Submit` waits, `Wait` does not wait for it, and the pool drops it when it goes. Its
    // exceptions are its own to catch; one that escapes is dropped. Nothing with one worker.
    void SubmitSpare(Task task);
    // Runs queued tasks on the calling thread until none is left and the ones taken by other workers
    // have ended. An exception of a task is thrown here, once all of them ended; the others still ran.
    void Wait();
    // As Wait, but `stopped` (none: never) is asked on the calling thread as it starts, after each task
    // it runs and at least every tenth of a second while it waits; once it answers true, the tasks not yet
    // taken are dropped and only the ones running are waited for. Answers false when it stopped.
    bool WaitUnlessStopped(const std::function<bool()>& stopped);
    // Runs queued tasks on the calling thread while more than `most` of them wait, so that a caller that
    // hands in tasks faster than the workers take them keeps no more than that many, and what each one
    // holds, in hand. `stopped` is asked as WaitUnlessStopped asks it; answers false when it stopped,
    // with the queue left as it stands.
    bool RunWhileMoreThan(size_t most, const std::function<bool()>& stopped);
    // Calls job(i, worker) once for every i below `count` and waits for them, as `Wait` does.
    void Run(size_t count, const Job& job);

private:
    // `stopped`'s answer (false with none), asked with the lock let go.
    static bool AskStopped(std::unique_lock<std::mutex>& lock, const std::function<bool()>& stopped);
    void StartThread();
    void WorkerLoop(int worker);
    // Runs one task taken from the queue, with the lock released around it.
    void RunTask(int worker, std::unique_lock<std::mutex>& lock);
    void RunSpare(int worker, std::unique_lock<std::mutex>& lock);
    // A thread for a task that found every thread busy, up to the pool's size.
    void WakeOrStart(std::unique_lock<std::mutex>& lock);

    int fWorkers = 1;
    std::vector<std::thread> fThreads;

    std::mutex fMutex;
    std::condition_variable fWorkReady;
    std::condition_variable fAllDone;
    std::deque<Task> fQueue;
    std::deque<Task> fSpare;
    size_t fRunning = 0;  // tasks taken and not ended
    size_t fIdle = 0;     // threads of the pool waiting for a task
    bool fQuit = false;
    std::exception_ptr fFailure;
};

}  // namespace dvdengine
