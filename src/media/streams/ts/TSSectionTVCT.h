#pragma once

#include "media/streams/ts/TSSection.h"

#include <cstdint>
#include <vector>

#include "core/types/TCFString.h"

// One virtual channel of a terrestrial virtual channel table.
struct TSSectionTVCT_Table {
    TSSectionTVCT_Table() = default;
    explicit TSSectionTVCT_Table(BitIO& reader);

    TCFString short_name;               // seven UTF-16 units
    uint16_t major_channel_number = 0;  // 10 bits
    uint16_t minor_channel_number = 0;  // 10 bits
    uint8_t modulation_mode = 0;
    uint32_t carrier_frequency = 0;
    uint16_t channel_TSID = 0;
    uint16_t program_number = 0;
    uint8_t ETM_location = 0;  // 2 bits
    uint8_t access_controlled = 0;
    uint8_t hidden = 0;
    uint8_t hide_guide = 0;
    uint8_t service_type = 0;  // 6 bits
    uint16_t source_id = 0;
    TSSectionDescriptorList descriptors;
};

// The ATSC terrestrial virtual channel table (table_id 0xC8); ID is the transport_stream_id.
class TSSectionTVCT : public TSSection {
public:
    TSSectionTVCT(const void* bytes, int64_t count);
    ~TSSectionTVCT() override;
    void DumpToEntry(TSDebugEntry* entry) const override;

    uint8_t protocol_version = 0;
    std::vector<TSSectionTVCT_Table> channels;
    uint16_t additional_descriptors_length = 0;  // 10 bits
    TSSectionDescriptorList descriptors;
};
