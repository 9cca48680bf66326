// The records a drive answers with: any answer reads into fields that write out and read back the same.
#include "recording/devices/MMCRecords.h"

#include <cstdlib>
#include <span>

namespace {

template <class Record>
void RoundTrip(std::span<const uint8_t> bytes)
{
    Record first;
    first.Read(bytes);
    const std::vector<uint8_t> written = first.Write();
    Record second;
    second.Read(written);
    if (second.Write() != written)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    RoundTrip<tDiscInformationBlockBE>(bytes);
    RoundTrip<tTrackInformationBlockBE>(bytes);
    RoundTrip<tProfileListBE>(bytes);
    RoundTrip<tCDCapabilitiesAndStatusPageBE>(bytes);
    RoundTrip<tDVDStructurePhysicalDataBE>(bytes);
    RoundTrip<tBDStructurePhysicalDataBE>(bytes);
    tProfileListBE profiles;
    profiles.Read(bytes);
    profiles.CurrentProfile();
    tDVDStructurePhysicalDataBE physical;
    physical.Read(bytes);
    physical.Layer0Sectors();
    return 0;
}
