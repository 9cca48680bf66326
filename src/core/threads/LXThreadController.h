#pragma once

#include "core/GivenUpFailure.h"
#include "core/threads/LXThread.h"
#include "core/threads/LXThreadSet.h"

#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

// The threads of one operation. When its main thread ends, or any thread ends with an error other
// than 0 and 1, the controller kills all of them, from the main thread. States: alive, then dying
// while a kill is under way or scheduled, then dead, when it adds no more threads.
class LXThreadController : public LXThreadSet {
public:
    enum ControllerState : int32_t { kAlive = 1, kDying = 2, kDead = 3 };
    static constexpr int kDefaultCapacity = 32;

    LXThreadController(int capacity, bool deleteSelf);
    // Makes a thread running fn(data), adds it as the main thread and resumes it.
    LXThreadController(void (*fn)(void*), void* data, LXThread::Group::Code code);
    // Kills the threads that are left and waits for them, or for a kill already under way; never
    // throws. Owners normally end a controller with DeleteSelf.
    ~LXThreadController() override;

    static LXThreadController* MakeThreadController(LXThread* thread);

    bool Add(LXThread* thread);
    // Only while alive.
    bool AddThreadID(int32_t id) override;
    int DeleteAllThreads(int error, bool wait) override;
    void ThreadEnded(int32_t id) override;

    // Destroys the controller once its threads are gone.
    virtual void DeleteSelf();
    // Kills every thread with error 1 and waits for them; the caller must not be one of them.
    virtual int KillAllThreads();
    // Schedules KillAllThreads on the main thread.
    virtual void KillAllThreadsLater(int error);
    virtual void ThreadDied(LXThread* thread, int error);
    // Called just before the controller destroys itself.
    virtual void ControllerDied();

    int GetControllerState() const;
    int32_t GetKillError() const;
    // What raised the kill error on the thread that ended with it, when that thread's catch gave up on
    // an LException of that code: the waiting side raises it again with its words and place.
    std::optional<GivenUpFailure> GetKillFailure() const;
    int32_t GetMainThreadID() const;
    void SetMainThreadID(int32_t id);
    void SetDeleteSelf(bool deleteSelf);

private:
    class LXThreadControllerCleanup;

    int32_t fState = kAlive;
    int32_t fKillError = 0;
    std::optional<GivenUpFailure> fKillFailure;
    int32_t fMainThreadID = 0;
    int32_t fBusy = 0;
    bool fDeleteSelf = false;
    // Kills scheduled on the main thread that have not run yet.
    std::vector<LXThreadControllerCleanup*> fCleanups;
};

// Owns a controller: at its end the threads still running are killed and waited for, and the
// controller is destroyed.
template <class T>
class TXControllerAutoPtr {
public:
    TXControllerAutoPtr() requires std::is_same_v<T, LXThreadController>
        : TXControllerAutoPtr(new LXThreadController(LXThreadController::kDefaultCapacity, false))
    {
    }
    // A null controller throws the integer -1.
    explicit TXControllerAutoPtr(T* controller) : fController(controller)
    {
        if (!controller)
            throw -1;
        controller->SetDeleteSelf(false);
    }
    ~TXControllerAutoPtr() { fController->DeleteSelf(); }
    TXControllerAutoPtr(const TXControllerAutoPtr&) = delete;
    TXControllerAutoPtr& operator=(const TXControllerAutoPtr&) = delete;

    T* operator->() const { return fController; }
    T& operator*() const { return *fController; }
    T* get() const { return fController; }

private:
    T* fController = nullptr;
};
