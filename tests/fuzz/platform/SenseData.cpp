// Sense data comes from the drive.
#include "platform/scsi/Transport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto sense = platform::scsi::ParseSense(std::span<const uint8_t>(data, size));
    // Whatever was parsed must encode as fixed-format sense and parse again; the two results are
    // not compared.
    platform::scsi::ParseSense(platform::scsi::MakeFixedSense(sense));
    return 0;
}
