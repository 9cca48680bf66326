#pragma once

#include "media/streams/ts/TSSection.h"

#include <cstdint>
#include <vector>

// A program association entry: the network PID for program 0, else the program map PID.
struct TSSectionPAT_Program {
    TSSectionPAT_Program() = default;
    explicit TSSectionPAT_Program(BitIO& reader);

    uint16_t program_number = 0;
    uint16_t PID = 0;  // 13 bits
};

// The program association table (table_id 0x00); ID is the transport_stream_id.
class TSSectionPAT : public TSSection {
public:
    TSSectionPAT(const void* bytes, int64_t count);
    ~TSSectionPAT() override;
    void DumpToEntry(TSDebugEntry* entry) const override;

    std::vector<TSSectionPAT_Program> programs;
};
