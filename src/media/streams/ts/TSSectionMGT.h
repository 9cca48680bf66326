#pragma once

#include "media/streams/ts/TSSection.h"

#include <cstdint>
#include <vector>

// One table that a master guide table lists.
struct TSSectionMGT_Table {
    TSSectionMGT_Table() = default;
    explicit TSSectionMGT_Table(BitIO& reader);

    uint16_t table_type = 0;
    uint8_t reserved1 = 0;                  // 3 bits
    uint16_t table_type_PID = 0;            // 13 bits
    uint8_t reserved2 = 0;                  // 3 bits
    uint8_t table_type_version_number = 0;  // 5 bits
    uint32_t number_bytes = 0;
    uint8_t reserved3 = 0;                       // 4 bits
    uint16_t table_type_descriptors_length = 0;  // 12 bits
    TSSectionDescriptorList descriptors;
};

// The ATSC master guide table (table_id 0xC7).
class TSSectionMGT : public TSSection {
public:
    TSSectionMGT(const void* bytes, int64_t count);
    ~TSSectionMGT() override;
    void DumpToEntry(TSDebugEntry* entry) const override;

    uint8_t protocol_version = 0;
    uint16_t tables_defined = 0;
    std::vector<TSSectionMGT_Table> tables;
    uint8_t reserved = 0;             // 4 bits
    uint16_t descriptors_length = 0;  // 12 bits
    TSSectionDescriptorList descriptors;
};
