#pragma once

// Video compressor settings kept in atom containers: the H.264 compressor's own settings, and the
// preset of intermediate-codec settings.

#include "export/atoms/QTAtomContainer.h"

#include <cstdint>
#include <span>

class UQTUtilsCodecSettings {
public:
    struct Setting {
        uint32_t type = 0;
        uint32_t value = 0;
    };

    // One child per setting at the top: its type, id 1, the value in 4 big-endian bytes.
    static QTAtomContainer CreateH264CompressorSettings(std::span<const Setting> settings);
    // The preset number of settings for the intermediate codec ('icod'): the big-endian word at 8 of
    // their codec settings when those are longer than 83 bytes and start with "icod"; 0 otherwise.
    static uint32_t GetIntermediatePreset(const QTAtomContainer& settings);
};
