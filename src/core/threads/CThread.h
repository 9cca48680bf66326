#pragma once

#include "core/threads/LXThread.h"
#include "core/threads/LXThreadController.h"

// The controller of the system's worker threads: the group they run in, whether they ask for
// real-time priority, and whether the first thread added is the main one.
class CThreadController : public LXThreadController {
public:
    CThreadController(LXThread::Group::Code code, bool firstIsMain);
    ~CThreadController() override;

    // It becomes the controller that threads made without one join.
    virtual CThreadController* MakeDefaultController();
    static CThreadController* GetDefaultController();

    LXThread::Group::Code GetGroupCode() const { return fGroupCode; }
    bool IsFirstMain() const { return fFirstIsMain; }
    bool IsRealTime() const;
    // Threads made afterwards ask for high priority.
    void SetRealTime(bool realTime);

private:
    LXThread::Group::Code fGroupCode = LXThread::Group::kFreeLevel;
    bool fRealTime = false;
    bool fFirstIsMain = false;
    static CThreadController* cDefaultController;
};

// The base of the system's worker threads. A thread is made suspended; its maker starts it with Start
// once the object is complete. An LException that ends the work is shown to the user and becomes the
// thread's kill error, which stops its sibling threads.
class CThread : public LXThread::Runner {
public:
    // Code 0 takes the controller's group; a null controller means the default one.
    explicit CThread(LXThread::Group::Code code = LXThread::Group::kKeep,
                     CThreadController* controller = nullptr);

    void Start();
    void Run() override;
    virtual CThreadController* GetController() const;
    // The work; the base does nothing.
    virtual void RunExceptionSafe();

    bool IsRealTime() const { return fRealTime; }

private:
    static LXThread::Group::Code GroupFor(LXThread::Group::Code code, CThreadController* controller);

    bool fRealTime = false;
    CThreadController* fController = nullptr;
};
