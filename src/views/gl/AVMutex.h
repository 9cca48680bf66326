#pragma once

#include "views/gl/AVTime.h"

#include <pthread.h>

// A POSIX mutex whose lock can give up at a deadline.
class AVMutex {
public:
    AVMutex() = default;
    virtual ~AVMutex();
    AVMutex(const AVMutex&) = delete;
    AVMutex& operator=(const AVMutex&) = delete;

    // staticInit takes the static initialiser without a call; otherwise the mutex is made recursive or
    // plain as asked.
    void Initialize(bool recursive, bool staticInit);
    // sNever tries once, sForever waits; any other deadline keeps trying until it has passed, so one
    // already past costs exactly one try. True when the mutex was locked.
    bool Lock(const AVTimeStamp& until);
    void Unlock();

private:
    pthread_mutex_t fMutex = PTHREAD_MUTEX_INITIALIZER;
    bool fInitialized = false;
};

class AVRecursiveMutex : public AVMutex {
public:
    AVRecursiveMutex() { Initialize(true, false); }
};

// Locks for the length of a block when asked to.
class StAVMutex {
public:
    StAVMutex(AVMutex& mutex, bool lockNow);
    ~StAVMutex();
    StAVMutex(const StAVMutex&) = delete;
    StAVMutex& operator=(const StAVMutex&) = delete;

private:
    AVMutex& fMutex;
    bool fLocked = false;
};
