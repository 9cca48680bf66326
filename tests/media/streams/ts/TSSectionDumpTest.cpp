// The field-by-field dumps of sections and descriptors: their shapes, the names and conversions they show,
// and the dump of another muxer's tables set against what tsinfo and ffprobe report of them.
#include "media/streams/ts/TSDebugEntry.h"
#include "media/streams/ts/TSNames.h"
#include "media/streams/ts/TSSection.h"
#include "media/streams/ts/TSSectionKRT.h"

#include "TSTestStreams.h"
#include "UTCZone.h"
#include "support/Shell.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gmock/gmock.h>

#include <regex>

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Flattens an entry tree into text, one line per entry. The checks below compare these lines
// exactly: four blanks mean one level of nesting, and the blank that closes many of the lines
// counts too.
std::vector<std::string> Rendered(const TSDebugEntry& root)
{
    std::vector<std::string> lines;
    root.Render(lines);
    return lines;
}

// Parses the bytes, dumps the section into an entry tree and returns that tree's lines. The root
// is made with a label and no data, and the section's first field takes its line over, so the
// result begins with "table_id ..." and not with "TSSection".
std::vector<std::string> SectionLines(const std::vector<uint8_t>& bytes, int32_t pid)
{
    std::unique_ptr<TSSection> section = TSSection::CreateSection(bytes);
    // The PID stands in the packet header and not in the section bytes, so it has to be set by
    // hand, and before the dump, which shows it as the "PID" line.
    section->SetPID(pid);
    TSDebugEntry root("TSSection", kTSDebugHexBytes, nullptr, 0);
    section->DumpToEntry(&root);
    // Nothing compares what this prints; the call just runs the direct dump over the same section.
    section->Dump(0);
    return Rendered(root);
}

std::vector<std::string> DescriptorLines(uint8_t tag, const std::vector<uint8_t>& payload)
{
    const TSSectionDescriptor descriptor(tag, uint8_t(payload.size()), payload.data());
    TSDebugEntry root;
    descriptor.DumpToEntry(&root);
    descriptor.Dump(0);
    return Rendered(root);
}

// The lines of the typed fields: after the tag line, before the raw view.
std::vector<std::string> FieldLines(uint8_t tag, const std::vector<uint8_t>& payload)
{
    std::vector<std::string> lines = DescriptorLines(tag, payload);
    // The search wants the whole line at a depth of four blanks, so a "Raw Data" nested deeper
    // does not end the fields. Without such a line the search gives the end, and everything after
    // the tag line is returned.
    const auto raw = std::find(lines.begin(), lines.end(), "    Raw Data ");
    return {lines.begin() + 1, raw};
}

// Two views follow the tag: the fallback's own Length and Data lines, then the same under "Raw
// Data". Each view shows the bytes as hex and again as characters, where 01 and 02 become full
// stops.
TEST(TSSectionDumpTest, AnUntypedDescriptorShowsItsBytesTwice)
{
    // A DTS descriptor has no class of its own.
    EXPECT_THAT(DescriptorLines(0x7B, {0x01, 0x02}),
                ElementsAre("Tag 0x7B", "    Length 2 ", "    Data 01 02 ", "    Data .. ", "    Raw Data ",
                            "        Length 2 ", "        Data 01 02 ", "        Data .. "));

    // An entry that already shows something gets the tag as a child, and the fields beside it.
    const TSSectionDescriptor language(0x0A, 4, "eng\x01");
    // One decimal byte is enough to make the entry count as filled. It renders as "Descriptor 1 "
    // and has to keep that line after the descriptor is dumped into it.
    const uint8_t one = 1;
    TSDebugEntry filled("Descriptor", kTSDebugDecimal, &one, 1);
    language.DumpToEntry(&filled);
    // Tag and language_data stand at the same depth here, while an empty root would have become
    // the tag line itself. The closing byte 01 of the payload shows as "01" in hex and as the full
    // stop in "eng.".
    EXPECT_THAT(Rendered(filled), ElementsAre("Descriptor 1 ", "    Tag DESCR_ISO_639_LANGUAGE",
                                              "    language_data eng", "    Raw Data ", "        Length 4 ",
                                              "        Data 65 6E 67 01 ", "        Data eng. "));
}

// Besides the language forms this pins how an empty text looks: the event descriptor's last byte
// gives a text length of 0, and its text_chars line is still there, with nothing between its two
// blanks.
TEST(TSSectionDumpTest, LanguagesShowTheFormTheirDescriptorHolds)
{
    // Records of four bytes, three letters and a type: eight bytes give two lines. The type bytes
    // 0 and 1 appear only in the raw view, which FieldLines cuts off.
    EXPECT_THAT(FieldLines(0x0A, {'e', 'n', 'g', 0, 'd', 'e', 'u', 1}),
                ElementsAre("    language_data eng", "    language_data deu"));
    // An event's language as transmitted; teletext shows the two-letter form it stores.
    EXPECT_THAT(FieldLines(0x4D, {'f', 'r', 'e', 3, 'A', 'B', 'C', 0}),
                ElementsAre("    ISO_639_language_code fre", "    event_name ABC ", "    text_chars  "));
    // The byte 0x09 is 00001 001 in binary: the upper five bits give type 1, the lower three
    // magazine 1. The page byte stays in hex because its digits are the page's digits.
    EXPECT_THAT(FieldLines(0x56, {'f', 'r', 'e', 0x09, 0x88}),
                ElementsAre("    ISO639_language_code fr ", "    teletext_type 0x1 ",
                            "    teletext_magazine_number 1 ", "    teletext_page_number 0x88 "));
    // 0x80 splits into the top bit, which is the flag, and seven reserved bits of zero. The second
    // blank before GBR belongs to the compared line.
    EXPECT_THAT(FieldLines(0x49, {0x80, 'G', 'B', 'R'}),
                ElementsAre("    country_availability_flag 1 ", "    reserved__future_use 0x0 ",
                            "    country_code  GBR "));
}

// The AC-3 flag byte 0x20 has only its third bit from the top set, so the one byte after it is
// read as mainid. The four flag lines are shown whether set or not; the value lines depend on
// them.
TEST(TSSectionDumpTest, FlaggedFieldsAppearOnlyWithTheirFlags)
{
    // Only mainid announced: its value follows under the flag's own label.
    EXPECT_THAT(FieldLines(0x6A, {0x20, 3}),
                ElementsAre("    component_type_flag 0 ", "    bsid_flag 0 ", "    mainid_flag 1 ",
                            "    asvc_flag 0 ", "    mainid_flag 3 "));
    EXPECT_EQ(FieldLines(0x02, {0x1A}).size(), 5u);
    // 0x1E is 0001 1110 in binary: the four bits after the top one are 0011 and show as 0x3, and
    // the bit worth 2 is the flag at index 3. 0x48 is 72 in decimal, and 0x5F starts with the bits
    // 01, which give chroma_format 1.
    const std::vector<std::string> mpeg1 = FieldLines(0x02, {0x1E, 0x48, 0x5F});
    ASSERT_EQ(mpeg1.size(), 8u);
    EXPECT_EQ(mpeg1[1], "    frame_rate_code 0x3 ");
    EXPECT_EQ(mpeg1[3], "    constarint_parameter_flag 1 ");
    EXPECT_EQ(mpeg1[5], "    profile_and_level_indication 72 ");
    EXPECT_EQ(mpeg1[6], "    chroma_format 1 ");
}

// Each record of a list becomes an entry of its own with its fields one level deeper. In the VBI
// case the byte 0xE7 is 11 1 00111 in binary: reserved 3, field_parity 1, line_offset 7. The
// second service announces two bytes and shows them raw, as hex and as characters.
TEST(TSSectionDumpTest, ListsOfRecordsNestTheirFields)
{
    // Three bytes make a record, a service ID of 16 bits and a type: 00 2A 01 is service 42 of
    // type 1. The ID appears twice, as the record's heading and as its first field.
    EXPECT_THAT(FieldLines(0x41, {0x00, 0x2A, 0x01, 0x00, 0x2B, 0x02}),
                ElementsAre("    Service ID 42 ", "        service_id 42 ", "        service_type 1 ",
                            "    Service ID 43 ", "        service_id 43 ", "        service_type 2 "));
    // A service with line records, then one of raw bytes.
    EXPECT_THAT(FieldLines(0x45, {0x01, 0x01, 0xE7, 0x03, 0x02, 0xAB, 0x41}),
                ElementsAre("    vbi_data_service, id 1 ", "        data_service_id 1 ",
                            "        data_service_descriptor_length 1 ", "        reserved 3 ",
                            "        field_parity 1 ", "        line_offset 7 ",
                            "    vbi_data_service, id 3 ", "        data_service_id 3 ",
                            "        data_service_descriptor_length 2 ", "        reserved AB 41 ",
                            "        reserved .A "));
    // Two strings of one uncompressed segment each; the second is cut to 32 bytes.
    std::vector<uint8_t> names = {2,   'e', 'n', 'g', 1,   0,   0, 5, 'K', 'a',
                                  'n', 'a', 'l', 'd', 'e', 'u', 1, 0, 0,   40};
    // The list above ends with the length byte 40, so 40 characters have to follow it. The payload
    // grows from 20 to 60 bytes, and the dump then shows 32 of the 40.
    names.resize(names.size() + 40, 'x');
    EXPECT_THAT(FieldLines(0xA0, names),
                ElementsAre("    String_Structure 0 ", "        string 0 ", "            name Kanal ",
                            "    String_Structure 1 ", "        string 0 ",
                            "            name " + std::string(32, 'x') + " "));
}

// Terrestrial frequencies are binary numbers, 0x02D34440 being 47400000, while cable and satellite
// ones are BCD and are shown in hex so that their digits can be read directly. In the cable case
// FF F2 holds twelve reserved bits, 4095, and the outer FEC 2; the last four bytes hold seven
// symbol rate digits, 0069000, and the inner FEC 0.
TEST(TSSectionDumpTest, DeliverySystemsShowBCDDigitsAndNamedParameters)
{
    // 474 MHz in units of 10 Hz; bandwidth 0, constellation 2, hierarchy 0, code rates 2 and 0, guard
    // interval 3, transmission mode 1.
    EXPECT_THAT(FieldLines(0x5A, {0x02, 0xD3, 0x44, 0x40, 0x1F, 0x82, 0x1A, 0xFF, 0xFF, 0xFF, 0xFF}),
                ElementsAre("    centre_frequency 47400000 ", "    bandwidth 8 ",
                            "    reserved_future_use1 0x1F ", "    constellation 64-QAM ",
                            "    hierarchy_information None ", "    code_rate_HP_stream 3/4 ",
                            "    code_rate_LP_stream 1/2 ", "    guard_interval 1/4 ",
                            "    transmission_mode 8k ", "    other_frequency_flag 0 ",
                            "    reserved_future_use2 0xFFFFFFFF "));
    // 346 MHz and 6.9 MSymbol/s in BCD; outer FEC 2, inner FEC 0, modulation 3.
    EXPECT_THAT(FieldLines(0x44, {0x03, 0x46, 0x00, 0x00, 0xFF, 0xF2, 0x03, 0x00, 0x69, 0x00, 0x00}),
                ElementsAre("    frequency 0x3460000 ", "    reserved_future_use 4095 ", "    FEC_outer RS ",
                            "    FEC_inner 1/2 ", "    modulation 64-QAM ", "    symbol_rate 0x69000 "));
    // 11.954 GHz at 19.2 degrees east, 27.5 MSymbol/s, QPSK with code 3.
    struct Case {
        // The two values differ in the bit 0x20 alone, so the polarization is the only line that
        // may change from one case to the other.
        uint8_t polarizationByte;
        const char* polarization;
    };
    for (const Case c : {Case{0x41, "    polarization H "}, Case{0x61, "    polarization V "}}) {
        // The last four bytes, 02 75 00 03, are seven BCD digits of symbol rate, 0275000, and a
        // final half byte with the code 3, shown as 3/4. Leading zeros are dropped in the hex
        // form.
        EXPECT_THAT(FieldLines(0x43, {0x01, 0x19, 0x54, 0x00, 0x01, 0x92, c.polarizationByte, 0x02, 0x75,
                                      0x00, 0x03}),
                    ElementsAre("    frequency 0x1195400 ", "    orbital_position 0x192 ",
                                "    west_east_flag 0 ", c.polarization, "    modulation QPSK ",
                                "    symbol_rate 0x275000 ", "    FEC_inner 3/4 "));
    }
}

// Offsets are BCD hours and minutes, so 01 30 reads 01:30. A date is a 16-bit day number, 0xC079
// being 49273, and the clock time after it is BCD again. The seconds are read over but not shown.
TEST(TSSectionDumpTest, TimesAndContentShowReadably)
{
    // Nothing refers to this object again; what counts is that it lives while the times are
    // rendered, since the expected texts are in UTC.
    const UTCZone utc;
    // Offset +01:30 from 1993-10-13 12:45 (MJD 49273), then +02:00.
    EXPECT_THAT(FieldLines(0x58, {'D', 'E', 'U', 0x02, 0x01, 0x30, 0xC0, 0x79, 0x12, 0x45, 0x00, 0x02, 0x00}),
                ElementsAre("    country_code DEU ", "    country_region_id 0x0 ",
                            "    local_time_offset_polarity 0 ", "    local_time_offset 01:30 ",
                            "    time_of_change 1993/10/13 12:45", "    next_time_offset 02:00 "));
    // Two bytes make a record, each split into halves: 0x14 gives 1 and 4, 0xAB gives 0xA and 0xB.
    // Only the first half of the content byte is expected with a name behind it.
    EXPECT_THAT(FieldLines(0x54, {0x14, 0x00, 0xF0, 0xAB}),
                ElementsAre("    Nibbles 0 ", "        content_nibble1 0x1 -> Movie / Drama",
                            "        content_nibble2 0x4 ", "        user_nibble1 0x0 ",
                            "        user_nibble2 0x0 ", "    Nibbles 1 ",
                            "        content_nibble1 0xF -> user defined", "        content_nibble2 0x0 ",
                            "        user_nibble1 0xA ", "        user_nibble2 0xB "));
}

// An entry with children has no heading of its own: its first field takes that line, and the rest
// follow one level deeper. So table_id heads the section, stream_type heads the stream and the tag
// heads the descriptor.
TEST(TSSectionDumpTest, ContainersTakeTheirFirstField)
{
    std::vector<uint8_t> body;
    Put(body, 0xE100, 2);  // PCR_PID 0x100
    // The lower twelve bits are the length of the program's descriptors, 0 here, so the streams
    // start right after it. The upper four bits are reserved and set to one.
    Put(body, 0xF000, 2);
    Put(body, 0x1B, 1);
    Put(body, 0xE101, 2);
    // Six bytes of stream descriptors: tag, length and the four bytes of payload. This must equal
    // the size of the descriptor put next, or the parser would read the loop at the wrong bounds.
    Put(body, 0xF006, 2);
    // The explicit count of 4 keeps the zero byte in the string; built from the literal alone, the
    // string would end after "eng" and the descriptor would be one byte short.
    Put(body, Descriptor(0x0A, std::string("eng\0", 4)));
    // The length 24 counts all that follows the length field: 5 bytes of extended header, 15 of
    // body and 4 of CRC. The braces give table ID, table ID extension and version, shown as
    // TID_PMT, ID 1 and version_number 3.
    EXPECT_THAT(SectionLines(LongSection({0x02, 1, 3}, body), 0x1000),
                ElementsAre("table_id TID_PMT", "    PID 4096 ", "    section_syntax_indicator 1 ",
                            "    section_length 24 ", "    ID 1 ", "    version_number 3 ",
                            "    current_next_indicator 1 ", "    section_number 0 ",
                            "    last_section_number 0 ", "    PCR_PID 256 ",
                            "    stream_type ITU-T Rec. H.264 | ISO/IEC 14496-10 AVC video stream",
                            "        elementary_PID 257 ", "        Tag DESCR_ISO_639_LANGUAGE",
                            "            language_data eng", "            Raw Data ",
                            "                Length 4 ", "                Data 65 6E 67 00 ",
                            "                Data eng. "));

    // A section with the short header shows no extended fields.
    const std::vector<uint8_t> tdt = {0x70, 0x70, 0x05, 0xC0, 0x79, 0x12, 0x45, 0x00};
    const UTCZone utc;
    // The second byte, 0x70, has its top bit clear, which is the section_syntax_indicator of 0.
    // The lines therefore go from the length straight to the payload, and no CRC follows the five
    // bytes.
    EXPECT_THAT(SectionLines(tdt, 0x14),
                ElementsAre("table_id TID_TDT", "    PID 20 ", "    section_syntax_indicator 0 ",
                            "    section_length 5 ", "    time 1993/10/13 12:45"));
    char name[kTSNameBufferSize];
    // The section is a temporary and is gone after this statement. The name can still be read,
    // because it was written into the caller's buffer.
    TSSection::CreateSection(tdt)->GetSectionName(name);
    EXPECT_STREQ(name, "TID_TDT");
    char tag[kTSDescriptorNameBufferSize];
    // A tag without a name gives its number in hex, as with 0x00. The returned pointer is compared
    // by its characters, not by its address.
    EXPECT_STREQ(TSSection::GetDescriptorName(0x00, tag), "0x00");
    EXPECT_STREQ(TSSection::GetDescriptorName(0x6A, tag), "DESCR_AC3");
}

// Wraps a payload in the recorder's private descriptor tag. The payload's first byte is the sub
// tag that decides how the rest is read. Taking a vector by value lets the callers below write the
// bytes as a braced list.
std::vector<uint8_t> PrivateDescriptor(std::vector<uint8_t> payload)
{
    return Descriptor(kKRTPrivateDescriptorTag, payload);
}

// Puts one descriptor of each sub tag into the recorder table's loop and expects their dumps in
// the same order. Some of them are there for the fallbacks: a lone heading, a raw view and a count
// without entries.
TEST(TSSectionDumpTest, RecorderTableShowsItsPrivateDescriptorsBySubTag)
{
    const UTCZone utc;
    std::vector<uint8_t> loop;
    // After the count of 2 come two records of three 32-bit words: type, PID and language. The
    // first is 1, 0x44 (PID 68) and a zero byte before "eng"; the second is 13, 0x45 (PID 69) and
    // a zero word, which has to show as an empty language.
    Put(loop, PrivateDescriptor({kKRTSubTagPIDsLanguages,
                                 2,
                                 0,
                                 0,
                                 0,
                                 1,
                                 0,
                                 0,
                                 0,
                                 0x44,
                                 0,
                                 'e',
                                 'n',
                                 'g',
                                 0,
                                 0,
                                 0,
                                 13,
                                 0,
                                 0,
                                 0,
                                 0x45,
                                 0,
                                 0,
                                 0,
                                 0}));
    Put(loop, PrivateDescriptor({kKRTSubTagTime, 0xA8, 0xE1, 0xA8, 0xCC}));
    // Two 32-bit words, the high one first: 1 and 2 make 4294967296 + 2 = 4294967298. A value
    // above 32 bits shows that the high word is not lost.
    Put(loop, PrivateDescriptor({kKRTSubTagPCR, 0, 0, 0, 1, 0, 0, 0, 2}));
    // Five 32-bit words, each expected on a subID line of its own.
    Put(loop, PrivateDescriptor(
                  {kKRTSubTagTSObjectID, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5}));
    // One byte after the sub tag. The expected dump is the bare line "Descriptor" with no name and
    // no fields under it.
    Put(loop, PrivateDescriptor({kKRTSubTagTSObjectID2, 1}));
    Put(loop, PrivateDescriptor({kKRTSubTagTSServiceID, 0, 0, 0x12, 0x34}));
    // This sub tag is expected in the generic form: its number in the heading, then length and
    // bytes. The length 5 and the data include the sub tag itself, which is the leading 08.
    Put(loop, PrivateDescriptor({kKRTSubTagFlags, 0, 0, 4, 1}));
    // The count of 9 is still shown, but none of the PIDs, not even the one that is there.
    Put(loop, PrivateDescriptor({kKRTSubTagPIDs, 9, 0, 0, 0, 2}));  // counts more than it holds
    std::vector<uint8_t> body;
    Put(body, "Kavr");
    Put(body, 0x5EED, 2);
    // The loop's length fills the lower twelve bits under four reserved ones. The eight
    // descriptors take 95 bytes, so the field is 0xF05F. It can only be written now that the loop
    // is complete.
    Put(body, 0xF000 | loop.size(), 2);
    Put(body, loop);
    const std::vector<std::string> lines = SectionLines(LongSection({0xFE, 1, 0}, body), kKRTPID);
    // Leaves out the common header lines, which another test covers. If the magic line is absent,
    // this list is empty and the comparison below fails.
    const std::vector<std::string> after(std::find(lines.begin(), lines.end(), "    magic Kavr "),
                                         lines.end());
    EXPECT_THAT(after, ElementsAreArray<std::string>({"    magic Kavr ",
                                                      "    seed 24301 ",
                                                      "    DESCR_KRT_PIDS_LANGUAGES ",
                                                      "        count 2 ",
                                                      "        #1 ",
                                                      "            type: MPEG-1/2 Audio",
                                                      "            PID: 68 ",
                                                      "            language: eng",
                                                      "        #2 ",
                                                      "            type: H264 Video",
                                                      "            PID: 69 ",
                                                      "            language: ",
                                                      "    DESCR_KRT_TIME ",
                                                      "        utcTime 1993/10/13 12:45",
                                                      "    DESCR_KRT_PCR ",
                                                      "        pcrTime 4294967298 ",
                                                      "    DESCR_KRT_TSOBJECTID ",
                                                      "        subID 0x1 ",
                                                      "        subID 0x2 ",
                                                      "        subID 0x3 ",
                                                      "        subID 0x4 ",
                                                      "        subID 0x5 ",
                                                      "    Descriptor ",
                                                      "    DESCR_KRT_TSSERVICEID ",
                                                      "        serviceID 0x1234 ",
                                                      "    DESCR_KRT_08 ",
                                                      "        Length 5 ",
                                                      "        Data 08 00 00 04 01 ",
                                                      "        Data ..... ",
                                                      "    DESCR_KRT_PIDS ",
                                                      "        count 9 "}));
}

// Asks ffprobe for programs and streams as JSON. Output that does not parse gives an empty object,
// in which every lookup yields an empty or zero value, so the comparisons with real tables fail
// instead of crashing.
QJsonObject FFprobe(const fs::path& file)
{
    const std::string json =
        ShellOutput("ffprobe -v error -show_programs -show_streams -of json " + Quoted(file.string()));
    return QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
}

// Every line of the dump that matches, its first group each.
std::vector<std::string> Matches(const std::vector<std::string>& lines, const std::string& pattern)
{
    // The whole line has to match, so a pattern must spell out the leading blanks, which fix the
    // depth, and the closing blank where the line has one.
    const std::regex expression(pattern);
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (std::smatch m; std::regex_match(line, m, expression))
            found.push_back(m[1]);
    return found;
}

// The same for a report in one piece: here the pattern is searched for anywhere in the text, as
// tsinfo puts several facts on one line. The expression is a named variable because the iterator
// keeps a pointer to it.
std::vector<std::string> Matches(const std::string& report, const std::string& pattern)
{
    const std::regex expression(pattern);
    std::vector<std::string> found;
    for (std::sregex_iterator m(report.begin(), report.end(), expression), end; m != end; ++m)
        found.push_back((*m)[1]);
    return found;
}

// Turns a type number as tsinfo prints it, such as "1b", into the name the dump shows. Both sides
// of the comparison thus use our name table, and what tsinfo confirms is the number. The text
// becomes a string before the buffer goes out of scope.
std::string StreamTypeName(const std::string& hex)
{
    char name[kTSNameBufferSize];
    return GetStreamTypeName(std::stoi(hex, nullptr, 16), name);
}

// A text as the chars kind shows it: bytes outside ASCII as full stops.
std::string AsChars(const QString& text)
{
    std::string shown = text.toStdString();
    // The loop goes over UTF-8 bytes, not letters, so "Chaîne" becomes "Cha..ne", with two full
    // stops for the two bytes of the î. Without the cast a signed char would make those bytes
    // negative.
    for (char& c : shown)
        if (uint8_t(c) < 0x20 || uint8_t(c) > 0x7F)
            c = '.';
    return shown;
}

TEST(TSSectionDumpTest, DumpsOfAnotherMuxersTablesShowWhatTsinfoShows)
{
    struct Case {
        const char* name;
        std::string options;
    };
    // Each case makes a stream with a single program, which the checks on the maps and the service
    // table rely on. The second moves the PIDs away from the muxer's defaults, so that a fixed PID
    // in our code would not go unnoticed.
    const Case cases[] = {
        {"MPEG-2 video with sound in two languages",
         "-map 0:v -map 1:a -map 2:a -c:v mpeg2video -c:a mp2 -metadata:s:a:0 language=eng "
         "-metadata:s:a:1 language=deu -metadata service_name=Erste -mpegts_service_id 7"},
        {"H.264 with AC-3, a service of its own and other PIDs",
         "-map 0:v -map 1:a -c:v libx264 -preset ultrafast -c:a ac3 -metadata:s:a:0 language=fra "
         "-metadata service_name='Chaîne' -metadata service_provider=Diffuseur -mpegts_flags system_b "
         "-mpegts_pmt_start_pid 0x200 -mpegts_start_pid 0x300"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path file;
        // The stream comes back as bytes for our parser, and its path goes into the file variable,
        // so that tsinfo and ffprobe judge the very same data.
        const std::vector<uint8_t> stream = FFmpegTransportStream(c.options, &file);
        const std::string report = ShellOutput("tsinfo " + Quoted(file.string()));

        // The muxer repeats its tables all through the stream. Repeats count once here, so a
        // second entry would mean that the table changed.
        const std::vector<std::vector<uint8_t>> pats = DistinctSectionsOnPID(stream, 0);
        ASSERT_EQ(pats.size(), 1u);
        ASSERT_TRUE(TSSection::CreateSection(pats[0])->CRCChecks());
        const std::vector<std::string> pat = SectionLines(pats[0], 0);
        EXPECT_EQ(pat[0], "table_id TID_PAT");
        // tsinfo: "Program 1 -> PID 1000 (4096)".
        const std::vector<std::string> programs = Matches(report, R"(Program (\d+) -> PID)");
        // tsinfo prints a PID in hex and then in decimal in brackets; the group takes the decimal
        // one, the form the dump uses.
        const std::vector<std::string> mapPIDs = Matches(report, R"(Program \d+ -> PID [0-9a-f]+ \((\d+)\))");
        EXPECT_EQ(Matches(pat, R"( *program_number (\d+) )"), programs);
        EXPECT_EQ(Matches(pat, R"( *network_or_program_map_PID (\d+) )"), mapPIDs);
        // An assertion, because the first entry is about to be used to find the program map.
        ASSERT_EQ(mapPIDs.size(), 1u);

        const std::vector<std::vector<uint8_t>> pmts =
            DistinctSectionsOnPID(stream, uint16_t(std::stoi(mapPIDs[0])));
        ASSERT_EQ(pmts.size(), 1u);
        ASSERT_TRUE(TSSection::CreateSection(pmts[0])->CRCChecks());
        const std::vector<std::string> pmt = SectionLines(pmts[0], std::stoi(mapPIDs[0]));
        EXPECT_EQ(pmt[0], "table_id TID_PMT");
        EXPECT_EQ(Matches(pmt, R"(    ID (\d+) )"), programs);
        // tsinfo: "Program 1, version 0, PCR PID 0100 (256)".
        EXPECT_EQ(Matches(pmt, R"(    version_number (\d+) )"),
                  Matches(report, R"(Program \d+, version (\d+))"));
        EXPECT_EQ(Matches(pmt, R"(    PCR_PID (\d+) )"), Matches(report, R"(PCR PID [0-9a-f]+ \((\d+)\))"));
        // tsinfo: "PID 0101 ( 257) -> Stream type 03 (  3) ...".
        std::vector<std::string> types;
        // The types are looked up one by one in the order tsinfo lists the streams, so the
        // comparison below also checks their order.
        for (const std::string& hex : Matches(report, R"(-> Stream type ([0-9a-f]+))"))
            types.push_back(StreamTypeName(hex));
        EXPECT_EQ(Matches(pmt, R"(    stream_type (.*))"), types);
        EXPECT_EQ(Matches(pmt, R"(        elementary_PID (\d+) )"),
                  Matches(report, R"(PID [0-9a-f]+ \( *(\d+)\) -> Stream type)"));
        // Streams without a language give no line on either side, so the lists line up without any
        // placeholder.
        EXPECT_EQ(Matches(pmt, R"( *language_data (\w+))"), Matches(report, R"(Languages: (\w+))"));
        // tsinfo lists each stream's descriptors as bytes, tag and length first; the raw view of each
        // descriptor holds its payload.
        std::vector<std::string> payloads;
        for (const std::string& info : Matches(report, R"(ES info \(\d+ bytes\): ((?:[0-9a-f]{2} ?)+))")) {
            std::vector<std::string> bytes;
            // Every byte takes three characters, two digits and a blank. The condition asks for
            // only two, so the last byte counts even without a blank behind it. The digits are put
            // in upper case as the dump has them.
            for (size_t at = 0; at + 2 <= info.size(); at += 3)
                bytes.push_back(QString::fromStdString(info.substr(at, 2)).toUpper().toStdString());
            // Steps from descriptor to descriptor: at is the tag, at + 1 the length. For "0A 04 65
            // 6E 67 00" the length is 4, the payload "65 6E 67 00 ", and the next step lands on 6,
            // the end.
            for (size_t at = 0; at + 2 <= bytes.size();) {
                const size_t length = size_t(std::stoi(bytes[at + 1], nullptr, 16));
                std::string payload;
                // The second bound keeps the copy inside the list if a length says more than there
                // is.
                for (size_t i = at + 2; i < at + 2 + length && i < bytes.size(); ++i)
                    payload += bytes[i] + " ";
                payloads.push_back(payload);
                at += 2 + length;
            }
        }
        // Two empty lists would also be equal, so this makes sure that the next comparison has
        // something to compare.
        EXPECT_FALSE(payloads.empty());
        // Sixteen blanks is the depth of the raw view inside a stream's descriptor. The Data line
        // of an untyped descriptor stands at twelve and is not counted twice, and the character
        // view does not fit the pattern of hex pairs.
        EXPECT_EQ(Matches(pmt, R"( {16}Data ((?:[0-9A-F]{2} )+))"), payloads);

        // ffprobe reports the service's names, which tsinfo does not read.
        const std::vector<std::vector<uint8_t>> sdts = DistinctSectionsOnPID(stream, 0x11);
        ASSERT_EQ(sdts.size(), 1u);
        const std::vector<std::string> sdt = SectionLines(sdts[0], 0x11);
        EXPECT_EQ(sdt[0], "table_id TID_SDT_ACT");
        // The first program is the only one, as the size of mapPIDs has shown.
        const QJsonObject program = FFprobe(file)["programs"].toArray()[0].toObject();
        const QJsonObject tags = program["tags"].toObject();
        EXPECT_THAT(Matches(sdt, R"(    service_id (\d+) )"),
                    ElementsAre(std::to_string(program["program_num"].toInt())));
        // The group is greedy and gives up only the last blank, the one that closes the line, so
        // blanks inside a name are kept. The expected text goes through AsChars because the dump
        // shows bytes beyond ASCII as full stops.
        EXPECT_THAT(Matches(sdt, R"( *service_name (.*) )"),
                    ElementsAre(AsChars(tags["service_name"].toString())));
        EXPECT_THAT(Matches(sdt, R"( *service_provider_name (.*) )"),
                    ElementsAre(AsChars(tags["service_provider"].toString())));
    }
}

}  // namespace
