#pragma once

#include "audio/files/SoundMode.h"
#include "core/types/CFTypes.h"
#include "export/atoms/AudioChannelLayout.h"
#include "export/atoms/QTAtomContainer.h"

#include <cstdint>
#include <span>
#include <vector>

// Sound formats, PCM sound descriptions, channel layouts and the choices of a sound settings store.
// Pure functions: nothing keeps state.
class UQTUtilsSound {
public:
    // Bit-rate units of a codec parameter.
    enum AudioUnit : int32_t {
        kUnitUnknown = 0,
        kUnitBitsPerSecond = 1,
        kUnitBitsPerSecondPerChannel = 2,
        kUnitKilobitsPerSecond = 3,
        kUnitKilobitsPerSecondPerChannel = 4,
        kUnitHertz = 100,
        kUnitKilohertz = 101,
    };

    // The four-character code of PCM samples of that size and format flags ('twos', 'sowt', 'in24',
    // 'fl32' ...); a little-endian variant without a code of its own is the reversed code.
    static uint32_t GetClassicPCMFormat(int32_t bits, int32_t flags);
    static uint32_t GetClassicAudioFormat(const AudioStreamBasicDescription& format);
    static uint32_t GetDefaultAudioLayoutTag(int32_t channels);
    static uint32_t GetAudioChannelBitmap(const AudioChannelLayout& layout);

    // A sound description entry for an 'stsd', all big-endian as a movie file stores it: version 1 up to
    // 64 kHz and 2 channels (with a 'wave' extension for little-endian samples), else version 2 'lpcm'
    // with a 'chan' atom.
    static std::vector<uint8_t> CreatePCMSoundDescription(int32_t rate, int32_t channels, int32_t bits,
                                                          int32_t flags);
    // Bits per second of an old-style sound settings store under `parentType`; 0 when incomplete.
    static int32_t GetSoundDataRate(const QTAtomContainer& settings, uint32_t parentType);

    // The data of an atom under 'soun' / 'audi' of a standard sound settings store; -50 when missing
    // or empty.
    static int32_t GetHiResAudioAtom(const QTAtomContainer& settings, uint32_t type,
                                     std::span<const uint8_t>& data);
    // 'osbd': exactly 40 bytes.
    static int32_t GetHiResAudioDescription(const QTAtomContainer& settings,
                                            AudioStreamBasicDescription& format);
    // 'clay': at least 12 bytes.
    static int32_t GetHiResAudioChannelLayout(const QTAtomContainer& settings, AudioChannelLayout& layout);
    // 'srcq': exactly 4 bytes; `quality` is 127 unless it was read.
    static int32_t GetHiResAudioConverterQuality(const QTAtomContainer& settings, uint32_t& quality);
    // The codec settings array of 'cdst' (the caller releases it), or null.
    static CFArrayRef GetHiResAudioSettingsArray(const QTAtomContainer& settings);
    // The current value text of the codec parameter `key` (not retained), or null; `unit` and `index`
    // receive its unit (or null) and current index (or -1) when given.
    static CFStringRef GetHiResAudioParameter(CFArrayRef settings, const TCFString& key, CFStringRef* unit,
                                              int32_t* index);
    // "128" gives 128 and 0; "32 - 320" gives 32 and 320.
    static void GetHiResAudioDataRateRange(CFStringRef text, int32_t& low, int32_t& high);
    static int32_t GetHiResAudioUnit(CFStringRef unit);
    static int32_t GetHiResAudioDataRateFromSettingsArray(CFArrayRef settings, int32_t channels);
    static int32_t GetHiResAudioDataRate(const QTAtomContainer& settings);

    // A layout stored big-endian (tag, bitmap, count, then 20-byte descriptions); nothing below 12 bytes.
    // At most `maxDescriptions` descriptions are taken.
    static bool AudioChannelLayout_BN(std::span<const uint8_t> bigEndian, AudioChannelLayout& layout,
                                      int32_t maxDescriptions = 1);
    // A number or a text holding exactly one number of that type, range-checked; false otherwise.
    static bool GetNumberFromCFType(CFTypeRef value, CFNumberType type, void* out);
};
