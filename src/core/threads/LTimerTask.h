#pragma once

#include <memory>

namespace platform {
class LoopTimer;
}

// A timer of the main thread's event loop. Make, use and destroy it on the main thread.
class LTimerTask {
public:
    LTimerTask();
    virtual ~LTimerTask();
    LTimerTask(const LTimerTask&) = delete;
    LTimerTask& operator=(const LTimerTask&) = delete;

    // Replaces an installed timing: fires after `delay` seconds, then every `interval` seconds, never
    // again when the interval is 0.
    void Install(double delay, double interval);
    // Moves the next firing of an installed task, also of one that has fired its only time.
    void SetNextFireTime(double seconds);
    void Remove();
    bool IsInstalled() const;

    virtual void DoTask() = 0;

private:
    std::unique_ptr<platform::LoopTimer> fTimer;
    double fInterval = 0;
    bool fInstalled = false;
};

// A timer task bound to an object and one of its member functions.
template <class C>
class TTimerTask : public LTimerTask {
public:
    using Action = void (C::*)(LTimerTask*);

    TTimerTask(C* object, Action action) : fObject(object), fAction(action) {}
    void DoTask() override { (fObject->*fAction)(this); }

private:
    C* fObject = nullptr;
    Action fAction = nullptr;
};
