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
    network_descriptors_length = ReadTransportStreamLoops(fReader, BodyEnd(), descriptors, transport_streams);
}

TSSectionNIT::~TSSectionNIT() = default;
