#pragma once

#include "media/streams/ts/TSSection.h"

#include <cstdint>
#include <vector>

// The transport stream description table (table_id 0x03).
class TSSectionTSDT : public TSSection {
public:
    TSSectionTSDT(const void* bytes, int64_t count);
    ~TSSectionTSDT() override;
    void DumpToEntry(TSDebugEntry* entry) const override;

    TSSectionDescriptorList descriptors;
};
