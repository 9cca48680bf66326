#pragma once

#include "core/types/TFSSpec.h"

#include <cstdint>
#include <vector>

// A timed caption: the line-21 byte pairs that start at a frame; times in 90 kHz ticks.
struct ClosedCaptionSample {
    int64_t time = 0;
    int64_t duration = 0;
    std::vector<uint8_t> data;
    bool operator==(const ClosedCaptionSample&) const = default;
};

// Reads a caption file that sits beside a movie into caption samples, for the disc encoder and the
// movie exports alike.
class CClosedCaptionImporter {
public:
    // An existing file, not a folder, named ".scc" (any case) or typed 'scc '.
    static bool IsValidClosedCaptionFile(const TFSSpec& file);
    // 0 and the file's samples; an OS code for a file that cannot be read, kErrBadFileFormat
    // for one that is no caption file. The samples are kept from a previous file only on success.
    int32_t InitWithFile(const TFSSpec& file);
    const std::vector<ClosedCaptionSample>& Samples() const { return fSamples; }

private:
    std::vector<ClosedCaptionSample> fSamples;
};
