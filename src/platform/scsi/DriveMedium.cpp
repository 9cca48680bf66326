/*
 * Presents the disc in a drive as a read-only run of bytes, fetched with SCSI read commands.
 * OpenDriveMedium opens the transport, asks for the capacity and hands the transport to a
 * DriveMedium, which turns byte ranges into whole-sector reads. The size is taken once at opening
 * and not asked again.
 */
#include "platform/scsi/DriveMedium.h"

#include "platform/ByteStream.h"
#include "platform/Errors.h"
#include "platform/scsi/IscsiTransport.h"
#include "platform/scsi/SimulatedDrive.h"
#include "platform/scsi/Transport.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace platform::scsi {
namespace {

// 64 KB in one command; longer reads are split.
constexpr uint32_t kSectorsPerRead = 32;
// A drive reports a new medium or a reset once after a login; it is asked again this often.
constexpr int kReadyTries = 3;
constexpr uint32_t kSystemAreaSectors = 16;

class DriveMedium final : public ByteSource {
public:
    DriveMedium(std::unique_ptr<Transport> transport, uint32_t sectors)
        : fTransport(std::move(transport)), fSectors(sectors)
    {
    }
    // Widened before multiplying, since a disc of more than 2,097,151 sectors passes 32 bits.
    int64_t Length() const override { return int64_t(fSectors) * mmc::kSectorSize; }

    int32_t ReadAt(int64_t offset, std::span<uint8_t> into) override
    {
        // A range that passes the end is refused whole, not shortened.
        if (offset < 0 || offset + int64_t(into.size()) > Length())
            return kErrEndOfFile;
        // Held for the whole read because fBuffer and the transport are shared by all callers.
        std::lock_guard hold(fLock);
        size_t done = 0;
        while (done < into.size()) {
            const int64_t at = offset + int64_t(done);
            const uint32_t first = uint32_t(at / mmc::kSectorSize);
            const size_t skip = size_t(at % mmc::kSectorSize);
            const size_t wanted = skip + (into.size() - done);
            // Rounds up to whole sectors. For 5,000 bytes at offset 3,000, first is 1, skip 952
            // and wanted 5,952, so 3 sectors are read and 5,000 bytes taken after the skip.
            const uint32_t count = std::min<uint32_t>(
                kSectorsPerRead, uint32_t((wanted + mmc::kSectorSize - 1) / mmc::kSectorSize));
            // A failure in a later round leaves the earlier part of `into` already written.
            if (const int32_t error = ReadSectors(first, count); error != kNoErr)
                return error;
            const size_t take = std::min(into.size() - done, fBuffer.size() - skip);
            std::memcpy(into.data() + done, fBuffer.data() + skip, take);
            done += take;
        }
        return kNoErr;
    }

private:
    int32_t ReadSectors(uint32_t first, uint32_t count)
    {
        // Sized to exactly the sectors asked for, as ReadAt takes the buffer's size as the amount
        // read.
        fBuffer.assign(size_t(count) * mmc::kSectorSize, 0);
        Command read = Command::Make(mmc::kRead10, Direction::kFromDevice, fBuffer, mmc::kTimeoutTransfer);
        read.Put32(2, first);
        read.Put16(7, uint16_t(count));
        const Result result = fTransport->Execute(read);
        if (result.error != kNoErr)
            return result.error;
        return result.Ok() ? kNoErr : kErrIO;
    }

    std::mutex fLock;
    std::unique_ptr<Transport> fTransport;
    uint32_t fSectors = 0;
    std::vector<uint8_t> fBuffer;
};

}  // namespace

bool IsUnmountedDrive(const std::string& node)
{
    return IsIscsiDrive(node) || IsSimulatedDrive(node);
}

int32_t OpenDriveMedium(const std::string& node, std::unique_ptr<ByteSource>& medium)
{
    medium.reset();
    std::unique_ptr<Transport> transport;
    if (const int32_t error = OpenTransport(node, false, transport); error != kNoErr)
        return error;
    std::array<uint8_t, mmc::kReadCapacityLength> capacity{};
    Result result;
    for (int tries = 0; tries < kReadyTries; ++tries) {
        result = transport->Execute(Command::Make(mmc::kReadCapacity, Direction::kFromDevice, capacity));
        // Only a unit attention is worth asking again; success, a transport error or other sense
        // data ends the loop.
        if (result.Ok() || result.error != kNoErr || result.sense.key != mmc::kUnitAttention)
            break;
    }
    if (result.error != kNoErr)
        return result.error;
    // Also reached when every try met a unit attention.
    if (!result.Ok())
        return kErrNoMedium;
    Reader<ByteOrder::kBigEndian> in{std::span<const uint8_t>(capacity)};
    const uint32_t lastSector = in.U32();
    const uint32_t blockLength = in.U32();
    // A blank disc reports no sectors, a last address of 0 or of all ones: a disc shorter than the
    // system area before any volume holds none. Only 2,048-byte sectors are data.
    if (blockLength != mmc::kSectorSize || lastSector == UINT32_MAX || lastSector < kSystemAreaSectors)
        return kErrNoMedium;
    // The drive reports the last sector's address, so the count is one more; the test above has
    // ruled out the value that would wrap to 0.
    medium = std::make_unique<DriveMedium>(std::move(transport), lastSector + 1);
    return kNoErr;
}

}  // namespace platform::scsi
