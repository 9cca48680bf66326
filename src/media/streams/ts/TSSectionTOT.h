#pragma once

#include "media/streams/ts/TSSection.h"

#include <cstdint>
#include <vector>

// The time offset table (table_id 0x73). Every one is new: IsSameVersion is always false.
class TSSectionTOT : public TSSection {
public:
    TSSectionTOT(const void* bytes, int64_t count);
    ~TSSectionTOT() override;
    void DumpToEntry(TSDebugEntry* entry) const override;
    bool IsSameVersion(const TSSection* other) const override;
    uint32_t UTC_time = 0;                 // seconds from 1904-01-01, UTC
    uint16_t descriptors_loop_length = 0;  // 12 bits
    TSSectionDescriptorList descriptors;
};
