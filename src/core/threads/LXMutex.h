#pragma once

#include "core/threads/LXTimeStamp.h"
#include "core/threads/UXThread.h"

#include <cstdint>

// A lock for callers' own code, with an owner and nesting; it stays held across its owner's yields,
// sleeps and waits. A thread of the layer that waits for it gives up its token meanwhile and is woken
// by a kill, which it then throws.
class LXMutex {
public:
    LXMutex() = default;
    LXMutex(const LXMutex&) = delete;
    LXMutex& operator=(const LXMutex&) = delete;

    // True when the caller owns the mutex afterwards. sNever tries once.
    bool Lock(const LXTimeStamp& deadline);
    // Releases one level; a caller that is not the owner changes nothing.
    void Unlock();
    // The caller's nesting depth; 0 when it is not the owner.
    int32_t OwnCount() const;

private:
    LXLowCondition fCondition;
    LXLowThreadRef fOwner;
    int32_t fCount = 0;
};

// A mutex with an error slot in which the first error wins.
class LXErrorMutex : public LXMutex {
public:
    explicit LXErrorMutex(const int& initial) : fError(initial) {}

    // When the recorded error is 0 or `ifError`, it becomes `newError`; answers the recorded error.
    int DoSetError(int newError, int ifError);
    int GetError();

private:
    int32_t fError = 0;
};

// Holds a mutex for its life.
class StXMutex {
public:
    explicit StXMutex(LXMutex& mutex, bool lock = true);
    ~StXMutex();
    StXMutex(const StXMutex&) = delete;
    StXMutex& operator=(const StXMutex&) = delete;

    void Lock();
    void Unlock();

private:
    LXMutex* fMutex = nullptr;
    bool fLocked = false;
};
