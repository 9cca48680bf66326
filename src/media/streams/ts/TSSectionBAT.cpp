#include "media/streams/ts/TSSectionBAT.h"

TSSectionBAT::TSSectionBAT(const void* bytes, int64_t count) : TSSection(bytes, count, true, true)
{
    fReader.SkipBits(4);
    bouquet_descriptors_length = uint16_t(fReader.GetBits(12));
    FillDescriptors(descriptors, fReader, bouquet_descriptors_length);
    fReader.SkipBits(4 + 12);  // transport_stream_loop_length: the data length ends the loop
    const int64_t end = BodyEnd();
    while (MoreBefore(end))
        transport_streams.emplace_back(fReader);
}

TSSectionBAT::~TSSectionBAT() = default;
