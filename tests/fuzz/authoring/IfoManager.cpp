// A video manager's information file from any authoring system: reading it stays inside the buffer and
// within the fixed storage, and what the tree then writes reads back into a tree that writes the same.
#include "authoring/ifo/VMGI.h"

#include "IfoRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RoundTrip([] { return std::make_unique<DVDUnitNS::VMGI>(nullptr); }, data, size);
    return 0;
}
