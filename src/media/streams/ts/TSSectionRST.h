#pragma once

#include "media/streams/ts/TSSection.h"

#include <cstdint>
#include <vector>

// The running status of one event.
class TSSectionRST_Info : public TSSectionPart {
public:
    TSSectionRST_Info() = default;
    explicit TSSectionRST_Info(BitIO& reader);
    void DumpToEntry(TSDebugEntry* entry) const override;

    uint16_t transport_stream_id = 0;
    uint16_t original_network_id = 0;
    uint16_t service_id = 0;
    uint16_t event_id = 0;
    uint8_t reserved_future_use = 0;  // 5 bits
    uint8_t running_status = 0;       // 3 bits
};

// The running status table, taken for table_id 0x13 and read with the extended header and a CRC_32.
class TSSectionRST : public TSSection {
public:
    TSSectionRST(const void* bytes, int64_t count);
    ~TSSectionRST() override;
    void DumpToEntry(TSDebugEntry* entry) const override;

    std::vector<TSSectionRST_Info> entries;
};
