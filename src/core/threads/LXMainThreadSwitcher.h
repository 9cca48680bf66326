#pragma once

#include "core/threads/UXThread.h"

#include <cstdint>

class LXThread;

// Work that must run on the main thread (alerts, dialogs, views), packaged by a worker. Each kind of
// request is a subclass that holds its parameters and implements Run. The main thread serves pending
// requests at the end of its turns, newest first, for about 50 ms at a time.
class LXMainThreadSwitcher {
public:
    LXMainThreadSwitcher();
    virtual ~LXMainThreadSwitcher();
    LXMainThreadSwitcher(const LXMainThreadSwitcher&) = delete;
    LXMainThreadSwitcher& operator=(const LXMainThreadSwitcher&) = delete;

    virtual int Run() = 0;

    // Synchronous: waits until the main thread has run the request and answers Run's result; when Run
    // throws, its error is thrown again here. The maker owns the request in every case, and the switcher
    // never touches it after this returns or throws: a requester killed while it waits leaves at once
    // when its request has not started, and otherwise when Run has finished. On the main thread the
    // request runs at once. Asynchronous: answers 0 at once; the request must be made with new and
    // the main thread destroys it after running it. -619 when the caller holds the global lock.
    int RunAsMain(bool async);

    int32_t GetResult() const;
    bool IsDone() const;

    // On the main thread, without the global lock.
    static void ProcessRequestsToMain();
    // A thread has ended: no queued request may still name it.
    static void RemoveRequestsBy(LXThread* thread);
    // On the main thread: while above 0, its turns run no requests.
    static void ChangeInhibitCount(int delta);
    static int32_t PendingRequests();

private:
    enum class Stage { kMade, kQueued, kRunning, kFinished };

    void Withdraw(LXThread* self);
    int Answer();
    static void RunOne(LXMainThreadSwitcher* request);

    LXMainThreadSwitcher* fNext = nullptr;
    LXThread* fRequester = nullptr;
    int32_t fResult = 0;
    bool fDone = false;
    bool fAsync = false;
    bool fFailed = false;  // Run threw; fResult is its code
    Stage fStage = Stage::kMade;
    LXLowCondition fFinished;  // for requesters the layer did not make

    static LXMainThreadSwitcher* sRequests;
    static int32_t sInhibitCount;
};

// Holds back the main thread's serving of requests for its life.
class StXInhibitRunAsMain {
public:
    explicit StXInhibitRunAsMain(bool inhibit);
    ~StXInhibitRunAsMain();
    StXInhibitRunAsMain(const StXInhibitRunAsMain&) = delete;
    StXInhibitRunAsMain& operator=(const StXInhibitRunAsMain&) = delete;

private:
    bool fInhibit = false;
};
