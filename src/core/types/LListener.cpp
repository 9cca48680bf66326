#include "core/types/LListener.h"

#include "core/types/LBroadcaster.h"

LListener::~LListener()
{
    TArrayIterator<LBroadcaster*> walk(fBroadcasters);
    for (LBroadcaster* broadcaster = nullptr; walk.Next(broadcaster);)
        broadcaster->fListeners.Remove(this);
}

bool LListener::HasBroadcaster(const LBroadcaster* broadcaster) const
{
    return fBroadcasters.ContainsItem(const_cast<LBroadcaster*>(broadcaster));
}

void LListener::AddBroadcaster(LBroadcaster* broadcaster)
{
    if (!fBroadcasters.ContainsItem(broadcaster))
        fBroadcasters.AddItem(broadcaster);
}

void LListener::RemoveBroadcaster(LBroadcaster* broadcaster)
{
    fBroadcasters.Remove(broadcaster);
}
