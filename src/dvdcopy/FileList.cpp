/*
 * Turns the files of a disc folder into a size plan in sectors. Read lists the files and folds the
 * title VOBs of a set into one entry; each entry's shrink estimate, once measured, then says how
 * small it can become. AdjustCompRate spreads a target over the compressible entries by writing
 * their targetSize, which TargetTotal, FloorTotal, LimitFor and Print read back. Foreign files
 * count towards the source total but take no part in the plan.
 */
#include "dvdcopy/FileList.h"

#include "dvdcopy/DebugLog.h"

#include "dvdcopy/FolderTree.h"

#include <algorithm>

namespace dvdcopy {

// Written in the copy engine's terms: its results, strings and stream records.
using namespace dvdengine;

namespace {

constexpr int64_t kSectorBytes = 2048;

// Rates below this cannot be reached by re-quantising.
constexpr double kLowestRate = 0.3;
constexpr double kFloorRate = 0.4;

}  // namespace

// The name goes to upper case first because the patterns below are in upper case. Bytes are
// rounded down to whole sectors, so 5,000 bytes count as 2. A file that matches no pattern is
// marked foreign.
FileListEntry::FileListEntry(const char* name, int64_t bytes) : _DVDTranscode_BString(name)
{
    MakeUpper();
    int64_t sectors = bytes / kSectorBytes;
    sourceSize = targetSize = sectors > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sectors);
    if (isLike("*VTS_??_0.VOB", '*', '?') || isLike("*VTS_??_?.VOB", '*', '?'))
        compressible = true;
    else if (!isLike("*VIDEO_TS.*", '*', '?') && !isLike("*.IFO", '*', '?') && !isLike("*.BUP", '*', '?'))
        foreign = true;
}

// Needs the final sourceSize, so it belongs after Read has merged the parts. Capping the kept size
// at the source keeps the unsigned subtraction from wrapping. An estimate drawn from a sample
// gives up a part of its saving, so that the plan does not lean on all of it.
void FileListEntry::CountDroppedStreams()
{
    if (!shrink.Measured())
        return;
    const uint64_t kept = std::min<uint64_t>(shrink.SizeAt(0), static_cast<uint64_t>(sourceSize));
    uint64_t freed = static_cast<uint64_t>(sourceSize) - kept;
    if (shrink.sampledSectors < shrink.sourceSectors)
        freed -= freed / static_cast<uint64_t>(kSampleSlackDivisor);
    droppedSize = static_cast<int32_t>(freed);
}

// An unmeasured entry answers 0, which AdjustCompRate takes as no lower bound.
int32_t FileListEntry::SmallestSize() const
{
    if (!shrink.Measured())
        return 0;
    if (heldAtFloor)
        return FloorSize();
    return static_cast<int32_t>(std::min<uint64_t>(shrink.Reachable(), static_cast<uint64_t>(KeptSize())));
}

int32_t FileListEntry::FloorSize() const
{
    if (!shrink.Measured())
        return 0;
    return static_cast<int32_t>(std::min<uint64_t>(shrink.Floor(), static_cast<uint64_t>(KeptSize())));
}

// Folders are skipped. When the listing fails, entries already added stay in the list, unmerged.
HRESULT FileList::Read(IStorage* storage)
{
    HRESULT result = ForEachElement(storage, [this](const tagSTATSTG& status) {
        if (status.type != STGTY_STORAGE)
            entries.emplace_back(CString(status.pwcsName).c_str(), static_cast<int64_t>(status.cbSize));
        return S_OK;
    });
    if (FAILED(result))
        return result;
    MergeTitleVobs();
    return S_OK;
}

// Sets and parts are taken as numbered without gaps: the first missing set ends the merge, the
// first missing part ends its set. Part 0 keeps its own entry. `first` is held across the erase,
// so the container must leave its other elements in place.
void FileList::MergeTitleVobs()
{
    for (int set = 1; set <= 99; ++set) {
        FileListEntry* first = Find(set, 1);
        if (first == nullptr)
            return;
        for (int part = 2; part <= 9; ++part) {
            Node node;
            FileListEntry* next = Find(set, part, &node);
            if (next == nullptr)
                break;
            first->sourceSize += next->sourceSize;
            first->targetSize += next->targetSize;
            entries.erase(node);
        }
    }
}

// Answers the first match in list order; `node` is left untouched when there is none.
FileListEntry* FileList::Find(const CString& pattern, Node* node)
{
    for (Node i = entries.begin(); i != entries.end(); ++i) {
        if (i->isLike(pattern, '*', '?')) {
            if (node != nullptr)
                *node = i;
            return &*i;
        }
    }
    return nullptr;
}

FileListEntry* FileList::Find(int titleSet, int part, Node* node)
{
    CString pattern;
    pattern.Format("*VTS_%02u_%u.VOB", static_cast<unsigned>(titleSet), static_cast<unsigned>(part));
    return Find(pattern, node);
}

int32_t FileList::SourceTotal() const
{
    int32_t total = 0;
    for (const FileListEntry& entry : entries)
        total += entry.sourceSize;
    return total;
}

int32_t FileList::KeptTotal() const
{
    int32_t total = 0;
    for (const FileListEntry& entry : entries)
        total += entry.KeptSize();
    return total;
}

int32_t FileList::CompressibleSourceTotal() const
{
    int32_t total = 0;
    for (const FileListEntry& entry : entries)
        if (entry.compressible)
            total += entry.sourceSize;
    return total;
}

// Answers -1 while a compressible entry is unmeasured, since the total is then unknown.
int64_t FileList::FloorTotal() const
{
    int64_t total = 0;
    for (const FileListEntry& entry : entries) {
        if (entry.foreign)
            continue;
        if (entry.compressible && !entry.shrink.Measured())
            return -1;
        total += entry.compressible ? entry.FloorSize() : entry.targetSize;
    }
    return total;
}

// Takes effect on the plan at the next AdjustCompRate; unmeasured entries are passed over.
void FileList::HoldAtFloor()
{
    for (FileListEntry& entry : entries)
        if (entry.compressible && entry.shrink.Measured())
            entry.heldAtFloor = true;
}

int32_t FileList::TargetTotal() const
{
    int32_t total = 0;
    for (const FileListEntry& entry : entries)
        if (!entry.foreign)
            total += entry.targetSize;
    return total;
}

// A target of 0 means the default; -1 means the default if the sources exceed it, else half of
// them. The answer is the target in sectors that was really used, the form LimitFor and Print
// need.
int32_t FileList::AdjustCompRate(int32_t target)
{
    if (target == 0)
        target = kDefaultCopyTarget;
    else if (target == -1) {
        int32_t sum = SourceTotal();
        target = sum > kDefaultCopyTarget ? kDefaultCopyTarget : sum / 2;
    }
    int64_t compressible = 0;
    int64_t fixed = 0;
    int64_t smallest = 0;
    for (const FileListEntry& entry : entries) {
        if (entry.compressible) {
            compressible += entry.KeptSize();
            smallest += entry.SmallestSize();
        } else if (!entry.foreign)
            fixed += entry.targetSize;
    }
    double rate =
        static_cast<double>(target - fixed) / static_cast<double>(compressible == 0 ? 1 : compressible);
    if (rate > 1)
        rate = 1;
    // The raised rate counts only while nothing is measured: 200 sectors for 1,000 give 0.2, so
    // 400 are planned, over the target. With measured sizes the share below replaces it.
    if (rate < kLowestRate) {
        rate = kFloorRate;
        DebugLog("Compression rate is too low. Can not reach limit");
    }
    // Of the room above the smallest sizes, the share that the target leaves; with nothing measured
    // this is the rate itself. A target below the smallest sizes gives each entry its smallest size,
    // which the plan then shows to be over the target.
    const int64_t room = compressible - smallest;
    // For example, with target 900, fixed 100, compressible 1,000 and smallest 600, the share is
    // (900 - 100 - 600) / 400 = 0.5, and a single entry gets 600 + 400 * 0.5 = 800. Fractions are
    // cut off, so rounding never adds sectors.
    double share = rate;
    if (rate < 1 && smallest > 0)
        share = room <= 0
                    ? 0
                    : std::clamp(static_cast<double>(target - fixed - smallest) / static_cast<double>(room),
                                 0.0, 1.0);
    // A file held at its floor is planned at it, whatever room the target leaves.
    for (FileListEntry& entry : entries)
        if (entry.compressible) {
            const int32_t least = std::min(entry.SmallestSize(), entry.KeptSize());
            entry.targetSize =
                entry.heldAtFloor ? least : least + static_cast<int32_t>((entry.KeptSize() - least) * share);
        }
    return target;
}

// The most `entry` may take if the others give way, but never less than its own plan.
int32_t FileList::LimitFor(const FileListEntry& entry, int32_t target) const
{
    int64_t others = 0;
    for (const FileListEntry& other : entries) {
        if (&other == &entry || other.foreign)
            continue;
        const int32_t least = other.compressible ? other.SmallestSize() : 0;
        // A measured file is counted at its smallest size plus a quarter of its planned room above
        // that, rounded up: smallest 600 and planned 800 count as 650.
        others += other.compressible && other.shrink.Measured() && least < other.targetSize
                      ? least + (other.targetSize - least + 3) / 4
                      : other.targetSize;
    }
    return static_cast<int32_t>(std::max<int64_t>(target - others, entry.targetSize));
}

void FileList::Print(int32_t target) const
{
    CString line;
    for (const FileListEntry& entry : entries) {
        line.Format("%-16s %10d %10d", entry.c_str(), entry.sourceSize, entry.targetSize);
        DebugLog(line.c_str());
    }
    int32_t source = SourceTotal();
    int32_t planned = TargetTotal();
    // A positive difference means the plan is over the target.
    line.Format("Total %10d %10d  difference %d  %.1f%%", source, planned, planned - target,
                source > 0 ? 100.0 * planned / source : 0.0);
    DebugLog(line.c_str());
}

}  // namespace dvdcopy
