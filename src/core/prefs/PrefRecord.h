#pragma once

#include "core/types/LongRect.h"
#include "platform/Resources.h"
#include "platform/scsi/DeviceRef.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

// The 'PREF' resources of the preferences resource file. This file owns their format for the whole
// program.
constexpr platform::ResType kPrefResourceType = platform::MakeResType("PREF");
constexpr int16_t kLegacyPrefsID = 129;
constexpr int16_t kISODefaultsID = 130;
constexpr int16_t kPreferredDAEDriverID = 132;
constexpr int16_t kDefaultWriterDriverID = 133;

constexpr size_t kLegacyPrefsSize = 174;
constexpr size_t kISOBuilderConfigurationSize = 512;
constexpr size_t kCDDriverIdentificationSize = 132;

// Records older than this are not used: every setting keeps its default.
constexpr int16_t kLegacyPrefsVersion = 3;

// The ISO builder's defaults; their inner layout and byte order belong to the builder.
struct tISOBuilderConfiguration {
    std::array<uint8_t, kISOBuilderConfigurationSize> bytes{};
};

// A drive as the CD driver pool identifies it; kept as its bytes.
struct tCDDriverIdentification {
    std::array<uint8_t, kCDDriverIdentificationSize> bytes{};
    bool operator==(const tCDDriverIdentification&) const = default;
};

// Bits of the marker settings.
constexpr int16_t kMarkerNumeric = 1;
constexpr int16_t kMarkerText = 2;
constexpr int16_t kMarkerNoNewIndices = 4;

// 'PREF' 129, the older generation of settings, with its defaults. Stored big-endian field by field,
// except the three rectangles, whose 16-bit fields are stored little-endian. Reserved fields are read,
// held and written back unchanged.
struct tVeskoPrefsRecord {
    int16_t version = kLegacyPrefsVersion;     // 0
    int16_t markerSettings = 11;               // 2
    int32_t defaultPause = 150;                // 4: CD frames, 75 a second
    int16_t startupAction = 1;                 // 8
    int16_t fadeSetting = 1;                   // 10
    int32_t framesPerSecond = 75;              // 12
    uint32_t reserved16 = 0;                   // 16
    int16_t previewEndSeconds = 4;             // 20
    int16_t previewStartSeconds = 4;           // 22
    int16_t diskCacheVolume = 0;               // 24: filled in when read
    int16_t diskCacheLocation = 0;             // 26
    int32_t ramCacheSetting = -2;              // 28
    DeviceRef defaultWriter{};                 // 32
    int16_t discType = 13;                     // 36
    uint16_t reserved38 = 0;                   // 38
    uint16_t leftVolume = 256;                 // 40
    uint16_t rightVolume = 256;                // 42
    std::array<uint8_t, 14> reserved44{};      // 44
    Rect reservedRect58;                       // 58, little-endian
    std::array<uint8_t, 70> reserved66{};      // 66
    uint16_t reserved136 = 0;                  // 136
    uint8_t reserved138 = 0;                   // 138
    uint8_t preferDAO = 1;                     // 139
    uint8_t bufferUnderrunProtection = 1;      // 140
    uint8_t disableQuilvarCompression = 0;     // 141
    uint16_t reserved142 = 0;                  // 142
    uint8_t defaultFileSystemType = 0;         // 144
    uint8_t reserved145 = 0;                   // 145
    Rect reservedRect146;                      // 146, little-endian
    std::array<uint8_t, 4> reserved154{};      // 154
    uint8_t ditherAudio = 1;                   // 158
    uint8_t showTattoMenuItem = 0;             // 159
    uint8_t writeCDText = 0;                   // 160
    uint8_t hideAdvancedMasteringOptions = 1;  // 161
    Rect xfadeRect;                            // 162, little-endian
    int32_t quickFadeTime = 441000;            // 170

    bool operator==(const tVeskoPrefsRecord&) const = default;
};

// Where the bytes come from: the file, or memory after the resource layer has turned them to host
// order (every big-endian field swapped, the rectangles left as they are).
enum class PrefLayout { kFile, kHost };

// Exactly kLegacyPrefsSize bytes; a shorter block reads as if padded with zeros, extra bytes are ignored.
tVeskoPrefsRecord DecodePrefRecord(std::span<const uint8_t> bytes, PrefLayout layout);
std::vector<uint8_t> EncodePrefRecord(const tVeskoPrefsRecord& record, PrefLayout layout);

// The byte-order converter of 'PREF': 129 field by field, 130 through the ISO builder's converter (bytes
// as they are until one is installed), 132 and 133 as they are; any other id answers kErrParam.
int32_t Flip_PREF(int16_t id, std::span<uint8_t> bytes, platform::FlipDirection direction);
// The ISO builder hands its converter here when it starts.
void SetISOConfigurationFlipper(platform::Flipper flipper);
// Registers Flip_PREF with the resource layer; once is enough, more do no harm.
void RegisterPrefFlipper();
