/*
 * Holds one decoded bouquet association table, which its constructor fills from the section's
 * bytes.
 */
#pragma once

#include "media/streams/ts/TSSection.h"

#include <cstdint>
#include <vector>

#include "media/streams/ts/TSSectionNIT.h"

// Adds no fields to the network table's record, just a distinct type; the inherited constructors
// build it in the same way.
class TSSectionBAT_TransportStream : public TSSectionNIT_TransportStream {
public:
    using TSSectionNIT_TransportStream::TSSectionNIT_TransportStream;
};

// The bouquet association table (table_id 0x4A); ID is the bouquet_id.
class TSSectionBAT : public TSSection {
public:
    TSSectionBAT(const void* bytes, int64_t count);
    ~TSSectionBAT() override;
    void DumpToEntry(TSDebugEntry* entry) const override;

    uint16_t bouquet_descriptors_length = 0;  // 12 bits
    TSSectionDescriptorList descriptors;
    std::vector<TSSectionBAT_TransportStream> transport_streams;
};
