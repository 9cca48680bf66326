#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace dvdengine {

// Runs the jobs of one batch side by side and returns when every one of them is done. The calling
// thread is worker 0 and takes jobs too; the other workers are threads of the pool, started at the
// first batch that has work for them and joined when the pool goes.
//
// A job is told which worker runs it, so that state kept per worker (a re-quantiser, its buffers) is
// only ever touched by one thread at a time; between batches the caller may change it freely. Which
// worker runs which job is not fixed, so a job's result must depend on its own inputs alone. The
// workers do nothing but compute: they take no locks of the thread layer and are never killed, so a
// batch always runs to its end before the caller goes on.
class RequantPool {
public:
    using Job = std::function<void(size_t job, int worker)>;

    // At least one worker; more than the system can start fall back to the ones it did.
    explicit RequantPool(int workers);
    ~RequantPool();
    RequantPool(const RequantPool&) = delete;
    RequantPool& operator=(const RequantPool&) = delete;

    int Workers() const { return fWorkers; }
    // Calls job(i, worker) once for every i below `count`. An exception of a job is thrown here once the
    // batch has ended; the other jobs still ran.
    void Run(size_t count, const Job& job);

private:
    void StartThreads();
    void WorkerLoop(int worker);
    // Takes and runs jobs of the current batch until none is left.
    void Work(int worker, std::unique_lock<std::mutex>& lock);

    int fWorkers = 1;
    std::vector<std::thread> fThreads;
    bool fStarted = false;

    std::mutex fMutex;
    std::condition_variable fWorkReady;
    std::condition_variable fBatchDone;
    const Job* fJob = nullptr;
    size_t fCount = 0;
    size_t fNext = 0;     // the next job to hand out
    size_t fRunning = 0;  // jobs handed out and not finished
    uint64_t fBatch = 0;  // counts batches, so that a worker joins each one once
    bool fQuit = false;
    std::exception_ptr fFailure;
};

}  // namespace dvdengine
