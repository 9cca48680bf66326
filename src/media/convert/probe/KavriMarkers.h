#pragma once

// The cut markers of a TV recording: the stretches of the programme the user keeps, in ticks of the
// 90 kHz MPEG clock from the start of the recording. The recorder's metadata fills the list, the edit
// timeline changes it, and the exporters keep only what it covers.

#include "core/types/CFTypes.h"

#include <cstdint>
#include <vector>

class KavriMarker {
public:
    KavriMarker() = default;
    KavriMarker(int64_t start, int64_t end) { Set(start, end); }

    void Set(int64_t start, int64_t end)
    {
        fStart = start;
        fEnd = end;
    }
    int64_t Start() const { return fStart; }
    int64_t End() const { return fEnd; }
    // An empty marker (end at its start) and a reversed one are values like any other.
    bool IsEmpty() const { return fEnd <= fStart; }

    bool operator==(const KavriMarker& other) const = default;

private:
    int64_t fStart = 0;
    int64_t fEnd = 0;
};

// By start, then by end.
bool operator<(const KavriMarker& a, const KavriMarker& b);

class KavriMarkers {
public:
    // The most markers read from a recording's metadata.
    static constexpr int32_t kMaxMarkers = 4096;

    int32_t Count() const { return int32_t(fMarkers.size()); }
    // The index is below Count(); it is not checked.
    const KavriMarker& Marker(int32_t index) const { return fMarkers[size_t(index)]; }
    void SetMarker(int32_t index, const KavriMarker& marker) { fMarkers[size_t(index)] = marker; }
    void AddMarker(const KavriMarker& marker) { fMarkers.push_back(marker); }
    // The index of the first equal marker, or -1.
    int32_t FindMarker(const KavriMarker& marker) const;

    bool operator==(const KavriMarkers& other) const = default;

    void Sort();
    // On a sorted list: drops a marker that a later one with the same start equals or reaches past.
    void RemoveDuplicates();
    // On a sorted list: overlapping stretches become one that covers both, so nothing the user kept
    // is lost. Touching stretches stay apart; an empty marker never joins another.
    void RemoveOverlaps();
    void Consolidate();

    // Appends the pairs of a flat array of numbers (start, end, start, end ...), skipping a pair that is
    // not two 64-bit integers and an odd last element, then consolidates.
    void InitFromArray(CFArrayRef array);
    // The stored form that InitFromArray reads.
    CFMutableArrayRef CopyArray() const;

private:
    std::vector<KavriMarker> fMarkers;
};
