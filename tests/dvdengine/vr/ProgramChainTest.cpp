#include "dvdengine/reader/DvdDisc.h"
#include "dvdengine/vr/IfoReaders.h"

#include "platform/ByteStream.h"

#include <gmock/gmock.h>

#include <vector>

using namespace dvdengine;

namespace {

void Put(std::vector<uint8_t>& bytes, size_t offset, uint32_t value, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * (size - 1 - i)));
}

// A title set of one title whose one chain has three cells in an angle block, a 25-frame play time,
// one sub-picture stream numbered in the wide-screen field and an empty cell address table.
std::vector<uint8_t> AngleBlockTitleSet()
{
    std::vector<uint8_t> bytes(4 * 2048, 0);
    std::copy_n("DVDVIDEO-VTS", 12, bytes.begin());
    Put(bytes, 28, 3, 4);
    Put(bytes, 200, 1, 4);
    Put(bytes, 204, 2, 4);
    Put(bytes, 224, 3, 4);
    Put(bytes, 596, 1, 2);
    Put(bytes, 598, 0x01, 1);
    Put(bytes, 600, ('e' << 8) | 'n', 2);
    // Chapter table: one title of one chapter, program chain 1, program 1.
    Put(bytes, 2048, 1, 2);
    Put(bytes, 2048 + 4, 15, 4);
    Put(bytes, 2048 + 8, 12, 4);
    Put(bytes, 2048 + 12, 0x00010001, 4);
    // Chain table: one entry chain of title 1.
    const size_t table = 4096;
    Put(bytes, table, 1, 2);
    Put(bytes, table + 4, 2047, 4);
    Put(bytes, table + 8, 0x81, 1);
    Put(bytes, table + 12, 16, 4);
    const size_t chain = table + 16;
    Put(bytes, chain + 2, 1, 1);
    Put(bytes, chain + 3, 3, 1);
    Put(bytes, chain + 4, 0x00000240, 4);
    Put(bytes, chain + 28, 0x80030000, 4);
    Put(bytes, chain + 230, 236, 2);
    Put(bytes, chain + 232, 240, 2);
    Put(bytes, chain + 234, 312, 2);
    Put(bytes, chain + 236, 1, 1);
    for (uint32_t cell = 0; cell < 3; ++cell) {
        const size_t entry = chain + 240 + 24 * cell;
        Put(bytes, entry, (cell + 1) << 6, 1);
        Put(bytes, entry + 4, 0x00000140, 4);
        Put(bytes, entry + 8, 100 * cell, 4);
        Put(bytes, entry + 20, 100 * cell + 99, 4);
        Put(bytes, chain + 312 + 4 * cell, 0x00010000 | (cell + 1), 4);
    }
    return bytes;
}

bool ParseTitleSet(const std::vector<uint8_t>& bytes, DvdCheckDisc& record)
{
    CDvdDisc disc(record);
    disc.SetTitles(1);
    record.titles[0].vtsNumber = 1;
    record.titles[0].vtsTitleNumber = 1;
    SetTitleChapter(record.titles[0], 99);
    _DVDVR_CVTSI reader(static_cast<uint32_t>(bytes.size()), disc, 0);
    std::copy(bytes.begin(), bytes.end(), reader.Data());
    return reader.ReadData();
}

}  // namespace

TEST(ProgramChain, ReadsCellsAnglesStreamsAndTimes)
{
    DvdCheckDisc record;
    record.cellIdBound = 7;
    ASSERT_TRUE(ParseTitleSet(AngleBlockTitleSet(), record));
    const DvdCheckTitle& title = record.titles[0];
    ASSERT_EQ(title.cellCount, 3);
    for (int32_t cell = 0; cell < 3; ++cell) {
        EXPECT_EQ(title.cells[size_t(cell)].position >> 24, cell);
        EXPECT_EQ(title.cells[size_t(cell)].position & 0xFF, cell + 1);
        EXPECT_DOUBLE_EQ(title.cells[size_t(cell)].playSeconds, 1.0);
    }
    EXPECT_EQ(title.firstSector, 0);
    EXPECT_EQ(title.lastSector, 299);
    EXPECT_DOUBLE_EQ(title.playSeconds, 2.0);
    // 25 frames a second (rate bits 01) mark the title not NTSC only through the title set's flags,
    // which replace the chain's: this set says NTSC.
    EXPECT_EQ(title.videoFlags & 1, 0);
    ASSERT_EQ(title.subpictureCount, 1);
    EXPECT_EQ(title.subpictures[0].streamNumber, 3);
    EXPECT_EQ(title.subpictures[0].language, ('e' << 8) | 'n');
    ASSERT_EQ(title.chapterCount, 1);
    EXPECT_EQ(title.chapters[0], 1 * 256 + 0);
    // An empty cell address table leaves one cell id.
    EXPECT_EQ(record.cellIdBound, 1);
}

TEST(ProgramChain, TablesOutsideTheFileAreRefused)
{
    struct Case {
        const char* what;
        size_t offset;
        uint32_t value;
        size_t size;
    };
    const Case cases[] = {
        {"chain table beyond the file", 204, 9, 4},
        {"chain offset beyond its table", 4096 + 12, 0x7FFFFFF0, 4},
        {"cell table beyond the file", 4096 + 16 + 232, 0xFFF0, 2},
        {"cell count beyond the file", 4096 + 16 + 3, 255, 1},
        {"chapter table end beyond the file", 2048 + 4, 0x00FFFFFF, 4},
        {"more audio streams than the format has", 514, 9, 2},
        {"a file shorter than it says", 28, 9, 4},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        std::vector<uint8_t> bytes = AngleBlockTitleSet();
        Put(bytes, test.offset, test.value, test.size);
        DvdCheckDisc record;
        EXPECT_FALSE(ParseTitleSet(bytes, record));
    }
}
