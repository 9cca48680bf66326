#pragma once

#include "core/threads/LXTimeStamp.h"
#include "core/threads/UXThread.h"

#include <array>
#include <atomic>
#include <cstdint>

class LXThreadSet;

// An operating-system thread under the layer's scheduling discipline. Threads belong to groups: the
// free level (1) has no token and runs beside everything; the task level (2), shared with the main
// thread, and the groups 3 to 5 each have one token, and only the holder runs. The token changes
// hands only at yields, sleeps, suspensions, waits on the synchronisation objects, group changes and
// thread ends. One global recursive lock guards the layer's own state; it is never held while a
// thread runs its own code.
class LXThread {
public:
    struct Globals;

    enum State : int32_t {
        kNoState = 0,  // in requests: none
        kNew = 1,
        kRunning = 2,
        kReady = 3,
        kWaiting = 4,
        kSleeping = 5,
        kSuspended = 6,
        kExiting = 7,
    };

    class Group {
    public:
        enum Code : int32_t {
            kKeep = 0,  // in calls that take a code: stay in the current group
            kFreeLevel = 1,
            kTaskLevel = 2,
            kGroup3 = 3,
            kGroup4 = 4,
            kGroup5 = 5,
        };
        static constexpr int kCount = 6;

        // Under the global lock: wait for the token, queueing behind any other waiter.
        void Wait(LXThread* thread);
        // Under the global lock: give the token up, to `target` first when it waits for it.
        void Signal(LXThread* thread, LXThread* target);
        int32_t Waiters() const { return fWaiters; }

    private:
        friend class LXThread;
        friend struct LXThread::Globals;
        bool HasToken() const { return fIndex > kFreeLevel; }

        LXLowCondition fCondition;
        int32_t fWaiters = 0;
        bool fBusy = false;
        int32_t fIndex = 0;
        LXThread* fPreferred = nullptr;
    };

    struct Priority {
        bool high = false;
        int32_t percent = 100;  // 1 to 100
        bool operator==(const Priority& other) const
        {
            return high == other.high && (high || percent == other.percent);
        }
    };

    // The body of a thread. Making a runner makes its thread, suspended; its maker resumes it once the
    // object is complete, and the thread destroys the runner when it ends.
    class Runner {
    public:
        // Throws when the system refuses the thread; nothing of it stays registered then.
        Runner(Group::Code code, void (*callback)(void*), void* data);
        // A runner destroyed by its maker before the thread ran it ends the thread unrun.
        virtual ~Runner();
        Runner(const Runner&) = delete;
        Runner& operator=(const Runner&) = delete;

        virtual void Run();
        // Ends the blocking calls the thread makes in I/O mode; called when it is killed meanwhile.
        virtual void CancelPendingIO();

        void SetError(int32_t error);
        int32_t SetPriority(const Priority& priority);
        LXThread* GetThread() const { return fThread; }

    private:
        void (*fCallback)(void*) = nullptr;
        void* fData = nullptr;
        LXThread* fThread = nullptr;
    };

    // Null until Init succeeds; never destroyed afterwards.
    static std::atomic<Globals*> sGlo;

    // Starts the layer on the main thread, after platform::InitializeMainLoop; 0 or an error.
    static int Init();
    static void EnterCritical();
    static void ExitCritical();
    // -2 before Init, -1 on a thread the layer did not make, else 0.
    static int Yield(LXThread* target);
    static LXThread* FindThreadByID(int32_t id);
    // The calling thread's object; null on threads the layer did not make.
    static LXThread* Current();
    static LXThread* MainThread();
    static void BeginMainEventLoop();
    static void EndMainEventLoop();
    static int32_t MainEventLoopDepth();
    // Blocks the operating-system thread without giving up the token.
    static void HardSleep(const LXTimeStamp& until);

    // On a thread with a kill pending: a turn, which throws the kill error. Every synchronisation
    // object calls it where it would otherwise not wait.
    static void PrimitiveYieldOnError();
    // With the global lock held: waits on `condition` until signalled or `deadline`, giving up the
    // token meanwhile; the lock is released during the wait. Throws the kill error.
    static void SetPrimWaitStateAndWaitAroundCritical(LXLowCondition& condition, const LXTimeStamp& deadline);

    // Called by LException on the thread that makes, throws or destroys one.
    static void AmConstructingLException();
    static void AmDestructingLException();
    static void WillThrowLException() {}

    LXThread(const LXThread&) = delete;
    LXThread& operator=(const LXThread&) = delete;

    int DoYield(LXThread* target);
    int Sleep(const LXTimeStamp& until, LXThread* target);
    int Sleep(int ms, LXThread* target);
    int Suspend(LXThread* target);
    int Resume();
    // Kills the thread: it throws `error` (1 for 0) at its next turn. With `wait`, returns when the
    // thread has ended. On the calling thread itself it throws at once, or answers -1 while the
    // thread has a live LException.
    int Delete(int error, bool wait);

    int PushGroup(Group::Code code);
    int PopGroup();
    int LockGroup();
    int UnlockGroup();
    void EnterIOMode();
    void ExitIOMode();

    int GetState() const;
    int GetGroup() const;
    int32_t GetID() const { return fID; }
    bool IsMain() const { return fIsMain; }
    Runner* GetRunner() const { return fRunner; }
    int32_t GetKillError() const;
    void SetKillError(int32_t error);
    // An LException of this thread is alive; read it on the thread itself.
    bool InException() const { return fInException; }

    Priority GetPriority() const;
    int SetPriority(const Priority& priority);
    int DoSetHighPriority(bool high);

    int BeginLException();
    int ResetLException();
    int ResetError();

    // A request to another thread, acted on at its next turn; under the global lock.
    int OuterControl(State state, Group::Code code, const LXTimeStamp& deadline);

    // The thread's turn, with the global lock held. Answers -619 for a state it cannot enter.
    // Throws only the kill error, and has then released one hold of the lock.
    int InnerYield(State state, LXThread* target, Group::Code code, const LXTimeStamp& deadline,
                   LXLowCondition* condition, bool noThrow);

    // The main thread's timer: hands the token to waiting task-level threads.
    void CarbonTimerPrivate();

    // The threads that have ended, for the main thread to join.
    class DeletedToJoin {
    public:
        static void Push(LXLowThreadRef thread);
        static void PerformJoins();

    private:
        struct Node {
            Node* next = nullptr;
            LXLowThreadRef thread;
        };
        static Node* sList;
    };

private:
    friend struct Globals;
    friend class LXThreadSet;
    friend class LXThreadController;
    friend class StXGroupLevel;
    friend class StXIOMode;

    static constexpr int kGroupStackSize = 64;

    LXThread(Runner* runner, Group::Code code);
    explicit LXThread(const char* name);
    // A thread destroys itself as it ends.
    ~LXThread();

    static void* ThreadWrapper(void* thread);
    void Start();
    void ExitSelf();
    void Exit();
    int PopGroup(bool noThrow);
    int UnlockGroup(bool noThrow);
    int ResetLException(bool noThrow);
    void Register();
    void Unregister();
    void RemoveFromTable();
    void LeaveSets(bool notify);
    void RecordEscapedFailure();
    // Under the global lock: the kill is thrown at the thread's next turn.
    void MarkKilled(int32_t error);
    // Under the global lock, on the calling thread: sleeps without throwing a pending kill.
    void PauseQuietly(const LXTimeStamp& until);
    bool IsCaller() const;

    LXLowCondition fOwnCondition;
    LXLowThreadRef fThreadRef;
    State fState = kNew;
    Group::Code fCurrentGroup = Group::kFreeLevel;
    Group::Code fHomeGroup = Group::kFreeLevel;
    Group::Code fLockedGroup = Group::kKeep;
    LXLowCondition* fWaitCondition = nullptr;
    State fRequestedState = kNoState;
    Group::Code fRequestedGroup = Group::kKeep;
    LXTimeStamp fRequestDeadline = LXTimeStamp::sForever;
    LXLowCondition* fRequestCondition = nullptr;
    int32_t fKillError = 0;
    int32_t fIODepth = 0;
    int32_t fExceptionDepth = 0;
    int32_t fCurrentPriority = 0;
    int32_t fMaximumPriority = 0;
    bool fIsMain = false;
    bool fHighPriority = false;
    bool fKillPending = false;
    bool fThrowingKill = false;
    bool fInException = false;
    LXThread* fJoiner = nullptr;
    LXThread* fJoining = nullptr;
    LXThread* fBucketLink = nullptr;
    Runner* fRunner = nullptr;
    int32_t fID = 0;
    int32_t fGroupStackDepth = 0;
    std::array<int8_t, kGroupStackSize> fGroupStack{};
    LXTimeStamp fLastRun;
};

// Process-wide shortcuts on the calling thread; they do nothing on threads the layer did not make.
void LXThreadYield();
bool LXThreadInMainThread();
bool LXThreadUncaughtException();
void LXThreadSleep(int ms);
void LXThreadEnterFreeLevel();
void LXThreadExitFreeLevel();
void LXThreadEnterTaskLevel();
void LXThreadExitTaskLevel();
int LXThreadResetError();
int LXThreadResetLException();
[[noreturn]] void LXThreadUnexpected();
[[noreturn]] void LXThreadTerminate();

// The calling thread runs in another group for the guard's life. A kill that arrives meanwhile is
// thrown at the thread's next turn, never from the destructor.
class StXGroupLevel {
public:
    explicit StXGroupLevel(LXThread::Group::Code code);
    ~StXGroupLevel();
    StXGroupLevel(const StXGroupLevel&) = delete;
    StXGroupLevel& operator=(const StXGroupLevel&) = delete;

private:
    LXThread* fThread = nullptr;
};

// At the free level the thread runs beside everything.
class StXFreeLevel : public StXGroupLevel {
public:
    StXFreeLevel() : StXGroupLevel(LXThread::Group::kFreeLevel) {}
};

// At the task level the thread never runs beside the main thread.
class StXTaskLevel : public StXGroupLevel {
public:
    StXTaskLevel() : StXGroupLevel(LXThread::Group::kTaskLevel) {}
};

// Around a blocking call: the thread leaves its token, and a kill meanwhile cancels the call through
// its runner's CancelPendingIO.
class StXIOMode {
public:
    StXIOMode();
    ~StXIOMode();
    StXIOMode(const StXIOMode&) = delete;
    StXIOMode& operator=(const StXIOMode&) = delete;

private:
    LXThread* fThread = nullptr;
    bool fPushed = false;
};

// The global lock for the guard's life.
class StXCritical {
public:
    StXCritical() { LXThread::EnterCritical(); }
    ~StXCritical()
    {
        if (fHeld)
            LXThread::ExitCritical();
    }
    StXCritical(const StXCritical&) = delete;
    StXCritical& operator=(const StXCritical&) = delete;

    // The hold has been given up elsewhere (a turn that threw the kill error releases one).
    void Dismiss() { fHeld = false; }

private:
    bool fHeld = true;
};
