#pragma once

#include "media/streams/ts/TSSection.h"

#include <cstdint>
#include <vector>

// One transport stream of a network or a bouquet.
class TSSectionNIT_TransportStream : public TSSectionPart {
public:
    TSSectionNIT_TransportStream() = default;
    explicit TSSectionNIT_TransportStream(BitIO& reader);
    void DumpToEntry(TSDebugEntry* entry) const override;

    uint16_t transport_stream_id = 0;
    uint16_t original_network_id = 0;
    uint16_t transport_descriptors_length = 0;  // 12 bits
    TSSectionDescriptorList descriptors;
};

// The body that the network and bouquet tables share: a descriptor loop, then transport streams up to
// `end`. Answers the loop's length.
template <class TransportStream>
uint16_t ReadTransportStreamLoops(BitIO& reader, int64_t end, TSSectionDescriptorList& descriptors,
                                  std::vector<TransportStream>& streams)
{
    reader.SkipBits(4);
    const uint16_t descriptorsLength = uint16_t(reader.GetBits(12));
    TSSection::FillDescriptors(descriptors, reader, descriptorsLength);
    reader.SkipBits(4 + 12);  // transport_stream_loop_length: the data length ends the loop
    while (reader.GetBytePosition() < end)
        streams.emplace_back(reader);
    return descriptorsLength;
}

// The network information table (table_id 0x40 actual, 0x41 other); ID is the network_id.
class TSSectionNIT : public TSSection {
public:
    TSSectionNIT(const void* bytes, int64_t count);
    ~TSSectionNIT() override;
    void DumpToEntry(TSDebugEntry* entry) const override;

    uint16_t network_descriptors_length = 0;  // 12 bits
    TSSectionDescriptorList descriptors;
    std::vector<TSSectionNIT_TransportStream> transport_streams;
};
