#include "media/streams/ts/TSDebugEntry.h"
#include "media/streams/ts/TSNames.h"

#include "UTCZone.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

std::string Line(TSDebugEntryDataType type, std::vector<uint8_t> data, const char* name = nullptr)
{
    return TSDebugEntry(name, type, data.data(), int64_t(data.size())).ToString();
}

template <typename T>
std::string ValueLine(TSDebugEntryDataType type, T value)
{
    return TSDebugEntry(nullptr, type, &value, int64_t(sizeof value)).ToString();
}

TEST(TSDebugEntryTest, EachKindShowsItsValue)
{
    const UTCZone utc;
    struct Case {
        const char* what;
        std::string line;
        std::string expected;
    };
    const Case cases[] = {
        {"decimal of 2 bytes", ValueLine(kTSDebugDecimal, uint16_t(256)), "256 "},
        {"decimal of 3 bytes is 0", Line(kTSDebugDecimal, {1, 2, 3}), "0 "},
        {"decimal of 8 bytes", ValueLine(kTSDebugDecimal, uint64_t(1) << 40), "1099511627776 "},
        {"hex", ValueLine(kTSDebugHex, uint32_t(0x1FFE)), "0x1FFE "},
        {"bytes", Line(kTSDebugBytes, {0x01, 0xAB}), "01 AB "},
        {"bytes of an unknown kind", Line(TSDebugEntryDataType(16), {0x7F}), "7F "},
        {"no bytes", Line(kTSDebugHexBytes, {}), ""},
        {"chars", Line(kTSDebugChars, {0x41, 0x00, 0x7F, 0x80}), "A.\x7F. "},
        {"text ends at its terminator", Line(kTSDebugText, {'a', 'b', 0, 'c'}), "ab "},
        {"text without terminator ends with its data", Line(kTSDebugText, {'a', 'b'}), "ab "},
        {"language", Line(kTSDebugLanguage, {0x00, 'e', 'n', 'g'}), "eng"},
        {"language stops at a control", Line(kTSDebugLanguage, {0x00, 'e', 0x00, 'g'}), "e"},
        {"language of the stored two-letter form", Line(kTSDebugLanguage, {0x00, 'f', 'r', ' '}), "fr "},
        {"language cut short", Line(kTSDebugLanguage, {0x00, 'd'}), "d"},
        {"hours, minutes, seconds", ValueLine(kTSDebugHoursMinutesSeconds, uint32_t(3725)), "01:02:05 "},
        {"minutes, seconds", ValueLine(kTSDebugMinutesSeconds, uint16_t(125)), "02:05 "},
        {"parenthesised", ValueLine(kTSDebugParenthesised, uint8_t(7)), "(7) "},
        {"recorder stream type", ValueLine(kTSDebugKRTStreamType, uint32_t(13)), "H264 Video"},
        {"recorder stream type beyond the list", ValueLine(kTSDebugKRTStreamType, uint32_t(20)), "TYPE_20"},
        {"genre", ValueLine(kTSDebugGenre, uint8_t(6)), "0x6 -> Musik / Ballt / Dance"},
        {"genre beyond the nibble", ValueLine(kTSDebugGenre, uint8_t(16)), "0x10 -> "},
        {"table name", ValueLine(kTSDebugTableName, uint8_t(0x55)), "TID_EIT_ACT_SCH"},
        {"descriptor name", ValueLine(kTSDebugDescriptorName, uint8_t(0x6A)), "DESCR_AC3"},
        {"unnamed descriptor", ValueLine(kTSDebugDescriptorName, uint8_t(0x7B)), "0x7B"},
        {"stream type", ValueLine(kTSDebugStreamTypeName, uint8_t(0x1B)),
         "ITU-T Rec. H.264 | ISO/IEC 14496-10 AVC video stream"},
        // EN 300 468 Annex C's example instant, 1993-10-13 12:45:00, counted from 1904.
        {"time", ValueLine(kTSDebugTime, uint32_t(2833361100u)), "1993/10/13 12:45"},
        {"label", Line(kTSDebugDecimal, {5}, "PID"), "PID 5 "},
        {"label of a container", Line(kTSDebugHexBytes, {}, "Program"), "Program "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.line, c.expected) << c.what;
}

TEST(TSDebugEntryTest, LinesStayWithinTheirBuffer)
{
    const std::vector<uint8_t> bytes(3000, 0xAA);
    const std::string line = Line(kTSDebugBytes, bytes, "Data");
    EXPECT_EQ(line.size(), kTSDebugLineSize - 1);
    EXPECT_EQ(line.substr(0, 11), "Data AA AA ");
}

TEST(TSDebugEntryTest, TreesRenderDepthFirstAndKeepTheirCopies)
{
    std::vector<uint8_t> value = {0x2A};
    TSDebugEntry root("TSSection", kTSDebugHexBytes, nullptr, 0);
    TSDebugEntry& program = root.AddChild("Program", kTSDebugHexBytes, nullptr, 0);
    program.AddChild("program_number", kTSDebugDecimal, value.data(), 1);
    root.AddValue("PID", kTSDebugDecimal, uint32_t(17));
    value[0] = 0;  // the entry holds its own copy

    std::vector<std::string> lines;
    root.Render(lines);
    EXPECT_THAT(lines, testing::ElementsAre("TSSection ", "    Program ", "        program_number 42 ",
                                            "    PID 17 "));
    root.Dump(0);

    // Filling an entry again replaces label, kind and value, and keeps the children.
    root.SetData(nullptr, kTSDebugHex, value.data(), 1);
    EXPECT_FALSE(root.Name().has_value());
    EXPECT_EQ(root.ToString(), "0x0 ");
    EXPECT_EQ(root.Children().size(), 2u);
    ASSERT_NE(root.Child("PID"), nullptr);
    EXPECT_EQ(root.Child("missing"), nullptr);
}

TEST(TSNamesTest, TablesAreNamedByRangeAndOthersByCode)
{
    struct Case {
        uint8_t id;
        const char* name;
    };
    const Case cases[] = {
        {0x00, "TID_PAT"},
        {0x03, "TID_TSDT"},
        {0x04, "0x04"},
        {0x4E, "TID_EIT_ACT"},
        {0x50, "TID_EIT_ACT_SCH"},
        {0x59, "TID_EIT_ACT_SCH"},
        {0x5A, "0x5A"},
        {0x5F, "0x5F"},
        {0x60, "TID_EIT_OTH_SCH"},
        {0x69, "TID_EIT_OTH_SCH"},
        {0x6A, "0x6A"},
        {0x81, "TID_CA_ECM_1"},
        {0x82, "0x82"},
        {0xCD, "TID_STT"},
        {0xFE, "TID_KRT"},
        {0xFF, "0xFF"},
    };
    char name[kTSNameBufferSize];
    for (const Case& c : cases)
        EXPECT_STREQ(GetTableName(c.id, name), c.name);
}

TEST(TSNamesTest, StreamTypesAndDescriptorsAreNamedAtTheirEdges)
{
    char name[kTSNameBufferSize];
    EXPECT_STREQ(GetStreamTypeName(0x00, name), "ITU-T | ISO-IE Reserved");
    EXPECT_STREQ(GetStreamTypeName(0x08, name), "ITU-T Rec. H.222.0 | ISO/IEC 13818-1 Annex A  DSM CC");
    EXPECT_STREQ(GetStreamTypeName(0x0F, name), "ISO/IEC 13818-7 Audio with ADTS transport sytax");
    EXPECT_STREQ(GetStreamTypeName(0x14, name), "ISO/IEC 13818-6 DSM-CC synchronized download protocol");
    EXPECT_STREQ(GetStreamTypeName(0x15, name), "Unknown stream type 0x15");
    EXPECT_STREQ(GetStreamTypeName(0x16, name), "Unknown stream type 0x16");
    EXPECT_STREQ(GetStreamTypeName(0x1A, name), "Unknown stream type 0x1A");
    EXPECT_STREQ(GetStreamTypeName(0x1C, name), "Unknown stream type 0x1C");
    // The longest name fills the buffer but one byte.
    EXPECT_EQ(std::string(GetStreamTypeName(0x02, name)).size(), kTSNameBufferSize - 1);

    EXPECT_STREQ(FindDescriptorName(0x02), "DESCR_VIDEO_STREAM");
    EXPECT_STREQ(FindDescriptorName(0x24), "DESCR_FLEX_MUX_TIMING");
    EXPECT_STREQ(FindDescriptorName(0x72), "DESCR_SERVICE_AVAILABILITY");
    EXPECT_STREQ(FindDescriptorName(0xA0), "DESC_ATSC_EXTENDED_CHANNEL_NAME");
    EXPECT_STREQ(FindDescriptorName(0xFE), "DESCR_KRT");
    for (uint8_t unnamed : {0x00, 0x01, 0x25, 0x3F, 0x73, 0x7B, 0x82, 0xA1, 0xFF})
        EXPECT_EQ(FindDescriptorName(unnamed), nullptr) << int(unnamed);
    int named = 0;
    for (int tag = 0; tag < 256; ++tag)
        if (const char* found = FindDescriptorName(uint8_t(tag))) {
            ++named;
            EXPECT_LT(std::string(found).size(), kTSDescriptorNameBufferSize);
        }
    EXPECT_EQ(named, 90);

    EXPECT_STREQ(GetContentGenreName(0), "undefined content");
    EXPECT_STREQ(GetContentGenreName(14), "undefined content");
    EXPECT_STREQ(GetContentGenreName(15), "user defined");
    EXPECT_EQ(GetContentGenreName(16), nullptr);
    EXPECT_STREQ(GetKRTStreamTypeName(0, name), "MPEG-1/2 Video");
    EXPECT_STREQ(GetKRTStreamTypeName(14, name), "TYPE_14");
}

TEST(TSNamesTest, TimesAreShownInLocalTime)
{
    const UTCZone utc;
    EXPECT_EQ(GetReadableTime(2833361100u, true), "1993/10/13 12:45");
    EXPECT_EQ(GetReadableTime(2833361100u, false), "12:45");
    EXPECT_EQ(GetReadableTime(0, true), "1904/01/01 00:00");
    setenv("TZ", "CET-1", 1);
    tzset();
    EXPECT_EQ(GetReadableTime(2833361100u, false), "13:45");
}

}  // namespace
