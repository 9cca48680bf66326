#pragma once

#include "core/types/TArray.h"

#include <cstdint>

class LListener;

// Sends messages to the listeners that registered with it. The links are kept on both sides and undone
// when either side is destroyed, also in the middle of a broadcast.
class LBroadcaster {
public:
    LBroadcaster() = default;
    // A copy starts without listeners.
    LBroadcaster(const LBroadcaster&);
    LBroadcaster& operator=(const LBroadcaster&) { return *this; }
    virtual ~LBroadcaster();

    void AddListener(LListener* listener);
    void RemoveListener(LListener* listener);
    bool HasListener(const LListener* listener) const;

    void StartBroadcasting() { fIsBroadcasting = true; }
    void StopBroadcasting() { fIsBroadcasting = false; }
    bool IsBroadcasting() const { return fIsBroadcasting; }

    // Each listener that listens hears the message in the order it registered. One that is removed or
    // destroyed during the broadcast hears nothing more of it; one added hears it when it comes in time.
    virtual void BroadcastMessage(int32_t message, void* param = nullptr);

private:
    friend class LListener;

    TArray<LListener*> fListeners;
    bool fIsBroadcasting = true;
};
