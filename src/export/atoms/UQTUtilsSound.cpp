/*
 * Builds QuickTime sound descriptions for PCM and reads audio settings back out of an atom
 * container, mostly to work out a data rate in bits per second. Older settings are separate small
 * numeric atoms under a caller-chosen parent, while the high-resolution ones sit under 'soun' and
 * 'audi' as a binary stream description, a channel layout, a quality value and a serialized
 * property list. For the high-resolution rate, the stream description picks the path: some formats
 * are computed from packet sizes, others look up "Bit Rate" in the property list and scale it by
 * its unit text. Rate functions answer 0 when their settings are missing, and clamp large results
 * to the 32-bit maximum. Nothing is kept between calls, but several results are views or borrowed
 * references into the settings passed in.
 */
#include "export/atoms/UQTUtilsSound.h"

#include "export/atoms/AtomTypes.h"
#include "export/atoms/AtomWalk.h"
#include "export/atoms/UQTUtilsAtoms.h"
#include "export/atoms/UQTUtilsMPEG4Audio.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

using atoms::Reversed;
using atoms::Type;

namespace {

constexpr uint32_t kSoundSettings = Type("soun");
constexpr uint32_t kAudioSettings = Type("audi");
constexpr uint32_t kOutputDescription = Type("osbd");
constexpr uint32_t kOutputLayout = Type("clay");
constexpr uint32_t kConverterQuality = Type("srcq");
constexpr uint32_t kCodecSettings = Type("cdst");
constexpr uint32_t kIMAInWave = 0x6D730011;
constexpr uint32_t kMaxQuality = 127;
// One 64-bit sample rate and eight 32-bit fields: 8 + 8 * 4 = 40 bytes.
constexpr int32_t kDescriptionSize = 40;
constexpr size_t kLayoutHead = 12;
constexpr size_t kChannelDescriptionSize = 20;

// Pairs a layout tag with the channel bitmap that stands for the same speakers.
struct LayoutMask {
    uint32_t tag;
    uint32_t mask;
};

// The low 16 bits of a tag are its channel count, and the mask has that many bits set: 0x6B0004
// goes with 0x33, four bits. Keep this true for new rows. Tags not listed here yield a bitmap of
// 0.
constexpr LayoutMask kLayoutMasks[] = {
    {0x640001, 0x4},     {0x650002, 0x3},   {0x660002, 0x3},   {0x670002, 0x3},    {0x680002, 0x3},
    {0x690002, 0x3},     {0x6A0002, 0x3},   {0x6B0004, 0x33},  {0x6C0004, 0x33},   {0x840004, 0x33},
    {0x700008, 0x2D033}, {0x710003, 0x7},   {0x730004, 0x107}, {0x750005, 0x37},   {0x790006, 0x3F},
    {0x7D0007, 0x13F},   {0x7E0008, 0xFF},  {0x800008, 0x63F}, {0x820008, 0x503F}, {0x830003, 0x103},
    {0x850003, 0xB},     {0x860004, 0x10B}, {0x870005, 0x3B},  {0x880004, 0xF},    {0x890005, 0x10F},
};

// Indexed directly by channel count, so the order matters. Entry 0 is only a filler, as the lookup
// starts at one channel.
constexpr uint32_t kDefaultLayouts[] = {
    0,
    channel_layout::kMono,
    channel_layout::kStereo,
    channel_layout::kAAC30,
    channel_layout::kAAC40,
    channel_layout::kAAC50,
    channel_layout::kAAC51,
    channel_layout::kAAC61,
    channel_layout::kAAC71,
};

// Maps the unit text found in a codec's settings to a unit number.
struct UnitName {
    const char* text;
    int32_t unit;
};

// Texts are compared byte for byte in UTF-8, so case matters and each localized spelling needs its
// own row. The last per-channel literal is split in two because "C" is a hex digit and would
// otherwise be read as part of the \x8F escape.
constexpr UnitName kUnitNames[] = {
    {"bps", 1},
    {"Bit/s", 1},
    {"bps per channel", 2},
    {"bps par canal", 2},
    {"Bit/s pro Kanal", 2},
    {"bps\xEF\xBC\x8F\xE3\x83\x81\xE3\x83\xA3\xE3\x83\xB3\xE3\x83\x8D\xE3\x83\xAB", 2},
    {"kbps", 3},
    {"kBit/s", 3},
    {"Kbps", 3},
    {"kbps/chan.", 4},
    {"kbps/canal", 4},
    {"kBit/s pro Kan.", 4},
    {"Kbps\xEF\xBC\x8F"
     "Ch",
     4},
    {"Hz", 100},
    {"KHz", 101},
};

// The little-endian codes of samples wider than 16 bits. They are the ones written under their
// big-endian code with a 'wave' atom that states the byte order.
bool IsReversedWideFormat(uint32_t format)
{
    return format == Reversed(Type("in24")) || format == Reversed(Type("in32")) ||
           format == Reversed(Type("fl32")) || format == Reversed(Type("fl64"));
}

void WriteDescriptionHead(platform::BigEndianWriter& out, uint32_t format, uint16_t version)
{
    out.U32(0);  // size, patched at the end
    out.U32(format);
    out.Zeros(6);
    out.U16(1);  // data reference index
    out.U16(version);
    out.U16(0);  // revision
    out.U32(0);  // vendor
}

// Looks for the child with ID 1 inside the first `parent` atom at the root. Null when either level
// is missing, which StoredValue accepts, so calls can be nested without a check.
const QTAtomContainer::Atom* OldStyleSetting(const QTAtomContainer& settings, uint32_t parent, uint32_t type)
{
    const auto* holder = settings.FindChildByIndex(nullptr, parent, 1);
    return holder ? settings.FindChildByID(holder, type, 1) : nullptr;
}

// A stored value of 1 to 4 bytes, big-endian.
bool StoredValue(const QTAtomContainer::Atom* setting, uint32_t& value)
{
    if (!setting || setting->data.empty() || setting->data.size() > 4)
        return false;
    // Written only after the size check, so a refused setting leaves the caller's value alone.
    // Shorter values are widened: the bytes AC 44 give 0xAC44, which is 44100.
    value = 0;
    for (uint8_t byte : setting->data)
        value = value << 8 | byte;
    return true;
}

}  // namespace

uint32_t UQTUtilsSound::GetClassicPCMFormat(int32_t bits, int32_t flags)
{
    return ClassicPCMFormat(bits, flags);
}

// Only linear PCM needs translating, since its classic code depends on depth and flags; other
// format IDs pass through unchanged.
uint32_t UQTUtilsSound::GetClassicAudioFormat(const AudioStreamBasicDescription& format)
{
    if (format.mFormatID == kAudioFormatLinearPCM)
        return GetClassicPCMFormat(int32_t(format.mBitsPerChannel), int32_t(format.mFormatFlags));
    return format.mFormatID;
}

uint32_t UQTUtilsSound::GetDefaultAudioLayoutTag(int32_t channels)
{
    if (channels >= 1 && channels <= 8)
        return kDefaultLayouts[channels];
    // Other counts go into the low half of a discrete tag, so 10 channels give kDiscreteInOrder |
    // 10. The mask keeps the count from spilling into the upper half, which identifies the layout.
    return channel_layout::kDiscreteInOrder | (uint32_t(channels) & 0xFFFF);
}

// A layout that carries its own bitmap answers with it, and other tags go through the table.
// Channel descriptions are not consulted, so a layout made only of those gives 0.
uint32_t UQTUtilsSound::GetAudioChannelBitmap(const AudioChannelLayout& layout)
{
    if (layout.tag == channel_layout::kUseBitmap)
        return layout.bitmap;
    for (const auto& entry : kLayoutMasks)
        if (entry.tag == layout.tag)
            return entry.mask;
    return 0;
}

std::vector<uint8_t> UQTUtilsSound::CreatePCMSoundDescription(int32_t rate, int32_t channels, int32_t bits,
                                                              int32_t flags)
{
    uint32_t format = GetClassicPCMFormat(bits, flags);
    const uint32_t bytesPerSample = uint32_t(bits + 7) / 8;
    std::vector<uint8_t> bytes;
    platform::BigEndianWriter out(bytes);
    // Version 1 stores the rate as 16.16 fixed point, whose whole part ends at 65535, so higher
    // rates need version 2 with its 64-bit float. More than two channels also take version 2,
    // which carries a channel layout.
    if (rate > 64000 || channels > 2) {
        WriteDescriptionHead(out, kAudioFormatLinearPCM, 2);
        // The next five values are constants in the places where version 1 keeps channels, bits,
        // compression id, packet size and rate. The real values follow further on.
        out.U16(3);
        out.U16(16);
        out.S16(-2);
        out.U16(0);
        out.U32(65536);
        // Counts the 24-byte head and the 48 bytes from the first constant through the frames per
        // packet, but not the 'chan' atom after them. The size patched in at the start does
        // include that atom: 72 + 24 = 96.
        out.U32(72);  // the size of the structure alone
        out.U64(std::bit_cast<uint64_t>(double(rate)));
        out.U32(uint32_t(channels));
        out.U32(0x7F000000);
        out.U32(uint32_t(bits));
        out.U32(uint32_t(flags));
        out.U32(bytesPerSample * uint32_t(channels));
        out.U32(1);
        // The 'chan' atom's size includes its own 8-byte header. The tag alone describes the
        // layout, so the bitmap and the description count after it are zero.
        out.U32(24);
        out.U32(Type("chan"));
        out.U32(0);
        out.U32(GetDefaultAudioLayoutTag(channels));
        out.U32(0);
        out.U32(0);
    } else {
        const bool wrapped = IsReversedWideFormat(format);
        // Must happen before the head is written, as both the head and the 'frma' atom carry the
        // big-endian code. The 'enda' atom is then what marks the samples as little-endian.
        if (wrapped)
            format = Reversed(format);
        WriteDescriptionHead(out, format, 1);
        out.U16(uint16_t(channels));
        out.U16(uint16_t(bits));
        out.S16(-1);  // compression id
        out.U16(0);
        // The shift makes the rate 16.16 fixed point: 48000 becomes 0xBB800000. It fits because
        // this branch sees no rate above 64000.
        out.U32(uint32_t(rate) << 16);
        out.U32(1);
        // Packet and sample sizes are for one channel, the frame size between them for all
        // channels. 24-bit stereo writes 3, 6 and 3.
        out.U32(bytesPerSample);
        out.U32(bytesPerSample * uint32_t(channels));
        out.U32(bytesPerSample);
        if (wrapped) {
            // Covers the 8-byte header, 12 bytes of 'frma', 10 of 'enda' and the 8-byte
            // terminator: 38 in total. Changing any inner atom means changing this number.
            out.U32(38);
            out.U32(Type("wave"));
            out.U32(12);
            out.U32(Type("frma"));
            out.U32(format);
            out.U32(10);
            out.U32(Type("enda"));
            out.U16(1);  // little-endian samples
            out.U32(8);
            out.U32(0);
        }
    }
    // The total is known only now: 52 bytes for plain version 1, 90 with the 'wave' atom and 96
    // for version 2.
    out.PatchU32(0, uint32_t(bytes.size()));
    return bytes;
}

// All four basic settings must be present and readable, otherwise the answer is 0, even for codecs
// whose rate is fixed.
int32_t UQTUtilsSound::GetSoundDataRate(const QTAtomContainer& settings, uint32_t parentType)
{
    uint32_t compression = 0, rate = 0, channels = 0, sampleSize = 0;
    if (!StoredValue(OldStyleSetting(settings, parentType, Type("ssct")), compression) ||
        !StoredValue(OldStyleSetting(settings, parentType, Type("ssrt")), rate) ||
        !StoredValue(OldStyleSetting(settings, parentType, Type("sscc")), channels) ||
        !StoredValue(OldStyleSetting(settings, parentType, Type("ssss")), sampleSize))
        return 0;
    // The stored rate is 16.16 fixed point, and the fraction is dropped.
    const int64_t r = rate >> 16;
    const int64_t f = int64_t((sampleSize + 7) / 8) * channels;
    // Bytes per second times 4, half the uncompressed bit rate, is the estimate for codecs not
    // listed below. For 44100 Hz 16-bit stereo the uncompressed rate is 44100 * 4 * 8 = 1411200,
    // 'MAC3' gives 470400 and 'ima4' 352800.
    int64_t result = r * f * 4;
    switch (compression) {
    case Type("fl32"):
    case Type("fl64"):
    case Type("in24"):
    case Type("in32"):
    case Reversed(Type("in32")):
    case Type("NONE"):
    case Type("raw "):
    case Type("twos"):
    case Type("sowt"): result = r * f * 8; break;
    case Type("MAC3"): result = r * f * 8 / 3; break;
    case Type("MAC6"): result = r * f * 8 / 6; break;
    case Type("Qclp"): result = r * f * 8 / 9; break;
    case Type("ima4"):
    case kIMAInWave: result = r * f * 2; break;
    case Type("QDM2"):
    case Type("QDMC"): result = 48000; break;
    case Type("samr"): result = 12200; break;
    case atoms::kMPEG4Audio: {
        // The sample settings say nothing about the rate here, so it comes from the decoder data
        // stored beside them, or is 0 without it.
        const auto* cookie = OldStyleSetting(settings, parentType, Type("cdec"));
        result = cookie ? UQTUtilsMPEG4Audio::GetMPEG4AudioDataRate(cookie->data) : 0;
        break;
    }
    default: break;
    }
    return int32_t(std::min<int64_t>(result, std::numeric_limits<int32_t>::max()));
}

// Walks 'soun', then 'audi', then the wanted type. `data` is a view of the atom's bytes, not a
// copy, so it must not outlive them. It is emptied first and stays empty on failure, and an empty
// atom counts as missing.
int32_t UQTUtilsSound::GetHiResAudioAtom(const QTAtomContainer& settings, uint32_t type,
                                         std::span<const uint8_t>& data)
{
    data = {};
    const auto* sound = settings.FindChildByIndex(nullptr, kSoundSettings, 1);
    const auto* audio = sound ? settings.FindChildByID(sound, kAudioSettings, 1) : nullptr;
    const auto* atom = audio ? settings.FindChildByID(audio, type, 1) : nullptr;
    if (!atom || atom->data.empty())
        return kErrParam;
    data = atom->data;
    return 0;
}

int32_t UQTUtilsSound::GetHiResAudioDescription(const QTAtomContainer& settings,
                                                AudioStreamBasicDescription& format)
{
    format = AudioStreamBasicDescription{};
    std::span<const uint8_t> data;
    if (const int32_t error = GetHiResAudioAtom(settings, kOutputDescription, data))
        return error;
    // The exact size is required before reading, so the field reads below use up the data exactly.
    // After a failure `format` is left at its defaults.
    if (data.size() != size_t(kDescriptionSize))
        return kErrParam;
    platform::BigEndianReader in(data);
    format.mSampleRate = std::bit_cast<double>(in.U64());
    format.mFormatID = in.U32();
    format.mFormatFlags = in.U32();
    format.mBytesPerPacket = in.U32();
    format.mFramesPerPacket = in.U32();
    format.mBytesPerFrame = in.U32();
    format.mChannelsPerFrame = in.U32();
    format.mBitsPerChannel = in.U32();
    format.mReserved = in.U32();
    return 0;
}

int32_t UQTUtilsSound::GetHiResAudioChannelLayout(const QTAtomContainer& settings, AudioChannelLayout& layout)
{
    layout = AudioChannelLayout{};
    std::span<const uint8_t> data;
    if (const int32_t error = GetHiResAudioAtom(settings, kOutputLayout, data))
        return error;
    return AudioChannelLayout_BN(data, layout) ? 0 : kErrParam;
}

int32_t UQTUtilsSound::GetHiResAudioConverterQuality(const QTAtomContainer& settings, uint32_t& quality)
{
    // Set before the lookup, so a caller that ignores the error still gets the highest quality.
    quality = kMaxQuality;
    std::span<const uint8_t> data;
    if (const int32_t error = GetHiResAudioAtom(settings, kConverterQuality, data))
        return error;
    if (data.size() != 4)
        return kErrParam;
    quality = atoms::U32(data, 0);
    return 0;
}

// The caller owns the returned array and must release it. Null covers a missing atom, data that
// does not parse and a property list whose root is not an array.
CFArrayRef UQTUtilsSound::GetHiResAudioSettingsArray(const QTAtomContainer& settings)
{
    std::span<const uint8_t> data;
    if (GetHiResAudioAtom(settings, kCodecSettings, data) != 0)
        return nullptr;
    CFPropertyListRef list = nullptr;
    if (CFPropertyListCreateWithData(data, list) != 0)
        return nullptr;
    if (!AsCFArray(list)) {
        // The parsed list belongs to this function until it is returned, so one of the wrong kind
        // is released here.
        CFRelease(list);
        return nullptr;
    }
    return AsCFArray(list);
}

// Finds a codec parameter by key and returns the text of its currently selected choice. The
// returned text and `unit` are borrowed from `settings`: do not release them, and finish with them
// before releasing the array. `unit` and `index` may be null, and are reset first so that a miss
// leaves null and -1.
CFStringRef UQTUtilsSound::GetHiResAudioParameter(CFArrayRef settings, const TCFString& key,
                                                  CFStringRef* unit, int32_t* index)
{
    if (unit)
        *unit = nullptr;
    if (index)
        *index = -1;
    if (!settings)
        return nullptr;
    for (int32_t i = 0; i < CFArrayGetCount(settings); ++i) {
        const CFDictionaryRef codec = AsCFDictionary(CFArrayGetValueAtIndex(settings, i));
        const CFStringRef converter =
            codec ? AsCFString(CFDictionaryGetValue(codec, TCFString("converter"))) : nullptr;
        if (!converter || CFStringGetText(converter) != TCFString("CodecConverter"))
            continue;
        const CFArrayRef parameters = AsCFArray(CFDictionaryGetValue(codec, TCFString("parameters")));
        for (int32_t p = 0; parameters && p < CFArrayGetCount(parameters); ++p) {
            const CFDictionaryRef parameter = AsCFDictionary(CFArrayGetValueAtIndex(parameters, p));
            const CFStringRef name =
                parameter ? AsCFString(CFDictionaryGetValue(parameter, TCFString("key"))) : nullptr;
            if (!name || CFStringGetText(name) != key)
                continue;
            const CFArrayRef values =
                AsCFArray(CFDictionaryGetValue(parameter, TCFString("available values")));
            int32_t current = -1;
            // "current value" is an index into "available values", not the value itself: 2 with
            // the choices 64, 96, 128 selects 128. The first parameter with the right key decides,
            // so a bad index ends the search instead of trying later codecs.
            if (!values ||
                !GetNumberFromCFType(CFDictionaryGetValue(parameter, TCFString("current value")),
                                     kCFNumberSInt32Type, &current) ||
                current < 0 || current >= CFArrayGetCount(values))
                return nullptr;
            if (unit)
                *unit = AsCFString(CFDictionaryGetValue(parameter, TCFString("unit")));
            if (index)
                *index = current;
            return AsCFString(CFArrayGetValueAtIndex(values, current));
        }
    }
    return nullptr;
}

// Reads up to two whole numbers from a text: "64-128" gives 64 and 128, and "96" gives 96 and 0.
void UQTUtilsSound::GetHiResAudioDataRateRange(CFStringRef text, int32_t& low, int32_t& high)
{
    low = high = 0;
    if (!text)
        return;
    const std::string value = CFStringGetText(text).UTF8();
    size_t at = 0;
    const auto digits = [&](int32_t& out) {
        int64_t number = 0;
        // Clamping after each digit keeps the next multiplication within 64 bits, however long the
        // digit run is.
        for (; at < value.size() && value[at] >= '0' && value[at] <= '9'; ++at)
            number = std::min<int64_t>(number * 10 + (value[at] - '0'), std::numeric_limits<int32_t>::max());
        out = int32_t(number);
    };
    // Nothing is skipped before the first number, so a text that starts with a letter gives a low
    // of 0 and its first number lands in `high`.
    digits(low);
    while (at < value.size() && (value[at] < '0' || value[at] > '9'))
        ++at;
    digits(high);
}

int32_t UQTUtilsSound::GetHiResAudioUnit(CFStringRef unit)
{
    if (!unit)
        return kUnitUnknown;
    const std::string text = CFStringGetText(unit).UTF8();
    for (const auto& entry : kUnitNames)
        if (text == entry.text)
            return entry.unit;
    return kUnitUnknown;
}

// Uses only the low end of a range. A value of "128" in kilobits per channel with two channels
// becomes 128 * 1000 * 2 = 256000. An unknown or missing unit leaves the number as it is.
int32_t UQTUtilsSound::GetHiResAudioDataRateFromSettingsArray(CFArrayRef settings, int32_t channels)
{
    CFStringRef unit = nullptr;
    const CFStringRef value = GetHiResAudioParameter(settings, TCFString("Bit Rate"), &unit, nullptr);
    if (!value)
        return 0;
    int32_t low = 0, high = 0;
    GetHiResAudioDataRateRange(value, low, high);
    int64_t rate = low;
    // A channel count of zero or less is taken as one, so a per-channel rate is not multiplied
    // away.
    const int64_t perChannel = channels > 0 ? channels : 1;
    switch (GetHiResAudioUnit(unit)) {
    case kUnitKilobitsPerSecond: rate *= 1000; break;
    case kUnitKilobitsPerSecondPerChannel: rate *= 1000 * perChannel; break;
    case kUnitBitsPerSecondPerChannel: rate *= perChannel; break;
    default: break;
    }
    return int32_t(std::min<int64_t>(rate, std::numeric_limits<int32_t>::max()));
}

int32_t UQTUtilsSound::GetHiResAudioDataRate(const QTAtomContainer& settings)
{
    AudioStreamBasicDescription format;
    if (GetHiResAudioDescription(settings, format) != 0)
        return 0;
    const int64_t rate = int64_t(std::trunc(format.mSampleRate));
    // The fallback applies only when there is no settings array. An array without a usable "Bit
    // Rate" gives 0 instead.
    const auto fromArray = [&](int32_t fallback) {
        const CFArrayRef array = GetHiResAudioSettingsArray(settings);
        if (!array)
            return fallback;
        const int32_t result =
            GetHiResAudioDataRateFromSettingsArray(array, int32_t(format.mChannelsPerFrame));
        // Released only after the rate is computed, because the texts it is parsed from belong to
        // the array.
        CFRelease(array);
        return result;
    };
    int64_t result = 0;
    switch (format.mFormatID) {
    case Type("aac "):
    case atoms::kMPEG4Audio:
    case Type("celp"):
    case Type("hvxc"):
    case Type("twvq"): return fromArray(0);
    case Type("samr"): return fromArray(12200);
    case Type("ima4"):
    case kAudioFormatLinearPCM:
    case Type("MAC3"):
    case Type("MAC6"):
    case Type("QDM2"):
    case Type("QDMC"):
    case Type("Qclp"):
    case Type("ulaw"):
    case Type("alaw"):
    // The division comes before the multiplication by 8, so fractions of a byte per second are
    // dropped: 44100 Hz with 34 bytes per 64 frames gives 23428 * 8 = 187424.
    case kIMAInWave:
        // A packet of no frames has no rate; it is taken as one frame a packet.
        result = rate * format.mBytesPerPacket / std::max<uint32_t>(format.mFramesPerPacket, 1) * 8;
        break;
    // Other formats are estimated at one byte per channel and sample: 48000 Hz stereo gives
    // 768000.
    default: result = rate * format.mChannelsPerFrame * 8; break;
    }
    return int32_t(std::min<int64_t>(result, std::numeric_limits<int32_t>::max()));
}

// Decodes a big-endian layout: tag, bitmap, description count, then the descriptions. Data shorter
// than the 12-byte head is refused with `layout` untouched.
bool UQTUtilsSound::AudioChannelLayout_BN(std::span<const uint8_t> bigEndian, AudioChannelLayout& layout,
                                          int32_t maxDescriptions)
{
    if (bigEndian.size() < kLayoutHead)
        return false;
    platform::BigEndianReader in(bigEndian);
    layout.tag = in.U32();
    layout.bitmap = in.U32();
    const uint32_t count = in.U32();
    const size_t fits = in.Remaining() / kChannelDescriptionSize;
    // The stored count is only an upper bound, limited by the bytes present and the caller's
    // maximum. A count of 6 with 40 bytes left yields two descriptions and still succeeds, so use
    // the vector's size, not the stored count.
    const size_t taken = std::min<size_t>({count, fits, size_t(std::max(maxDescriptions, 0))});
    layout.descriptions.assign(taken, AudioChannelDescription{});
    for (auto& description : layout.descriptions) {
        description.label = in.U32();
        description.flags = in.U32();
        for (float& coordinate : description.coordinates)
            coordinate = std::bit_cast<float>(in.U32());
    }
    return true;
}

// Converts a CF number, or a string holding a number, to the C type that `type` names. `out` must
// have room for that type. A string that is refused leaves it unwritten.
bool UQTUtilsSound::GetNumberFromCFType(CFTypeRef value, CFNumberType type, void* out)
{
    if (!out || type < kCFNumberSInt8Type || type > kCFNumberMaxType)
        return false;
    if (const CFNumberRef number = AsCFNumber(value))
        return CFNumberGetValue(number, type, out);
    const CFStringRef string = AsCFString(value);
    if (!string)
        return false;
    const std::string text = CFStringGetText(string).UTF8();
    if (text.empty() || text.size() > 64)
        return false;
    // Exactly one number and nothing after it but blanks; integers range-checked for their type.
    char* end = nullptr;
    // The conversion functions set errno on a range error but do not clear it on success, so an
    // old value would look like a failure.
    errno = 0;
    const bool isFloat = CFNumberTypeIsFloat(type);
    const long double real = isFloat ? std::strtold(text.c_str(), &end) : 0;
    const long long whole = isFloat ? 0 : std::strtoll(text.c_str(), &end, 10);
    // An unmoved `end` means that no number was found at the start of the text.
    if (end == text.c_str() || errno == ERANGE)
        return false;
    while (*end == ' ' || *end == '\t' || *end == '\n')
        ++end;
    // Trailing text is refused, so "12 kbps" fails while "12 " passes.
    if (*end != 0)
        return false;
    const size_t width = CFNumberTypeSize(type);
    if (isFloat) {
        if (width == sizeof(float)) {
            const float f = float(real);
            std::memcpy(out, &f, sizeof f);
        } else {
            const double d = double(real);
            std::memcpy(out, &d, sizeof d);
        }
        return true;
    }
    // Chosen by width, so integer types of the same size share a case. Ranges are signed: "200"
    // does not fit one byte and is refused rather than wrapped.
    switch (width) {
    case 1: {
        if (whole < INT8_MIN || whole > INT8_MAX)
            return false;
        const int8_t v = int8_t(whole);
        std::memcpy(out, &v, 1);
        return true;
    }
    case 2: {
        if (whole < INT16_MIN || whole > INT16_MAX)
            return false;
        const int16_t v = int16_t(whole);
        std::memcpy(out, &v, 2);
        return true;
    }
    case 4: {
        if (whole < INT32_MIN || whole > INT32_MAX)
            return false;
        const int32_t v = int32_t(whole);
        std::memcpy(out, &v, 4);
        return true;
    }
    case 8: {
        // No range check is needed here, as values beyond 64 bits were already refused through
        // ERANGE.
        const int64_t v = whole;
        std::memcpy(out, &v, 8);
        return true;
    }
    default: return false;
    }
}
