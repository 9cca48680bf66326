/*
 * Exercises the parsing of MPEG and DVB table sections from raw bytes: headers, CRC, sort keys,
 * filters, descriptor loops, texts and times. Several tests build their bytes with LongSection,
 * pass them to TSSection::CreateSection, which picks a class by table_id, and reach the typed
 * fields through dynamic_cast. Others construct a section directly or call the static helpers on
 * bytes of their own. The tests share helper functions but no state, so their order does not
 * matter. The last two feed sections that are shorter than their length fields claim.
 */
#include "media/streams/ts/TSSection.h"
#include "media/streams/ts/DVBText.h"
#include "media/streams/ts/TSSectionEIT.h"
#include "media/streams/ts/TSSectionKRT.h"
#include "media/streams/ts/TSSectionMGT.h"
#include "media/streams/ts/TSSectionPAT.h"
#include "media/streams/ts/TSSectionPMT.h"
#include "media/streams/ts/TSSectionTVCT.h"

#include "TSTestStreams.h"

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAre;

// The body is two entries of four bytes, each a program number and a 13-bit PID below three set
// reserved bits. A reader that does not mask those bits would get 0xF001 instead of 0x1001. The
// last section number is 1, so section numbers 0 and 1 are both in range.
std::vector<uint8_t> PATOfTwoPrograms(uint8_t version = 3, uint8_t sectionNumber = 0)
{
    std::vector<uint8_t> body;
    Put(body, 0x0001, 2);
    Put(body, 0xE000 | 0x1000, 2);
    Put(body, 0x0002, 2);
    Put(body, 0xE000 | 0x1001, 2);
    return LongSection({0x00, 0x0815, version, sectionNumber, 1}, body);
}

std::string UTF8(const TCFString& text)
{
    return text.UTF8();
}

TEST(TSSectionTest, ReadsTheCommonHeaderOfALongSection)
{
    const std::vector<uint8_t> bytes = PATOfTwoPrograms();
    // 8 header bytes, 8 body bytes and 4 CRC bytes. section_length counts what follows its own
    // field, 20 - 3 = 17, and the data length also leaves out the CRC, 17 - 4 = 13.
    ASSERT_EQ(bytes.size(), 20u);
    const std::unique_ptr<TSSection> section = TSSection::CreateSection(bytes);
    const auto* pat = dynamic_cast<const TSSectionPAT*>(section.get());
    ASSERT_TRUE(pat);
    EXPECT_EQ(pat->GetSectionLength(), 17);
    EXPECT_EQ(pat->GetID(), 0x0815);
    EXPECT_EQ(pat->GetVersion(), 3);
    EXPECT_EQ(pat->GetCurrentNextIndicator(), 1);
    EXPECT_EQ(pat->GetLastSectionNumber(), 1);
    EXPECT_EQ(pat->GetDataLength(), 13);
    // The CRC is big-endian in the last four bytes. The cast keeps the top shift unsigned, since a
    // byte of 0x80 or more shifted by 24 does not fit in an int.
    EXPECT_EQ(pat->GetCRC32(), uint32_t(bytes[16]) << 24 | bytes[17] << 16 | bytes[18] << 8 | bytes[19]);
    EXPECT_EQ(pat->GetPID(), kTSSectionNoPID);
    EXPECT_TRUE(pat->CRCChecks());
    ASSERT_EQ(pat->programs.size(), 2u);
    EXPECT_EQ(pat->programs[1].program_number, 2);
    EXPECT_EQ(pat->programs[1].PID, 0x1001);
}

TEST(TSSectionTest, ASectionOfFourBytesOrLessHasNoCRC)
{
    for (const uint8_t length : {0, 3, 4}) {
        // 0xB0 leaves the upper four bits of section_length at zero, so the third byte is the
        // whole length. Five bytes follow in each case, so it is the stated length and not a lack
        // of bytes that rules out a CRC. At length 4 the data length has to stay 4 and not drop to
        // 0.
        std::vector<uint8_t> bytes{0x02, 0xB0, length, 1, 2, 3, 4, 5};
        const TSSection section(bytes.data(), int64_t(bytes.size()), true, true);
        EXPECT_EQ(section.GetDataLength(), length);
        EXPECT_EQ(section.GetCRC32(), 0u);
        EXPECT_FALSE(section.CRCChecks());
    }
}

TEST(TSSectionTest, SameSectionIgnoresTheVersionButNotTheSectionNumber)
{
    const std::unique_ptr<TSSection> first = TSSection::CreateSection(PATOfTwoPrograms(3, 0));
    const std::unique_ptr<TSSection> newer = TSSection::CreateSection(PATOfTwoPrograms(4, 0));
    const std::unique_ptr<TSSection> second = TSSection::CreateSection(PATOfTwoPrograms(3, 1));
    // Identity and version are separate questions: version 4 of section 0 is still the same
    // section as version 3. Section 1 fails both checks although its version is also 3, because
    // IsSameVersion requires the same section first.
    EXPECT_TRUE(first->IsSameSection(newer.get()));
    EXPECT_FALSE(first->IsSameVersion(newer.get()));
    EXPECT_TRUE(first->IsSameVersion(first.get()));
    EXPECT_FALSE(first->IsSameSection(second.get()));
    EXPECT_FALSE(first->IsSameVersion(second.get()));

    // The top bit of the second byte is clear, which means a short header, so 0xAA to 0xEE are
    // body bytes. None of them may leak into the key, which holds the table_id alone.
    const uint8_t shortHeader[] = {0x70, 0x70, 0x05, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
    EXPECT_EQ(TSSection::CalculateSortKey(shortHeader, sizeof shortHeader), uint64_t(0x70) << 48);
}

TEST(TSSectionTest, FilterLooksOnlyAtMaskedBytes)
{
    const uint8_t value[] = {0x02, 0, 0, 0x10};
    // Mask bytes line up with the raw section bytes, so the two zeros skip the length field. Byte
    // 3 is the high byte of the program number and only its upper four bits count: 0x1ABC gives
    // 0x1A & 0xF0 = 0x10 and matches, 0x2000 gives 0x20 and does not.
    const uint8_t mask[] = {0xFF, 0, 0, 0xF0};
    std::vector<uint8_t> body{0xE1, 0x00, 0xF0, 0x00};
    for (const uint16_t program : {0x1000, 0x1ABC, 0x2000}) {
        const std::unique_ptr<TSSection> pmt = TSSection::CreateSection(LongSection({0x02, program}, body));
        EXPECT_EQ(pmt->ApplyFilter(value, mask, 4), (program >> 12) == 1) << program;
    }
    const std::unique_ptr<TSSection> pat = TSSection::CreateSection(PATOfTwoPrograms());
    EXPECT_FALSE(pat->ApplyFilter(value, mask, 4));
}

TEST(TSSectionTest, DescriptorLoopEndsAtItsStatedEnd)
{
    // Three descriptors in a loop of 9 bytes: the last claims 10 bytes and keeps the 1 the loop has left.
    const uint8_t bytes[] = {0x0A, 0x02, 'e', 'n', 0x52, 0x01, 0x07, 0x6A, 0x0A, 0xC0, 0x99, 0x99};
    BitIO reader = BitIO::ForReading(bytes);
    TSSectionDescriptorList list;
    TSSection::FillDescriptors(list, reader, 10);
    // The descriptors take 4, 3 and 3 bytes, so the reader stops at 10 and the two 0x99 bytes stay
    // unread for whatever follows the loop.
    EXPECT_EQ(reader.GetBytePosition(), 10);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].tag, 0x52);
    EXPECT_THAT(list[1].Payload(), ElementsAre(0x07));
    EXPECT_EQ(list[2].tag, 0x6A);
    EXPECT_THAT(list[2].Payload(), ElementsAre(0xC0));

    // A loop that claims more than the reader holds ends at the reader's end.
    BitIO shortReader = BitIO::ForReading(std::span(bytes, 6));
    // Six bytes hold the first descriptor and only the tag and length of the second. That one is
    // still listed, with no payload byte behind it.
    TSSectionDescriptorList shortList;
    TSSection::FillDescriptors(shortList, shortReader, 200);
    EXPECT_EQ(shortReader.GetBytePosition(), 6);
    EXPECT_EQ(shortList.size(), 2u);
}

TEST(TSSectionTest, DecodesDVBTextsInTheirCharacterTables)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string text;
    };
    // The leading byte or bytes select the character table and are not part of the text. A
    // selector that is cut short or stands alone gives an empty text, while bytes that its table
    // cannot decode give kCannotDecodeText for the whole text. The UTF-16 case ends in half a
    // unit, which is dropped.
    const Case cases[] = {
        {"no selector: the default table with a non-spacing accent", {'C', 'a', 'f', 0xC2, 'e'}, "Café"},
        {"Latin-2 by its table number", {0x10, 0x00, 0x02, 'P', 0xF8, 0xED, 'b', 'r', 'a', 'm'}, "Příbram"},
        {"table number 12 is Latin-1", {0x10, 0x00, 0x0C, 'N', 0xE9}, "Né"},
        {"Latin-15 by its table number", {0x10, 0x00, 0x0F, 0xA4}, "€"},
        {"a table number cut short", {0x10, 0x00}, ""},
        {"Cyrillic", {0x01, 0xBF, 0xD5, 0xE0, 0xD2, 0xEB, 0xD9}, "Первый"},
        {"Greek", {0x03, 0xC5, 0xD1, 0xD4}, "ΕΡΤ"},
        {"a line break and dropped emphasis", {'A', 0x86, 'B', 0x87, 0x8A, 'C'}, "AB\nC"},
        {"a selector alone", {0x05}, ""},
        {"UTF-16 with a line break unit",
         {0x11, 0x00, 'A', 0xE0, 0x8A, 0x04, 0x1F, 0xE0, 0x86, 0x00},
         "A\nП"},
        {"Korean", {0x12, 0xC7, 0xD1, 0xB1, 0xDB}, "한글"},
        {"Big5", {0x14, 0xA4, 0xA4, 0xA4, 0xE5}, "中文"},
        {"HZ", {0x13, '~', '{', 'V', 'P', 'N', 'D', '~', '}', 'A', 'B', '~', '~'}, "中文AB~"},
        {"UTF-8", {0x15, 'P', 'r', 'e', 'm', 'i', 0xC3, 0xA8, 'r', 'e', 0xC2, 0x8A, '!'}, "Première\n!"},
        {"bytes the table does not have", {0x12, 0xFF, 0xFF}, kCannotDecodeText},
        {"a broken HZ escape", {0x13, '~', 'x'}, kCannotDecodeText},
    };
    for (const Case& c : cases) {
        TCFString text;
        TSSection::GetName(c.bytes.data(), text, uint32_t(c.bytes.size()));
        EXPECT_EQ(UTF8(text), c.text) << c.name;
    }
}

TEST(TSSectionTest, ConvertsDVBTimes)
{
    // The example of EN 300 468 Annex C: 1993-10-13 12:45:00.
    EXPECT_EQ(DVBTime2Secs({49273, 0x124500}), 2'833'361'100u);
    EXPECT_EQ(DVBTime2Secs({16480, 0}), 0u);  // 1904-01-01
    // 2000-02-29 23:59:59, a leap day that the month arithmetic has to get right.
    EXPECT_EQ(DVBTime2Secs({51603, 0x235959}), uint32_t((51603 - 16480) * 86400ull + 86399));
    // BCD digits again: 1 * 3600 + 30 * 60 + 45 = 5445. Read as a binary number, 0x30 would count
    // as 48 minutes.
    EXPECT_EQ(DVBHMS2Seconds(0x013045), 5445u);
    EXPECT_EQ(DVBHM2Minutes(0x0230), 150u);
}

TEST(TSSectionTest, CloneTypesAGenericSectionByItsTableID)
{
    std::vector<uint8_t> body{0xE1, 0x00, 0xF0, 0x00, 0x02, 0xE1, 0x00, 0xF0, 0x00};
    const std::vector<uint8_t> bytes = LongSection({0x02, 1}, body);
    // Built as the base class, so it has no stream list. Clone has to go by table_id 0x02 to
    // return a TSSectionPMT, and it must carry over the PID, which is not in the bytes.
    TSSection generic(bytes.data(), int64_t(bytes.size()), false, false);
    generic.SetPID(0x1000);
    const std::unique_ptr<TSSection> clone = generic.Clone();
    const auto* pmt = dynamic_cast<const TSSectionPMT*>(clone.get());
    ASSERT_TRUE(pmt);
    EXPECT_EQ(pmt->GetPID(), 0x1000);
    ASSERT_EQ(pmt->streams.size(), 1u);
    EXPECT_EQ(pmt->streams[0].elementary_PID, 0x100);

    // No bytes still give a section object and not a null pointer, and it can be cloned.
    const std::unique_ptr<TSSection> empty = TSSection::CreateSection(nullptr, 0);
    EXPECT_EQ(empty->GetByteCount(), 0);
    EXPECT_EQ(empty->Clone()->GetByteCount(), 0);
}

// Sections whose lengths and counts claim far more than the bytes held: every table stops at the bytes
// it has, with no more entries than those bytes can hold.
TEST(TSSectionTest, SectionsLongerThanTheirBytesEndAtTheBytesHeld)
{
    std::vector<uint8_t> tableIDs;
    for (int id = 0; id < 256; ++id)
        tableIDs.push_back(uint8_t(id));
    for (const uint8_t tableID : tableIDs) {
        for (const size_t held : {1, 3, 9, 12, 17, 40}) {
            // section_length 4095; every count and loop length in the body at its largest.
            std::vector<uint8_t> bytes{tableID, 0xBF, 0xFF};
            // For a single byte this cuts the length field away, so section_length reads as 0.
            // From 3 bytes up the field is complete and reads 4095.
            bytes.resize(held, 0xFF);
            const std::unique_ptr<TSSection> section = TSSection::CreateSection(bytes);
            ASSERT_TRUE(section);
            EXPECT_EQ(section->GetSectionLength(), held >= 3 ? 4095 : 0);
            if (const auto* mgt = dynamic_cast<const TSSectionMGT*>(section.get())) {
                EXPECT_LE(mgt->tables.size(), held);
            }
            if (const auto* tvct = dynamic_cast<const TSSectionTVCT*>(section.get())) {
                EXPECT_LE(tvct->channels.size(), held);
            }
            if (const auto* pat = dynamic_cast<const TSSectionPAT*>(section.get())) {
                // A program entry takes four bytes, which gives a tighter bound than the one entry
                // per byte allowed above.
                EXPECT_LE(pat->programs.size(), held / 4);
            }
        }
    }
}

// A descriptor loop that runs past a cut section keeps only the bytes held, and the streams of a PMT cut
// inside its loop are the ones that start before the cut.
TEST(TSSectionTest, ACutProgramMapKeepsWhatItHolds)
{
    std::vector<uint8_t> body;
    Put(body, 0xE100, 2);
    Put(body, 0xF000, 2);
    for (uint16_t pid = 0x101; pid <= 0x104; ++pid) {
        Put(body, 0x03, 1);
        Put(body, 0xE000 | pid, 2);
        Put(body, 0xF006, 2);
        Put(body, Descriptor(0x0A, "eng\x01"));
    }
    const std::vector<uint8_t> whole = LongSection({0x02, 1}, body);
    const TSSectionPMT complete(whole.data(), int64_t(whole.size()));
    ASSERT_EQ(complete.streams.size(), 4u);
    // 8 header bytes, 4 bytes up to the stream loop, the first stream of 5 + 6 = 11 bytes and 9
    // bytes of the second. Those 9 are its 5 fixed bytes, the descriptor's tag and length, and 2
    // of its 4 payload bytes, hence the length of 2 below.
    const TSSectionPMT cut(whole.data(), 8 + 4 + 11 + 9);
    ASSERT_EQ(cut.streams.size(), 2u);
    EXPECT_EQ(cut.streams[1].elementary_PID, 0x102);
    ASSERT_EQ(cut.streams[1].descriptors.size(), 1u);
    EXPECT_EQ(cut.streams[1].descriptors[0].length, 2);
    EXPECT_FALSE(cut.CRCChecks());
}

}  // namespace
