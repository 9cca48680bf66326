#pragma once

#include "media/streams/ts/TSSection.h"

#include <cstdint>
#include <vector>

// One elementary stream of a program.
class TSSectionPMT_Stream : public TSSectionPart {
public:
    TSSectionPMT_Stream() = default;
    explicit TSSectionPMT_Stream(BitIO& reader);
    void DumpToEntry(TSDebugEntry* entry) const override;

    uint8_t stream_type = 0;
    uint16_t elementary_PID = 0;  // 13 bits
    uint16_t ES_info_length = 0;  // 12 bits
    TSSectionDescriptorList descriptors;
};

// The program map table (table_id 0x02); ID is the program_number.
class TSSectionPMT : public TSSection {
public:
    TSSectionPMT(const void* bytes, int64_t count);
    ~TSSectionPMT() override;
    void DumpToEntry(TSDebugEntry* entry) const override;

    uint16_t PCR_PID = 0;                 // 13 bits
    uint16_t program_info_length = 0;     // 12 bits
    TSSectionDescriptorList descriptors;  // the program's
    std::vector<TSSectionPMT_Stream> streams;
};
