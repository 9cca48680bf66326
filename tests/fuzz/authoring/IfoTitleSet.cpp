// A title set's information file from any authoring system, as for the manager.
#include "authoring/ifo/VTSI.h"

#include "IfoRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RoundTrip([] { return std::make_unique<DVDUnitNS::VTSI>(nullptr, 1); }, data, size);
    return 0;
}
