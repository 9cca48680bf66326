/*
 * Starts programs with posix_spawn and collects their exit status in one process-wide center.
 * Start prepares the descriptors and signals in a SpawnPlan, adds a waiter record to the center
 * and then spawns. The status arrives by one of two routes: a thread in GetResultOn polls for its
 * own child, or the main thread's repeater pass reaps children that nobody waits for. The center's
 * mutex guards the records, and a record's waiting flag keeps the two routes from collecting the
 * same child. A record goes away once its child is done and its owner has let go.
 */
#include "core/threads/LXChildProcess.h"

#include "core/LException.h"
#include "core/threads/LPeriodical.h"
#include "core/threads/LXThread.h"
#include "platform/Errors.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// How long one wait for a child lasts before the waiting thread looks whether it has been killed.
constexpr int kWaitSliceMilliseconds = 20;

// Errors of execve itself, for which a shell would answer 127; anything else means the system could
// not make a process at all.
bool IsExecError(int error)
{
    switch (error) {
    case ENOENT:
    case EACCES:
    case ENOEXEC:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
    case EPERM:
    case ETXTBSY:
    case EISDIR:
    case E2BIG:
    case ELIBBAD: return true;
    default: return false;
    }
}

int32_t ResultOf(int32_t status)
{
    // The marker has to be tested before the wait macros, which on Linux would read 0x7FFFFFFF as
    // exit code 255.
    if (status == kNoChildStatus)
        return kChildStatusLost;
    if (WIFSTOPPED(status))
        return kChildStopped;
    if (WIFSIGNALED(status))
        return kChildEndedBySignal;
    return WEXITSTATUS(status);
}

int OpenProcessFD(pid_t processID)
{
#ifdef SYS_pidfd_open
    // A failed call also gives -1, and AwaitExit then falls back to plain sleeping.
    return int(syscall(SYS_pidfd_open, processID, 0));
#else
    (void)processID;
    return -1;
#endif
}

// Sleeps until the child may have ended, for at most one slice. A thread of the thread layer gives up
// its token meanwhile, and leaves with its kill error when it has been killed.
void AwaitExit(int processFD)
{
    {
        const StXIOMode io;
        if (processFD >= 0) {
            pollfd ready{processFD, POLLIN, 0};
            poll(&ready, 1, kWaitSliceMilliseconds);
        } else {
            // With no descriptor to wake it, the thread sleeps a shorter 5 ms (20 * 1000 / 4
            // microseconds), so an ended child is noticed soon.
            usleep(kWaitSliceMilliseconds * 1000 / 4);
        }
    }
    // The block above has closed by now, so I/O mode is over before this call, which may throw.
    LXThread::PrimitiveYieldOnError();
}

// The child's environment when the caller gives none: ours, with "_" naming the program.
std::vector<std::string> ChildEnvironment(const char* program)
{
    std::vector<std::string> entries{std::string("_=") + program};
    for (char** entry = environ; entry && *entry; ++entry) {
        if (std::strncmp(*entry, "_=", 2) != 0)
            entries.emplace_back(*entry);
    }
    return entries;
}

// Owns what posix_spawn needs and releases it whatever happens.
class SpawnPlan {
public:
    SpawnPlan()
    {
        posix_spawn_file_actions_init(&fActions);
        posix_spawnattr_init(&fAttributes);
    }
    ~SpawnPlan()
    {
        for (const int copy : fCopies)
            close(copy);
        posix_spawn_file_actions_destroy(&fActions);
        posix_spawnattr_destroy(&fAttributes);
    }
    SpawnPlan(const SpawnPlan&) = delete;
    SpawnPlan& operator=(const SpawnPlan&) = delete;

    // `given` as the child's descriptor `target`, after the rules of the constructor.
    void Descriptor(int target, int given)
    {
        if (given == target)
            return;
        if (given < 0) {
            Check(posix_spawn_file_actions_addopen(&fActions, target, "/dev/null",
                                                   target == 0 ? O_RDONLY : O_WRONLY, 0));
            return;
        }
        // A copy above the standard three, so that one redirection cannot undo another.
        const int copy = fcntl(given, F_DUPFD_CLOEXEC, 3);
        if (copy < 0)
            LException::Throw(kErrBadFileRef);
        // With output given as 2 and error as 1, both copies exist before the child runs its first
        // dup2, so the two streams really are swapped. The copies stay open in this process until
        // the plan is destroyed, after the spawn.
        fCopies.push_back(copy);
        Check(posix_spawn_file_actions_adddup2(&fActions, copy, target));
    }

    // The child starts with default signal handling and nothing blocked, and with only the standard
    // descriptors open.
    void Finish()
    {
        // The child carries out the file actions in the order they were added. Closing from 3
        // upwards must therefore come after the dup2 actions, whose sources are copies numbered 3
        // or higher; call Finish after the last Descriptor.
        Check(posix_spawn_file_actions_addclosefrom_np(&fActions, 3));
        sigset_t signals;
        sigemptyset(&signals);
        Check(posix_spawnattr_setsigmask(&fAttributes, &signals));
        sigfillset(&signals);
        // The system does not let the action of these two signals be changed, so they are left out
        // of the set.
        sigdelset(&signals, SIGKILL);
        sigdelset(&signals, SIGSTOP);
        Check(posix_spawnattr_setsigdefault(&fAttributes, &signals));
        // Without these flags posix_spawn ignores the mask and the default set stored above.
        Check(posix_spawnattr_setflags(&fAttributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
    }

    int Spawn(pid_t& processID, const char* path, char* const* argv, char* const* envp)
    {
        return posix_spawn(&processID, path, &fActions, &fAttributes, argv, envp);
    }

private:
    static void Check(int result)
    {
        // The posix_spawn helpers return the error number instead of setting errno.
        if (result != 0)
            LException::Throw(result == ENOMEM ? kErrNotEnoughMemory : kErrParam);
    }

    posix_spawn_file_actions_t fActions{};
    posix_spawnattr_t fAttributes{};
    std::vector<int> fCopies;
};

}  // namespace

// ---- LXWaitingCenter -------------------------------------------------------------------------------

class LXWaitingCenter::Periodical : public LPeriodical {
public:
    Periodical() { StartRepeating(); }

    void SpendTime(const EventRecord&) override
    {
        // The next run is put off only after a completed pass; when the center was busy, the next
        // repeater pass tries again.
        if (!fNextRun.IsFuture() && LXChildProcess::PerformMainThreadCleanups())
            fNextRun = LXTimeStamp::SecondsFromNow(kReapIntervalSeconds);
    }

private:
    static constexpr int kReapIntervalSeconds = 2;
    LXTimeStamp fNextRun;
};

LXWaitingCenter::LXWaitingCenter() : fPeriodical(std::make_unique<Periodical>()) {}

LXWaitingCenter::~LXWaitingCenter() = default;

LXWaitingCenter& LXWaitingCenter::GetWaitingCenter()
{
    // Never destroyed: children may still be reaped while the process ends.
    static LXWaitingCenter* const center = new LXWaitingCenter();
    return *center;
}

LXProcessWaiter* LXWaitingCenter::AddWaiter()
{
    const std::lock_guard lock(fMutex);
    // Records are held by pointer, so the address given out stays valid while the vector grows. A
    // new record carries one reference, the caller's, which keeps RemoveFinished from erasing it.
    fWaiters.push_back(std::make_unique<LXProcessWaiter>());
    return fWaiters.back().get();
}

void LXWaitingCenter::SetPID(LXProcessWaiter* waiter, int32_t processID, int processFD)
{
    const std::lock_guard lock(fMutex);
    waiter->processID = processID;
    waiter->processFD = processFD;
}

void LXWaitingCenter::SetDone(LXProcessWaiter* waiter, int32_t status)
{
    const std::lock_guard lock(fMutex);
    MarkDone(*waiter, status);
}

// Call with fMutex held. It closes the process descriptor and resets it to -1, so a second call
// cannot close a number that has since been reused.
void LXWaitingCenter::MarkDone(LXProcessWaiter& waiter, int32_t status)
{
    waiter.status = status;
    waiter.done = true;
    if (waiter.processFD >= 0) {
        close(waiter.processFD);
        waiter.processFD = -1;
    }
}

void LXWaitingCenter::RemoveFinished()
{
    // Call with fMutex held. A record whose owner has gone but whose child still runs stays, so
    // that MainThreadLoop can reap the child later.
    std::erase_if(fWaiters, [](const auto& waiter) { return waiter->done && waiter->references <= 0; });
}

void LXWaitingCenter::UnrefWaiter(LXProcessWaiter* waiter)
{
    const std::lock_guard lock(fMutex);
    --waiter->references;
    RemoveFinished();
}

int32_t LXWaitingCenter::DoWaitPID(int32_t processID, int& status, int flags)
{
    for (;;) {
        const pid_t result = waitpid(processID, &status, flags);
        if (result == processID)
            return 0;
        // Zero comes back only with WNOHANG, while the child has not changed state.
        if (result == 0)
            return 1;
        if (errno != EINTR)
            return errno ? -errno : -1;
    }
}

// Polls with WNOHANG, once or until the child ends, and leaves fMutex unlocked meanwhile so that
// other children can be served. The caller must hold a reference to the waiter throughout, since
// the record is used again after the wait.
int32_t LXWaitingCenter::GetResultOn(LXProcessWaiter* waiter, bool wait)
{
    std::unique_lock lock(fMutex);
    if (!waiter->done && waiter->processID > 0) {
        // A second thread is answered at once and does not share the wait.
        if (waiter->waiting)
            return wait ? kChildAwaitedElsewhere : kChildStillRunning;
        // While this is set, MainThreadLoop passes the record over, so the process ID and
        // descriptor copied below stay valid without the lock.
        waiter->waiting = true;
        int status = 0;
        int32_t collected = 0;
        try {
            const int32_t processID = waiter->processID;
            const int processFD = waiter->processFD;
            lock.unlock();
            while ((collected = DoWaitPID(processID, status, WNOHANG)) == 1 && wait)
                AwaitExit(processFD);
            lock.lock();
        } catch (...) {
            // AwaitExit throws with the mutex released when the thread has been killed. The flag
            // must be cleared under the lock, or the child would never be reaped by the center.
            if (!lock.owns_lock())
                lock.lock();
            waiter->waiting = false;
            throw;
        }
        waiter->waiting = false;
        // A child that cannot be waited for (another part of the process reaped it) has ended too.
        if (collected <= 0)
            MarkDone(*waiter, collected == 0 ? status : kNoChildStatus);
    }
    return waiter->done ? ResultOf(waiter->status) : kChildStillRunning;
}

int32_t LXWaitingCenter::GetSignalOf(LXProcessWaiter* waiter)
{
    const std::lock_guard lock(fMutex);
    const bool signalled = waiter->done && waiter->status != kNoChildStatus && WIFSIGNALED(waiter->status);
    return signalled ? WTERMSIG(waiter->status) : 0;
}

bool LXWaitingCenter::MainThreadLoop()
{
    // The main thread does not block here; a held mutex just makes it report false.
    const std::unique_lock lock(fMutex, std::try_to_lock);
    if (!lock.owns_lock())
        return false;
    for (const auto& waiter : fWaiters) {
        if (waiter->processID == 0 || waiter->waiting || waiter->done)
            continue;
        int status = kNoChildStatus;
        // A negative ID is not passed on, because waitpid would take it for a process group or for
        // any child.
        const int32_t collected = waiter->processID < 0 ? -1 : DoWaitPID(waiter->processID, status, WNOHANG);
        if (collected != 1) {
            MarkDone(*waiter, collected == 0 ? status : kNoChildStatus);
            waiter->processID = 0;
        }
    }
    RemoveFinished();
    return true;
}

// ---- LXChildProcess --------------------------------------------------------------------------------

LXChildProcess::LXChildProcess(const char* path, const char* const* argv, const char* const* envp,
                               int stdinFD, int stdoutFD, int stderrFD)
{
    if (!path || !*path)
        LException::Throw(kErrParam);
    Start(path, argv, envp, {stdinFD, stdoutFD, stderrFD});
}

LXChildProcess::LXChildProcess(const LXArgvList& arguments, int stdinFD, int stdoutFD, int stderrFD)
{
    if (arguments.Count() == 0 || !*arguments[0])
        LException::Throw(kErrParam);
    Start(arguments[0], arguments.Argv(), nullptr, {stdinFD, stdoutFD, stderrFD});
}

void LXChildProcess::Start(const char* path, const char* const* argv, const char* const* envp,
                           const int (&fds)[3])
{
    // A missing or empty argument array becomes one holding just the path, so argv[0] exists for
    // the environment below.
    const char* const lone[] = {path, nullptr};
    if (!argv || !argv[0])
        argv = lone;
    std::vector<std::string> environment;
    std::vector<char*> environmentPointers;
    if (!envp) {
        environment = ChildEnvironment(argv[0]);
        // Pointers are taken once the vector is complete, because growing it could move the
        // strings. Both vectors live until the spawn has returned.
        for (std::string& entry : environment)
            environmentPointers.push_back(entry.data());
        environmentPointers.push_back(nullptr);
        envp = environmentPointers.data();
    }

    SpawnPlan plan;
    for (int target = 0; target < 3; ++target)
        plan.Descriptor(target, fds[target]);
    plan.Finish();

    LXWaitingCenter& center = LXWaitingCenter::GetWaitingCenter();
    // The record is made before the child, so failing to allocate it cannot leave a running child
    // that the center does not know.
    fWaiter = center.AddWaiter();
    pid_t processID = 0;
    const int error =
        plan.Spawn(processID, path, const_cast<char* const*>(argv), const_cast<char* const*>(envp));
    if (error == 0) {
        fProcessID = processID;
        center.SetPID(fWaiter, processID, OpenProcessFD(processID));
        return;
    }
    // The code is shifted to where waitpid keeps an exit code: 127 << 8 is 32512, which ResultOf
    // turns back into 127.
    if (IsExecError(error)) {
        // As a shell reports a program that it cannot run.
        center.SetDone(fWaiter, kChildCannotRun << 8);
        return;
    }
    // Marking the record done first lets UnrefWaiter erase it at once. The reference must be
    // dropped here, because the destructor does not run when the constructor throws.
    center.SetDone(fWaiter, kNoChildStatus);
    center.UnrefWaiter(fWaiter);
    fWaiter = nullptr;
    LException::Throw(error == ENOMEM || error == EAGAIN ? kErrNotEnoughMemory : kErrParam);
}

LXChildProcess::~LXChildProcess()
{
    // Letting go neither ends the child nor waits for it; the center reaps it later.
    if (fWaiter)
        LXWaitingCenter::GetWaitingCenter().UnrefWaiter(fWaiter);
}

int32_t LXChildProcess::GetResult(bool wait)
{
    return LXWaitingCenter::GetWaitingCenter().GetResultOn(fWaiter, wait);
}

int32_t LXChildProcess::GetTerminationSignal()
{
    return LXWaitingCenter::GetWaitingCenter().GetSignalOf(fWaiter);
}

int32_t LXChildProcess::GetProcessID() const
{
    return fProcessID;
}

int32_t LXChildProcess::System(const char* commandLine)
{
    LXArgvList arguments;
    const bool background = arguments.AddTokenized(commandLine ? commandLine : "") == 1;
    if (arguments.Count() == 0)
        return kChildCannotRun;
    LXChildProcess child(arguments[0], arguments.Argv(), nullptr, 0, 1, 2);
    // For "/bin/sleep 5 &" this looks once and normally gives -1; the child runs on after its
    // object is destroyed.
    return child.GetResult(!background);
}

bool LXChildProcess::PerformMainThreadCleanups()
{
    return LXWaitingCenter::GetWaitingCenter().MainThreadLoop();
}
