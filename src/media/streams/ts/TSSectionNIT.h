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
