#include "core/threads/StMiniMutex.h"

StMiniMutex::StMiniMutex(pthread_mutex_t& mutex, bool wait) : fMutex(&mutex)
{
    Reacquire(wait);
}

StMiniMutex::~StMiniMutex()
{
    Release();
}

bool StMiniMutex::Reacquire(bool wait)
{
    if (fHeld)
        return true;
    fHeld = (wait ? pthread_mutex_lock(fMutex) : pthread_mutex_trylock(fMutex)) == 0;
    return fHeld;
}

void StMiniMutex::Release()
{
    if (fHeld) {
        fHeld = false;
        pthread_mutex_unlock(fMutex);
    }
}
