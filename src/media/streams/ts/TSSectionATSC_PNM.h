#pragma once

#include "media/streams/ts/TSSection.h"

#include <cstdint>
#include <vector>

#include "core/types/TCFString.h"

// The program name message of out-of-band cable service information (table_id 0xC1). Its short header
// is followed by a version and the program number, which stand in the section's version and ID.
class TSSectionATSC_PNM : public TSSection {
public:
    TSSectionATSC_PNM(const void* bytes, int64_t count);
    ~TSSectionATSC_PNM() override;
    void DumpToEntry(TSDebugEntry* entry) const override;

    uint32_t ISO_639_language_code = 0;  // three characters, the first highest
    uint8_t sequence = 0;
    uint8_t program_epoch_number = 0;
    uint8_t display_name_when_not_auth = 0;
    uint8_t use_alt_name_in_purchase_history = 0;
    uint8_t use_alt_name_if_not_auth = 0;
    uint8_t display_ratings = 0;
    TCFString program_name;
    TCFString alternate_program_name;
    std::vector<TCFString> package_names;
    TSSectionDescriptorList descriptors;
};
