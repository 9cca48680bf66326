#pragma once

// The files of a source VIDEO_TS folder with a source and a target size each, in sectors of 2,048
// bytes, and the rule that shares a target among the files that may be re-quantised.

#include "dvdcopy/EngineNames.h"
#include "dvdengine/Com.h"
#include "dvdengine/Strings.h"
#include "dvdengine/remux/ShrinkEstimate.h"

#include <algorithm>
#include <cstdint>
#include <list>

namespace dvdcopy {

// The whole-disc copy's default budget, in sectors.
constexpr int32_t kDefaultCopyTarget = 2285000;
// A full single layer whose source is only a little over it is copied as it is.
constexpr int32_t kLayerSourceLimit = 2293999;
// What a copy job keeps back from a target it is given, and, when it re-quantises, at most this much
// more...
constexpr int32_t kTargetReserve = 1024;
constexpr int32_t kCompressReserve = 11000;
// ... but never more than this part of the target (a two-hundredth, what 11,000 is of a layer).
constexpr int32_t kCompressMarginDivisor = 200;
// Fixed reserves are sized for a layer; on a small target they would be a large share of it, so there
// each is at most a four-hundredth of the target.
constexpr int32_t kReserveDivisor = 400;

// What a measured sample may be off the whole: the least size a job names is this part larger.
constexpr int64_t kSampleSlackDivisor = 20;

// `reserve` as a target of `target` sectors can afford it.
constexpr int32_t ScaledReserve(int32_t reserve, int32_t target)
{
    return target <= 0 ? reserve : std::min(reserve, target / kReserveDivisor);
}

// The margin a re-quantising job keeps back from a budget of `budget` sectors.
constexpr int32_t CompressMargin(int32_t budget)
{
    return budget > kCompressReserve ? std::min(kCompressReserve, budget / kCompressMarginDivisor) : 0;
}

// What a target of `given` sectors leaves a re-quantising job once its reserve and margin are kept back.
constexpr int64_t CompressedBudget(int64_t given)
{
    const int32_t target = static_cast<int32_t>(std::min<int64_t>(given, INT32_MAX));
    const int32_t budget = target - ScaledReserve(kTargetReserve, target);
    return budget - CompressMargin(budget);
}

// A target of 0 (the default) or -1 (half the source) names a rule, not a size.
constexpr bool HasTarget(int32_t target)
{
    return target != 0 && target != -1;
}

class FileListEntry : public _DVDTranscode_BString {
public:
    FileListEntry() = default;
    // Upper-cases the name and classifies it.
    FileListEntry(const char* name, int64_t bytes);

    int32_t sourceSize = 0;
    int32_t targetSize = 0;
    // Not part of the DVD-Video structure: left out of every budget.
    bool foreign = false;
    // May be re-quantised: its target follows the compression rate.
    bool compressible = false;
    // How far it shrinks, when it was measured; the budget gives each file its share of the room
    // above its smallest size.
    ShrinkEstimate shrink{};
    // What the copy's choice of streams takes out of it, as far as the measure tells; 0 when it keeps
    // every stream.
    int32_t droppedSize = 0;
    // Copied at its floor: its plan is its FloorSize, and its copy holds the strongest rung throughout.
    bool heldAtFloor = false;
    // The least a copy of it reaches: its floor when held there, else as the control steps
    // (ShrinkEstimate::Reachable); 0 unmeasured.
    int32_t SmallestSize() const;
    // The least a copy of it held at its strongest reaches (ShrinkEstimate::Floor); 0 unmeasured.
    int32_t FloorSize() const;
    // What is left of it once the streams not chosen are dropped, before any shrink.
    int32_t KeptSize() const { return sourceSize - droppedSize; }
    // Sets `droppedSize` from the measure, whose coding index 0 re-quantises nothing; a measure of a
    // sample counts a little less than it found, so that a copy planned on it is not left over its room.
    void CountDroppedStreams();
};

class FileList {
public:
    using Node = std::list<FileListEntry>::iterator;

    // Lists the files of the storage (folders are skipped) in enumeration order and merges each title
    // set's title VOBs into the entry of part 1. An enumeration error is returned and leaves the list
    // as far as it got.
    HRESULT Read(IStorage* storage);

    // The first entry whose name matches the wildcard pattern, or null.
    FileListEntry* Find(const CString& pattern, Node* node = nullptr);
    // Part 0 is the menu VOB, part 1 the merged title VOBs.
    FileListEntry* Find(int titleSet, int part, Node* node = nullptr);

    // Shares `target` among the compressible entries and returns the effective target: 0 stands for
    // the default budget, -1 for the default budget or half the list, whichever is smaller. What is
    // left above the entries' smallest sizes is shared in proportion to how far each can still shrink
    // (its kept size for an entry that was not measured). No entry is planned above its kept size.
    int32_t AdjustCompRate(int32_t target);
    // The most `entry` may come to so that the others still fit `target`: the files already finished at
    // their sizes, those not measured at their targets, and the measured ones giving up at most three
    // quarters of what their targets keep above their smallest sizes.
    int32_t LimitFor(const FileListEntry& entry, int32_t target) const;
    // What the files come to with every compressible one held at its floor: the least any copy of
    // them reaches. -1 when a compressible file was not measured, whose floor is not known.
    int64_t FloorTotal() const;
    // Plans every measured compressible file at its floor, for a target below the control's reach.
    void HoldAtFloor();
    // The sum of the target sizes of the entries that belong to the DVD-Video structure.
    int32_t TargetTotal() const;
    int32_t SourceTotal() const;
    // The source less what the choice of streams drops.
    int32_t KeptTotal() const;
    int32_t CompressibleSourceTotal() const;
    // Whether the planned copy is within the target. A floor on the rate can leave it above.
    bool Fits(int32_t target) const { return TargetTotal() <= target; }
    // The entries with their sizes and the totals, to the debug log.
    void Print(int32_t target) const;

    std::list<FileListEntry> entries{};

private:
    void MergeTitleVobs();
};

}  // namespace dvdcopy
