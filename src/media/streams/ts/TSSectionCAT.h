/*
 * Keeps the table's one descriptor loop as a list of values, which the constructor fills.
 */
#pragma once

#include "media/streams/ts/TSSection.h"

#include <cstdint>
#include <vector>

// The conditional access table (table_id 0x01).
class TSSectionCAT : public TSSection {
public:
    TSSectionCAT(const void* bytes, int64_t count);
    ~TSSectionCAT() override;
    void DumpToEntry(TSDebugEntry* entry) const override;

    TSSectionDescriptorList descriptors;
};
