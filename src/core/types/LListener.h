#pragma once

#include "core/types/TArray.h"

#include <cstdint>

class LBroadcaster;

// Hears the messages of the broadcasters it has been added to.
class LListener {
public:
    LListener() = default;
    // A copy listens to nobody yet.
    LListener(const LListener& other) : fIsListening(other.fIsListening) {}
    LListener& operator=(const LListener&) { return *this; }
    virtual ~LListener();

    bool HasBroadcaster(const LBroadcaster* broadcaster) const;

    void StartListening() { fIsListening = true; }
    void StopListening() { fIsListening = false; }
    bool IsListening() const { return fIsListening; }

    virtual void ListenToMessage(int32_t message, void* param) = 0;

private:
    friend class LBroadcaster;

    void AddBroadcaster(LBroadcaster* broadcaster);
    void RemoveBroadcaster(LBroadcaster* broadcaster);

    TArray<LBroadcaster*> fBroadcasters;
    bool fIsListening = true;
};
