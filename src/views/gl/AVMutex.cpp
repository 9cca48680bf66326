/*
 * Wraps a pthread mutex and waits for a deadline by trying the lock again and again. StAVMutex
 * pairs a Lock with the matching Unlock for the length of a block.
 */
#include "views/gl/AVMutex.h"

#include <unistd.h>

AVMutex::~AVMutex()
{
    if (fInitialized)
        pthread_mutex_destroy(&fMutex);
}

void AVMutex::Initialize(bool recursive, bool staticInit)
{
    if (fInitialized)
        pthread_mutex_destroy(&fMutex);
    if (staticInit) {
        fMutex = PTHREAD_MUTEX_INITIALIZER;
        fInitialized = true;
        return;
    }
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    if (recursive)
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&fMutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    fInitialized = true;
}

bool AVMutex::Lock(const AVTimeStamp& until)
{
    // Both special stamps leave before the arithmetic below, which would overflow for sNever.
    if (until == AVTimeStamp::sNever)
        return pthread_mutex_trylock(&fMutex) == 0;
    if (until == AVTimeStamp::sForever)
        return pthread_mutex_lock(&fMutex) == 0;
    // A stamp 2.5 s ahead at clock second 100 gives a deadline of 102500000, so limit is 102 s and
    // 500000 microseconds.
    const int64_t deadline = until.MicrosecondsTill() + AVTime::Now().Microseconds();
    const AVTime limit(int32_t(deadline / 1000000), int32_t(deadline % 1000000));
    for (;;) {
        if (pthread_mutex_trylock(&fMutex) == 0)
            return true;
        if (!(limit > AVTime::Now()))
            return false;
        usleep(1);
    }
}

void AVMutex::Unlock()
{
    pthread_mutex_unlock(&fMutex);
}

StAVMutex::StAVMutex(AVMutex& mutex, bool lockNow) : fMutex(mutex)
{
    if (lockNow)
        fLocked = fMutex.Lock(AVTimeStamp::sForever);
}

StAVMutex::~StAVMutex()
{
    // Unlocks only what the constructor locked.
    if (fLocked)
        fMutex.Unlock();
}
