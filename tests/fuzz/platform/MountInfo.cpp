// The mount table is text of the kernel's, read to decide whether a drive may be written.
#include "platform/scsi/MountMap.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto mounts =
        platform::scsi::ParseMountInfo(std::string_view(reinterpret_cast<const char*>(data), size));
    platform::scsi::MountsOfDevice(mounts, 0x0B00, [](uint64_t device) { return device & ~uint64_t(0xF); });
    return 0;
}
