// The Windows Media writer's settings in both layouts: defaults for a source, and their translation
// into the standard video and sound settings, read back byte by byte.
#include "export/movies/ASFUtils.h"

#include "export/movies/CQTExporter.h"
#include "platform/Errors.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

using Atom = QTAtomContainer::Atom;

// Packs four characters into one number with the first character in the top byte, so "WMA1"
// becomes 0x574D4131. The text must have at least four characters, and a trailing space counts as
// one: "WMV " and "WMA " are codes of their own.
uint32_t Code(const char* text)
{
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint32_t(uint8_t(text[3]));
}

// Reads `size` bytes from `at` as one number, highest byte first: 00 00 BB 80 gives 48000. At most
// eight bytes fit the result. A record that is too short makes `at()` throw, so the test fails
// instead of reading past the end.
uint64_t BE(const std::vector<uint8_t>& data, size_t at, size_t size)
{
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i)
        value = value << 8 | data.at(at + i);
    return value;
}

// The reverse of BE: takes the low byte of `value` for the last position and works towards the
// front. Put(audio, 4, 2, 0x0160) leaves 01 at offset 4 and 60 at offset 5; bits that do not fit
// in `size` bytes are dropped.
void Put(std::vector<uint8_t>& data, size_t at, size_t size, uint64_t value)
{
    // The test comes before the decrement, so the body sees size - 1 down to 0 and the unsigned
    // index is never used after it wraps.
    for (size_t i = size; i-- > 0;) {
        data.at(at + i) = uint8_t(value);
        value >>= 8;
    }
}

// Layout A: 'WPar' with its two records.
QTAtomContainer LayoutA()
{
    QTAtomContainer container;
    container.InsertChild(nullptr, Code("WPar"), 1);
    // The parent is looked up again for each insertion, so no pointer to it is kept while the
    // container grows. The tests address this record by offset: the switch at 2, width at 4,
    // height at 6, frame rate at 8, codec at 12, data rate at 20.
    container.InsertChild(container.FindChildByID(nullptr, Code("WPar"), 1), Code("WVid"), 1)
        .data.assign(40, 0);
    container.InsertChild(container.FindChildByID(nullptr, Code("WPar"), 1), Code("WAud"), 1)
        .data.assign(28, 0);
    return container;
}

// Layout B: the two parents with a child of its size per value, and the index.
QTAtomContainer LayoutB()
{
    QTAtomContainer container;
    // "RATE" stands under both parents, with a meaning for pictures and one for sound, so a child
    // is found by its parent and type together.
    const struct {
        const char* parent;
        const char* child;
        size_t size;
    } children[] = {{"WMV ", "HASV", 1}, {"WMV ", "RATE", 4}, {"WMV ", "WIDT", 2}, {"WMV ", "HEIG", 2},
                    {"WMV ", "FPSI", 4}, {"WMV ", "FRPR", 4}, {"WMV ", "PROF", 2}, {"WMV ", "MODE", 2},
                    {"WMV ", "FRMO", 2}, {"WMV ", "BUFT", 4}, {"WMV ", "PQUA", 4}, {"WMA ", "HASA", 1},
                    {"WMA ", "ARAT", 4}, {"WMA ", "CHAN", 2}, {"WMA ", "RATE", 4}, {"WMA ", "SSIZ", 2}};
    container.InsertChild(nullptr, Code("WMV "), 1);
    container.InsertChild(nullptr, Code("WMA "), 1);
    // Filled with 0xFF, unlike the other values, so that a 0 read back later proves the index was
    // written.
    container.InsertChild(nullptr, Code("PIDX"), 1).data.assign(4, 0xFF);
    for (const auto& child : children)
        container.InsertChild(container.FindChildByID(nullptr, Code(child.parent), 1), Code(child.child), 1)
            .data.assign(child.size, 0);
    return container;
}

// A child of a root, or the root itself for a null type.
Atom& Child(QTAtomContainer& container, const char* parent, const char* type)
{
    // Throws when the root or the child is missing, which gtest reports as a failure of that test.
    // The reference points into the container, so the container has to outlive it.
    Atom* root = container.FindChildByID(nullptr, Code(parent), 1);
    Atom* atom = root && type ? container.FindChildByID(root, Code(type), 1) : root;
    if (!atom)
        throw std::runtime_error(std::string("no ") + (type ? type : parent));
    return *atom;
}

// Describes a 720 by 576 source with square pixels. A silent source is given by a sample rate of 0
// alone; the channel count stays 2 even then.
VeskoSourceInfo Source(int32_t sampleRate, double frameRate = 25, uint32_t video = Code("mp2v"))
{
    VeskoSourceInfo source;
    source.videoFormat = video;
    source.width = 720;
    source.height = 576;
    source.pixelRatio = 1;
    source.frameRate = frameRate;
    source.sampleRate = sampleRate;
    source.channels = 2;
    return source;
}

TEST(ASFUtils, FrameRatesGoToTheNearestChoiceByRatio)
{
    // 25 and 29.97 land on 18 and 19. 27 is 1.08 times the first and the second is 1.11 times 27,
    // so it goes to 18. Zero and negative rates, which have no usable ratio, share index 8 with a
    // rate of 1.
    const struct {
        float rate;
        int32_t index;
    } cases[] = {{29.97f, 19}, {27, 18}, {60, 20},    {1, 8},   {0, 8},
                 {-5, 8},      {25, 18}, {24.5f, 18}, {11, 13}, {10.5f, 12}};
    for (const auto& c : cases)
        EXPECT_EQ(ASFUtils::GetPWFrameRateIndex(0, c.rate), c.index) << c.rate;
}

TEST(ASFUtils, DefaultsForASourceInBothLayouts)
{
    // Layout A: the size and rate go into the video record; 32 kHz sound becomes 48 kHz.
    QTAtomContainer a = LayoutA();
    ASSERT_EQ(ASFUtils::ConfigureWMSettings(a, Source(32000)), kNoErr);
    const Atom& video = Child(a, "WPar", "WVid");
    // The width itself is left open, because ConfigureWMSettings chooses it; it only has to be
    // even and not zero.
    EXPECT_GT(BE(video.data, 4, 2), 0u);
    EXPECT_EQ(BE(video.data, 4, 2) % 2, 0u);
    // The record holds the rate as the bit pattern of a 32-bit float, highest byte first, so the
    // bytes are joined first and then reinterpreted.
    EXPECT_FLOAT_EQ(std::bit_cast<float>(uint32_t(BE(video.data, 8, 4))), 25.0f);
    EXPECT_EQ(Child(a, "WPar", "WAud").data[8], 2);
    EXPECT_EQ(BE(Child(a, "WPar", "WAud").data, 20, 4), 48000u);
    // 44.1 kHz stays; no sound switches the sound off.
    QTAtomContainer a441 = LayoutA();
    ASFUtils::ConfigureWMSettings(a441, Source(44100));
    EXPECT_EQ(BE(Child(a441, "WPar", "WAud").data, 20, 4), 44100u);
    QTAtomContainer silent = LayoutA();
    // LayoutA starts with zeros, so the switch is turned on beforehand; otherwise the 0 expected
    // below would hold even if nothing were written.
    Put(Child(silent, "WPar", "WAud").data, 2, 1, 1);
    ASFUtils::ConfigureWMSettings(silent, Source(0));
    EXPECT_EQ(Child(silent, "WPar", "WAud").data[2], 0);

    // Layout B: every value written, the index set to 0.
    QTAtomContainer b = LayoutB();
    // 30000/1001 is about 29.97, which is index 19 in the frame-rate test above. The sample rate
    // of 0 makes this a silent source, yet the sound values are still filled in: 64 for the rate
    // and 16 for the sample size.
    ASSERT_EQ(ASFUtils::ConfigureWMSettings(b, Source(0, 30000.0 / 1001.0)), kNoErr);
    PWVideoSettings v;
    ASSERT_EQ(ASFUtils::GetPWVideoSettings(b, v), kNoErr);
    EXPECT_EQ(v.enabled, 1);
    EXPECT_EQ(v.rate, 1200u);
    EXPECT_EQ(v.frameRateIndex, 19u);
    EXPECT_EQ(v.frpr, 50u);
    EXPECT_EQ(v.profile, 1);
    EXPECT_EQ(v.buft, 5u);
    EXPECT_EQ(v.pqua, 90u);
    PWAudioSettings s;
    ASSERT_EQ(ASFUtils::GetPWAudioSettings(b, s), kNoErr);
    EXPECT_EQ(s.enabled, 0);
    EXPECT_EQ(s.sampleRate, 0u);
    EXPECT_EQ(s.rate, 64u);
    EXPECT_EQ(s.sampleSize, 16);
    EXPECT_EQ(BE(Child(b, "PIDX", nullptr).data, 0, 4), 0u);

    // Neither layout: -50 and empty translations.
    QTAtomContainer neither;
    // The container has a root, so what is tried here is an unknown root and not an empty
    // container. The translations still return an object, and it is that object that is empty.
    neither.InsertChild(nullptr, Code("sean"), 1);
    EXPECT_EQ(ASFUtils::ConfigureWMSettings(neither, Source(48000)), kErrParam);
    EXPECT_TRUE(ASFUtils::GetWMVideoSettings(neither)->IsEmpty());
    EXPECT_TRUE(ASFUtils::GetWMAudioSettings(neither)->IsEmpty());
}

TEST(ASFUtils, StandardSoundSettingsNameTheCodecOfTheFormatTag)
{
    // Two tags share "WMA3". A tag outside the Windows Media ones keeps its number: the upper half
    // of the code is the letters "ms" and the lower half the tag, so 0x0055 gives 0x6D730055.
    const struct {
        uint16_t tag;
        uint32_t compression;
    } cases[] = {{0x0160, Code("WMA1")},
                 {0x0161, Code("WMA2")},
                 {0x0162, Code("WMA3")},
                 {0x0163, Code("WMA3")},
                 {0x0055, 0x6D730055u}};
    for (const auto& c : cases) {
        QTAtomContainer a = LayoutA();
        std::vector<uint8_t>& audio = Child(a, "WPar", "WAud").data;
        audio[2] = 1;
        Put(audio, 4, 2, c.tag);
        audio[8] = 2;
        audio[9] = 16;
        Put(audio, 12, 4, 128000);
        Put(audio, 20, 4, 44100);
        std::unique_ptr<QTAtomContainer> standard = ASFUtils::GetWMAudioSettings(a);
        EXPECT_EQ(BE(Child(*standard, "soun", "ssct").data, 0, 4), c.compression) << c.tag;
        // The rate is 16.16 fixed point. The unsigned literal matters, since 44100 << 16 does not
        // fit a signed 32-bit number.
        EXPECT_EQ(BE(Child(*standard, "soun", "ssrt").data, 0, 4), 44100u << 16);
        EXPECT_EQ(BE(Child(*standard, "soun", "sscc").data, 0, 2), 2u);
        EXPECT_EQ(BE(Child(*standard, "soun", "ssss").data, 0, 2), 16u);
        EXPECT_EQ(BE(Child(*standard, "soun", "arat").data, 0, 4), 128000u);
    }
    // Layout B: kbit/s become bit/s, the fixed-point rate keeps its whole part.
    QTAtomContainer b = LayoutB();
    PWAudioSettings record;
    record.enabled = 1;
    record.rate = 64;
    record.channels = 2;
    // 48000.5 in 16.16 fixed point; the half is there to show that the translation drops it.
    record.sampleRate = (48000u << 16) | 0x8000u;
    record.sampleSize = 16;
    ASSERT_EQ(ASFUtils::SetPWAudioSettings(b, record), kNoErr);
    std::unique_ptr<QTAtomContainer> standard = ASFUtils::GetWMAudioSettings(b);
    // This layout's record has no format tag, so the general code stands in place of a numbered
    // one.
    EXPECT_EQ(BE(Child(*standard, "soun", "ssct").data, 0, 4), Code("WMA "));
    EXPECT_EQ(BE(Child(*standard, "soun", "ssrt").data, 0, 4), 48000u << 16);
    EXPECT_EQ(BE(Child(*standard, "soun", "arat").data, 0, 4), 64000u);
}

TEST(ASFUtils, StandardVideoSettingsCarryRateSizeAndDataRate)
{
    QTAtomContainer a = LayoutA();
    std::vector<uint8_t>& video = Child(a, "WPar", "WVid").data;
    video[2] = 1;
    Put(video, 4, 2, 640);
    Put(video, 6, 2, 480);
    Put(video, 8, 4, std::bit_cast<uint32_t>(29.97f));
    Put(video, 12, 4, Code("WMV3"));
    Put(video, 20, 4, 800000);
    std::unique_ptr<QTAtomContainer> standard = ASFUtils::GetWMVideoSettings(a);
    const Atom& temporal = Child(*standard, "vide", "tprl");
    ASSERT_EQ(temporal.data.size(), 12u);
    EXPECT_EQ(BE(temporal.data, 0, 4), 768u);
    // 29.97f times 65536 is about 1964113.9, and the conversion cuts it to 1964113. The test
    // repeats the same cut, so rounding to nearest would differ by one.
    EXPECT_EQ(BE(temporal.data, 4, 4), uint32_t(29.97f * 65536.0));
    EXPECT_EQ(BE(temporal.data, 8, 4), 29u);
    const Atom& spatial = Child(*standard, "vide", "sptl");
    // The fields are packed without padding: a 2-byte value at 8 is followed directly by a 4-byte
    // one at 10, which makes 14 bytes.
    ASSERT_EQ(spatial.data.size(), 14u);
    EXPECT_EQ(BE(spatial.data, 0, 4), Code("WMV3"));
    EXPECT_EQ(BE(spatial.data, 8, 2), 32u);
    EXPECT_EQ(BE(spatial.data, 10, 4), 768u);
    EXPECT_EQ(BE(Child(*standard, "vide", "wdth").data, 0, 4), 640u << 16);
    EXPECT_EQ(BE(Child(*standard, "vide", "hegt").data, 0, 4), 480u << 16);
    const Atom& rate = Child(*standard, "vide", "drat");
    ASSERT_EQ(rate.data.size(), 16u);
    // Bits become bytes: 800000 / 8 = 100000. The next field is the length of a frame in
    // milliseconds, 1000 / 29.97 = 33.4, cut to 33.
    EXPECT_EQ(BE(rate.data, 0, 4), 100000u);
    EXPECT_EQ(BE(rate.data, 4, 4), 33u);
    EXPECT_EQ(BE(rate.data, 8, 4), 512u);

    // A layout B index of 0 names no fixed rate: no rate, no frame length, no key frames.
    QTAtomContainer b = LayoutB();
    PWVideoSettings record;
    record.enabled = 1;
    record.rate = 1200;
    record.width = 320;
    record.height = 240;
    record.frameRateIndex = 0;
    ASSERT_EQ(ASFUtils::SetPWVideoSettings(b, record), kNoErr);
    standard = ASFUtils::GetWMVideoSettings(b);
    EXPECT_EQ(BE(Child(*standard, "vide", "tprl").data, 4, 4), 0u);
    EXPECT_EQ(BE(Child(*standard, "vide", "tprl").data, 8, 4), 0u);
    EXPECT_EQ(BE(Child(*standard, "vide", "drat").data, 4, 4), 0u);
    // Layout B counts in kbit/s: 1200 * 1000 / 8 = 150000 bytes a second. The data rate is kept
    // although there is no frame rate to go with it.
    EXPECT_EQ(BE(Child(*standard, "vide", "drat").data, 0, 4), 150000u);
    EXPECT_EQ(BE(Child(*standard, "vide", "sptl").data, 0, 4), Code("WMV "));
}

}  // namespace
