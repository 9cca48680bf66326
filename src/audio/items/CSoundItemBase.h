#pragma once

#include "audio/items/KDuration.h"
#include "audio/items/KRVFSavedInfo.h"
#include "audio/pipeline/CSoundSocket.h"

struct KRVFTrackInfo;

#include <array>
#include <cstdint>

// The base of the sound-item family: a pull socket of sound that can tell the crossfade mixer where it
// stands among its neighbours.
class CSoundItemBase : public CSoundPullSocket {
public:
    // What the mixer needs of one item to place it on a crossfade's timeline.
    struct JointInfo {
        KRVFSavedInfo fades;
        KDuration length;       // the source's duration less both trims
        KDuration nextOverlap;  // the crossfade towards the next item
        KGainArray gains;
        KDuration trimStart;  // how far into the source the item begins

        bool operator==(const JointInfo&) const = default;
    };

    // Whoever knows an item's trims, fades and gains: the item that owns the source.
    class JointInfoSource {
    public:
        virtual ~JointInfoSource() = default;
        virtual JointInfo PrepareJointInfo() const = 0;
    };

    explicit CSoundItemBase(const CSoundTraits& traits) : CSoundPullSocket(traits) {}
    CSoundItemBase(const CSoundItemBase& other) = default;

    // The record of the joint-information source when one is set, else the default record.
    virtual JointInfo GetJointInfo() const;

    // Both sides of the crossfade of two neighbours, from their joint information (the default record
    // for a missing item), and how far into its source each begins (0 for a missing item).
    static void ExtractInfo(KRVFTrackInfo& first, KRVFTrackInfo& second, KDuration& firstTrim,
                            KDuration& secondTrim, const TRackPtr<CSoundItemBase>& firstItem,
                            const TRackPtr<CSoundItemBase>& secondItem);

    // Not owned; null by default.
    void SetJointInfoSource(const JointInfoSource* source) { fJointInfoSource = source; }
    const JointInfoSource* GetJointInfoSource() const { return fJointInfoSource; }

    // Where the item's frames begin within its file: 0 for a whole file, a region's first frame.
    int32_t GetFileStartFrame() const { return fFileStartFrame; }

protected:
    void SetFileStartFrame(int32_t frame) { fFileStartFrame = frame; }

private:
    const JointInfoSource* fJointInfoSource = nullptr;
    int32_t fFileStartFrame = 0;
};
