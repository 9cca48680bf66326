#pragma once

#include "media/streams/ts/TSSection.h"

#include <cstdint>
#include <vector>

// One event of a service.
class TSSectionEIT_Event : public TSSectionPart {
public:
    TSSectionEIT_Event() = default;
    explicit TSSectionEIT_Event(BitIO& reader);
    void DumpToEntry(TSDebugEntry* entry) const override;

    uint16_t event_id = 0;
    uint32_t start_time = 0;     // seconds from 1904-01-01, UTC
    uint32_t duration = 0;       // seconds
    uint8_t running_status = 0;  // 3 bits
    uint8_t free_CA_mode = 0;
    uint16_t descriptors_loop_length = 0;  // 12 bits
    TSSectionDescriptorList descriptors;
};

// The event information table (table_id 0x12, 0x4E to 0x59, 0x60 to 0x69); ID is the service_id. Its PID is
// 0x12 from the start.
class TSSectionEIT : public TSSection {
public:
    TSSectionEIT(const void* bytes, int64_t count);
    ~TSSectionEIT() override;
    void DumpToEntry(TSDebugEntry* entry) const override;

    uint16_t transport_stream_id = 0;
    uint16_t original_network_id = 0;
    uint8_t segment_last_section_number = 0;
    uint8_t last_table_id = 0;
    std::vector<TSSectionEIT_Event> events;
};
