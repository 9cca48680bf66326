/*
 * Checks the sound description code against ffmpeg and against fixed values. The first test builds
 * PCM descriptions, splices each into a movie that ffmpeg made and expects the decoded sound to
 * stay the same. The others call the helpers directly: format codes and channel layouts, data
 * rates read from a settings container built here, and numbers parsed from text. Each test makes
 * its own input, so they can run in any order.
 */
#include "MovieFixtures.h"

#include "core/types/CFTypes.h"
#include "export/atoms/AtomTypes.h"
#include "export/atoms/AtomWalk.h"
#include "export/atoms/CQTContainer.h"
#include "export/atoms/UQTUtilsAtoms.h"
#include "export/atoms/UQTUtilsMPEG4Audio.h"
#include "export/atoms/UQTUtilsSound.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

namespace {

using atoms::Type;

// Decodes to 32-bit samples so that the 16-bit, 24-bit and float cases all go through one format,
// and returns ffmpeg's MD5 line rather than the samples.
std::string DecodedSound(const std::filesystem::path& file)
{
    return ShellOutput("ffmpeg -nostdin -v error -i " + Quoted(file.string()) +
                       " -map 0:a -c:a pcm_s32le -f md5 -");
}

// The movie with its first sound track's description replaced; the movie atom is the file's last atom.
void ReplaceSoundDescription(const std::filesystem::path& file, std::span<const uint8_t> description)
{
    auto bytes = ReadBytes(file);
    const auto walk = std::span<const uint8_t>(bytes);
    // Steps over the top-level atoms by the 32-bit size that begins each one, with the type four
    // bytes in. The file must hold a movie atom for the loop to end.
    size_t at = 0;
    while (atoms::U32(walk, at + 4) != atoms::kMovie)
        at += atoms::U32(walk, at);
    // The new description may change the movie atom's length. With that atom last, no media data
    // moves, so the chunk offsets stored in it stay right.
    ASSERT_EQ(at + atoms::U32(walk, at), bytes.size());
    CQTContainer moov(walk.subspan(at));
    const int64_t entry = moov.GetIndSampleDescription(moov.GetIndTrack(0));
    ASSERT_EQ(moov.ReplaceAtom(entry, description), 0);
    bytes.resize(at);
    bytes.insert(bytes.end(), moov.Bytes().begin(), moov.Bytes().end());
    WriteBytes(file, bytes);
}

}  // namespace

TEST(SoundDescription, FfmpegDecodesTheSameSamplesThroughOurDescriptions)
{
    // Each row pairs the arguments with the ffmpeg codec of the same sample layout; flags 14 go
    // with the big-endian codecs and 12 with the little-endian ones. The 96 kHz and the
    // six-channel rows expect the longer 'lpcm' form.
    struct Case {
        int32_t rate, channels, bits, flags;
        const char* codec;
        size_t size;
        uint32_t format;
    } cases[] = {
        {44100, 2, 16, 14, "pcm_s16be", 52, Type("twos")}, {22050, 1, 16, 12, "pcm_s16le", 52, Type("sowt")},
        {48000, 2, 24, 12, "pcm_s24le", 90, Type("in24")}, {48000, 2, 32, 9, "pcm_f32le", 90, Type("fl32")},
        {96000, 2, 16, 12, "pcm_s16le", 96, Type("lpcm")}, {48000, 6, 24, 14, "pcm_s24be", 96, Type("lpcm")},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        const auto description =
            UQTUtilsSound::CreatePCMSoundDescription(c.rate, c.channels, c.bits, c.flags);
        EXPECT_EQ(description.size(), c.size) << c.codec;
        EXPECT_EQ(atoms::U32(description, 0), c.size);
        EXPECT_EQ(atoms::U32(description, 4), c.format) << c.codec;

        // The channel count keeps the names apart: pcm_s16le comes up twice, as pcm_s16le1.mov and
        // pcm_s16le2.mov.
        const auto file = folder / (std::string(c.codec) + std::to_string(c.channels) + ".mov");
        ShellOutput("ffmpeg -nostdin -v error -f lavfi -i anoisesrc=d=0.5:c=pink:r=" +
                    std::to_string(c.rate) + " -af volume=0.5 -ac " + std::to_string(c.channels) + " -c:a " +
                    c.codec + " -y " + Quoted(file.string()));
        // Must be taken before the replacement, which overwrites the same file.
        const std::string original = DecodedSound(file);
        ReplaceSoundDescription(file, description);
        EXPECT_EQ(DecodedSound(file), original) << c.codec << " " << c.channels;
    }
}

TEST(SoundDescription, FormatsLayoutsAndMasks)
{
    EXPECT_EQ(UQTUtilsSound::GetClassicPCMFormat(16, 12), Type("sowt"));
    EXPECT_EQ(UQTUtilsSound::GetClassicPCMFormat(32, 11), Type("fl32"));
    // The byte-reversed code marks little-endian samples here, while the description built from
    // the same 24 bits and flags 12 in the test above carries plain 'in24'.
    EXPECT_EQ(UQTUtilsSound::GetClassicPCMFormat(24, 12), atoms::Reversed(Type("in24")));
    EXPECT_EQ(UQTUtilsSound::GetClassicPCMFormat(8, 0), Type("raw "));
    EXPECT_EQ(UQTUtilsSound::GetDefaultAudioLayoutTag(6), 0x7C0006u);
    // Counts 0 and 12 give 0x930000 plus the count, so 12 ends in 0x0C; six channels have a tag of
    // their own.
    EXPECT_EQ(UQTUtilsSound::GetDefaultAudioLayoutTag(0), 0x930000u);
    EXPECT_EQ(UQTUtilsSound::GetDefaultAudioLayoutTag(12), 0x93000Cu);
    EXPECT_EQ(UQTUtilsSound::GetAudioChannelBitmap({0x790006, 0, {}}), 0x3Fu);
    // Tag 0x10000 hands back the stored bitmap, whereas tag 0 ignores the same 0x107 and gives 0.
    EXPECT_EQ(UQTUtilsSound::GetAudioChannelBitmap({0x10000, 0x107, {}}), 0x107u);
    EXPECT_EQ(UQTUtilsSound::GetAudioChannelBitmap({0, 0x107, {}}), 0u);

    // A stored layout with more descriptions than room: only the room's worth is taken.
    std::vector<uint8_t> stored;
    platform::BigEndianWriter out(stored);
    // The header is three words, 12 bytes, the last being the count. Each description takes 20
    // bytes, a label and 16 zeros.
    out.U32(0);
    out.U32(0);
    out.U32(3);
    for (uint32_t label = 1; label <= 3; ++label) {
        out.U32(label);
        out.Zeros(16);
    }
    AudioChannelLayout layout;
    ASSERT_TRUE(UQTUtilsSound::AudioChannelLayout_BN(stored, layout, 2));
    ASSERT_EQ(layout.descriptions.size(), 2u);
    EXPECT_EQ(layout.descriptions[1].label, 2u);
    // 30 bytes leave 18 after the header, less than one description, so the call succeeds with
    // none and the two from the call before are dropped. 11 bytes do not even hold the header.
    ASSERT_TRUE(UQTUtilsSound::AudioChannelLayout_BN(std::span(stored).first(30), layout, 8));
    EXPECT_EQ(layout.descriptions.size(), 0u) << "a description cut short is not taken";
    EXPECT_FALSE(UQTUtilsSound::AudioChannelLayout_BN(std::span(stored).first(11), layout));
}

namespace {

// A standard sound settings store: the output format and a codec settings array as XML.
QTAtomContainer SoundSettings(uint32_t format, double rate, uint32_t channels, const std::string& bitRate,
                              const std::string& unit)
{
    QTAtomContainer settings;
    auto& audio = settings.InsertChild(&settings.InsertChild(nullptr, Type("soun"), 1), Type("audi"), 1);
    std::vector<uint8_t> description;
    platform::BigEndianWriter out(description);
    // The rate goes in as the bits of a double, then eight words in the field order of
    // AudioStreamBasicDescription, 40 bytes in all. The fourth word, 1024, is the frames per
    // packet.
    out.U64(std::bit_cast<uint64_t>(rate));
    for (uint32_t word : {format, 0u, 0u, 1024u, 0u, channels, 0u, 0u})
        out.U32(word);
    settings.InsertChild(&audio, Type("osbd"), 1).data = description;
    // A current value is an index into the available values: 1 picks the caller's bitRate, not the
    // 64 before it.
    const std::string plist =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><array>"
        "<dict><key>converter</key><string>CodecConverter</string><key>parameters</key><array>"
        "<dict><key>key</key><string>Quality</string><key>available values</key><array><string>High</string>"
        "</array><key>current value</key><integer>0</integer></dict>"
        "<dict><key>key</key><string>Bit Rate</string><key>available values</key><array><string>64</string>"
        "<string>" +
        bitRate + "</string></array><key>current value</key><integer>1</integer><key>unit</key><string>" +
        unit + "</string></dict></array></dict></array></plist>";
    settings.InsertChild(&audio, Type("cdst"), 1).data.assign(plist.begin(), plist.end());
    return settings;
}

}  // namespace

TEST(SoundDescription, DataRatesFromSoundSettings)
{
    // A per-channel unit multiplies by the channels, 128 * 1000 * 2 = 256000, and a range counts
    // by its first number. The 'alac' row has no number to read and expects 44100 * 2 * 8 =
    // 705600, with the half hertz of the rate dropped first.
    struct Case {
        uint32_t format;
        uint32_t channels;
        const char* value;
        const char* unit;
        int32_t rate;
    } cases[] = {
        {Type("aac "), 2, "128", "kbps", 128000},
        {Type("aac "), 2, "128", "kbps/chan.", 256000},
        {Type("aac "), 2, "96000", "bps per channel", 192000},
        {Type("mp4a"), 1, "32 - 320", "kBit/s", 32000},
        {Type("alac"), 2, "x", "kbps", 44100 * 2 * 8},
    };
    for (const auto& c : cases) {
        const auto settings = SoundSettings(c.format, 44100.5, c.channels, c.value, c.unit);
        EXPECT_EQ(UQTUtilsSound::GetHiResAudioDataRate(settings), c.rate) << c.value << " " << c.unit;
    }
    const auto settings = SoundSettings(Type("aac "), 48000, 2, "160", "kbps");
    AudioStreamBasicDescription format;
    ASSERT_EQ(UQTUtilsSound::GetHiResAudioDescription(settings, format), 0);
    EXPECT_EQ(format.mSampleRate, 48000.0);
    EXPECT_EQ(format.mFramesPerPacket, 1024u);
    uint32_t quality = 0;
    // The call answers an error and still sets the quality, from 0 to 127.
    EXPECT_EQ(UQTUtilsSound::GetHiResAudioConverterQuality(settings, quality), kErrParam);
    EXPECT_EQ(quality, 127u);
    EXPECT_EQ(UQTUtilsSound::GetHiResAudioDataRate(QTAtomContainer()), 0);
}

TEST(SoundDescription, NumbersFromTextAreRangeChecked)
{
    // kCFNumberLongType is held to 32 bits, so 2147483648, one past the largest, is refused. Text
    // with a second number after a space is refused whole.
    struct Case {
        const char* text;
        CFNumberType type;
        bool ok;
        int64_t value;
    } cases[] = {
        {"127", kCFNumberSInt8Type, true, 127},
        {"128", kCFNumberSInt8Type, false, 0},
        {"-32768", kCFNumberShortType, true, -32768},
        {"2147483648", kCFNumberLongType, false, 0},
        {"-5", kCFNumberSInt32Type, true, -5},
        {"12 34", kCFNumberSInt32Type, false, 0},
        {"9000000000", kCFNumberSInt64Type, true, 9000000000},
        {"", kCFNumberSInt32Type, false, 0},
    };
    for (const auto& c : cases) {
        const CFStringRef text = CFStringCreate(TCFString(c.text));
        int64_t value = 0;
        EXPECT_EQ(UQTUtilsSound::GetNumberFromCFType(text, c.type, &value), c.ok) << c.text;
        if (c.ok) {
            const size_t width = CFNumberTypeSize(c.type);
            // Reads back only the low bytes that the type covers. A 32-bit -5 in a zeroed int64_t
            // would otherwise read as 4294967291 on a little-endian machine.
            const int64_t got = width == 1   ? int8_t(value)
                                : width == 2 ? int16_t(value)
                                : width == 4 ? int32_t(value)
                                             : value;
            EXPECT_EQ(got, c.value) << c.text;
        }
        CFRelease(text);
    }
    double real = 0;
    const CFStringRef text = CFStringCreate(TCFString("2.5"));
    EXPECT_TRUE(UQTUtilsSound::GetNumberFromCFType(text, kCFNumberFloat64Type, &real));
    EXPECT_EQ(real, 2.5);
    CFRelease(text);
}
