#pragma once

#include "media/streams/ts/TSSection.h"

#include <cstdint>
#include <vector>

// The program information message of out-of-band cable service information (table_id 0xC0): only
// the common header is read.
class TSSectionATSC_PIM : public TSSection {
public:
    TSSectionATSC_PIM(const void* bytes, int64_t count);
    ~TSSectionATSC_PIM() override;
    void DumpToEntry(TSDebugEntry* entry) const override;
};
