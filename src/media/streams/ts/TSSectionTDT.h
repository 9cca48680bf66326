#pragma once

#include "media/streams/ts/TSSection.h"

#include <cstdint>
#include <vector>

// The time and date table (table_id 0x70). Every one is new: IsSameVersion is always false.
class TSSectionTDT : public TSSection {
public:
    TSSectionTDT(const void* bytes, int64_t count);
    ~TSSectionTDT() override;
    void DumpToEntry(TSDebugEntry* entry) const override;
    bool IsSameVersion(const TSSection* other) const override;
    uint32_t UTC_time = 0;  // seconds from 1904-01-01, UTC
};
