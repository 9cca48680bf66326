#pragma once

#include "audio/items/KDuration.h"
#include "audio/items/QelMarkerRec.h"
#include "core/types/CArray.h"
#include "core/types/TCFString.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

// One CD index point of a track: a time from the start of the track's sound file, and a name. A time
// below 0 is index 0 (the pause before the track), the one at 0 index 1 (the track's start).
struct IndexArrayElem {
    KDuration time;
    HFSUniStr255 name;
};

// The CD index points of one audio track, in ascending time order: made from the markers of the
// track's sound file that lie inside the track, kept in the project as a 'TAml' resource (in the
// machine's byte order), and turned into sector offsets for writing.
class CIndexArray : public CArray {
public:
    // Index 1 alone.
    CIndexArray();
    // Index 1, then every marker of the wanted kinds that lies in [start, end) at that rate.
    CIndexArray(const std::vector<QelMarkerRec>& markers, double rate, const KDuration& start,
                const KDuration& end, bool useKind1, bool useKind2);

    // Replaces the points with those of resource 'TAml' `id` of the current resource file. A missing
    // resource is kErrResourceNotFound, a damaged one -50; either leaves the points as they were.
    virtual void InitFromResource(int16_t id);
    // Index 0 (or index 1) first.
    virtual void InsertFirstIndex(bool withIndex0);
    // A point at the same time is replaced, else the new one goes before the first later one.
    virtual void PutIndex(const IndexArrayElem* element);
    // The last point's time when it is above 0, else 0.
    virtual KDuration GetMaxTime() const;
    // The first time above 0, else 0.
    virtual KDuration GetMinTime() const;
    virtual bool AllIndicesAreIn(const KDuration& start, const KDuration& end) const;
    virtual void WriteIndicesToResFile(int16_t id) const;
    // The sectors of the points after the track's start (at most min(maxCount, 49)), from `origin`,
    // into `positions` (or the array's own, GetPositions, when null). A point in the track's first
    // sector or in the sector of the point before it has no sector of its own: it is deleted.
    virtual int32_t GetMarkers(int16_t maxCount, uint32_t* positions, const KDuration& origin);
    // The points, index 0 not counted.
    virtual int32_t GetNumIndexes() const;
    virtual bool HasIndex0() const;
    virtual void AddIndex0();
    virtual bool DeleteIndex0();
    // Only points after the track's start go; true when one went.
    virtual bool DeleteIndex(int32_t index);
    // Deletes the points after the track's start that are not strictly between the two.
    virtual void FilterIndicesNotIn(const KDuration& start, const KDuration& end);

    // The 'TAml' resource of the points, and the points of one: a damaged resource is -50.
    std::vector<uint8_t> ResourceBytes() const;
    static std::vector<IndexArrayElem> ParseResource(std::span<const uint8_t> bytes);

    IndexArrayElem GetIndex(int32_t index) const;
    const std::array<uint32_t, 49>& GetPositions() const { return fPositions; }

    static constexpr int32_t kElementSize = 520;
    static constexpr int32_t kMostMarkers = 49;

private:
    static IndexArrayElem Index0();
    static IndexArrayElem Index1();

    std::array<uint32_t, kMostMarkers> fPositions{};
};

static_assert(sizeof(IndexArrayElem) == CIndexArray::kElementSize);
