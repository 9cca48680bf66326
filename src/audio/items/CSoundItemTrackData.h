#pragma once

class LXMutex;

// The audio track data that owns a sound item, as the disc model implements it. A read of an item also
// reads its neighbours' sources and settings, so whoever reads one takes the link-edit lock, then the
// previous track's lock, the item's own and the next track's, found through the items' track data.
class CSoundItemTrackData {
public:
    virtual ~CSoundItemTrackData() = default;
    // The lock held around every read and every change of the track's item.
    virtual LXMutex& GetSoundItemMutex() = 0;
};
