#pragma once

#include <cstdint>
#include <span>
#include <vector>

// The encoder settings of Ogg Vorbis and FLAC exports. They live in the preferences, one dictionary per
// format code, and travel as an atom container (a 12-byte header, then one root atom of the format code
// whose children hold the fields, big-endian) where settings are stored with a movie export. The rate
// and channel count (0: the source's) belong to one exporter's life and are not kept in the preferences.

class COggVorbisSettings {
public:
    explicit COggVorbisSettings(uint32_t type);

    void LoadFromPrefs();
    void SaveToPrefs() const;
    std::vector<uint8_t> SaveAsQTContainer() const;
    // Fields whose atoms are missing or of another size keep their values.
    void LoadFromQTContainer(std::span<const uint8_t> container);

    uint32_t type = 0;
    bool IsVBR = true;
    float QualityLevel = 0.7f;
    int32_t MaxBitRate = 320000;
    int32_t NominalBitRate = 160000;
    int32_t MinBitRate = -1;
    int32_t sampleRate = 0;
    int32_t channels = 0;
};

class CFLACSettings {
public:
    explicit CFLACSettings(uint32_t type);

    void LoadFromPrefs();
    void SaveToPrefs() const;
    std::vector<uint8_t> SaveAsQTContainer() const;
    void LoadFromQTContainer(std::span<const uint8_t> container);

    uint32_t type = 0;
    int32_t CompressionLevel = 5;
    int32_t sampleRate = 0;
    int32_t channels = 0;
};

// The values of the dialogs' rate and channel menus (index = item - 1; 0 stands for the source's value
// and for the separator).
inline constexpr int32_t kSampleRateChoices[] = {0,     0,     8000,  11025, 12000, 16000, 22050,
                                                 32000, 44100, 48000, 64000, 88200, 96000, 192000};
inline constexpr int32_t kChannelsChoices[] = {0, 0, 1, 2};
