#pragma once

#include "core/threads/LXTimeStamp.h"

#include <atomic>
#include <cstdint>
#include <pthread.h>
#include <sys/types.h>
#include <type_traits>

// Thin wrappers over POSIX threads on which every wait of the thread layer is built. Apart from the
// time functions they are used only under the thread layer's global lock.

// One operating-system thread; a default-made reference names no thread.
class LXLowThreadRef {
public:
    LXLowThreadRef() = default;
    static LXLowThreadRef Self();

    bool IsNull() const { return !fValid; }
    pthread_t Handle() const { return fHandle; }
    // The kernel's id of the thread, known for references made by Self; 0 otherwise.
    pid_t KernelID() const { return fKernelID; }

    bool operator==(const LXLowThreadRef& other) const;

private:
    friend class UXThread;
    LXLowThreadRef(pthread_t handle, pid_t kernelID) : fHandle(handle), fKernelID(kernelID), fValid(true) {}

    pthread_t fHandle{};
    pid_t fKernelID = 0;
    bool fValid = false;
};

class LXLowMutex {
public:
    LXLowMutex();
    ~LXLowMutex();
    LXLowMutex(const LXLowMutex&) = delete;
    LXLowMutex& operator=(const LXLowMutex&) = delete;

    pthread_mutex_t* Native() { return &fMutex; }

private:
    pthread_mutex_t fMutex{};
};

class LXLowCondition;

// A mutex that its owner may take again; the owner's whole nesting is released while it waits.
class LXLowRecursiveMutex : public LXLowMutex {
public:
    int32_t Lock();
    // 0, or -50 when the caller is not the owner (nothing changes then).
    int32_t Unlock();
    // The caller's nesting depth, or -50 when the caller is not the owner.
    int32_t Count() const;
    // Waits on `condition` until signalled or `deadline`; -50 when the caller is not the owner.
    int32_t Wait(LXLowCondition& condition, const LXTimeStamp& deadline);
    bool IsOwnedByCaller() const;

private:
    // Read by other threads only to learn that they are not the owner, so a relaxed atomic suffices;
    // glibc never hands out a zero thread handle, which therefore means "free".
    std::atomic<pthread_t> fOwner{0};
    int32_t fCount = 0;
};

class LXLowCondition {
public:
    LXLowCondition();
    ~LXLowCondition();
    LXLowCondition(const LXLowCondition&) = delete;
    LXLowCondition& operator=(const LXLowCondition&) = delete;

    void Signal();
    void Broadcast();
    // Wakes `thread` if it waits here. The system has no call that wakes one chosen waiter, so every
    // waiter wakes and re-checks what it waits for.
    int32_t SignalToThread_NP(const LXLowThreadRef& thread);
    // sNever answers false at once; sForever waits until signalled. Otherwise false when the deadline
    // passed, true when signalled.
    bool Wait(LXLowMutex& mutex, const LXTimeStamp& deadline);

private:
    pthread_cond_t fCondition{};
};

// One thread-specific slot.
class LXSpecific {
public:
    LXSpecific();
    ~LXSpecific();
    LXSpecific(const LXSpecific&) = delete;
    LXSpecific& operator=(const LXSpecific&) = delete;

    void* Get() const;
    void Set(void* value);

private:
    pthread_key_t fKey{};
};

template <class T>
class TXSpecific : private LXSpecific {
    static_assert(std::is_pointer_v<T>);

public:
    T Get() const { return static_cast<T>(LXSpecific::Get()); }
    void Set(T value) { LXSpecific::Set(value); }
};

// The base of every node of a shared queue: the next pointer is its place in the queue.
class LXLink {
public:
    LXLink() = default;
    LXLink(const LXLink&) : LXLink() {}
    LXLink& operator=(const LXLink&) { return *this; }
    virtual ~LXLink() = default;

    LXLink* fNext = nullptr;
};

class UXThread {
public:
    // Once per process, on the main thread before other threads exist: sets the time bases.
    static int Init();

    // A null reference when the system refuses; `error` then holds its code.
    static LXLowThreadRef NewThread(void* (*start)(void*), void* data, int* error = nullptr);
    static bool JoinOther(LXLowThreadRef thread, void** result);
    [[noreturn]] static void ExitSelf(void* result);

    // Priorities count upwards: 1 to 40 for the nice levels 19 to -20 of the normal policies, and
    // 41 and above for the real-time ones. GetSchedPriority answers a failure as the negated error
    // number, SetSchedPriority as the error number.
    static int GetSchedPriority(LXLowThreadRef thread);
    static int SetSchedPriority(LXLowThreadRef thread, int priority);

    // Blocks the calling thread until `until`, at least 300 ns; 0.
    static int Sleep(const LXTimeStamp& until);
    static int Sleep(long microseconds);

    // The calling thread enters or leaves the round-robin real-time policy; 0 or the system's error.
    static int EnterHighLevel();
    static int ExitHighLevel();

    // A monotonic clock in microseconds, and seconds since 1 January 2001 UTC.
    static int64_t Microseconds();
    static double AbsoluteTime();

    static std::atomic<bool> sInited;
};
