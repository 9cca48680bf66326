/*
 * Hands the body, up to BodyEnd, to ReadTransportStreamLoops and keeps the length it returns.
 */
#include "media/streams/ts/TSSectionBAT.h"

TSSectionBAT::TSSectionBAT(const void* bytes, int64_t count) : TSSection(bytes, count, true, true)
{
    bouquet_descriptors_length = ReadTransportStreamLoops(fReader, BodyEnd(), descriptors, transport_streams);
}

TSSectionBAT::~TSSectionBAT() = default;
