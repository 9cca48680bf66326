/*
 * Runs system threads as cooperative ones: in a group that has a token, one thread at a time goes
 * on, and it gives way only at a turn. One global, nestable lock guards the shared state. Other
 * threads leave requests through OuterControl, and the thread acts on them in InnerYield, where it
 * sleeps, waits, changes group or ends. A kill is such a request too: it is thrown as an exception
 * at the target's next turn. Ended threads delete themselves and are joined by the main thread
 * later.
 */
#include "core/threads/LXThread.h"

#include "core/LException.h"
#include "core/Log.h"
#include "core/threads/LXMainThreadSwitcher.h"
#include "core/threads/LXThreadGlobals.h"
#include "core/threads/LXThreadSet.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <unistd.h>

using threads_detail::EnterSelfOperation;
using threads_detail::Glo;

std::atomic<LXThread::Globals*> LXThread::sGlo{nullptr};
// System threads that have ended but are not joined yet. Exit adds to the list and PerformJoins
// empties it, both under the global lock.
LXThread::DeletedToJoin::Node* LXThread::DeletedToJoin::sList = nullptr;

namespace {

// The first two are Yield's answers when no turn could be taken; the third is Delete's answer when
// a thread kills itself while one of its exceptions is alive.
constexpr int32_t kNotALayerThread = -1;
constexpr int32_t kLayerNotStarted = -2;
constexpr int32_t kKilledWhileUnwinding = -1;
// How long Delete waits before it tries again to wake a target that is blocked in I/O.
constexpr int64_t kIOCancelMilliseconds = 50;
constexpr int64_t kMainPauseMicroseconds = 40;
constexpr useconds_t kHighPriorityPauseMicroseconds = 100;

// Public operations ask this before they lock: inside a critical section they take no turn,
// because a turn would let other threads in halfway through.
bool HoldsLock(LXThread::Globals& g)
{
    return g.lock.Count() > 0;
}

}  // namespace

// ---- Groups

void LXThread::Group::Wait(LXThread* thread)
{
    // Threads of a group without a token run side by side, so there is nothing to wait for.
    if (!HasToken())
        return;
    LXThread::Globals& g = *Glo();
    const auto mustWait = [&] { return fBusy || (fPreferred && fPreferred != thread); };
    // A newcomer queues behind threads that are waiting already, even if the token is free at this
    // moment: the token has been signalled to one of them. The loop therefore waits at least once.
    if (mustWait() || fWaiters > 0) {
        ++fWaiters;
        do
            g.lock.Wait(fCondition, LXTimeStamp::sForever);
        while (mustWait());
        --fWaiters;
    }
    // The token is taken, and a reservation made for this thread is used up.
    fBusy = true;
    if (fPreferred == thread)
        fPreferred = nullptr;
}

// Gives the token back. With a `target` the token is also reserved for it, so no other thread can
// slip in before it wakes. The target must be waiting in this very group, or the reservation would
// hold up everyone else; InnerYield checks that.
void LXThread::Group::Signal(LXThread* /*thread*/, LXThread* target)
{
    if (!HasToken() || !fBusy)
        return;
    fBusy = false;
    if (fWaiters <= 0)
        return;
    if (target) {
        fPreferred = target;
        fCondition.SignalToThread_NP(target->fThreadRef);
    } else {
        fCondition.Signal();
    }
}

// ---- Process-wide operations

void LXThread::EnterCritical()
{
    if (Globals* g = Glo())
        g->lock.Lock();
}

void LXThread::ExitCritical()
{
    if (Globals* g = Glo())
        g->lock.Unlock();
}

// Null on a thread that the layer does not know, and on one that has passed Exit.
LXThread* LXThread::Current()
{
    Globals* g = Glo();
    return g ? g->currentThread.Get() : nullptr;
}

LXThread* LXThread::MainThread()
{
    Globals* g = Glo();
    return g ? g->mainThread : nullptr;
}

int LXThread::Yield(LXThread* target)
{
    if (!Glo())
        return kLayerNotStarted;
    LXThread* self = Current();
    if (!self)
        return kNotALayerThread;
    return self->DoYield(target);
}

LXThread* LXThread::FindThreadByID(int32_t id)
{
    Globals* g = Glo();
    if (!g || id <= 0)
        return nullptr;
    // The lock is released again on return. A caller that goes on to use the thread should hold a
    // critical section of its own around the call, as Register does, or the thread may end in
    // between.
    StXCritical critical;
    for (LXThread* thread = g->table[id % Globals::kBuckets]; thread; thread = thread->fBucketLink) {
        if (thread->fID == id)
            return thread;
    }
    return nullptr;
}

void LXThread::BeginMainEventLoop()
{
    // Counted only on the main thread; calls from elsewhere are ignored. Nested event loops add
    // up, and other threads can read the depth without the lock.
    Globals* g = Glo();
    if (g && Current() == g->mainThread)
        g->mainEventLoopDepth.fetch_add(1);
}

void LXThread::EndMainEventLoop()
{
    Globals* g = Glo();
    if (g && Current() == g->mainThread)
        g->mainEventLoopDepth.fetch_sub(1);
}

int32_t LXThread::MainEventLoopDepth()
{
    Globals* g = Glo();
    return g ? g->mainEventLoopDepth.load() : 0;
}

// Sleeps without taking a turn: the thread keeps its group's token, so the rest of the group
// stands still meanwhile.
void LXThread::HardSleep(const LXTimeStamp& until)
{
    UXThread::Sleep(until);
}

// Costs a turn only when a kill is pending. While an exception of this thread is alive the turn
// returns without throwing, and the kill stays pending.
void LXThread::PrimitiveYieldOnError()
{
    LXThread* self = Current();
    if (!self)
        return;
    StXCritical critical;
    if (!self->fKillPending)
        return;
    try {
        self->InnerYield(kNoState, nullptr, Group::kKeep, LXTimeStamp::sForever, nullptr, false);
    } catch (...) {
        // InnerYield has released the lock before it threw. The guard must forget its hold, or it
        // would unlock a second time. The same pairing is found wherever a turn is taken under a
        // guard.
        critical.Dismiss();
        throw;
    }
}

// Gives up the group's token as well as the lock while it waits. The return does not tell a signal
// from a deadline or a resume, so the caller has to test its own condition again.
void LXThread::SetPrimWaitStateAndWaitAroundCritical(LXLowCondition& condition, const LXTimeStamp& deadline)
{
    Globals* g = Glo();
    if (!g)
        return;
    StXCritical critical;
    LXThread* self = Current();
    // A thread from outside the layer has no token or state to look after and waits on the
    // condition directly.
    if (!self) {
        g->lock.Wait(condition, deadline);
        return;
    }
    try {
        self->InnerYield(kWaiting, nullptr, Group::kKeep, deadline, &condition, false);
    } catch (...) {
        critical.Dismiss();
        throw;
    }
}

// ---- Threads

LXThread::LXThread(Runner* runner, Group::Code code)
    : fHomeGroup(code == Group::kKeep ? Group::kFreeLevel : code), fRequestedState(kSuspended),
      fRequestedGroup(fHomeGroup), fRunner(runner)
{
    Globals* g = Glo();
    if (!g)
        LException::Throw(kErrThreadProtocol);
    // The id and the table entry exist before the system thread does, so Start does not run for a
    // thread that cannot be found. The suspended state requested above holds the thread at its
    // first turn; a Resume that comes earlier replaces that request, and the thread then does not
    // stop at all.
    Register();
    int error = 0;
    if (!UXThread::NewThread(&ThreadWrapper, this, &error).IsNull())
        return;
    // Nothing of a thread the system refused may stay behind: no id in a set, no entry in the table.
    Unregister();
    LException::Throw(error == EAGAIN || error == ENOMEM ? kErrNotEnoughMemory : kErrParam);
}

// Wraps the calling thread as the main thread. It is running already, so no system thread is made
// and no request is left for a first turn.
LXThread::LXThread(const char* /*name*/)
    : fThreadRef(LXLowThreadRef::Self()), fState(kRunning), fCurrentGroup(Group::kTaskLevel),
      fHomeGroup(Group::kTaskLevel), fIsMain(true), fID(1), fLastRun(LXTimeStamp::Now())
{
}

LXThread::~LXThread() = default;

void LXThread::Register()
{
    Globals& g = *Glo();
    StXCritical critical;
    do {
        fID = g.nextThreadID;
        // Ids stay positive: after 2147483647 the unsigned sum masks to 0 and is then raised to
        // kFirstID. After such a wrap an id may still be in use, so the loop goes on until the
        // table has no thread with it.
        g.nextThreadID = int32_t((uint32_t(fID) + 1) & 0x7FFFFFFF);
        if (g.nextThreadID < Globals::kFirstID)
            g.nextThreadID = Globals::kFirstID;
    } while (FindThreadByID(fID));
    LXThread*& bucket = g.table[fID % Globals::kBuckets];
    fBucketLink = bucket;
    bucket = this;
    g.masterSet->AddThreadID(fID);
}

// Under the global lock.
void LXThread::RemoveFromTable()
{
    Globals& g = *Glo();
    // `link` points at the pointer that leads to the thread, so the head of a bucket needs no case
    // of its own.
    for (LXThread** link = &g.table[fID % Globals::kBuckets]; *link; link = &(*link)->fBucketLink) {
        if (*link == this) {
            *link = fBucketLink;
            break;
        }
    }
    fBucketLink = nullptr;
}

// Under the global lock. Notified sets learn that the thread ended and with which error.
void LXThread::LeaveSets(bool notify)
{
    Globals& g = *Glo();
    LXThreadSet* set = g.masterSet;
    do {
        // Taken before the set is told, since `set` is not used again after the call. The walk
        // starts at the master set and ends when the ring comes back to it.
        LXThreadSet* next = set->NextInRing();
        set->RemoveAndNotify(fID, notify);
        set = next;
    } while (set != g.masterSet);
}

// For a thread that was never started: the sets drop it without reporting an end.
void LXThread::Unregister()
{
    StXCritical critical;
    LeaveSets(false);
    RemoveFromTable();
}

// Any exception that leaves a thread's body is a failure its controller must see, never a success.
void LXThread::RecordEscapedFailure()
{
    // Must be called from a catch block, where there is a current exception to ask for its code.
    const int32_t code = CurrentExceptionCode();
    StXCritical critical;
    // The first error wins: a kill in progress keeps the code its killer gave, and one stored with
    // SetError stays. A code of 0 becomes kErrUserCanceled, as 0 would read as success.
    if (!fThrowingKill && fKillError == 0)
        fKillError = code != 0 ? code : kErrUserCanceled;
}

bool LXThread::IsCaller() const
{
    return Current() == this;
}

// Start ends by deleting the thread object, so nothing may be read from it afterwards.
void* LXThread::ThreadWrapper(void* thread)
{
    static_cast<LXThread*>(thread)->Start();
    return nullptr;
}

void LXThread::Start()
{
    Globals& g = *Glo();
    g.lock.Lock();
    // Set by the thread itself, as the constructor does not keep the reference that NewThread
    // returns.
    fThreadRef = LXLowThreadRef::Self();
    const int priority = UXThread::GetSchedPriority(fThreadRef);
    if (priority > 0)
        fCurrentPriority = fMaximumPriority = priority;
    g.currentThread.Set(this);

    Runner* runner = nullptr;
    try {
        // Acts on the request made at creation: the thread stays suspended until it is resumed.
        InnerYield(kNoState, nullptr, Group::kKeep, LXTimeStamp::sForever, nullptr, false);
        // Read only after the turn: while the thread was suspended, the runner may have been
        // destroyed by its maker and the field cleared.
        runner = fRunner;
        g.lock.Unlock();
    } catch (...) {
        LogCaught();
        // Killed before it ever ran; the turn has released the lock.
        RecordEscapedFailure();
    }
    // Null when the thread was killed before it ran, so the body is skipped and only the clean-up
    // below remains.
    if (runner) {
        fLastRun = LXTimeStamp::Now();
        try {
            runner->Run();
        } catch (...) {
            LogCaught();
            RecordEscapedFailure();
        }
    }
    // A body that left its critical sections open would stop every other thread.
    while (HoldsLock(g))
        g.lock.Unlock();
    ExitSelf();
}

// Ends the calling thread and does not return to a usable object. It does nothing for the main
// thread, for another thread, or inside nested critical sections.
void LXThread::ExitSelf()
{
    Globals& g = *Glo();
    if (!IsCaller() || fState != kRunning || fIsMain || g.lock.Count() > 1)
        return;
    if (!HoldsLock(g))
        g.lock.Lock();
    // The body is over, so a kill that comes late has nothing left to interrupt.
    fKillPending = false;
    Runner* runner = fRunner;
    // Cleared before the delete: ~Runner sees that it is no longer the thread's runner and does
    // not try to kill the thread. The delete also means that a runner which is started has to come
    // from `new`.
    fRunner = nullptr;
    delete runner;
    // The destructors of the runner's subclasses have just run and may have changed the hold, so
    // it is checked once more.
    if (!HoldsLock(g))
        g.lock.Lock();
    // Goes to Exit, which takes the thread out of the table and the sets and releases the lock.
    // Nobody can find the object after that, so it can be deleted without the lock.
    InnerYield(kExiting, nullptr, Group::kKeep, LXTimeStamp::sForever, nullptr, true);
    delete this;
}

void LXThread::Exit()
{
    Globals& g = *Glo();
    // Reached from InnerYield, which has already given the token back. The lock is held until the
    // last line, so other threads see the thread either whole or gone.
    fState = kExiting;
    LeaveSets(true);
    RemoveFromTable();
    if (fJoiner) {
        // This cleared link is how the waiting Delete learns that its target has ended; the resume
        // only cuts its sleep short.
        fJoiner->fJoining = nullptr;
        fJoiner->OuterControl(kRunning, Group::kKeep, LXTimeStamp::sForever);
        fJoiner = nullptr;
    }
    // A thread cannot join itself, so its reference is left for the main thread.
    DeletedToJoin::Push(fThreadRef);
    LXMainThreadSwitcher::RemoveRequestsBy(this);
    g.currentThread.Set(nullptr);
    g.lock.Unlock();
}

// Leaves a request for another thread; the caller holds the global lock. A thread that is running
// sees it at its next turn, not at once. A newer state replaces one that has not been acted on
// yet.
int LXThread::OuterControl(State state, Group::Code code, const LXTimeStamp& deadline)
{
    if (state != kNoState) {
        // A sleeper that is asked to suspend is not woken: it finds the request when its sleep is
        // over.
        if ((fState == kSleeping || fState == kSuspended) && state != kSuspended)
            fOwnCondition.Broadcast();
        // The condition belongs to some other object and may have more waiters, so only this
        // thread is signalled.
        if (fState == kWaiting && fWaitCondition)
            fWaitCondition->SignalToThread_NP(fThreadRef);
        fRequestedState = state;
        fRequestDeadline = deadline;
    }
    if (code != Group::kKeep)
        fRequestedGroup = code;
    return kNoErr;
}

// The turn: the thread calls it on itself with the global lock held. It returns with the lock
// still held, but has released it when it throws or when the thread exits. `kNoState` means to act
// on a pending request, or else just to let others go first. `noThrow` is for destructors and for
// waits that must not be cut short by a kill.
int LXThread::InnerYield(State state, LXThread* target, Group::Code code, const LXTimeStamp& deadlineIn,
                         LXLowCondition* condition, bool noThrow)
{
    Globals& g = *Glo();
    LXTimeStamp deadline = deadlineIn;
    for (;;) {
        if (fHighPriority)
            usleep(kHighPriorityPauseMicroseconds);
        // The token goes back before anything else, so the group can go on meanwhile. `kReady`
        // here means that the token was won in an earlier round of this loop.
        if (fState == kRunning || fState == kReady) {
            // Only a target that is already waiting for this group's token can be handed it;
            // otherwise the next waiter gets it.
            const bool handOver = target && target != this && target->fState == kReady &&
                                  target->fCurrentGroup == fCurrentGroup;
            g.groups[fCurrentGroup].Signal(this, handOver ? target : nullptr);
        }
        const bool exceptionActive = fInException;
        // A pending kill or a living exception overrides the state asked for: the thread does not
        // sleep or wait but goes straight for the token.
        if (!noThrow && (fKillPending || exceptionActive)) {
            state = kRunning;
        } else if (state == kNoState || fRequestedState == kExiting) {
            // The request is used up here. With an explicit state it is left alone, and the waits
            // below notice it and end early.
            if (fRequestedState != kNoState) {
                state = fRequestedState;
                deadline = fRequestDeadline;
                condition = fRequestCondition;
                fRequestedState = kNoState;
                fRequestCondition = nullptr;
                fRequestDeadline = LXTimeStamp::sForever;
            } else {
                // A thread that is ready takes another round for the token.
                state = fState == kReady ? kRunning : fState;
            }
        }
        // The group comes from the first that applies: the caller's code, the locked group during
        // an exception, a request from outside, the present group.
        if (code == Group::kKeep) {
            if (exceptionActive) {
                // While an exception is alive the thread goes to its locked group, the task level.
                code = fLockedGroup != Group::kKeep ? fLockedGroup : fCurrentGroup;
            } else if (fRequestedGroup != Group::kKeep) {
                code = fRequestedGroup;
                fRequestedGroup = Group::kKeep;
            } else {
                code = fCurrentGroup;
            }
        }
        fCurrentGroup = code;
        fWaitCondition = nullptr;

        switch (state) {
        case kRunning:
            // Marks the thread as waiting for the token, which makes it eligible for a hand-over.
            fState = kReady;
            g.groups[fCurrentGroup].Wait(this);
            break;
        case kWaiting:
            fState = kWaiting;
            // Published so that OuterControl can find the condition and end the wait.
            fWaitCondition = condition;
            // A request made while the thread was still on its way here (a resume, a request for the
            // main thread) has signalled nobody: it is acted on at once instead of at the deadline.
            if (condition && fRequestedState == kNoState)
                g.lock.Wait(*condition, deadline);
            break;
        case kSleeping:
            fState = kSleeping;
            // Loops because a wake-up alone proves nothing; only a request or the deadline ends
            // the sleep.
            while (fRequestedState == kNoState && deadline.IsFuture())
                g.lock.Wait(fOwnCondition, deadline);
            break;
        case kSuspended:
            fState = kSuspended;
            while (fRequestedState == kNoState)
                g.lock.Wait(fOwnCondition, LXTimeStamp::sForever);
            break;
        // The lock is already released here, and the caller goes on to delete the thread.
        case kExiting: Exit(); return kNoErr;
        default: return kErrThreadProtocol;
        }

        if (state == kRunning) {
            if (!noThrow && (fKillPending || exceptionActive))
                break;
        } else if (fRequestedState == kNoState) {
            // A wait is over, but the token is not won yet. A sleep of 100 ms, for instance, takes
            // two rounds: the first sleeps and leaves this request, the second acts on it, queues
            // for the token and ends the loop. A request that came from outside is kept instead.
            fRequestedState = kRunning;
        }
        deadline = LXTimeStamp::sForever;
        // A request that arrived while the thread queued for the token calls for another round,
        // which starts by giving the token back.
        if (fRequestedState == kNoState && fRequestedGroup == Group::kKeep)
            break;
        state = kNoState;
        code = Group::kKeep;
        target = nullptr;
        condition = nullptr;
    }

    fState = kRunning;
    fWaitCondition = nullptr;
    fLastRun = LXTimeStamp::Now();
    if (noThrow || fInException) {
        // Ended threads are joined after every turn of the main thread, so that none is left over
        // when it waits for a kill.
        if (fIsMain)
            DeletedToJoin::PerformJoins();
        return kNoErr;
    }
    if (fKillPending) {
        // A kill always carries an error: 0 is thrown as 1.
        const int32_t error = fKillError != 0 ? fKillError : 1;
        fKillPending = false;
        // From here on MarkKilled and RecordEscapedFailure leave the error alone, so the code of
        // this kill is the one reported.
        fThrowingKill = true;
        // Released before the throw, so callers must not unlock on the way out of an exception.
        g.lock.Unlock();
        LException::Throw(error);
    }
    if (fIsMain) {
        // Requests run without the lock, also when the main thread waits inside a synchronisation
        // object, which holds it more than once.
        const int32_t holds = g.lock.Count();
        // With the lock held twice, for example, it is released twice, the requests run, and it is
        // taken twice again, so the caller finds its count unchanged.
        for (int32_t hold = 0; hold < holds; ++hold)
            g.lock.Unlock();
        LXMainThreadSwitcher::ProcessRequestsToMain();
        for (int32_t hold = 0; hold < holds; ++hold)
            g.lock.Lock();
        DeletedToJoin::PerformJoins();
    }
    return kNoErr;
}

int LXThread::DoYield(LXThread* target)
{
    if (!IsCaller())
        return kNoErr;
    Globals& g = *Glo();
    // Inside a critical section no turn is taken; the lock and unlock then only raise and lower
    // the count.
    const bool held = HoldsLock(g);
    g.lock.Lock();
    if (!held)
        InnerYield(kNoState, target, Group::kKeep, LXTimeStamp::sForever, nullptr, false);
    g.lock.Unlock();
    return kNoErr;
}

// For another thread this only leaves a request and returns at once. For the caller it sleeps
// until the time comes or a request or kill ends the sleep.
int LXThread::Sleep(const LXTimeStamp& until, LXThread* target)
{
    Globals& g = *Glo();
    if (!IsCaller()) {
        StXCritical critical;
        if (fState == kNew)
            return kErrThreadProtocol;
        return OuterControl(kSleeping, Group::kKeep, until);
    }
    // On success the lock is held, and it is released by hand below. A guard would be wrong here,
    // because a turn that throws has released it already.
    if (const int32_t error = EnterSelfOperation(g))
        return error;
    const int result = InnerYield(kSleeping, target, Group::kKeep, until, nullptr, false);
    g.lock.Unlock();
    return result;
}

int LXThread::Sleep(int ms, LXThread* target)
{
    return Sleep(LXTimeStamp::MillisecondsFromNow(ms), target);
}

int LXThread::Suspend(LXThread* target)
{
    Globals& g = *Glo();
    if (!IsCaller()) {
        StXCritical critical;
        // A running target goes on until its next turn; it is not stopped in the middle of its
        // work.
        return OuterControl(kSuspended, Group::kKeep, LXTimeStamp::sForever);
    }
    if (const int32_t error = EnterSelfOperation(g))
        return error;
    const int result = InnerYield(kSuspended, target, Group::kKeep, LXTimeStamp::sForever, nullptr, false);
    g.lock.Unlock();
    return result;
}

// Also cancels a suspend or sleep that the target has not acted on yet, since the newer request
// replaces it.
int LXThread::Resume()
{
    if (IsCaller())
        return kErrThreadProtocol;
    StXCritical critical;
    return OuterControl(kRunning, Group::kKeep, LXTimeStamp::sForever);
}

// Kills the thread. With `wait` it returns when the target has ended; without, it gives the target
// one turn and longer only while the target is in I/O. The result is kNoErr in both cases, so it
// does not prove that the thread is gone.
int LXThread::Delete(int error, bool wait)
{
    Globals& g = *Glo();
    LXThread* caller = Current();
    if (!caller)
        return kErrThreadProtocol;
    if (const int32_t failure = EnterSelfOperation(g))
        return failure;
    if (caller == this) {
        fKillError = error;
        fKillPending = true;
        // Throws the kill error, unless an exception of this thread is alive.
        InnerYield(kNoState, nullptr, Group::kKeep, LXTimeStamp::sForever, nullptr, false);
        g.lock.Unlock();
        return kKilledWhileUnwinding;
    }
    // Each thread has one link in each direction. A second killer, or a caller already waiting for
    // another thread, would overwrite a link that is in use.
    if (fState == kExiting || fJoiner || caller->fJoining) {
        g.lock.Unlock();
        return kErrThreadProtocol;
    }
    MarkKilled(error);
    fJoiner = caller;
    caller->fJoining = this;
    OuterControl(kRunning, Group::kKeep, LXTimeStamp::sForever);
    for (;;) {
        LXTimeStamp deadline = wait ? LXTimeStamp::sForever : LXTimeStamp::sNever;
        // A target blocked in a system call does not wait on a condition, so it is woken through
        // its runner. This is repeated every 50 ms, as it may have entered a new call in the
        // meantime.
        if (fState == kRunning && fIODepth > 0) {
            if (fRunner)
                fRunner->CancelPendingIO();
            deadline = LXTimeStamp::MillisecondsFromNow(kIOCancelMilliseconds);
        }
        // These turns do not throw: a caller that is killed itself must not leave while the target
        // still points to it through `fJoiner`.
        if (deadline == LXTimeStamp::sNever)
            caller->InnerYield(kNoState, nullptr, Group::kKeep, LXTimeStamp::sForever, nullptr, true);
        else
            caller->InnerYield(kSleeping, nullptr, Group::kKeep, deadline, nullptr, true);
        // The ended target has cleared the link and is gone: `this` must not be touched again.
        if (!caller->fJoining)
            break;
        // The link is still set, so the target still exists and may be looked at.
        if (wait || (fState == kRunning && fIODepth > 0))
            continue;
        // Gives up waiting. The kill stays in force, but the target's end will no longer be
        // reported to this caller.
        fJoiner = nullptr;
        caller->fJoining = nullptr;
        break;
    }
    g.lock.Unlock();
    return kNoErr;
}

// Called with the global lock held. A thread that is already unwinding from a kill keeps its first
// error and is not killed again.
void LXThread::MarkKilled(int32_t error)
{
    if (!fThrowingKill) {
        fKillError = error;
        fKillPending = true;
    }
}

// Called with the global lock held. A request from another thread can end the pause early, but a
// kill is not thrown here.
void LXThread::PauseQuietly(const LXTimeStamp& until)
{
    InnerYield(kSleeping, nullptr, Group::kKeep, until, nullptr, true);
}

// ---- The group stack

int LXThread::PushGroup(Group::Code code)
{
    // The main thread stays at the task level, so it may push only that.
    Globals* g = Glo();
    if (!g || code < Group::kFreeLevel || code > Group::kGroup5 || (fIsMain && code != Group::kTaskLevel))
        return kErrThreadProtocol;
    if (!IsCaller()) {
        StXCritical critical;
        if (fGroupStackDepth >= kGroupStackSize)
            return kErrThreadProtocol;
        // The old home group goes on the stack and `code` takes its place. A thread at home at the
        // task level that pushes the free level has the task level stored at index 0, and PopGroup
        // brings it back.
        fGroupStack[fGroupStackDepth++] = int8_t(fHomeGroup);
        fHomeGroup = code;
        // A locked thread does not move now. Its new home group counts once the lock on the group
        // is lifted.
        if (fLockedGroup == Group::kKeep)
            OuterControl(kNoState, code, LXTimeStamp::sForever);
        return kNoErr;
    }
    if (const int32_t error = EnterSelfOperation(*g))
        return error;
    if (fGroupStackDepth >= kGroupStackSize) {
        g->lock.Unlock();
        return kErrThreadProtocol;
    }
    fGroupStack[fGroupStackDepth++] = int8_t(fHomeGroup);
    fHomeGroup = code;
    // The thread decides its group itself now; an earlier request from outside is stale.
    fRequestedGroup = Group::kKeep;
    int result = kNoErr;
    try {
        result = InnerYield(kNoState, nullptr, fLockedGroup != Group::kKeep ? Group::kKeep : code,
                            LXTimeStamp::sForever, nullptr, false);
    } catch (...) {
        // Killed on the way: the turn released the lock, and the push is undone.
        StXCritical critical;
        // A guard whose constructor throws gets no destructor call, so nobody else would pop this
        // entry.
        fHomeGroup = Group::Code(fGroupStack[--fGroupStackDepth]);
        throw;
    }
    g->lock.Unlock();
    return result;
}

int LXThread::PopGroup()
{
    return PopGroup(false);
}

int LXThread::PopGroup(bool noThrow)
{
    Globals* g = Glo();
    if (!g)
        return kErrThreadProtocol;
    if (!IsCaller()) {
        StXCritical critical;
        if (fGroupStackDepth <= 0)
            return kErrThreadProtocol;
        fHomeGroup = Group::Code(fGroupStack[--fGroupStackDepth]);
        if (fLockedGroup == Group::kKeep)
            OuterControl(kNoState, fHomeGroup, LXTimeStamp::sForever);
        return kNoErr;
    }
    if (const int32_t error = EnterSelfOperation(*g))
        return error;
    if (fGroupStackDepth <= 0) {
        g->lock.Unlock();
        return kErrThreadProtocol;
    }
    fHomeGroup = Group::Code(fGroupStack[--fGroupStackDepth]);
    int result = kNoErr;
    // During an exception only the home group is restored. The thread stays where it is locked,
    // and ResetLException moves it to its home group later.
    if (!fInException) {
        fRequestedGroup = Group::kKeep;
        result = InnerYield(kNoState, nullptr, fLockedGroup != Group::kKeep ? Group::kKeep : fHomeGroup,
                            LXTimeStamp::sForever, nullptr, noThrow);
    }
    g->lock.Unlock();
    return result;
}

// Pins the thread to the group that is its home now. Later pushes and pops change the home group
// but do not move the thread; a second call leaves the first pin in place.
int LXThread::LockGroup()
{
    StXCritical critical;
    if (fLockedGroup == Group::kKeep)
        fLockedGroup = fHomeGroup;
    return kNoErr;
}

int LXThread::UnlockGroup()
{
    return UnlockGroup(false);
}

int LXThread::UnlockGroup(bool noThrow)
{
    Globals* g = Glo();
    if (!g)
        return kErrThreadProtocol;
    if (!IsCaller()) {
        StXCritical critical;
        fLockedGroup = Group::kKeep;
        return OuterControl(kNoState, fHomeGroup, LXTimeStamp::sForever);
    }
    if (const int32_t error = EnterSelfOperation(*g))
        return error;
    fLockedGroup = Group::kKeep;
    fRequestedGroup = Group::kKeep;
    // Goes to the present home group, which pushes and pops may have changed since LockGroup.
    const int result = InnerYield(kNoState, nullptr, fHomeGroup, LXTimeStamp::sForever, nullptr, noThrow);
    g->lock.Unlock();
    return result;
}

// ---- I/O mode

void LXThread::EnterIOMode()
{
    // The turn comes before the count is raised, so a pending kill is thrown before the thread
    // blocks and `fIODepth` stays balanced. A caller that holds the lock only has the count
    // raised.
    Globals& g = *Glo();
    const bool held = HoldsLock(g);
    g.lock.Lock();
    if (!held && IsCaller())
        InnerYield(kNoState, nullptr, Group::kKeep, LXTimeStamp::sForever, nullptr, false);
    ++fIODepth;
    g.lock.Unlock();
}

void LXThread::ExitIOMode()
{
    Globals& g = *Glo();
    const bool held = HoldsLock(g);
    g.lock.Lock();
    // Lowered before the turn, so a kill thrown by the turn does not leave the thread marked as
    // doing I/O.
    if (fIODepth > 0)
        --fIODepth;
    if (!held && IsCaller())
        InnerYield(kNoState, nullptr, Group::kKeep, LXTimeStamp::sForever, nullptr, false);
    g.lock.Unlock();
}

// ---- State and priorities

int LXThread::GetState() const
{
    // A snapshot: the state may have changed by the time the caller looks at it.
    StXCritical critical;
    return fState;
}

int LXThread::GetGroup() const
{
    StXCritical critical;
    return fCurrentGroup;
}

int32_t LXThread::GetKillError() const
{
    StXCritical critical;
    return fKillError;
}

void LXThread::SetKillError(int32_t error)
{
    StXCritical critical;
    fKillError = error;
}

LXThread::Priority LXThread::GetPriority() const
{
    StXCritical critical;
    if (fHighPriority)
        return {true, 100};
    // No maximum is known, so there is no scale to measure against.
    if (fMaximumPriority <= 0)
        return {false, 100};
    // Rounds up, so the lowest priority does not show as 0. With a maximum of 40, a priority of 20
    // gives (2000 - 1) / 40 + 1 = 50 percent.
    const int32_t percent = (fCurrentPriority * 100 - 1) / fMaximumPriority + 1;
    return {false, std::clamp(percent, 1, 100)};
}

int LXThread::SetPriority(const Priority& priority)
{
    if (!IsCaller() || fIsMain)
        return kErrThreadProtocol;
    if (GetPriority() == priority)
        return kNoErr;
    StXCritical critical;
    if (priority.high) {
        // The ordinary priority is raised to its maximum before the high level is entered.
        if (fCurrentPriority != fMaximumPriority) {
            if (const int error = UXThread::SetSchedPriority(fThreadRef, fMaximumPriority))
                return error;
            fCurrentPriority = fMaximumPriority;
        }
        return DoSetHighPriority(true);
    }
    if (fHighPriority) {
        if (const int error = DoSetHighPriority(false))
            return error;
    }
    // The reverse of GetPriority, again rounded up: with a maximum of 40, 50 percent gives 1999 /
    // 100 + 1 = 20, and 1 percent gives 1 rather than 0.
    const int32_t wanted = std::clamp((fMaximumPriority * std::clamp(priority.percent, 1, 100) - 1) / 100 + 1,
                                      1, std::max(fMaximumPriority, 1));
    if (wanted == fCurrentPriority || fMaximumPriority <= 0)
        return kNoErr;
    if (const int error = UXThread::SetSchedPriority(fThreadRef, wanted))
        return error;
    fCurrentPriority = wanted;
    return kNoErr;
}

int LXThread::DoSetHighPriority(bool high)
{
    if (!IsCaller() || fIsMain)
        return kErrThreadProtocol;
    StXCritical critical;
    if (high == fHighPriority)
        return kNoErr;
    const int result = high ? UXThread::EnterHighLevel() : UXThread::ExitHighLevel();
    // The flag changes only when the system agreed, so it keeps telling the true level.
    if (result == 0)
        fHighPriority = high;
    return result;
}

// ---- Exception hooks

void LXThread::AmConstructingLException()
{
    // Counts the thread's living exceptions, copies included. Only the first one moves the thread
    // to the task level.
    LXThread* self = Current();
    if (self && ++self->fExceptionDepth == 1)
        self->BeginLException();
}

void LXThread::AmDestructingLException()
{
    LXThread* self = Current();
    // The last one gone brings the thread back to its home group. This runs in a destructor, so a
    // pending kill is not thrown here.
    if (self && self->fExceptionDepth > 0 && --self->fExceptionDepth == 0)
        self->ResetLException(true);
}

int LXThread::BeginLException()
{
    Globals* g = Glo();
    if (!g || !IsCaller())
        return kErrThreadProtocol;
    const bool held = HoldsLock(*g);
    g->lock.Lock();
    if (fInException) {
        g->lock.Unlock();
        return kErrThreadProtocol;
    }
    // Set before the push: with an exception alive its turn cannot throw, so the steps below run
    // to the end.
    fInException = true;
    if (held) {
        // Inside a critical section a turn would give up the caller's hold: the thread moves to the
        // task level at its next turn instead.
        if (fLockedGroup == Group::kKeep)
            fLockedGroup = Group::kTaskLevel;
        g->lock.Unlock();
        return kNoErr;
    }
    // The thread runs at the task level, whatever it pushes or pops, until the exception is gone.
    if (PushGroup(Group::kTaskLevel) != kNoErr)
        return kErrThreadProtocol;
    // The push has moved the thread to the task level. The lock pins it there, and the pop
    // restores the old home group without moving the thread.
    LockGroup();
    return PopGroup(true);
}

int LXThread::ResetLException()
{
    return ResetLException(false);
}

int LXThread::ResetLException(bool noThrow)
{
    Globals* g = Glo();
    if (!g || !IsCaller())
        return kErrThreadProtocol;
    const bool held = HoldsLock(*g);
    g->lock.Lock();
    if (!fInException) {
        g->lock.Unlock();
        return kErrThreadProtocol;
    }
    // Cleared first, so that the turn in UnlockGroup acts normally again and can leave the task
    // level.
    fInException = false;
    if (held) {
        fLockedGroup = Group::kKeep;
        OuterControl(kNoState, fHomeGroup, LXTimeStamp::sForever);
        g->lock.Unlock();
        return kNoErr;
    }
    g->lock.Unlock();
    // Unless `noThrow` is set, a kill that was held back while the exception lived is thrown from
    // here.
    return UnlockGroup(noThrow);
}

int LXThread::ResetError()
{
    Globals* g = Glo();
    if (!g || !IsCaller())
        return kErrThreadProtocol;
    {
        // The kill is forgotten before the turn that ResetLException takes, which would throw it
        // otherwise. With `fThrowingKill` cleared, a later kill works again.
        StXCritical critical;
        fThrowingKill = false;
        fKillPending = false;
        fKillError = 0;
    }
    return ResetLException();
}

// ---- The main thread

void LXThread::CarbonTimerPrivate()
{
    // Gives the other threads a turn from the main thread's event loop, and does nothing when
    // called elsewhere or inside a critical section.
    Globals* g = Glo();
    if (!g || !fIsMain || !IsCaller())
        return;
    if (HoldsLock(*g))
        return;
    g->lock.Lock();
    try {
        // The sleep keeps the main thread out of the queue for the token for 40 microseconds, so
        // threads waiting at the task level get in first.
        if (g->groups[Group::kTaskLevel].Waiters() > 0)
            InnerYield(kSleeping, nullptr, Group::kKeep,
                       LXTimeStamp::MicrosecondsFromNow(kMainPauseMicroseconds), nullptr, false);
        else
            InnerYield(kNoState, nullptr, Group::kKeep, LXTimeStamp::sForever, nullptr, false);
        // Inside the try block, because a turn that throws has released the lock already.
        g->lock.Unlock();
    } catch (...) {
        LogCaught();
        // Nobody kills the main thread; a kill would only be dropped here, since nothing may leave
        // the event loop.
    }
}

void LXThread::DeletedToJoin::Push(LXLowThreadRef thread)
{
    // Uses the allocation that does not throw: an exception here would leave Exit before it
    // releases the lock.
    Node* node = new (std::nothrow) Node;
    if (!node)
        return;
    node->thread = thread;
    StXCritical critical;
    node->next = sList;
    sList = node;
}

void LXThread::DeletedToJoin::PerformJoins()
{
    Node* list = nullptr;
    {
        StXCritical critical;
        // The whole list is detached in one step, so threads that end during the joins start a new
        // one.
        list = sList;
        sList = nullptr;
    }
    while (list) {
        Node* node = list;
        list = node->next;
        // The caller may hold the global lock here. That cannot deadlock: a listed thread has
        // released the lock for the last time in Exit, and the join waits only for its final
        // steps.
        UXThread::JoinOther(node->thread, nullptr);
        delete node;
    }
}

// ---- Runner

LXThread::Runner::Runner(Group::Code code, void (*callback)(void*), void* data)
    : fCallback(callback), fData(data), fThread(new LXThread(this, code))
{
}

LXThread::Runner::~Runner()
{
    if (!Glo())
        return;
    StXCritical critical;
    if (fThread->fRunner != this)
        return;  // destroyed by its own thread as it ends
    // Destroyed by its maker before the thread ran it: the thread ends without running anything.
    fThread->fRunner = nullptr;
    // Wakes the suspended thread with a kill, so Start skips the body and goes straight to its
    // clean-up.
    fThread->MarkKilled(1);
    fThread->OuterControl(kRunning, Group::kKeep, LXTimeStamp::sForever);
}

void LXThread::Runner::Run()
{
    if (fCallback)
        fCallback(fData);
}

// Delete calls this under the global lock, perhaps several times, so an override must wake the
// thread without blocking.
void LXThread::Runner::CancelPendingIO() {}

// Recorded as the thread's kill error and reported when it ends, even if an exception escapes the
// body later.
void LXThread::Runner::SetError(int32_t error)
{
    fThread->SetKillError(error);
}

int32_t LXThread::Runner::SetPriority(const Priority& priority)
{
    return fThread->SetPriority(priority);
}

// ---- Shortcuts on the calling thread

void LXThreadYield()
{
    LXThread::Yield(nullptr);
}

bool LXThreadInMainThread()
{
    // Before the layer has started, any caller counts as the main thread.
    return !Glo() || LXThread::Current() == LXThread::MainThread();
}

bool LXThreadUncaughtException()
{
    LXThread* self = LXThread::Current();
    return self && self->InException();
}

void LXThreadSleep(int ms)
{
    if (LXThread* self = LXThread::Current())
        self->Sleep(ms, nullptr);
    else
        UXThread::Sleep(long(ms) * 1000);
}

// The Enter and Exit calls must be paired, as each pair pushes and pops one entry of the group
// stack. They do nothing on a thread from outside the layer.
void LXThreadEnterFreeLevel()
{
    if (LXThread* self = LXThread::Current())
        self->PushGroup(LXThread::Group::kFreeLevel);
}

void LXThreadExitFreeLevel()
{
    if (LXThread* self = LXThread::Current())
        self->PopGroup();
}

void LXThreadEnterTaskLevel()
{
    if (LXThread* self = LXThread::Current())
        self->PushGroup(LXThread::Group::kTaskLevel);
}

void LXThreadExitTaskLevel()
{
    if (LXThread* self = LXThread::Current())
        self->PopGroup();
}

int LXThreadResetError()
{
    LXThread* self = LXThread::Current();
    return self ? self->ResetError() : kErrThreadProtocol;
}

int LXThreadResetLException()
{
    LXThread* self = LXThread::Current();
    return self ? self->ResetLException() : kErrThreadProtocol;
}

// ---- Guards

StXGroupLevel::StXGroupLevel(LXThread::Group::Code code) : fThread(LXThread::Current())
{
    // A push that failed leaves nothing to pop, so the guard is disarmed.
    if (fThread && fThread->PushGroup(code) != kNoErr)
        fThread = nullptr;
}

StXGroupLevel::~StXGroupLevel()
{
    if (fThread)
        fThread->PopGroup(true);
}

StXIOMode::StXIOMode() : fThread(LXThread::Current())
{
    if (!fThread)
        return;
    // Fails for the main thread, which may not leave the task level. The I/O count below is still
    // kept for it.
    fPushed = fThread->PushGroup(LXThread::Group::kFreeLevel) == kNoErr;
    // With the lock held, EnterIOMode takes no turn and so cannot throw. A throw here would skip
    // the destructor and leave the push without its pop.
    StXCritical critical;
    fThread->EnterIOMode();
}

StXIOMode::~StXIOMode()
{
    if (!fThread)
        return;
    {
        // Held for the same reason on the way out: a destructor must not throw a kill.
        StXCritical critical;
        fThread->ExitIOMode();
    }
    // Undone in reverse order: the thread stops counting as blocked in I/O before it queues for
    // its old group.
    if (fPushed)
        fThread->PopGroup(true);
}
