/*
 * Checks how numeric codec, channel and language codes become names to show to people. Codes are
 * built from four-character literals or given as numbers, passed to the static lookups of
 * UQTUtilsNames, and the strings that come back are compared as UTF-8. Where the exact wording may
 * vary, a test asks for a telling part such as "5.1", or compares two lookups with each other. No
 * state passes from one test to the next.
 */
#include "media/convert/probe/UQTUtilsNames.h"
#include "platform/Errors.h"

#include <gtest/gtest.h>

namespace {

// The array reference takes exactly four characters and the terminator, so a literal of another
// length does not compile. Short codes must be padded, as in "ab  ".
constexpr uint32_t Code(const char (&text)[5])
{
    return uint32_t(platform::FourCharCode(text));
}

// Swaps the byte order: "in24" is 0x696E3234 and becomes 0x34326E69.
constexpr uint32_t Reversed(uint32_t code)
{
    return (code & 0xFF) << 24 | (code & 0xFF00) << 8 | (code >> 8 & 0xFF00) | code >> 24;
}

std::string Text(const TCFString& text)
{
    return text.UTF8();
}

TEST(UQTUtilsNames, CodecNamesComeFromTheTablesThenTheLibraryThenTheCode)
{
    struct Case {
        uint32_t code;
        const char* name;
    };
    // The last two codes are in no table: they come back in upper case, and "ab  " keeps one of
    // its two spaces.
    for (const Case& c :
         {Case{Code("mpv "), "MPEG"}, Case{Code("dvpn"), "DV/DVCPRO - NTSC"}, Case{Code("DX50"), "DivX"},
          Case{Code("Jvt2"), "H.264/AVC"}, Case{Code("mx4p"), "MPEG IMX PAL 40 Mbps"},
          Case{Code("xdv8"), "XDCAM HD 1080p30"}, Case{Code("zq9z"), "ZQ9Z"}, Case{Code("ab  "), "AB "}})
        EXPECT_EQ(Text(UQTUtilsNames::GetVideoCodecName(c.code)), c.name) << c.name;
    // A code only the codec library knows gets its name there.
    EXPECT_FALSE(UQTUtilsNames::GetVideoCodecName(Code("FFV1")).IsEmpty());
    // "FFV1" is already in upper case, so the fallback to the code would return just that text. A
    // different one must come from the library.
    EXPECT_NE(Text(UQTUtilsNames::GetVideoCodecName(Code("FFV1"))), "FFV1");

    const std::string sixteen = Text(UQTUtilsNames::GetAudioCodecName(Code("twos")));
    EXPECT_NE(sixteen.find("16"), std::string::npos);
    // A code of 0 and "NONE" count as the same 16-bit sound as "twos" and "sowt".
    for (const uint32_t code : {0u, Code("NONE"), Code("sowt")})
        EXPECT_EQ(Text(UQTUtilsNames::GetAudioCodecName(code)), sixteen);
    // Little-endian files carry the reversed codes, which name alike.
    EXPECT_EQ(UQTUtilsNames::GetAudioCodecName(Reversed(Code("in24"))).UTF8(),
              UQTUtilsNames::GetAudioCodecName(Code("in24")).UTF8());
    const std::string float64 = Text(UQTUtilsNames::GetAudioCodecName(Reversed(Code("fl64"))));
    EXPECT_NE(float64.find("64"), std::string::npos);
    EXPECT_GT(float64.size(), Text(UQTUtilsNames::GetAudioCodecName(Code("in32"))).size());
    for (const Case& c :
         {Case{0x6D730050, "MPEG"}, Case{0x6D732000, "Dolby Digital"}, Case{Code("aac "), "MPEG-4 Audio"},
          Case{Code("ac3+"), "Dolby Digital Plus"}, Case{Code("fLaC"), "Flac"}})
        EXPECT_EQ(Text(UQTUtilsNames::GetAudioCodecName(c.code)), c.name) << c.name;
    // The check for a name accepts reversed codes too, and says no to "zq9z", which would only get
    // its own letters as a name.
    EXPECT_TRUE(UQTUtilsNames::HasAudioCodecName(Reversed(Code("fl32"))));
    EXPECT_FALSE(UQTUtilsNames::HasAudioCodecName(Code("zq9z")));
}

TEST(UQTUtilsNames, ChannelCountsNameTheCommonLayouts)
{
    const std::string mono = Text(UQTUtilsNames::GetNumChannelsDescription(1));
    const std::string stereo = Text(UQTUtilsNames::GetNumChannelsDescription(2));
    const std::string six = Text(UQTUtilsNames::GetNumChannelsDescription(6));
    const std::string eight = Text(UQTUtilsNames::GetNumChannelsDescription(8));
    EXPECT_NE(mono, stereo);
    EXPECT_NE(six.find("5.1"), std::string::npos);
    EXPECT_NE(eight.find("7.1"), std::string::npos);
    EXPECT_NE(Text(UQTUtilsNames::GetNumChannelsDescription(3)).find('3'), std::string::npos);
    EXPECT_NE(Text(UQTUtilsNames::GetNumChannelsDescription(12)).find("12"), std::string::npos);
}

TEST(UQTUtilsNames, LanguageCodesMapToTwoLettersAndNativeNames)
{
    // The two letters sit above a trailing space in the low three bytes, here 0x646520.
    constexpr uint32_t kDe = uint32_t('d') << 16 | uint32_t('e') << 8 | ' ';
    EXPECT_EQ(UQTUtilsNames::GetTwoByteISO639Code(0x676572), kDe);  // ger
    EXPECT_EQ(UQTUtilsNames::GetTwoByteISO639Code(0x646575), kDe);  // deu
    // The upper byte is not part of the code; an unknown code comes back as it was.
    EXPECT_EQ(UQTUtilsNames::GetTwoByteISO639Code(0x7F676572), kDe);
    EXPECT_EQ(UQTUtilsNames::GetTwoByteISO639Code(0x78797A), 0x78797Au);                    // xyz
    EXPECT_EQ(Text(UQTUtilsNames::GetLanguageStringFromISO639Code(0x667265)), "français");  // fre
    EXPECT_EQ(Text(UQTUtilsNames::GetEnglishLanguageName(0x6A706E)), "Japanese");
    // Without a known language the name is empty, while the two-letter lookup hands an unknown
    // code back.
    EXPECT_TRUE(UQTUtilsNames::GetLanguageStringFromISO639Code(0).IsEmpty());
    EXPECT_TRUE(UQTUtilsNames::GetLanguageStringFromISO639Code(0x78797A).IsEmpty());
}

}  // namespace
