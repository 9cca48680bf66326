#pragma once

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"

#include <cstdint>

// Recognising MP3 files by name, type code and first bytes.
struct UMP3 {
    static bool IsMP3FileType(uint32_t type);
    // The name ends in ".mp3", letter case ignored.
    static bool HasMP3Suffix(const TCFString& name);
    // By suffix first; else a listed type (0xFFFFFFFF: the file's own), at least 4,096 bytes, and first
    // bytes that open an ID3v2 tag or a Layer III frame. Errors of reading the file are thrown.
    static bool IsMP3File(const TFSSpec& file, uint32_t type);
};

// Placed around long work that must not let the machine go idle; it has nothing to do on this system.
class StPreventInactivity {
public:
    StPreventInactivity() = default;
    ~StPreventInactivity() = default;
    StPreventInactivity(const StPreventInactivity&) = delete;
    StPreventInactivity& operator=(const StPreventInactivity&) = delete;
};
