#include "audio/sources/CDriverTOC.h"

#include "platform/Errors.h"

#include <atomic>
#include <vector>

namespace {

constexpr size_t kTOCBufferSize = 4096;
std::atomic<HardDiskMarkerReader> sMarkerReader{nullptr};

bool KnownDataMedium(const TDriverMediaInfo& info)
{
    return info.mediaType != TDriver::kMediaUnknown && info.blockSize == 2048;
}

}  // namespace

void SetHardDiskMarkerReader(HardDiskMarkerReader reader)
{
    sMarkerReader = reader;
}

void CDriverTOC::Flush()
{
    CTOC::Flush();
    fCachedDiscSize = DiscSize();
}

void CDriverTOC::CreateDVDTOCUsingMarker(int32_t blocks)
{
    int32_t size = blocks;
    const HardDiskMarkerReader reader = sMarkerReader;
    int32_t recorded = 0;
    if (reader && reader(fDriver, blocks, recorded))
        size = recorded;
    CreateDVDTOC(size);
}

void CDriverTOC::GetTOC()
{
    Flush();
    TDriverMediaInfo info;
    if (fDriver.GetMediaInfo(info) == kNoErr) {
        fMediaType = int16_t(info.mediaType);
        if (KnownDataMedium(info)) {
            fCachedDiscSize = int32_t(std::min<uint64_t>(info.blockCount, INT32_MAX));
            switch (info.mediaType) {
            case TDriver::kMediaDvdRom:
            case TDriver::kMediaDvdRam:
            case TDriver::kMediaDvdRecordable:
            case TDriver::kMediaBdRom:
            case TDriver::kMediaBdR: CreateDVDTOC(fCachedDiscSize); return;
            case TDriver::kMediaBdRe: CreateDVDTOCUsingMarker(fCachedDiscSize); return;
            default: break;
            }
        }
    }
    std::vector<uint8_t> buffer(kTOCBufferSize);
    if (fDriver.GetTOC6(buffer.data(), buffer.size()) == kNoErr) {
        InitializeFromDeviceTOC(buffer.data(), int32_t(buffer.size()), fDriver.ReturnsHexTOC(), -1);
        VerifyTOC6(buffer.data(), buffer.size());
    } else {
        ReadPerTrackTOC(buffer.data(), buffer.size());
    }
    fCachedDiscSize = DiscSize();
}

bool CDriverTOC::UpdateTOC()
{
    const int32_t before = fCachedDiscSize;
    int32_t current = 0;
    if (fDriver.HasMedia()) {
        uint32_t blocks = 0;
        TDriverMediaInfo info;
        if (fDriver.GetTOC2(blocks) == kNoErr)
            current = int32_t(std::min<uint32_t>(blocks, INT32_MAX));
        else if (fDriver.GetMediaInfo(info) == kNoErr && KnownDataMedium(info))
            current = int32_t(std::min<uint64_t>(info.blockCount, INT32_MAX));
    }
    if (current != before)
        GetTOC();
    return DiscSize() != before;
}

// The per-track queries: GetTOC1 gives the first and last track numbers (BCD) in its first two bytes,
// GetTOC2 the lead-out, GetTOC4 the list of 5-byte items from byte 16 after the first session's end at
// bytes 13 to 15.
bool CDriverTOC::ReadPerTrackTOC(uint8_t* buffer, size_t length)
{
    uint8_t range[4] = {};
    uint32_t leadOut = 0;
    if (fDriver.GetTOC1(range, sizeof range) != kNoErr || fDriver.GetTOC2(leadOut) != kNoErr ||
        fDriver.GetTOC4(buffer, length) != kNoErr)
        return false;
    const int32_t first = BCDToBinary(range[0]), last = BCDToBinary(range[1]);
    ProcessTOC124(int32_t(leadOut), std::max(0, last - first + 1), buffer, length);
    return true;
}

void CDriverTOC::VerifyTOC6(uint8_t* buffer, size_t length)
{
    uint8_t range[4] = {};
    uint32_t leadOut = 0;
    std::vector<uint8_t> list(length);
    if (fDriver.GetTOC1(range, sizeof range) != kNoErr || fDriver.GetTOC2(leadOut) != kNoErr ||
        fDriver.GetTOC4(list.data(), list.size()) != kNoErr)
        return;  // the full table stands
    const int32_t items = std::max(0, BCDToBinary(range[1]) - BCDToBinary(range[0]) + 1);
    bool same = items == GetNumTracks() &&
                (LeadOutStart(1) == int32_t(leadOut) || LeadOutStart(GetLastSession()) == int32_t(leadOut));
    for (int32_t i = 0; same && i < items && 16 + 5 * size_t(i) + 5 <= list.size(); ++i) {
        const uint8_t* item = list.data() + 16 + 5 * i;
        if (item[1] >= 1 && item[1] <= 0x99)
            same = TrackStart(int16_t(BCDToBinary(item[1]))) == BCD2Long(item[2], item[3], item[4]);
    }
    if (same)
        return;
    Flush();
    std::copy(list.begin(), list.end(), buffer);
    ProcessTOC124(int32_t(leadOut), items, buffer, length);
}

void CDriverTOC::ProcessTOC124(int32_t leadOut, int32_t items, const uint8_t* buffer, size_t length)
{
    constexpr int32_t kSessionGap = 6750;
    if (length < 16)
        return;
    const int32_t firstSessionEnd = BCD2Long(buffer[13], buffer[14], buffer[15]);
    for (int32_t i = 0; i < items && 16 + 5 * size_t(i) + 5 <= length; ++i) {
        const uint8_t* item = buffer + 16 + 5 * i;
        if (item[1] < 1 || item[1] > 0x99)
            continue;
        AddEntry(tTOCEntry{item[0], BCDToBinary(item[1]), 1, 0, BCD2Long(item[2], item[3], item[4]), 0});
    }
    fLastSession = fNumTracks > 0 ? 1 : 0;
    for (int16_t k = 1; k < fNumTracks; ++k)
        MutableTrack(k).fSize = TrackStart(int16_t(k + 1)) - TrackStart(k);
    if (fNumTracks > 0)
        MutableTrack(fNumTracks).fSize = leadOut - TrackStart(fNumTracks);
    if (leadOut - firstSessionEnd > kSessionGap) {
        const int16_t d = FindTrack(firstSessionEnd);
        if (d > 1 && TrackSize(d) > kSessionGap) {
            MutableTrack(d).fSize = firstSessionEnd - TrackStart(d);
            for (int16_t k = int16_t(d + 1); k <= fNumTracks; ++k)
                MutableTrack(k).fSession = 2;
            fLastSession = 2;
        }
    }
    if (fLastSession == 1) {
        int16_t session = 1;
        for (int16_t k = 2; k <= fNumTracks; ++k) {
            if (IsDataTrack(k) && IsAudioTrack(int16_t(k - 1))) {
                ++session;
                MutableTrack(int16_t(k - 1)).fSize -= session == 2 ? 11400 : 6900;
            }
            MutableTrack(k).fSession = uint8_t(session);
        }
        fLastSession = session;
    }
}
