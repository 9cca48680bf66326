/*
 * Presents an ISO track and a Mac track as one track. PrepareToWrite prepares both sources and
 * builds a merge map from the start of the Mac image; ReadSectors then serves sectors through that
 * map, and DoneWriting drops it. Reads are therefore valid only between those two calls.
 */
#include "images/CMergedImageTrackData.h"

#include "core/LException.h"
#include "platform/Errors.h"

#include <algorithm>

using namespace UHybridMerge;

namespace {

void Check(int32_t code)
{
    if (code != 0)
        throw LException(code);
}

// The returned function holds a reference, so the source must outlive it. It always returns 0; a
// failure in the source has to arrive as an exception.
SectorReader ReaderOf(CRecordableTrackData& source)
{
    return [&source](int64_t first, int64_t count, std::span<uint8_t> out) -> int32_t {
        source.ReadSectors(out.data(), first, static_cast<int32_t>(count));
        return 0;
    };
}

}  // namespace

CMergedImageTrackData::CMergedImageTrackData(std::unique_ptr<CRecordableTrackData> iso,
                                             std::unique_ptr<CRecordableTrackData> mac)
    : fISO(std::move(iso)), fMac(std::move(mac))
{
    if (!fISO || !fMac)
        throw LException(kErrParam);
}

int64_t CMergedImageTrackData::GetNumSectors()
{
    return fISO->GetNumSectors() + fMac->GetNumSectors();
}

bool CMergedImageTrackData::RequiresFSSpec(const TFSSpec& file)
{
    return fMac->RequiresFSSpec(file) || fISO->RequiresFSSpec(file);
}

void CMergedImageTrackData::PrepareToWrite(CProgressIndicator* progress)
{
    // The old map goes before anything can throw, so a failed preparation cannot leave an earlier
    // one in use.
    fMap = tMergeMap();
    fMac->PrepareToWrite(progress);
    fISO->PrepareToWrite(progress);
    const int32_t sectorSize = fISO->GetSectorSize();
    // One sector size and mode serve both sources when reading, so they must agree.
    if (fMac->GetSectorSize() != sectorSize || fMac->GetMode() != fISO->GetMode() ||
        sectorSize < kMapSectorSize)
        throw LException(kErrParam);
    const int64_t isoSectors = fISO->GetNumSectors();
    const int64_t macSectors = fMac->GetNumSectors();
    // The map comes from the user data of the Mac image's first sectors.
    const int64_t lead = std::min<int64_t>(macSectors, kMaxMapSectors);
    std::vector<uint8_t> raw(static_cast<size_t>(lead * sectorSize));
    if (lead > 0)
        fMac->ReadSectors(raw.data(), 0, static_cast<int32_t>(lead));
    const int32_t offset = UserDataOffset(sectorSize, fISO->GetMode());
    std::vector<uint8_t> start(static_cast<size_t>(lead) * kMapSectorSize);
    // Packs the user data without gaps. If sectors had 2,352 bytes and the offset were 16, sector
    // 2 would be copied from byte 4,720 of `raw`.
    for (int64_t i = 0; i < lead; ++i)
        std::copy_n(raw.begin() + i * sectorSize + offset, kMapSectorSize,
                    start.begin() + i * kMapSectorSize);
    tMergeMap map;
    Check(BuildMergeMap(start, isoSectors, macSectors, map));
    fMap = std::move(map);
    // Kept so that later reads use the same ISO length the map was built with.
    fISOSectors = isoSectors;
}

void CMergedImageTrackData::DoneWriting()
{
    fMap = tMergeMap();
    fMac->DoneWriting();
    fISO->DoneWriting();
}

void CMergedImageTrackData::ReadSectors(uint8_t* buffer, int64_t first, int32_t count)
{
    // An empty map means that the track is not prepared. The count is checked before it sizes the
    // span; `buffer` must hold `count` full sectors.
    if (fMap.mapSectors == 0 || count < 0)
        throw LException(kErrParam);
    const int32_t sectorSize = GetSectorSize();
    const std::span<uint8_t> out(buffer, static_cast<size_t>(count) * static_cast<size_t>(sectorSize));
    Check(ReadMergedSectors(fMap, fISOSectors, sectorSize, fISO->GetMode(), ReaderOf(*fISO), ReaderOf(*fMac),
                            first, count, out));
}
