/*
 * Moves the addresses inside a navigation pack from the source layout to the output layout. A
 * relative address is added to the VOBU's source sector, the record or history entry at that
 * sector is looked up, and the distance is written again between output sectors. UpdateNAVPack
 * drives this, and needs the VOBU's own output sector to be set and the pack to hold source
 * distances still: a second run over its own result would read output distances as source ones.
 * Targets that are VOBUs come from the linked records, audio targets from SyncHistory.
 */
#include "dvdengine/remux/NavRewrite.h"

#include <algorithm>

namespace dvdengine::remux {

namespace {

// All 30 distance bits set: the search tables' value for "no such VOBU".
constexpr uint32_t kNone30 = 0x3FFFFFFF;
// Marks a record or history entry whose output sector has not been assigned yet.
constexpr uint32_t kUnknown = UINT32_MAX;

// The record of the navigation pack at `source`, walking from `from` in one direction. Records are in
// source order, so a walk stops once it has passed the sector. Records not yet numbered are not found.
const _TAG_VOBULIST* FindRecord(const _TAG_VOBULIST* from, uint64_t source, bool forwards)
{
    for (const _TAG_VOBULIST* r = from; r; r = forwards ? r->next : r->previous) {
        // Only an exact match counts; a sector that falls between two records has no target.
        if (r->sourceSector == source)
            return r->outputSector == kUnknown ? nullptr : r;
        if (forwards ? r->sourceSector > source : r->sourceSector < source)
            return nullptr;
    }
    return nullptr;
}

const _TAG_VOBULIST* UnitEnd(const _TAG_VOBULIST* from)
{
    // An end without an output sector is passed over, and the walk goes on to the next one that
    // has it.
    for (const _TAG_VOBULIST* r = from; r; r = r->next)
        if ((r->flags & kVobuUnitEnd) && r->outputSector != kUnknown)
            return r;
    return nullptr;
}

// Sectors of the interleaved unit that starts at `start`, or 0 when its end is not known.
uint32_t UnitSize(const _TAG_VOBULIST* start)
{
    const _TAG_VOBULIST* end = UnitEnd(start);
    // The last sector is included, hence the 1: a unit from 1000 whose final VOBU is at 1200 with
    // last offset 49 has 250 sectors.
    return end ? end->outputSector + end->lastSectorOffset - start->outputSector + 1 : 0;
}

// The new form of an angle address (bit 31: backwards), or nothing when its target is not known.
const _TAG_VOBULIST* AngleTarget(const _TAG_VOBULIST& vobu, uint32_t value)
{
    const bool backwards = value & 0x80000000;
    const uint64_t distance = value & 0x7FFFFFFF;
    // A distance reaching before sector 0 would wrap round in the unsigned subtraction below.
    if (backwards && distance > vobu.sourceSector)
        return nullptr;
    return FindRecord(&vobu, backwards ? vobu.sourceSector - distance : vobu.sourceSector + distance,
                      !backwards);
}

uint32_t AngleAddress(const _TAG_VOBULIST& vobu, const _TAG_VOBULIST& target, uint32_t value)
{
    // The smaller sector is always subtracted from the larger, as bit 31 already tells the
    // direction. This relies on the output keeping the VOBUs in source order.
    return value & 0x80000000 ? 0x80000000 | (vobu.outputSector - target.outputSector)
                              : target.outputSector - vobu.outputSector;
}

bool IsSpecialAngle(uint32_t value)
{
    // These values carry no distance to move, so they must not be looked up as addresses.
    return value == 0 || value == 0x7FFFFFFF || value == 0x80000000;
}

void RewriteAngles(MutablePack pack, const _TAG_VOBULIST& vobu, const NavRewriteContext& context)
{
    if (const _TAG_VOBULIST* end = UnitEnd(&vobu)) {
        // Relative to this VOBU and not to the start of the unit, so it shrinks from one VOBU of
        // the unit to the next.
        SetNavU32(pack, nav::kUnitEndAddress, end->outputSector + end->lastSectorOffset - vobu.outputSector);
        const uint32_t next = NavU32(pack, nav::kNextUnitAddress);
        // 0 and 0xFFFFFFFF stand for no next unit and are kept. The search can start at `end`,
        // since the next unit lies beyond it in the source.
        if (next != 0 && next != 0xFFFFFFFF)
            if (const _TAG_VOBULIST* unit = FindRecord(end, uint64_t(vobu.sourceSector) + next, true)) {
                SetNavU32(pack, nav::kNextUnitAddress, unit->outputSector - vobu.outputSector);
                SetNavU16(pack, nav::kNextUnitSize, uint16_t(UnitSize(unit)));
            }
    }
    for (size_t i = 0; i < size_t(nav::kAngles); ++i) {
        const size_t seamless = nav::kSeamlessAngles + 6 * i;
        const uint32_t value = NavU32(pack, seamless);
        if (IsSpecialAngle(value)) {
            SetNavU16(pack, seamless + 4, uint16_t(UnitSize(&vobu)));
        } else if (!context.angleSelected[i]) {
            SetNavU32(pack, seamless, 0);
            SetNavU16(pack, seamless + 4, 0);
        } else if (const _TAG_VOBULIST* target = AngleTarget(vobu, value)) {
            SetNavU32(pack, seamless, AngleAddress(vobu, *target, value));
            SetNavU16(pack, seamless + 4, uint16_t(UnitSize(target)));
        } else {
            SetNavU16(pack, seamless + 4, 0);
        }

        const size_t nonSeamless = nav::kNonSeamlessAngles + 4 * i;
        const uint32_t address = NavU32(pack, nonSeamless);
        if (IsSpecialAngle(address))
            continue;
        if (!context.angleSelected[i])
            SetNavU32(pack, nonSeamless, 0);
        else if (const _TAG_VOBULIST* target = AngleTarget(vobu, address))
            SetNavU32(pack, nonSeamless, AngleAddress(vobu, *target, address));
    }
}

void RewriteSearch(MutablePack pack, const _TAG_VOBULIST& vobu, size_t table, bool forwards)
{
    for (size_t i = 0; i < size_t(nav::kSearchEntries); ++i) {
        const size_t at = table + 4 * i;
        const uint32_t value = NavU32(pack, at);
        const uint32_t distance = value & kNone30;
        // Entries that already say "none" keep their two top bits as well.
        if (distance == kNone30)
            continue;
        const _TAG_VOBULIST* target = nullptr;
        // Example: at source 5000 and output 4000, a forward entry 0xC0000064 means 100 sectors
        // on, to source 5100. If that VOBU went to output 4080, the entry becomes 0xC0000050:
        // distance 80 with the top bits kept.
        if (forwards || distance <= vobu.sourceSector)
            target = FindRecord(
                &vobu, forwards ? uint64_t(vobu.sourceSector) + distance : vobu.sourceSector - distance,
                forwards);
        const uint32_t moved = !target    ? kNone30
                               : forwards ? target->outputSector - vobu.outputSector
                                          : vobu.outputSector - target->outputSector;
        // Without the limit, a larger distance would spill into the two flag bits.
        SetNavU32(pack, at, (value & ~kNone30) | std::min(moved, kNone30));
    }
}

void RewriteAudioSync(MutablePack pack, const _TAG_VOBULIST& vobu, const SyncHistory* history)
{
    for (size_t k = 0; k < size_t(nav::kAudioStreams); ++k) {
        const size_t at = nav::kAudioSync + 2 * k;
        const uint16_t value = NavU16(pack, at);
        // A stream missing from the VOBU's mask gets 0, the value for no audio, whatever the
        // source said.
        if (!(vobu.audioMask >> k & 1) || value == 0) {
            SetNavU16(pack, at, 0);
            continue;
        }
        // The low 15 bits all set mean no distance, in either direction, and need no moving.
        if ((value & 0x7FFF) == 0x7FFF)
            continue;
        const bool backwards = value & 0x8000;
        const uint32_t distance = value & 0x7FFF;
        // Stays in place if there is no history, the sector is not in it, or the new distance does
        // not fit.
        uint16_t written = 0x7FFF;
        // Audio addresses point at audio packs and not at navigation packs, so the VOBU records
        // cannot resolve them. With source 5000 and output 4000, 0x8064 looks up source 4900; if
        // that went to 3930, 0x8046 is written, 70 back.
        if (history && (!backwards || distance <= vobu.sourceSector))
            if (const auto output =
                    history->Find(backwards ? vobu.sourceSector - distance : vobu.sourceSector + distance)) {
                const int64_t moved = backwards ? int64_t(vobu.outputSector) - int64_t(*output)
                                                : int64_t(*output) - int64_t(vobu.outputSector);
                // 0x7FFF itself is excluded, as it would read as "no distance". A negative value
                // means the target changed sides and cannot be written with the same direction
                // bit.
                if (moved >= 0 && moved < 0x7FFF)
                    written = uint16_t(backwards ? 0x8000 | moved : moved);
            }
        SetNavU16(pack, at, written);
    }
}

void RewriteSubPictureSync(MutablePack pack, const _TAG_VOBULIST& vobu, const NavRewriteContext& context)
{
    for (size_t i = 0; i < size_t(nav::kSubPictureStreams); ++i) {
        const size_t at = nav::kSubPictureSync + 4 * i;
        const uint32_t value = NavU32(pack, at);
        if (!context.subPictureSelected[i]) {
            SetNavU32(pack, at, 0);
            continue;
        }
        // Zero and both forms of 0x7FFFFFFF hold no distance and pass through.
        if (value == 0 || (value & 0x7FFFFFFF) == 0x7FFFFFFF)
            continue;
        const bool backwards = value & 0x80000000;
        const uint32_t distance = value & 0x7FFFFFFF;
        uint32_t written = 0x7FFFFFFF;
        // Backwards by 0 is this VOBU itself, which stays true wherever it moves, so no lookup is
        // needed.
        if (backwards && distance == 0) {
            written = 0x80000000;
        } else if (const _TAG_VOBULIST* target = AngleTarget(vobu, value)) {
            written = backwards ? 0x80000000 | (vobu.outputSector - target->outputSector)
                                : target->outputSector - vobu.outputSector;
        }
        SetNavU32(pack, at, written);
    }
}

}  // namespace

void SyncHistory::Add(uint32_t sourceSector, std::optional<uint32_t> outputSector)
{
    // Adding a sector again renews its age. Without an output sector, one that was stored earlier
    // is kept.
    Entry& entry = fEntries[sourceSector];
    entry.added = fPass;
    fAdded.emplace_back(fPass, sourceSector);
    if (outputSector)
        entry.output = *outputSector;
}

void SyncHistory::Learn(uint32_t sourceSector, uint32_t outputSector)
{
    const auto found = fEntries.find(sourceSector);
    // Fills in sectors that were added before and ignores others, so Learn neither creates an
    // entry nor prolongs its life.
    if (found != fEntries.end())
        found->second.output = outputSector;
}

void SyncHistory::Age()
{
    ++fPass;
    // The queue is in pass order, as fPass only grows, so the loop can stop at the first entry
    // young enough.
    while (!fAdded.empty() && fPass - fAdded.front().first > kPassesKept) {
        const auto [pass, sector] = fAdded.front();
        fAdded.pop_front();
        // An entry added again since is kept for its later Add.
        const auto found = fEntries.find(sector);
        // A sector added in pass 3 and again in pass 5 is queued twice. When the item of pass 3
        // leaves, the entry says 5 and survives; the item of pass 5 removes it later.
        if (found != fEntries.end() && found->second.added == pass)
            fEntries.erase(found);
    }
}

std::optional<uint32_t> SyncHistory::Find(uint32_t sourceSector) const
{
    const auto found = fEntries.find(sourceSector);
    if (found == fEntries.end() || found->second.output == kUnknown)
        return std::nullopt;
    return found->second.output;
}

void UpdateNAVPack(MutablePack pack, const _TAG_VOBULIST& vobu, const NavRewriteContext& context)
{
    std::array<uint32_t, 3> ends{};
    size_t filled = 0;
    uint32_t after = 0;
    // The first pack is the navigation pack itself, at offset 0, so counting starts with the one
    // after it. A VOBU of 12 packs ends with `after` at 11, the address of its last sector.
    for (const _TAG_PACKLIST* p = vobu.packs ? vobu.packs->next : nullptr; p; p = p->next) {
        ++after;
        // One pack can end several reference pictures, and its offset is then written once for
        // each. Only the first three count, and slots not filled stay 0.
        for (uint32_t k = 0; k < p->referenceEnds && filled < ends.size(); ++k)
            ends[filled++] = after;
    }
    SetNavU32(pack, nav::kPciLbn, vobu.outputSector);
    // A set bit forbids a user operation, so 0 permits them all.
    SetNavU32(pack, nav::kPciUserOps, 0);
    SetNavU32(pack, nav::kDsiLbn, vobu.outputSector);
    SetNavU32(pack, nav::kVobuEndAddress, after);
    for (size_t i = 0; i < ends.size(); ++i)
        SetNavU32(pack, nav::kReferenceEnds + 4 * i, ends[i]);

    if (context.singleAngle) {
        ClearNav(pack, nav::kNonSeamlessAngles, 4 * size_t(nav::kAngles));
        ClearNav(pack, nav::kSeamlessAngles, 6 * size_t(nav::kAngles));
        // Clears from the category byte to the end of the two-byte next unit size, so no trace of
        // interleaving is left for a title with one angle.
        ClearNav(pack, nav::kSeamlessCategory, nav::kNextUnitSize + 2 - nav::kSeamlessCategory);
    } else if (vobu.flags & kVobuInterleaved) {
        RewriteAngles(pack, vobu, context);
    }
    // The search tables are rewritten for every VOBU, interleaved or not, because any change of
    // size before a target moves it.
    RewriteSearch(pack, vobu, nav::kForwardSearch, true);
    RewriteSearch(pack, vobu, nav::kBackwardSearch, false);
    RewriteAudioSync(pack, vobu, context.history);
    RewriteSubPictureSync(pack, vobu, context);
}

}  // namespace dvdengine::remux
