#pragma once

// DivX profiles, their bit rates and the rules that shape a DivX export of a source: the picture size,
// the frame rate and the encoder settings a profile starts from, and how those settings are kept with a
// video-disc asset.
//
// DivX files are MPEG-4 Part 2 video tagged 'DX50' with MP3 sound in an AVI file, made by the codec
// library's own encoders. The closed encoder's modes that have no such counterpart answer "not
// available".

#include "core/types/TCFString.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Profiles 0 to 4; any other number is treated as 1080 HD where a limit is asked for.
enum class DivXProfile : int32_t {
    kHandheld = 0,
    kPortable = 1,
    kHomeTheater = 2,
    kHighDefinition = 3,
    k1080HD = 4
};

// The encoder settings of one DivX export, kept with an asset.
struct DivXOutputSettings {
    int32_t profile = 2;
    int32_t width = 0;  // even
    int32_t height = 0;
    float frameRate = 0;
    bool interlaced = false;
    int32_t profileBitRate = 0;  // kbit/s, the profile's first value / 1000
    int32_t videoBitRate = 0;    // bit/s
    bool audio = false;
    int32_t audioSampleRate = 48000;  // 32000, 44100 or 48000
    int32_t audioChannels = 2;
    int32_t audioBitRate = 160000;
    // 1 in settings made from the source alone, 0 in a profile's defaults.
    int32_t fromSource = 0;

    friend bool operator==(const DivXOutputSettings&, const DivXOutputSettings&) = default;
};

// The facts of a source that the rules read.
struct DivXSource {
    int32_t width = 0;
    int32_t height = 0;
    double frameRate = 0;
    // Width / height / display aspect: 1 for square pixels.
    double storageToDisplay = 1;
    double displayAspect = 4.0 / 3.0;
    bool interlaced = false;
    bool hasAudio = false;
    int32_t audioSampleRate = 0;
};

// A decoder of DivX video that the system offers, as the codec choice sees it.
struct DivXCodecCandidate {
    uint32_t manufacturer = 0;
    int32_t version = 0;
    bool readable = true;         // its maker and version could be read
    int32_t resourceVersion = 0;  // the version its own resource records, for makers that report 510
};

class DivXUtils {
public:
    static constexpr uint32_t kCodecTag = 0x44583530;  // 'DX50'
    static constexpr int32_t kMinimumCodecVersion = 520;

    // The three bit-rate values of a profile (bit/s): the profile's rate, the video rate passed to the
    // encoder, and the peak.
    static void GetBitrateSettingsForProfile(int32_t profile, int32_t& first, int32_t& second,
                                             int32_t& third);
    static constexpr uint32_t kCodecMaker = 0x44415243;  // 'DARC'

    // The version a codec reports, as a number: a word above 0x051FFFFF holds four decimal digits in
    // its upper half.
    static int32_t DecodeCodecVersion(int32_t version);
    // The decoder DivX video is shown with: of the maker's own at `minimumVersion` or later, the one of
    // the lowest version; -1 for none. When one is chosen, `foreign` gets the others' indexes (decoders
    // of other makers, and ones whose facts cannot be read), which are to give way to it.
    static int32_t ChooseCodec(std::span<const DivXCodecCandidate> candidates, int32_t minimumVersion,
                               std::vector<size_t>& foreign);
    // True when the codec library has the MPEG-4 video and MP3 sound encoders DivX files need.
    static bool IsEncoderAvailable();

    // The output frame rate for a source rate: rates above 30 halved when asked, below 1 raised to 1,
    // then snapped to 29.97 or 23.976 when within 1.02 of either.
    static float ChooseFrameRate(double sourceRate, bool halveHighRates);
    // The output size: pixels made square by shrinking, then fitted into the maximum keeping the display
    // aspect, both made even.
    static void ChoosePictureShape(const DivXSource& source, int32_t maxWidth, int32_t maxHeight,
                                   int32_t& width, int32_t& height);
    // Settings made from the source alone: profile 3 when the picture is larger than 720 x 576, else 2.
    // -50 when the source has no picture.
    static int32_t DefaultSettingsFromSource(const DivXSource& source, DivXOutputSettings& settings);
    // A profile's defaults for the source; -50 for a source without a picture or a profile outside 0-4.
    static int32_t DefaultSettingsForProfile(const DivXSource& source, int32_t profile,
                                             DivXOutputSettings& settings);
    // The audio sample rate a DivX file keeps: 32000, 44100 and 48000 stay, others become 48000.
    static int32_t OutputSampleRate(int32_t sourceRate);

    // Stored settings: an atom container holding the 200-byte settings record ('CDVX') and the display
    // aspect ratio ('CDAR'), both of id 1000. Reading ignores a record of any other size.
    static std::vector<uint8_t> StoreSettings(const DivXOutputSettings& settings, double displayAspect);
    static bool ReadSettings(std::span<const uint8_t> stored, std::optional<DivXOutputSettings>& settings,
                             std::optional<double>& displayAspect);
    // The settings record's bytes, little-endian, and back; false for another size.
    static std::vector<uint8_t> SettingsRecord(const DivXOutputSettings& settings);
    static bool FromSettingsRecord(std::span<const uint8_t> record, DivXOutputSettings& settings);
    // CRC-32 of the record's first 188 bytes, and the converted-items extension made of it.
    static uint32_t HashSettings(const DivXOutputSettings& settings);
    static TCFString CacheExtension(const DivXOutputSettings& settings);

    // The profile's name.
    static TCFString GetProfileString(int32_t profile);
    // "h:mm:ss" above an hour, else "mm:ss".
    static TCFString DurationText(int64_t duration90k);
    // Grows `buffer` to at least `needed` bytes (doubling, 4 KiB spare, zeroed); -108 above 512 MiB or
    // when memory is short, when the old buffer is kept.
    static int32_t ReallocBuffer(std::vector<uint8_t>& buffer, int64_t needed);
};
