// File-system tests on any bytes: they answer without throwing, and names stay within their fields.
#include "images/CImageReader.h"
#include "images/UFileSystemDetector.h"
#include "support/ByteView.h"

#include <cstdlib>

// Runs the partition scheme test and then each volume finder over the input, all sharing one work
// buffer, and aborts when a name comes back longer than its limit. Nothing is caught here, so an
// exception from any of them ends the run as a failure.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ByteView image({data, size});
    CImageSourceReader reader(image);
    std::vector<uint8_t> buffer(UFileSystemDetector::kBufferSize);
    for (const int32_t first : {0, 4}) {
        UFileSystemDetector::PartitionScheme scheme = UFileSystemDetector::kNoScheme;
        UFileSystemDetector::GetPartitionScheme(&reader, buffer.data(), scheme, first);
        std::array<uint8_t, 28> hfs{};
        TCFString name;
        int32_t start = 0;
        uint32_t kind = 0;
        uint16_t revision = 0;
        // The first byte is the name's length, so 27 is the most that the 28-byte field can hold
        // after it.
        if (UFileSystemDetector::FindHFSVolume(&reader, buffer.data(), hfs, start, first) && hfs[0] > 27)
            std::abort();
        UFileSystemDetector::FindHFSPlusVolume(&reader, buffer.data(), name, start, first);
        if (name.Length() > 255)
            std::abort();
        // From here on the limit is tested only when the finder succeeds, since the name may still
        // hold what an earlier one stored: a 200-character HFS Plus name would break the limit of
        // 11 below.
        if (UFileSystemDetector::FindUFSVolume(&reader, buffer.data(), name, start, first) &&
            name.UTF8Length() > 494)
            std::abort();
        if (UFileSystemDetector::FindMSDOSVolume(&reader, buffer.data(), name, start, first) &&
            name.Length() > 11)
            std::abort();
        if (UFileSystemDetector::FindISOVolume(&reader, buffer.data(), name, kind, first) &&
            name.Length() > 32)
            std::abort();
        if (UFileSystemDetector::FindUDFVolume(&reader, buffer.data(), name, revision) && name.Length() > 127)
            std::abort();
    }
    return 0;
}
