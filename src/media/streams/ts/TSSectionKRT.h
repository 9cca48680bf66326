#pragma once

#include "media/streams/ts/TSSection.h"

#include <cstdint>
#include <vector>

// The TV recorder's private table: table_id 0xFE on PID 0x1FFE, the four bytes "Kavr" after its extended
// header. It lists the recording's streams with the recorder's own type codes and their languages, and
// carries a recording time, a PCR value, a service id and a flags word, in private descriptors (tag 0xFE)
// whose first payload byte is a sub-tag. The signature is not checked here: whoever finds the table does.

constexpr int32_t kKRTPID = 0x1FFE;
constexpr uint32_t kKRTMagic = 0x4B617672;  // "Kavr"
constexpr uint8_t kKRTPrivateDescriptorTag = 0xFE;

// Sub-tags of the private descriptors.
enum : uint8_t {
    kKRTSubTagPIDs = 1,
    kKRTSubTagTime = 2,
    kKRTSubTagPCR = 3,
    kKRTSubTagPIDsLanguages = 4,
    kKRTSubTagTSObjectID = 5,
    kKRTSubTagTSServiceID = 6,
    kKRTSubTagTSObjectID2 = 7,
    kKRTSubTagFlags = 8,
};

// The recorder's stream type codes (not ISO/IEC 13818-1 stream_type values).
enum : int32_t {
    kKRTStreamMPEGVideo = 0,
    kKRTStreamMPEGAudio = 1,
    kKRTStreamVBI = 2,
    kKRTStreamPCR = 3,
    kKRTStreamPMT = 4,
    kKRTStreamUnspecified = 5,
    kKRTStreamAC3Audio = 6,
    kKRTStreamDTSAudio = 7,
    kKRTStreamPCMAudio = 8,
    kKRTStreamPSISection = 9,
    kKRTStreamMPEG4Video = 10,
    kKRTStreamMPEG4Audio = 11,
    kKRTStreamAACAudio = 12,
    kKRTStreamH264Video = 13,
};

// One stream of the recording.
struct PESPID {
    int32_t PID = 0;   // the 32-bit field as read; users mask it to 13 bits
    int32_t type = 0;  // a kKRTStream code
    int32_t language =
        0;  // two-letter ISO 639-1 code and a space where one is known, else as stored; 0 when none
};

class TSSectionKRT : public TSSection {
public:
    // `bytes` holds the whole section (3 + section_length bytes).
    TSSectionKRT(const void* bytes, int64_t count);
    ~TSSectionKRT() override;
    // The same section and the same seed; the version_number does not count.
    bool IsSameVersion(const TSSection* other) const override;
    void DumpToEntry(TSDebugEntry* entry) const override;

    uint32_t magic = 0;
    uint16_t seed = 0;
    uint16_t descriptors_length = 0;      // 12 bits
    TSSectionDescriptorList descriptors;  // every descriptor of the loop, the private ones included
    uint32_t serviceID = 0;
    std::vector<PESPID> streams;
    uint64_t pcrTime = 0;
    uint32_t utcTime = 0;  // seconds from 1904-01-01, UTC
    uint32_t flags = 0;
};
