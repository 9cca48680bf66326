/*
 * Holds the table's one body byte in two fields: the top bit as the flag, the other seven as
 * reserved.
 */
#pragma once

#include "media/streams/ts/TSSection.h"

#include <cstdint>
#include <vector>

// The discontinuity information table (table_id 0x7E).
class TSSectionDIT : public TSSection {
public:
    TSSectionDIT(const void* bytes, int64_t count);
    ~TSSectionDIT() override;
    void DumpToEntry(TSDebugEntry* entry) const override;

    uint8_t transition_flag = 0;
    uint8_t reserved_future_use = 0;  // 7 bits
};
