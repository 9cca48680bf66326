/*
 * Builds QuickTime atom containers in memory and checks how UQTUtils writes and reads them. H.264
 * settings go through bytes and back before their payloads are compared, and a preset number must
 * come out of a container only when both codec codes and the length of the codec data fit.
 */
#include "export/UQTUtils.h"
#include "platform/Errors.h"

#include <gtest/gtest.h>

namespace {

// The array bound of 5 admits only literals of four characters plus the terminator, so a code of
// the wrong length does not compile.
constexpr uint32_t Code(const char (&text)[5])
{
    return uint32_t(platform::FourCharCode(text));
}

TEST(UQTUtilsCodecSettings, H264SettingsAreOneBigEndianWordEach)
{
    const UQTUtilsCodecSettings::Setting pairs[] = {{Code("prof"), 77}, {Code("levl"), 0x1F}};
    const QTAtomContainer made = UQTUtils::CreateH264CompressorSettings(pairs);
    QTAtomContainer read;
    ASSERT_EQ(QTAtomContainer::FromBytes(made.ToBytes(), read), kNoErr);
    const QTAtomContainer::Atom* profile = read.FindChildByID(nullptr, Code("prof"), 1);
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->data, (std::vector<uint8_t>{0, 0, 0, 77}));
    ASSERT_NE(read.FindChildByIndex(nullptr, Code("levl"), 1), nullptr);
    EXPECT_EQ(read.FindChildByIndex(nullptr, Code("levl"), 1)->data, (std::vector<uint8_t>{0, 0, 0, 0x1F}));
    EXPECT_TRUE(UQTUtils::CreateH264CompressorSettings({}).IsEmpty());
}

TEST(UQTUtilsCodecSettings, TheIntermediatePresetNeedsTheCodecAndLongEnoughSettings)
{
    // Both codes are written high byte first, with shifts of 24, 16, 8 and 0. The 5 in byte 11 is
    // the low byte of the big-endian word at bytes 8 to 11, hence the expected 5u.
    auto settings = [](uint32_t codecType, size_t codecBytes, uint32_t lead) {
        QTAtomContainer container;
        QTAtomContainer::Atom& video = container.InsertChild(nullptr, Code("vide"), 1);
        std::vector<uint8_t>& spatial = container.InsertChild(&video, Code("sptl"), 1).data;
        spatial.assign(14, 0);
        for (size_t i = 0; i < 4; ++i)
            spatial[i] = uint8_t(codecType >> (24 - 8 * i));
        std::vector<uint8_t>& codec = container.InsertChild(&video, Code("cdec"), 1).data;
        codec.assign(codecBytes, 0);
        for (size_t i = 0; i < 4 && i < codecBytes; ++i)
            codec[i] = uint8_t(lead >> (24 - 8 * i));
        if (codecBytes >= 12)
            codec[11] = 5;
        return container;
    };
    // 84 bytes of codec data are enough and 83 are not; every refusal gives 0.
    EXPECT_EQ(UQTUtils::GetIntermediatePreset(settings(Code("icod"), 84, Code("icod"))), 5u);
    EXPECT_EQ(UQTUtils::GetIntermediatePreset(settings(Code("icod"), 83, Code("icod"))), 0u);
    EXPECT_EQ(UQTUtils::GetIntermediatePreset(settings(Code("avc1"), 84, Code("icod"))), 0u);
    EXPECT_EQ(UQTUtils::GetIntermediatePreset(settings(Code("icod"), 84, Code("avc1"))), 0u);
    EXPECT_EQ(UQTUtils::GetIntermediatePreset(QTAtomContainer()), 0u);
}

}  // namespace
