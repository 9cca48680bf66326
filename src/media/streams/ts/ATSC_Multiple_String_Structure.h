#pragma once

// The multilingual texts of ATSC A/65 (multiple_string_structure): strings, each with a language and
// segments, each segment with a compression type, a mode and its bytes. Uncompressed segments become text;
// the Huffman-coded ones are recognised and skipped. Counts are honoured only while bytes remain: a
// structure cut short ends with its last whole or partial segment.

#include "core/BitIO.h"
#include "core/types/TCFString.h"

#include <cstdint>
#include <vector>

class TSDebugEntry;

// One segment's text.
class ATSC_String {
public:
    ATSC_String() = default;
    // Reads one segment and leaves the reader after its bytes.
    explicit ATSC_String(BitIO& reader);

    void DumpDetailsToEntry(TSDebugEntry* entry) const;

    uint8_t compression_type = 0;
    uint8_t mode = 0;
    TCFString text;  // empty for a compressed segment
};

// One string: a language and its segments.
class ATSC_String_Structure {
public:
    ATSC_String_Structure() = default;
    // Reads one string and leaves the reader after its last segment.
    explicit ATSC_String_Structure(BitIO& reader);

    void DumpDetailsToEntry(TSDebugEntry* entry) const;

    // ISO_639_language_code as the two-letter code and a space where one is known, else the three letters;
    // the first character highest.
    uint32_t language = 0;
    std::vector<ATSC_String> segments;
};

class ATSC_Multiple_String_Structure {
public:
    ATSC_Multiple_String_Structure() = default;
    ATSC_Multiple_String_Structure(uint8_t length, const void* data);

    void DumpDetailsToEntry(TSDebugEntry* entry) const;

    std::vector<ATSC_String_Structure> strings;
};
