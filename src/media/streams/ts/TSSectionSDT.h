#pragma once

#include "media/streams/ts/TSSection.h"

#include <cstdint>
#include <vector>

// One service of a transport stream.
class TSSectionSDT_Service : public TSSectionPart {
public:
    TSSectionSDT_Service() = default;
    explicit TSSectionSDT_Service(BitIO& reader);
    void DumpToEntry(TSDebugEntry* entry) const override;

    uint16_t service_id = 0;
    uint8_t EIT_schedule_flag = 0;
    uint8_t EIT_present_following_flag = 0;
    uint8_t running_status = 0;  // 3 bits
    uint8_t free_CA_mode = 0;
    uint16_t descriptors_loop_length = 0;  // 12 bits
    TSSectionDescriptorList descriptors;
};

// The service description table (table_id 0x42 actual, 0x46 other); ID is the transport_stream_id.
class TSSectionSDT : public TSSection {
public:
    TSSectionSDT(const void* bytes, int64_t count);
    ~TSSectionSDT() override;
    void DumpToEntry(TSDebugEntry* entry) const override;

    uint16_t original_network_id = 0;
    std::vector<TSSectionSDT_Service> services;
};
