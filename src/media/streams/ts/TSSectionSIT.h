#pragma once

#include "media/streams/ts/TSSection.h"

#include <cstdint>
#include <vector>

// One service of a selection information table.
class TSSectionSIT_Service : public TSSectionPart {
public:
    TSSectionSIT_Service() = default;
    explicit TSSectionSIT_Service(BitIO& reader);
    void DumpToEntry(TSDebugEntry* entry) const override;

    uint16_t service_id = 0;
    uint8_t DVB_reserved_future_use = 0;
    uint8_t running_status = 0;        // 3 bits
    uint16_t service_loop_length = 0;  // 12 bits
    TSSectionDescriptorList descriptors;
};

// The selection information table of partial transport streams (table_id 0x7F).
class TSSectionSIT : public TSSection {
public:
    TSSectionSIT(const void* bytes, int64_t count);
    ~TSSectionSIT() override;
    void DumpToEntry(TSDebugEntry* entry) const override;

    uint8_t DVB_reserved_for_future_use = 0;     // 4 bits
    uint16_t transmission_info_loop_length = 0;  // 12 bits
    TSSectionDescriptorList descriptors;
    std::vector<TSSectionSIT_Service> services;
};
