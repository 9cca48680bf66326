#include "core/types/LBroadcaster.h"

#include "core/types/LListener.h"

LBroadcaster::LBroadcaster(const LBroadcaster& other) : fIsBroadcasting(other.fIsBroadcasting) {}

LBroadcaster::~LBroadcaster()
{
    TArrayIterator<LListener*> walk(fListeners);
    for (LListener* listener = nullptr; walk.Next(listener);)
        listener->RemoveBroadcaster(this);
}

void LBroadcaster::AddListener(LListener* listener)
{
    if (!listener || HasListener(listener))
        return;
    fListeners.AddItem(listener);
    listener->AddBroadcaster(this);
}

void LBroadcaster::RemoveListener(LListener* listener)
{
    if (!listener)
        return;
    fListeners.Remove(listener);
    listener->RemoveBroadcaster(this);
}

bool LBroadcaster::HasListener(const LListener* listener) const
{
    return fListeners.ContainsItem(const_cast<LListener*>(listener));
}

void LBroadcaster::BroadcastMessage(int32_t message, void* param)
{
    if (!fIsBroadcasting)
        return;
    TArrayIterator<LListener*> walk(fListeners);
    for (LListener* listener = nullptr; walk.Next(listener);) {
        if (listener->IsListening())
            listener->ListenToMessage(message, param);
    }
}
