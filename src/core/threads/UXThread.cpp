/*
 * Carries locks, waits, thread references, priorities and clocks down to POSIX and Linux calls. A
 * recursive mutex keeps its owner and depth itself and takes the native mutex only for the
 * outermost Lock; its Wait hands that same native mutex to a condition, which releases it while
 * the thread sleeps. A reference made by Self carries the kernel's id, which the nice-level
 * priorities need, while one from NewThread has only the handle. Init must run before the two time
 * bases are used, since it places both clocks on the LXTimeStamp scale.
 */
#include "core/threads/UXThread.h"

#include "platform/Errors.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

std::atomic<bool> UXThread::sInited{false};

LXLowThreadRef LXLowThreadRef::Self()
{
    // Owners are compared often; the kernel's id of a thread never changes.
    static thread_local const pid_t kernelID = gettid();
    return LXLowThreadRef(pthread_self(), kernelID);
}

bool LXLowThreadRef::operator==(const LXLowThreadRef& other) const
{
    // Two null references are equal, and a null one never equals a real one. The kernel ids are
    // left out of the comparison because a reference from NewThread holds 0 there and must still
    // equal the thread's own Self.
    if (!fValid || !other.fValid)
        return fValid == other.fValid;
    return pthread_equal(fHandle, other.fHandle) != 0;
}

LXLowMutex::LXLowMutex()
{
    pthread_mutex_init(&fMutex, nullptr);
}

LXLowMutex::~LXLowMutex()
{
    pthread_mutex_destroy(&fMutex);
}

bool LXLowRecursiveMutex::IsOwnedByCaller() const
{
    return pthread_equal(fOwner.load(std::memory_order_relaxed), pthread_self()) != 0;
}

int32_t LXLowRecursiveMutex::Lock()
{
    // Only the owner gets past this test, so fCount needs no atomic: it is touched only while the
    // native mutex is held.
    if (IsOwnedByCaller()) {
        ++fCount;
        return kNoErr;
    }
    pthread_mutex_lock(Native());
    fOwner.store(pthread_self(), std::memory_order_relaxed);
    fCount = 1;
    return kNoErr;
}

int32_t LXLowRecursiveMutex::Unlock()
{
    if (!IsOwnedByCaller() || fCount <= 0)
        return kErrParam;
    if (--fCount == 0) {
        // The owner is cleared while the mutex is still held; done after the unlock, it could wipe
        // out the handle that the next owner has just stored.
        fOwner.store(0, std::memory_order_relaxed);
        pthread_mutex_unlock(Native());
    }
    return kNoErr;
}

int32_t LXLowRecursiveMutex::Count() const
{
    return IsOwnedByCaller() ? fCount : kErrParam;
}

int32_t LXLowRecursiveMutex::Wait(LXLowCondition& condition, const LXTimeStamp& deadline)
{
    if (!IsOwnedByCaller())
        return kErrParam;
    // However deep the nesting, the native mutex is locked once, so one release by the condition
    // frees it. At depth 3 the 3 is kept here, other threads find the mutex free during the wait,
    // and the 3 is put back afterwards.
    const int32_t saved = fCount;
    fOwner.store(0, std::memory_order_relaxed);
    fCount = 0;
    // A timeout and a signal both end in kNoErr, so the caller has to test again what it waited
    // for.
    condition.Wait(*this, deadline);
    fOwner.store(pthread_self(), std::memory_order_relaxed);
    fCount = saved;
    return kNoErr;
}

LXLowCondition::LXLowCondition()
{
    pthread_cond_init(&fCondition, nullptr);
}

LXLowCondition::~LXLowCondition()
{
    pthread_cond_destroy(&fCondition);
}

void LXLowCondition::Signal()
{
    pthread_cond_signal(&fCondition);
}

void LXLowCondition::Broadcast()
{
    pthread_cond_broadcast(&fCondition);
}

int32_t LXLowCondition::SignalToThread_NP(const LXLowThreadRef& thread)
{
    if (thread.IsNull())
        return kErrParam;
    return pthread_cond_broadcast(&fCondition) == 0 ? kNoErr : kErrParam;
}

bool LXLowCondition::Wait(LXLowMutex& mutex, const LXTimeStamp& deadline)
{
    if (deadline == LXTimeStamp::sNever)
        return false;
    if (deadline == LXTimeStamp::sForever) {
        while (pthread_cond_wait(&fCondition, mutex.Native()) == EINTR) {
        }
        return true;
    }
    timespec until{};
    deadline.MakeTimespec(&until);
    for (;;) {
        const int result = pthread_cond_timedwait(&fCondition, mutex.Native(), &until);
        if (result == EINTR && deadline.IsFuture())
            continue;
        // A timeout is an error code here, not 0, and so gives false. POSIX also allows a wake-up
        // without a signal, which gives true.
        return result == 0;
    }
}

LXSpecific::LXSpecific()
{
    // No destructor is registered, so a value still in the slot when its thread ends is not freed
    // by the system.
    pthread_key_create(&fKey, nullptr);
}

LXSpecific::~LXSpecific()
{
    pthread_key_delete(fKey);
}

void* LXSpecific::Get() const
{
    return pthread_getspecific(fKey);
}

void LXSpecific::Set(void* value)
{
    pthread_setspecific(fKey, value);
}

int UXThread::Init()
{
    // The exchange lets one caller through; later calls return at once and leave the time bases as
    // they are.
    if (sInited.exchange(true))
        return kNoErr;
    const LXTimeStamp now = LXTimeStamp::Now();
    // The origin is the stamp at which Microseconds() would have read 0, and one unit is 1000 ns.
    // With now at 5,000,000,000 ns and the counter at 2,000,000, the origin is 3,000,000,000.
    LXMicrosecondsTimeBase::sTimeBase =
        LXTimeBase(LXTimeStamp(now.Value() - Microseconds() * 1000), LXDuration(1000));

    // The absolute clock is read on both sides of the time stamps so that the two halves of the
    // reading error cancel.
    const double c0 = AbsoluteTime();
    const LXTimeStamp t0 = LXTimeStamp::Now();
    const LXTimeStamp t1 = LXTimeStamp::Now();
    const double c1 = AbsoluteTime();
    // Midpoint of the stamps less midpoint of the clock readings: stamps of 100 and 104 ns with
    // readings of 40 and 50 ns give 102 - 45 = 57.
    const int64_t origin =
        t0.Value() + int64_t(double((t1 - t0).Value()) * 0.5) - int64_t((c0 * 1e9 + c1 * 1e9) * 0.5);
    LXCFAbsoluteTimeTimeBase::sTimeBase =
        LXTimeBase(LXTimeStamp(origin), LXDuration(LXDuration::kNanosPerSecond));
    return kNoErr;
}

LXLowThreadRef UXThread::NewThread(void* (*start)(void*), void* data, int* error)
{
    pthread_t handle{};
    const int result = pthread_create(&handle, nullptr, start, data);
    if (error)
        *error = result;
    if (result != 0)
        return LXLowThreadRef();
    // The new thread's kernel id is not known here. Under a normal policy GetSchedPriority
    // therefore answers -ESRCH for this reference, and SetSchedPriority EINVAL.
    return LXLowThreadRef(handle, 0);
}

bool UXThread::JoinOther(LXLowThreadRef thread, void** result)
{
    return !thread.IsNull() && pthread_join(thread.Handle(), result) == 0;
}

void UXThread::ExitSelf(void* result)
{
    pthread_exit(result);
}

namespace {

constexpr int kNormalPriorities = 40;  // nice 19 .. -20

bool IsRealTime(int policy)
{
    return policy == SCHED_FIFO || policy == SCHED_RR;
}

}  // namespace

int UXThread::GetSchedPriority(LXLowThreadRef thread)
{
    if (thread.IsNull())
        return -EINVAL;
    int policy = 0;
    sched_param parameters{};
    if (const int result = pthread_getschedparam(thread.Handle(), &policy, &parameters))
        return -result;
    if (IsRealTime(policy))
        return kNormalPriorities + parameters.sched_priority;
    // An id of 0 would make getpriority report on the caller instead of the thread asked about.
    if (thread.KernelID() == 0)
        return -ESRCH;
    // -1 is also a valid nice level (priority 21), so only errno tells a failure from a result.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, id_t(thread.KernelID()));
    if (errno != 0)
        return -errno;
    // Nice 19 becomes 1, nice 0 becomes 20 and nice -20 becomes 40.
    return 20 - nice;
}

int UXThread::SetSchedPriority(LXLowThreadRef thread, int priority)
{
    if (thread.IsNull() || priority < 1)
        return EINVAL;
    int policy = 0;
    sched_param parameters{};
    if (const int result = pthread_getschedparam(thread.Handle(), &policy, &parameters))
        return result;
    if (IsRealTime(policy)) {
        // The policy is kept: 45 sets real-time priority 5, while 20 would give -20, which the
        // system refuses.
        parameters.sched_priority = priority - kNormalPriorities;
        return pthread_setschedparam(thread.Handle(), policy, &parameters);
    }
    if (priority > kNormalPriorities || thread.KernelID() == 0)
        return EINVAL;
    return setpriority(PRIO_PROCESS, id_t(thread.KernelID()), 20 - priority) == 0 ? 0 : errno;
}

int UXThread::Sleep(const LXTimeStamp& until)
{
    constexpr int64_t kShortest = 300;
    // Till() would overflow at the two special deadlines.
    int64_t left = kShortest;
    if (until == LXTimeStamp::sForever)
        left = INT64_MAX;
    else if (until != LXTimeStamp::sNever)
        left = until.Till().Value();
    timespec pause{};
    // The stamp only serves to split a length of time into seconds and nanoseconds. A deadline
    // already past gives a negative length, which is raised to 300 ns.
    LXTimeStamp(std::max(left, kShortest)).MakeTimespec(&pause);
    // When a signal interrupts it, nanosleep writes the time left into pause, so the next round
    // sleeps only the rest.
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
    return kNoErr;
}

int UXThread::Sleep(long microseconds)
{
    return Sleep(LXTimeStamp::MicrosecondsFromNow(microseconds));
}

int UXThread::EnterHighLevel()
{
    sched_param parameters{};
    parameters.sched_priority = sched_get_priority_min(SCHED_RR);
    return pthread_setschedparam(pthread_self(), SCHED_RR, &parameters);
}

int UXThread::ExitHighLevel()
{
    // SCHED_OTHER accepts no priority but 0, which the empty braces supply.
    sched_param parameters{};
    return pthread_setschedparam(pthread_self(), SCHED_OTHER, &parameters);
}

int64_t UXThread::Microseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

double UXThread::AbsoluteTime()
{
    constexpr double kSecondsFrom1970To2001 = 978307200.0;
    return double(LXTimeStamp::Now().Value()) / 1e9 - kSecondsFrom1970To2001;
}
