#pragma once

#include <pthread.h>

// Holds a plain POSIX mutex (not owned) where the thread layer is not involved.
class StMiniMutex {
public:
    explicit StMiniMutex(pthread_mutex_t& mutex, bool wait = true);
    ~StMiniMutex();
    StMiniMutex(const StMiniMutex&) = delete;
    StMiniMutex& operator=(const StMiniMutex&) = delete;

    // True at once when held; otherwise locks, waiting when `wait` is set, or tries once.
    bool Reacquire(bool wait);
    void Release();
    bool IsHeld() const { return fHeld; }

private:
    pthread_mutex_t* fMutex = nullptr;
    bool fHeld = false;
};
