#include "media/streams/ts/TSSectionNIT.h"

TSSectionNIT_TransportStream::TSSectionNIT_TransportStream(BitIO& reader)
{
    transport_stream_id = uint16_t(reader.GetBits(16));
    original_network_id = uint16_t(reader.GetBits(16));
    reader.SkipBits(4);
    transport_descriptors_length = uint16_t(reader.GetBits(12));
    TSSection::FillDescriptors(descriptors, reader, transport_descriptors_length);
}

TSSectionNIT::TSSectionNIT(const void* bytes, int64_t count) : TSSection(bytes, count, true, true)
{
    fReader.SkipBits(4);
    network_descriptors_length = uint16_t(fReader.GetBits(12));
    FillDescriptors(descriptors, fReader, network_descriptors_length);
    fReader.SkipBits(4 + 12);  // transport_stream_loop_length: the data length ends the loop
    const int64_t end = BodyEnd();
    while (MoreBefore(end))
        transport_streams.emplace_back(fReader);
}

TSSectionNIT::~TSSectionNIT() = default;
