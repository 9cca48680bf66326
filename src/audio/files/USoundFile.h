#pragma once

#include "core/types/CNavigationFilter.h"
#include "core/types/TFSSpec.h"

#include <cstdint>

struct USoundFile {
    // The file's own type code, or for a file without one named as AIFF or CD audio: 'trak' on an audio
    // CD, 'AIFF' when it reads as AIFF, else 0.
    static uint32_t GetFileType(const TFSSpec& file);
};

// The filter of the dialogs that choose audio files: by type code, by name suffix, or by the MP3 test.
class CAudioFileFilter : public CNavigationFilter {
public:
    bool FileAccepted(const TFSSpec& file, const FInfo& finderInfo) override;
};
