// A simulated drive's state file is edited by hand and by tools.
#include "platform/scsi/SimulatedDrive.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platform::scsi::SimulatedState state;
    if (platform::scsi::ParseState(std::string(reinterpret_cast<const char*>(data), size), state) == 0) {
        platform::scsi::SimulatedState again;
        platform::scsi::ParseState(platform::scsi::FormatState(state), again);
    }
    return 0;
}
