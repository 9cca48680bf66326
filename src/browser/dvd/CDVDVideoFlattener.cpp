/*
 * Copies a title sector by sector from the client's read call to its write call, leaving out what
 * straight playback does not need. Flatten drives the loop: GetSector hands out pointers into the
 * source buffer, navigation packs are cleared in place there, and PutSector gathers the kept
 * sectors until FlushDstBuffer passes them on. Two counters, keep and skip, carry the extent of an
 * interleaved unit and of the gap behind it from one sector to the next. A run uses up the
 * remaining size, so an object flattens its title once.
 */
#include "browser/dvd/CDVDVideoFlattener.h"

#include "media/streams/video/DVDUtils.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace {

using namespace dvdutils::navfield;

// The parts of a navigation pack that steer a player (offset, length): the non-seamless angles, the
// highlights and the recording information of the PCI; the seamless-play, angle, search and sync
// information of the DSI to the end of the pack.
struct ClearedRun {
    size_t offset = 0;
    size_t length = 0;
};
// Offsets count from the start of the sector: the run at 835 stops at 1024, and the one at 1577
// stops at 2048, the end of the sector.
constexpr ClearedRun kClearedRuns[] = {
    {kNonSeamlessAngles, 36}, {kHighlight, 694},     {835, 189},
    {kSeamlessCategory, 148}, {kSeamlessAngles, 52}, {1263, 2},
    {kForwardSearch, 168},    {kAudioSync, 144},     {1577, 471},
};

uint32_t BigEndian32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

constexpr uint32_t kNoNextUnit = 0xFFFFFFFF;

}  // namespace

// Only whole sectors are asked for: a total size of 5000 leaves 4096 bytes to read.
CDVDVideoFlattener::CDVDVideoFlattener(CDVDVideoFlattenerClient* client, int64_t totalSize, void* data)
    : fClient(client), fData(data), fSource(kBufferSize), fDestination(kBufferSize), fTotalSize(totalSize),
      fRemainingSize(totalSize / kSectorSize * kSectorSize)
{
}

int32_t CDVDVideoFlattener::GetSector(uint8_t** sector)
{
    if (fSourcePosition + kSectorSize > fSourceCount) {
        int32_t length = int32_t(std::min<int64_t>(kBufferSize, fRemainingSize));
        // Emptied before the read, so that no stale sectors are handed out after a failure.
        fSourcePosition = 0;
        fSourceCount = 0;
        if (length <= 0)
            return kErrEndOfFile;
        fRemainingSize -= length;
        const int32_t error = fClient->ReadDVDVideoData(fSource.data(), length, fData);
        if (error != 0)
            return error;
        fSourceCount = length;
        if (fSourceCount < kSectorSize)
            return kErrEndOfFile;
    }
    *sector = fSource.data() + fSourcePosition;
    fSourcePosition += kSectorSize;
    return 0;
}

int32_t CDVDVideoFlattener::PutSector(const uint8_t* sector)
{
    // The buffer holds exactly 1000 sectors, so it is written out when the 1001st arrives.
    if (fDestinationCount + kSectorSize > int32_t(fDestination.size()))
        FlushDstBuffer();
    std::memcpy(fDestination.data() + fDestinationCount, sector, kSectorSize);
    fDestinationCount += kSectorSize;
    return 0;
}

int32_t CDVDVideoFlattener::FlushDstBuffer()
{
    if (fDestinationCount > 0)
        fClient->WriteDVDVideoData(fDestination.data(), fDestinationCount, fData);
    fDestinationCount = 0;
    return 0;
}

int32_t CDVDVideoFlattener::Flatten()
{
    const int64_t sectors = fTotalSize / kSectorSize;
    int64_t keep = 0;
    int64_t skip = 0;
    bool started = false;
    for (int64_t n = 0; n < sectors; ++n) {
        uint8_t* sector = nullptr;
        if (const int32_t error = GetSector(&sector); error != 0)
            return error;
        const bool navPack =
            dvdutils::DVDUtils::IsNavPack(std::span<const uint8_t, kSectorSize>(sector, kSectorSize));
        int64_t unitLength = 0;
        int64_t nextSkip = 0;
        if (navPack) {
            // The end address counts from the pack itself, so one is added to include the pack in
            // the length.
            unitLength = int64_t(BigEndian32(sector + kVobuEndAddress)) + 1;
            const uint32_t unitEnd = BigEndian32(sector + kUnitEndAddress);
            if (unitEnd != 0) {
                unitLength = int64_t(unitEnd) + 1;
                const uint32_t nextUnit = BigEndian32(sector + kNextUnitAddress);
                // With a unit end of 99 and a next unit at 300, 100 sectors are kept and the 200
                // between the units are skipped.
                if (nextUnit != 0 && nextUnit != kNoNextUnit) {
                    // The next unit of this angle lies after this one; one that points back or into
                    // this unit is damage, and following it would drop the rest of the title.
                    nextSkip = int64_t(nextUnit) - int64_t(unitEnd) - 1;
                    if (nextSkip < 0)
                        return kErrBadNavPack;
                }
            }
            // Clearing waits until the addresses above have been taken from the pack.
            for (const ClearedRun& run : kClearedRuns)
                std::memset(sector + run.offset, 0, run.length);
        }
        // The unit is counted down in full before its gap is; navigation packs met inside either
        // one do not restart the counts.
        if (keep == 0) {
            if (skip != 0) {
                skip = std::max<int64_t>(0, skip - 1);
                continue;
            }
            if (!started && std::all_of(sector, sector + kSectorSize, [](uint8_t b) { return b == 0; }))
                continue;
            // Data outside a counted unit passes through one sector at a time.
            if (!navPack) {
                PutSector(sector);
                started = true;
                continue;
            }
            keep = unitLength;
            skip = nextSkip;
            started = true;
        }
        if (keep >= 1) {
            --keep;
            PutSector(sector);
        } else {
            skip = std::max<int64_t>(0, skip - 1);
        }
    }
    return FlushDstBuffer();
}
