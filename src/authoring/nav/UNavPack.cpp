/*
 * Builds the navigation packs that open the video units of a DVD title, from a table with one
 * entry per unit and a closing entry. GenerateNavPacks first has FixNavPackInfos derive the
 * presentation times and merge short units in place, then hands one pack per unit to the sink in
 * table order. The search entries look at neighbouring units, so the whole table must be fixed
 * before the first pack is written. Merged units keep their place as padding packs, which leaves
 * the sector layout unchanged. Times are ticks of the 90 kHz clock, and addresses within a unit or
 * between units are relative sectors.
 */
#include "authoring/nav/UNavPack.h"

#include "core/BitIO.h"
#include "core/LException.h"
#include "media/streams/video/DVDUtils.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"

#include <algorithm>

namespace {

// The multiplexed movie's units do not hold together: no DVD can be laid out of them.
[[noreturn]] void FailUnits(const char* what)
{
    LException::Throw(kErrFileDamaged,
                      TCFString("The movie's multiplexed streams cannot be laid out on a DVD: ") +
                          TCFString(what) + TCFString("."));
}

using Entry = MediaInformationEntry;

constexpr int64_t kTicksPerHalfSecond = 45000;
constexpr int64_t kMergeBelow = 36000;       // units shorter than 0.4 s are joined with their successors
constexpr int64_t kShortestCell = 50000;     // a cell of one unit lasts at least this long
constexpr uint32_t kProgramMuxRate = 25200;  // in units of 50 bytes a second
// With 14 bytes of pack header and 6 of packet header this fills a sector of 2048 bytes.
constexpr uint16_t kPaddingLength = 2028;
// A search entry holds a distance in its low 30 bits, all ones meaning no target, and flags in the
// top two bits; kNoVideoEntry is kHasVideo combined with kNoEntry.
constexpr uint32_t kNoEntry = 0x3FFFFFFF;
constexpr uint32_t kNoVideoEntry = 0xBFFFFFFF;
constexpr uint32_t kHasVideo = 0x80000000u;
constexpr uint32_t kPassedVideo = 0x40000000u;
// The time search intervals in half-seconds, in the order the entries are computed.
constexpr int kIntervals[19] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 20, 60, 120, 240};
constexpr int kLongIntervalsFrom = 15;  // intervals above this mark video passed on the way

// Offsets in the pack beside those the media layer names.
using namespace dvdutils::navfield;
// The reserved byte between the VOB and cell numbers, zero as players check it.
constexpr size_t kDsiReserved = 1057;
constexpr size_t kSearch = kForwardSearch;

// Offsets in the highlight information.
constexpr size_t kHliColours = 22;
constexpr size_t kHliButtons = 46;
constexpr size_t kButtonRecord = 18;

// One picture in 90 kHz ticks: 90000 / 25 for PAL, 90000 * 1001 / 30000 for NTSC.
int64_t FrameTicks(bool pal)
{
    return pal ? 3600 : 3003;
}

// Rounds towards minus infinity where C++ division rounds towards zero: -1 over 3003 gives -1, not
// 0. Sound that starts before the first picture thus still lands on the frame at or before it.
int64_t FloorDiv(int64_t a, int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

void Put8(std::span<uint8_t> out, size_t at, uint32_t value)
{
    platform::BigEndianWriter(out.subspan(at)).U8(uint8_t(value));
}
void Put16(std::span<uint8_t> out, size_t at, uint32_t value)
{
    platform::BigEndianWriter(out.subspan(at)).U16(uint16_t(value));
}
void Put32(std::span<uint8_t> out, size_t at, uint32_t value)
{
    platform::BigEndianWriter(out.subspan(at)).U32(value);
}

// mNavWork carries the VOB number in its upper 16 bits and the cell number in its low byte, so
// cells with the same number in different VOBs stay apart.
bool SameCell(const Entry& a, const Entry& b)
{
    return a.mNavWork == b.mNavWork;
}

// A start time of zero stands for no video in the unit.
bool HasVideo(const Entry& e)
{
    return e.mVideoStart != 0;
}

uint32_t Distance(int64_t sectors)
{
    return uint32_t(sectors) & kNoEntry;
}

void WritePrivate2Header(std::span<uint8_t> pack, size_t at, uint16_t length, uint8_t substream)
{
    Put32(pack, at, dvdutils::kPrivateStream2StartCode);
    Put16(pack, at + 4, length);
    Put8(pack, at + 6, substream);
}

void WritePadding(std::span<uint8_t> pack)
{
    Put32(pack, kSystemHeader, dvdutils::kPaddingStartCode);
    Put16(pack, kSystemHeader + 4, kPaddingLength);
    std::fill(pack.begin() + kSystemHeader + 6, pack.end(), uint8_t(0xFF));
}

// Runs before the table is changed or a pack goes out, so a bad button count cannot stop the
// output halfway.
void CheckHighlights(std::span<const HLInfo> highlights)
{
    for (const HLInfo& info : highlights) {
        if (info.buttonCount > HLInfo::kMaxButtons || info.itemButtonCount > info.buttonCount)
            LException::Throw(kErrParam);
    }
}

// What the packs of one table share.
struct PackContext {
    // The units without the closing entry. This is a view of the caller's table, so it shows the
    // changes FixNavPackInfos makes.
    std::span<const Entry> real;
    bool pal = false;
    bool audioBound = false;
    bool videoBound = false;
    // Set where no usable time line exists; the packs then get constant search entries.
    bool fixedSearch = false;
    std::span<const HLInfo> highlights;
    int32_t sectorOffset = 0;
    const NavColours* colours = nullptr;
};

bool FirstSetHasButtons(const PackContext& context)
{
    return !context.highlights.empty() && context.highlights[0].buttonCount > 0;
}

// The end of a reference picture relative to the unit's first sector: an end at sector 1012 in a
// unit from 1000 gives 12. A slot of zero means unknown, and only the first slot of a unit with
// video gets a substitute.
uint32_t ReferenceEnd(const PackContext& context, const Entry& entry, int slot)
{
    const int32_t reference = entry.mReferenceEndSector[slot];
    if (reference != 0)
        return uint32_t(reference - entry.mFirstSector);
    if (slot != 0 || !HasVideo(entry))
        return 0;
    if (entry.mLastVideoSector > entry.mFirstSector)
        return uint32_t(entry.mLastVideoSector - entry.mFirstSector);
    // With no better information the unit's last sector is taken, one sector less if the first
    // highlight set has buttons: 20 sectors give 19 or 18.
    return uint32_t(entry.mSectorCount - (FirstSetHasButtons(context) ? 2 : 1));
}

void WriteNavPack(std::span<uint8_t> pack, const PackContext& context, size_t index, int64_t cellStart,
                  uint32_t status, const HLInfo* highlight)
{
    // A copy, so that dropping an unusable sequence end below leaves the table as it is.
    Entry entry = context.real[index];
    const uint32_t lbn = uint32_t(context.sectorOffset + entry.mFirstSector);
    const uint32_t elapsed =
        UNavPack::SystemClockToPTime(uint32_t(entry.mUnitStartPTM - cellStart), context.pal);
    // A sequence end counts only within the unit's own time span; zero means that there is none.
    if (entry.mSequenceEndTime < entry.mUnitStartPTM || entry.mSequenceEndTime > entry.mUnitEndPTM)
        entry.mSequenceEndTime = 0;

    UNavPack::WriteSystemHeader(pack, context.audioBound, context.videoBound);
    WritePrivate2Header(pack, kPciPacket, kPciPacketLength, 0);
    Put32(pack, kPciLbn, lbn);
    Put32(pack, kVobuStartPtm, uint32_t(entry.mUnitStartPTM));
    Put32(pack, kVobuEndPtm, uint32_t(entry.mUnitEndPTM));
    Put32(pack, kVobuSequenceEndPtm, uint32_t(entry.mSequenceEndTime));
    Put32(pack, kCellElapsed, elapsed);
    // The highlight is valid from the start of the cell, and the all-ones end time leaves it
    // without a limit.
    if (highlight)
        UNavPack::WriteHLI(pack.subspan<kHighlight, UNavPack::kHLISize>(), *highlight, status, cellStart,
                           0xFFFFFFFF, *context.colours);

    WritePrivate2Header(pack, kDsiPacket, kDsiPacketLength, 1);
    Put32(pack, kDsiScr, uint32_t(entry.mSCR));
    Put32(pack, kDsiLbn, lbn);
    // The sector count includes this pack, so the last sector of the unit lies at count minus one.
    Put32(pack, kVobuEndAddress, uint32_t(entry.mSectorCount - 1));
    for (int slot = 0; slot < 3; ++slot)
        Put32(pack, kReferenceEnds + 4 * size_t(slot), ReferenceEnd(context, entry, slot));
    Put16(pack, kVobId, uint32_t(entry.mNavWork) >> 16);
    Put8(pack, kDsiReserved, 0);
    Put8(pack, kCellId, uint32_t(entry.mNavWork) & 0xFF);
    Put32(pack, kDsiCellElapsed, elapsed);
    Put32(pack, kVobStartPtm, uint32_t(context.real.front().mUnitStartPTM));
    Put32(pack, kVobEndPtm, uint32_t(context.real.back().mUnitEndPTM));

    const auto search = pack.subspan<kSearch, UNavPack::kSRISize>();
    if (context.fixedSearch) {
        for (int i = 0; i < UNavPack::kSearchEntries; ++i)
            Put32(search, 4 * size_t(i), (i == 0 || i == 41) ? kNoVideoEntry : kNoEntry);
    } else {
        UNavPack::WriteSRI(search, context.real, index);
    }

    if (entry.mInfoSector != 0) {
        // Sign and magnitude, not two's complement: bit 15 marks sound that lies before the unit,
        // and the distance stops at 0x7FFF. Five sectors back is 0x8005.
        const int64_t offset = int64_t(entry.mInfoSector) - entry.mFirstSector;
        const uint32_t magnitude = uint32_t(std::min<int64_t>(offset < 0 ? -offset : offset, 0x7FFF));
        Put16(pack, kAudioSync, (offset < 0 ? 0x8000u : 0u) | magnitude);
    }
    if (FirstSetHasButtons(context))
        Put32(pack, kSubPictureSync, 0x7FFFFFFF);
}

// One time-based search entry: walks from the cursor, which stays where the walk found its VOBU so that
// later targets carry on from there, over the VOBUs of the starting one's cell.
bool SearchRef(uint32_t& out, uint32_t sector, std::span<const Entry> real, size_t& cursor, int64_t target,
               bool markPassedVideo, bool forward)
{
    // Set first, so that a walk that fails leaves a valid "no target" entry.
    out = kNoEntry;
    if (cursor >= real.size())
        return false;
    const Entry& start = real[cursor];
    bool passedVideo = false;
    for (size_t i = cursor; i < real.size(); forward ? ++i : --i) {
        const Entry& entry = real[i];
        // Merged units are passed over, because the first unit of their group covers their time.
        if (!entry.mNavSkip) {
            // Once a unit lies wholly past the target, no later step can find it, so the walk ends
            // instead of running to the end of the cell.
            const bool beyond = forward ? entry.mUnitStartPTM > target : entry.mUnitEndPTM <= target;
            if (!SameCell(entry, start) || beyond)
                return false;
            // The end is exclusive: a target exactly on a boundary belongs to the later unit.
            if (entry.mUnitStartPTM <= target && target < entry.mUnitEndPTM) {
                // Subtracted according to direction, so that the distance is not negative either
                // way.
                const int64_t distance =
                    forward ? int64_t(entry.mFirstSector) - sector : int64_t(sector) - entry.mFirstSector;
                out = (HasVideo(entry) ? kHasVideo : 0) | Distance(distance);
                if (markPassedVideo && passedVideo)
                    out |= kPassedVideo;
                cursor = i;
                return true;
            }
            // Neither the unit where the walk starts nor the one it finds counts as passed. As the
            // cursor moves on from target to target, this covers only the stretch since the
            // previous target.
            if (i != cursor && HasVideo(entry))
                passedVideo = true;
        }
        // The index is unsigned and would wrap below zero, so the backward walk stops here.
        if (!forward && i == 0)
            break;
    }
    return false;
}

}  // namespace

void UNavPack::WritePackHeader(std::span<uint8_t> pack, int64_t scrBase, int32_t scrExtension)
{
    BitIO io(pack.first(kPackHeaderSize));
    const uint64_t scr = uint64_t(scrBase);
    // The clock reference is split into 3, 15 and 15 bits with a marker bit after each part; the
    // fields of this header add up to 112 bits, which is 14 bytes.
    io.PutBits(32, dvdutils::kPackStartCode);
    io.PutBits(2, 1);
    io.PutBits(3, uint32_t(scr >> 30) & 3);  // bit 32 is always 0
    io.PutBits(1, 1);
    io.PutBits(15, uint32_t(scr >> 15) & 0x7FFF);
    io.PutBits(1, 1);
    io.PutBits(15, uint32_t(scr) & 0x7FFF);
    io.PutBits(1, 1);
    io.PutBits(9, uint32_t(scrExtension) & 0x1FF);
    io.PutBits(1, 1);
    io.PutBits(22, kProgramMuxRate);
    io.PutBits(2, 3);
    io.PutBits(5, 0x1F);
    io.PutBits(3, 0);
}

void UNavPack::WriteSystemHeader(std::span<uint8_t> pack, bool audio, bool video)
{
    BitIO io(pack.subspan(kPackHeaderSize, kSystemHeaderSize));
    io.PutBits(32, dvdutils::kSystemHeaderStartCode);
    // The length of what follows: 6 bytes of rates, bounds and flags, and four stream entries of 3
    // bytes each.
    io.PutBits(16, 18);
    io.PutBits(1, 1);
    io.PutBits(22, kProgramMuxRate);
    io.PutBits(1, 1);
    // The flag itself is the bound: one audio stream, or none.
    io.PutBits(6, audio);
    io.PutBits(1, 0);  // fixed
    io.PutBits(1, 0);  // constrained
    io.PutBits(1, 1);  // audio lock
    io.PutBits(1, 1);  // video lock
    io.PutBits(1, 1);
    io.PutBits(5, video);
    io.PutBits(1, 0);
    io.PutBits(7, 0x7F);
    struct Bound {
        uint8_t stream;
        uint8_t scale;
        uint16_t size;
    };
    // Stream, buffer scale and buffer size. Scale 1 counts in 1024 bytes and scale 0 in 128, so
    // the audio entry 32 means 4096 bytes.
    constexpr Bound kBounds[4] = {{0xB9, 1, 232}, {0xB8, 0, 32}, {0xBD, 1, 58}, {0xBF, 1, 2}};
    for (const Bound& bound : kBounds) {
        io.PutBits(8, bound.stream);
        io.PutBits(2, 3);
        io.PutBits(1, bound.scale);
        io.PutBits(13, bound.size);
    }
}

int HLInfo::ExtraButtons() const
{
    // The category flag stands for three buttons and the other flags for one each, so all of them
    // together give seven.
    return (categoryFlag ? 3 : 0) + (shuffleFlag ? 1 : 0) + (backwardFlag ? 1 : 0) + (upwardFlag ? 1 : 0) +
           (forwardFlag ? 1 : 0);
}

void UNavPack::GenerateNavPacks(std::span<MediaInformationEntry> table, bool pal, const Sink& sink,
                                std::span<const HLInfo> highlights, int32_t sectorOffset,
                                const NavColours& colours)
{
    // The table ends in an entry past the last unit.
    if (table.size() < 2)
        FailUnits("they hold no video unit");
    CheckHighlights(highlights);
    PackContext context;
    context.real = table.first(table.size() - 1);
    for (const Entry& entry : context.real) {
        context.audioBound = context.audioBound || entry.mAudioStart != 0;
        context.videoBound = context.videoBound || entry.mVideoStart != 0;
    }
    // Must come before the lines below, since the unit start times compared there are computed by
    // this call.
    FixNavPackInfos(table, pal);
    context.pal = pal;
    // With a single unit, or a clock that does not advance from the first unit to the second, time
    // searches have nothing to work on.
    context.fixedSearch = context.real.size() == 1 || table[1].mUnitStartPTM <= table[0].mUnitStartPTM;
    context.highlights = highlights;
    context.sectorOffset = sectorOffset;
    context.colours = &colours;

    std::array<uint8_t, kPackSize> pack{};
    // Counts the cells in table order, from 0 at the first unit. This ordinal, not the cell number
    // in mNavWork, selects the highlight set.
    int cell = -1;
    int64_t cellStart = 0;
    const Entry* previous = nullptr;
    for (size_t i = 0; i < context.real.size(); ++i) {
        const Entry& entry = context.real[i];
        pack.fill(0);
        UNavPack::WritePackHeader(pack, entry.mSCR, entry.mSCRExtra);
        if (entry.mNavSkip) {
            // A merged unit still gives one pack, so the sink receives as many packs as the table
            // has units and the sectors behind them stay where they are.
            WritePadding(pack);
        } else {
            // Status 1 announces a new highlight in the first pack of a cell; 2 says that it is
            // the same as in the pack before.
            uint32_t status = 2;
            if (!previous || !SameCell(*previous, entry)) {
                ++cell;
                cellStart = entry.mUnitStartPTM;
                status = 1;
            }
            previous = &entry;
            // Cells beyond the end of the highlight list have no buttons.
            const HLInfo* highlight = size_t(cell) < highlights.size() ? &highlights[size_t(cell)] : nullptr;
            WriteNavPack(pack, context, i, cellStart, status, highlight);
        }
        // Without a sink the call still checks and fixes the table. The buffer is refilled for the
        // next unit.
        if (sink)
            sink(Pack(pack));
    }
}

void UNavPack::FixNavPackInfos(std::span<MediaInformationEntry> table, bool pal)
{
    // The table ends in an entry past the last unit.
    if (table.size() < 2)
        FailUnits("they hold no video unit");
    const int64_t frame = FrameTicks(pal);
    // The origin of the frame grid, which sound times are rounded to.
    const int64_t first = table[0].mVideoStart ? table[0].mVideoStart : table[0].mAudioStart;
    // Rounds down to the frame grid. With an origin of 10000 and 3003 ticks a frame, time 17000 is
    // two whole frames on and becomes 16006.
    const auto onFrame = [first, frame](int64_t time) {
        return first + FloorDiv(time - first, frame) * frame;
    };

    // The closing entry is included, because its start time serves as the end of the last unit.
    for (Entry& entry : table) {
        entry.mNavSkip = 0;
        entry.mUnitStartPTM = entry.mVideoStart;
        if (entry.mUnitStartPTM == 0) {
            if (entry.mAudioStart == 0)
                FailUnits("a video unit has no picture or sound that starts it");
            entry.mSequenceEndTime = 0;
            entry.mUnitStartPTM = onFrame(entry.mAudioStart);
        }
    }
    const size_t real = table.size() - 1;
    for (size_t i = 0; i < real; ++i) {
        Entry& entry = table[i];
        const Entry& next = table[i + 1];
        // Every VOBU holds at least its navigation pack, and the next one follows it.
        if (entry.mSectorCount < 1 || int64_t(entry.mFirstSector) + entry.mSectorCount != next.mFirstSector)
            FailUnits("a video unit does not end where the next begins");
        // Units normally touch in time; the cases below replace this end where the successor's
        // clock does not continue this one.
        entry.mUnitEndPTM = next.mUnitStartPTM;
        // The closing record holds the table's latest times, which in a title joined from pieces (the
        // songs of a music folder) are those of its longest piece: a last unit that knows the end of its
        // own pictures or sound ends there, as a unit before a clock restart does.
        const bool lastWithEnd = i + 1 == real && (entry.mVideoEnd != 0 || entry.mAudioEnd != 0);
        if (lastWithEnd || next.mUnitStartPTM <= entry.mUnitStartPTM) {
            // A new VOB restarts its clock; within one cell time never runs backwards.
            if (i + 1 < real && SameCell(entry, next))
                FailUnits("its time runs backwards within a cell");
            if (entry.mVideoEnd != 0)
                entry.mUnitEndPTM = entry.mVideoEnd;
            else if (entry.mAudioEnd != 0)
                entry.mUnitEndPTM = onFrame(entry.mAudioEnd);
            else
                FailUnits("a video unit has no picture or sound that ends it");
            if (entry.mUnitEndPTM <= entry.mUnitStartPTM)
                FailUnits("a video unit ends before it begins");
        }
    }
    for (size_t i = 0; i < real; ++i) {
        Entry& entry = table[i];
        // The only unit of its cell. Neighbours are compared before any merging, and the closing
        // entry does not count as one.
        const bool alone =
            (i == 0 || !SameCell(table[i - 1], entry)) && (i + 1 == real || !SameCell(table[i + 1], entry));
        if (alone && entry.mUnitStartPTM + kShortestCell > entry.mUnitEndPTM)
            entry.mUnitEndPTM = entry.mUnitStartPTM + (kShortestCell + frame - 1) / frame * frame;
    }
    // Each call treats the group that starts at `i` and returns how many followers it absorbed, so
    // the loop goes on behind them. The closing entry is left out of the span and cannot be
    // merged.
    for (size_t i = 0; i < real;)
        i += 1 + size_t(MergeNavPackInfos(table.subspan(i, real - i)));
}

// Joins the first unit with its followers in the same cell until the group lasts at least 36000
// ticks. With units of 15015 ticks, three reach 45045. In a cell of six the other three also last
// long enough, so the group is three and 2 is returned; in a cell of five the remaining two would
// be too short and all five are joined.
int32_t UNavPack::MergeNavPackInfos(std::span<MediaInformationEntry> candidates)
{
    if (candidates.empty())
        return 0;
    Entry& first = candidates[0];
    size_t count = 1;
    while (count < candidates.size() && SameCell(candidates[count], first))
        ++count;
    const int64_t cellEnd = candidates[count - 1].mUnitEndPTM;
    // The whole cell, unless the loop finds a point where both sides are long enough.
    size_t group = count;
    for (size_t i = 0; i < count; ++i) {
        if (candidates[i].mUnitEndPTM - first.mUnitStartPTM > kMergeBelow - 1) {
            if (cellEnd - candidates[i].mUnitEndPTM > kMergeBelow - 1)
                group = i + 1;
            break;
        }
    }
    for (size_t i = 1; i < group; ++i) {
        Entry& member = candidates[i];
        // The units adjoin, so the sum makes the first unit span all sectors of the group, padding
        // packs included.
        first.mSectorCount += member.mSectorCount;
        int taken = 0;
        // Empty slots are filled in order from the member's own: {1010, 0, 0} and {1030, 1040, 0}
        // become {1010, 1030, 1040}. The values are absolute sectors, so they stay right under the
        // new owner.
        for (int32_t& slot : first.mReferenceEndSector) {
            if (slot == 0 && taken < 3)
                slot = member.mReferenceEndSector[taken++];
        }
        // For this and the fields below, the earliest unit that has a value supplies it.
        if (first.mInfoSector == 0)
            first.mInfoSector = member.mInfoSector;
        if (first.mVideoStart == 0)
            first.mVideoStart = member.mVideoStart;
        if (first.mAudioStart == 0)
            first.mAudioStart = member.mAudioStart;
        if (first.mSequenceEndTime == 0)
            first.mSequenceEndTime = member.mSequenceEndTime;
        first.mUnitEndPTM = member.mUnitEndPTM;
        // The pack loop writes padding for this unit, and the searches pass over it.
        member.mNavSkip = 1;
    }
    return int32_t(group - 1);
}

void UNavPack::WriteHLI(std::span<uint8_t, kHLISize> out, const HLInfo& info, uint32_t status, int64_t start,
                        int64_t end, const NavColours& colours)
{
    // Without buttons the block stays all zero, whatever the buffer held before.
    std::fill(out.begin(), out.end(), uint8_t(0));
    if (info.buttonCount > HLInfo::kMaxButtons)
        LException::Throw(kErrParam);
    if (info.buttonCount == 0)
        return;
    Put16(out, 0, status);
    Put32(out, 2, uint32_t(start));
    Put32(out, 6, uint32_t(end));
    // The time for selecting buttons ends together with the highlight.
    Put32(out, 10, uint32_t(end));
    Put16(out, 14, 0x1000);
    Put8(out, 17, info.buttonCount);
    Put8(out, 18, info.itemButtonCount);
    Put8(out, 20, info.forcedSelect);
    Put8(out, 21, info.forcedAction);
    // Four colour nibbles, then four contrast nibbles: colours 1, 2, 3, 4 with contrasts 15, 15,
    // 15, 0 give 0x1234FFF0.
    uint32_t entry = 0;
    for (int i = 0; i < 4; ++i)
        entry = entry << 4 | (colours.selectionColours[size_t(i)] & 0x0F);
    for (int i = 0; i < 4; ++i)
        entry = entry << 4 | (colours.selectionContrasts[size_t(i)] & 0x0F);
    // The three colour groups have one entry for selection and one for action each. All six are
    // the same, so a button looks alike in any group and does not change when activated.
    for (size_t i = 0; i < 6; ++i)
        Put32(out, kHliColours + 4 * i, entry);
    for (size_t b = 0; b < info.buttonCount; ++b) {
        const HLButton& button = info.buttons[b];
        // One record is 144 bits: two words of 24 for the position, four neighbour numbers of 8
        // and the 8 command bytes, which makes 18 bytes.
        BitIO io(out.subspan(kHliButtons + kButtonRecord * b, kButtonRecord));
        io.PutBits(2, button.colourGroup);
        io.PutBits(10, uint32_t(button.left));
        io.PutBits(2, 0);
        io.PutBits(10, uint32_t(button.right));
        io.PutBits(2, button.autoAction);
        io.PutBits(10, uint32_t(button.top));
        io.PutBits(2, 0);
        io.PutBits(10, uint32_t(button.bottom));
        io.PutBits(8, button.up);
        io.PutBits(8, button.down);
        io.PutBits(8, button.toLeft);
        io.PutBits(8, button.toRight);
        for (uint8_t byte : button.command.bytes)
            io.PutBits(8, byte);
    }
}

// Fills the 42 search entries of one unit, none of which leaves its cell. Entry 0 is the next unit
// with video, 1 to 19 the forward times from longest to shortest, 20 the next unit and 21 the
// previous one, 22 to 40 the backward times from shortest to longest, and 41 the previous unit
// with video.
void UNavPack::WriteSRI(std::span<uint8_t, kSRISize> out, std::span<const MediaInformationEntry> real,
                        size_t index)
{
    std::array<uint32_t, kSearchEntries> entries;
    entries.fill(kNoEntry);
    entries[0] = entries[41] = kNoVideoEntry;
    const Entry& self = real[index];
    const uint32_t sector = uint32_t(self.mFirstSector);
    const auto forward = [&](size_t i) { return uint32_t(real[i].mFirstSector) - sector; };
    const auto backward = [&](size_t i) { return sector - uint32_t(real[i].mFirstSector); };

    for (size_t i = index + 1; i < real.size() && SameCell(real[i], self); ++i) {
        if (!real[i].mNavSkip && HasVideo(real[i])) {
            entries[0] = kHasVideo | Distance(forward(i));
            break;
        }
    }
    // Shared by all forward targets. It works because the intervals grow, so each target lies at
    // or behind the unit found for the one before.
    size_t cursor = index;
    for (size_t k = 0; k < std::size(kIntervals); ++k) {
        uint32_t value = kNoEntry;
        // Interval 20 is ten seconds, or 900000 ticks from the start of this unit.
        const int64_t target = self.mUnitStartPTM + kIntervals[k] * kTicksPerHalfSecond;
        // The first target that is not found ends the search, and the entries for longer times
        // keep the "no target" value.
        if (!SetFwdRef(value, sector, real, cursor, target, kIntervals[k] > kLongIntervalsFrom))
            break;
        // The shortest interval goes to entry 19 and the longest to entry 1.
        entries[19 - k] = value;
    }
    for (size_t i = index + 1; i < real.size() && SameCell(real[i], self); ++i) {
        if (!real[i].mNavSkip) {
            entries[20] = (HasVideo(real[i]) ? kHasVideo : 0) | Distance(forward(i));
            break;
        }
    }
    // The test comes before the decrement, so the body starts at the unit before `index` and the
    // loop also ends correctly at unit 0.
    for (size_t i = index; i-- > 0 && SameCell(real[i], self);) {
        if (!real[i].mNavSkip) {
            entries[21] = (HasVideo(real[i]) ? kHasVideo : 0) | Distance(backward(i));
            break;
        }
    }
    // The forward search has moved the cursor, so the backward one must start again from this
    // unit.
    cursor = index;
    for (size_t k = 0; k < std::size(kIntervals); ++k) {
        uint32_t value = kNoEntry;
        const int64_t target = self.mUnitStartPTM - kIntervals[k] * kTicksPerHalfSecond;
        if (!SetBwdRef(value, sector, real, cursor, target, kIntervals[k] > kLongIntervalsFrom))
            break;
        entries[22 + k] = value;
    }
    for (size_t i = index; i-- > 0 && SameCell(real[i], self);) {
        if (!real[i].mNavSkip && HasVideo(real[i])) {
            entries[41] = kHasVideo | Distance(backward(i));
            break;
        }
    }
    for (size_t i = 0; i < entries.size(); ++i)
        Put32(out, 4 * i, entries[i]);
}

bool UNavPack::SetFwdRef(uint32_t& out, uint32_t sector, std::span<const MediaInformationEntry> real,
                         size_t& cursor, int64_t target, bool markPassedVideo)
{
    return SearchRef(out, sector, real, cursor, target, markPassedVideo, true);
}

bool UNavPack::SetBwdRef(uint32_t& out, uint32_t sector, std::span<const MediaInformationEntry> real,
                         size_t& cursor, int64_t target, bool markPassedVideo)
{
    return SearchRef(out, sector, real, cursor, target, markPassedVideo, false);
}

// Turns a playback time of packed decimal digits into ticks. Bits 7 and 6 hold the frame rate,
// where 1 means 25 frames a second; other values count frames of 3003 ticks. 0x00000142 is one
// second and two PAL frames, or 97200 ticks.
int64_t UNavPack::PTimeToSystemClock(uint32_t bcd)
{
    const auto digits = [](uint32_t byte) { return int64_t((byte >> 4) & 0x0F) * 10 + (byte & 0x0F); };
    const int64_t hours = digits(bcd >> 24 & 0xFF);
    const int64_t minutes = digits(bcd >> 16 & 0xFF);
    const int64_t seconds = digits(bcd >> 8 & 0xFF);
    const int64_t frames = int64_t((bcd >> 4) & 0x03) * 10 + (bcd & 0x0F);
    const bool pal = ((bcd >> 6) & 0x03) == 1;
    return (hours * 3600 + minutes * 60 + seconds) * 90000 + frames * FrameTicks(pal);
}

// Works in whole frames and drops a started one. PAL: 97200 ticks are 27 frames, giving
// 0x00000142. NTSC counts 30 frames as a second, so 90090 ticks give 0x000001C0.
uint32_t UNavPack::SystemClockToPTime(uint32_t ticks, bool pal)
{
    const uint32_t fps = pal ? 25 : 30;
    const uint32_t frames = ticks / uint32_t(FrameTicks(pal));
    const uint32_t seconds = frames / fps;
    const auto bcd = [](uint32_t value) { return (value / 10 % 10) << 4 | value % 10; };
    return bcd(seconds / 3600) << 24 | bcd(seconds / 60 % 60) << 16 | bcd(seconds % 60) << 8 |
           (pal ? 0x40u : 0xC0u) | bcd(frames % fps);
}

bool UNavPack::IsNavPack(Pack sector)
{
    return dvdutils::DVDUtils::IsNavPack(sector);
}
