#pragma once

#include "core/threads/LXArgvList.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// What GetResult answers besides a child's exit code.
constexpr int32_t kChildStillRunning = -1;
constexpr int32_t kChildAwaitedElsewhere = -2;  // another thread already waits for the child
constexpr int32_t kChildCannotRun = 127;        // the program could not be started
constexpr int32_t kChildEndedBySignal = 256;
constexpr int32_t kChildStatusLost = 257;  // the child ended but its status could not be had
constexpr int32_t kChildStopped = -100000;

// The raw status of a child that ended but whose status could not be collected.
constexpr int32_t kNoChildStatus = 0x7FFFFFFF;

// The record of one child, kept by the waiting center until the child has been reaped and nobody
// refers to it any more.
struct LXProcessWaiter {
    int32_t references = 1;
    int32_t processID = 0;  // 0 until known, and again once reaped by the center
    int32_t status = -1;    // as waitpid reports it, or kNoChildStatus
    bool done = false;      // the status is final
    bool waiting = false;   // a thread waits for this child
    int processFD = -1;     // becomes readable when the child ends; -1 where the system has none
};

// The one place that collects the exit status of every child of the process, so that a child whose
// owner stopped waiting is reaped all the same.
class LXWaitingCenter {
public:
    // Reaps the children that nobody waits for, every 2 seconds, from the main thread's event cycle.
    class Periodical;

    static LXWaitingCenter& GetWaitingCenter();

    LXProcessWaiter* AddWaiter();
    void SetPID(LXProcessWaiter* waiter, int32_t processID, int processFD);
    // Marks a child that never started as ended with the status.
    void SetDone(LXProcessWaiter* waiter, int32_t status);
    void UnrefWaiter(LXProcessWaiter* waiter);
    int32_t GetResultOn(LXProcessWaiter* waiter, bool wait);
    // The signal that ended the child, or 0.
    int32_t GetSignalOf(LXProcessWaiter* waiter);
    // Reaps the children that nobody waits for. False, without waiting, when the center is busy.
    bool MainThreadLoop();

    // waitpid, repeated after an interruption: 0 when the status was collected, 1 while the child runs
    // (with WNOHANG), otherwise the negated error number.
    static int32_t DoWaitPID(int32_t processID, int& status, int flags);

private:
    LXWaitingCenter();
    ~LXWaitingCenter();
    void MarkDone(LXProcessWaiter& waiter, int32_t status);
    void RemoveFinished();

    std::mutex fMutex;
    std::vector<std::unique_ptr<LXProcessWaiter>> fWaiters;
    std::unique_ptr<Periodical> fPeriodical;
};

// A program started with chosen standard input, output and error. Its arguments go to it as they are,
// never through a shell.
class LXChildProcess {
public:
    // Standard input: 0 keeps the caller's, a negative descriptor reads from /dev/null, any other is
    // used in its place; standard output (1) and error (2) likewise. Without `envp` the child gets this
    // process's environment with "_" set to argv[0]. The path is not searched for. An empty path fails
    // with kErrParam; a program that cannot be executed gives the result 127.
    LXChildProcess(const char* path, const char* const* argv, const char* const* envp, int stdinFD,
                   int stdoutFD, int stderrFD);
    // The program arguments[0] with those arguments.
    explicit LXChildProcess(const LXArgvList& arguments, int stdinFD = 0, int stdoutFD = 1, int stderrFD = 2);
    ~LXChildProcess();
    LXChildProcess(const LXChildProcess&) = delete;
    LXChildProcess& operator=(const LXChildProcess&) = delete;

    // The exit code, once the child has ended; one of the kChild results otherwise. With `wait` it waits
    // for the end; a thread of the thread layer that is killed meanwhile leaves with its kill error.
    int32_t GetResult(bool wait);
    // The signal that ended the child, once it has ended by one; 0 otherwise.
    int32_t GetTerminationSignal();
    int32_t GetProcessID() const;

    // Runs a command line split by LXArgvList::AddTokenized, the way the C library's system does but
    // without a shell: waits for the result unless the line ends with "&" (then -1 while the child
    // runs). An empty line gives 127.
    static int32_t System(const char* commandLine);
    // Reaps ended children that nobody waits for; false when the center was busy.
    static bool PerformMainThreadCleanups();

private:
    void Start(const char* path, const char* const* argv, const char* const* envp, const int (&fds)[3]);

    LXProcessWaiter* fWaiter = nullptr;
    int32_t fProcessID = 0;
};
