#pragma once

#include "export/atoms/QTAtomContainer.h"

#include <cstdint>
#include <memory>

struct VeskoSourceInfo;

// The Windows Media writer's settings as an atom container of its own, in one of two layouts: A, a
// root 'WPar' with a 40-byte 'WVid' and a 28-byte 'WAud'; B, roots 'WMV ', 'WMA ' and 'PIDX' whose
// children hold one value each. These operations set such settings to defaults for a source and
// translate them into the standard video ('vide') and sound ('soun') settings that describe an
// export's output. Every value is big-endian; atoms of another size than their layout's are left
// alone. Results are 0, or -50 for a missing parent.
struct PWVideoSettings {
    uint8_t enabled = 0;
    uint32_t rate = 0;  // kbit/s
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t frameRateIndex = 0;  // into FrameRates()
    uint32_t frpr = 0;
    uint16_t profile = 0;
    uint16_t mode = 0;
    uint16_t frmo = 0;
    uint32_t buft = 0;
    uint32_t pqua = 0;
};

struct PWAudioSettings {
    uint8_t enabled = 0;
    uint32_t rate = 0;  // kbit/s
    uint16_t channels = 0;
    uint32_t sampleRate = 0;  // Hz, 16.16 fixed point
    uint16_t sampleSize = 0;
};

namespace ASFUtils {

constexpr int32_t kFrameRateCount = 21;
// The writer's frame-rate choices; entries of 0 and below stand for choices without a fixed rate.
const float* FrameRates();

int32_t GetPWVideoSettings(const QTAtomContainer& container, PWVideoSettings& record);
int32_t SetPWVideoSettings(QTAtomContainer& container, const PWVideoSettings& record);
int32_t GetPWAudioSettings(const QTAtomContainer& container, PWAudioSettings& record);
int32_t SetPWAudioSettings(QTAtomContainer& container, const PWAudioSettings& record);

// The choice closest to `frameRate` by ratio among the fixed ones; 8 (3 frames a second) for a rate of
// 0 or less. The first argument is not read.
int32_t GetPWFrameRateIndex(float unused, float frameRate);

// Sets the settings to defaults for the source: its picture size and frame rate, 44.1 kHz sound when
// the source has it and 48 kHz otherwise, no sound for a source without.
int32_t ConfigureWMSettings(QTAtomContainer& container, const VeskoSourceInfo& source);

// New standard settings from the writer's: empty when the settings are in neither layout.
std::unique_ptr<QTAtomContainer> GetWMVideoSettings(const QTAtomContainer& container);
std::unique_ptr<QTAtomContainer> GetWMAudioSettings(const QTAtomContainer& container);

}  // namespace ASFUtils
