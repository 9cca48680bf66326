/*
 * Reads a UTC time, then a descriptor loop whose 12-bit length must be taken first, because
 * FillDescriptors is bounded by it.
 */
#include "media/streams/ts/TSSectionTOT.h"

TSSectionTOT::TSSectionTOT(const void* bytes, int64_t count) : TSSection(bytes, count, false, true)
{
    UTC_time = DVBTime2Secs(DVBUTCTime::Read(fReader));
    fReader.SkipBits(4);
    descriptors_loop_length = uint16_t(fReader.GetBits(12));
    FillDescriptors(descriptors, fReader, descriptors_loop_length);
}

TSSectionTOT::~TSSectionTOT() = default;

bool TSSectionTOT::IsSameVersion(const TSSection*) const
{
    return false;
}
