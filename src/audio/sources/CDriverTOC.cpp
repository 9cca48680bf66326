/*
 * Reads a drive's table of contents and notices when the medium's size changes. DVD and Blu-ray
 * media with 2048-byte blocks get a made-up table of one track, which for rewritable Blu-ray takes
 * its size from the marker if one is found; other media are asked for their real table. The size
 * remembered by a read is what a later update compares with the drive.
 */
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
    // Loaded once, so the null test and the call use the same pointer even if another thread
    // installs a reader meanwhile.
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
    if (fDriver.GetTOC6(buffer.data(), buffer.size()) == kNoErr)
        InitializeFromDeviceTOC(buffer.data(), int32_t(buffer.size()), fDriver.ReturnsHexTOC(), -1);
    // InitializeFromDeviceTOC flushes first, which sets the remembered size to 0, so it is taken
    // again from the new table.
    fCachedDiscSize = DiscSize();
}

bool CDriverTOC::UpdateTOC()
{
    const int32_t before = fCachedDiscSize;
    // Stays 0 without a medium, so taking a disc out counts as a change of size.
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
