#include "media/streams/ts/TSSectionCAT.h"

TSSectionCAT::TSSectionCAT(const void* bytes, int64_t count) : TSSection(bytes, count, true, true)
{
    // The descriptors run from the extended header to the CRC_32.
    FillDescriptors(descriptors, fReader, int64_t(GetSectionLength()) - 9);
}

TSSectionCAT::~TSSectionCAT() = default;
