#include "authoring/nav/UNavPack.h"

#include "platform/Errors.h"
#include "support/ErrorOf.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

using Entry = MediaInformationEntry;
using Pack = std::array<uint8_t, UNavPack::kPackSize>;

uint32_t U32(const Pack& pack, size_t at)
{
    return uint32_t(pack[at]) << 24 | uint32_t(pack[at + 1]) << 16 | uint32_t(pack[at + 2]) << 8 |
           pack[at + 3];
}
uint16_t U16(const Pack& pack, size_t at)
{
    return uint16_t(pack[at] << 8 | pack[at + 1]);
}

// VOBUs of `ticks` each, `sectors` long, in cells given by their ids; the terminator after them.
std::vector<Entry> Vobus(const std::vector<uint32_t>& cells, int64_t ticks, int32_t sectors = 10)
{
    std::vector<Entry> table;
    int64_t time = 90000;
    int32_t sector = 0;
    for (uint32_t cell : cells) {
        Entry e;
        e.mFirstSector = sector;
        e.mSectorCount = sectors;
        e.mVideoStart = time;
        e.mSCR = time - 9000;
        e.mNavWork = int32_t(cell);
        table.push_back(e);
        time += ticks;
        sector += sectors;
    }
    Entry end;
    end.mFirstSector = sector;
    end.mVideoStart = time;
    table.push_back(end);
    return table;
}

std::vector<Pack> Generate(std::vector<Entry>& table, bool pal, std::span<const HLInfo> highlights = {})
{
    std::vector<Pack> packs;
    UNavPack::GenerateNavPacks(
        table, pal,
        [&](UNavPack::Pack pack) {
            Pack copy;
            std::copy(pack.begin(), pack.end(), copy.begin());
            packs.push_back(copy);
        },
        highlights, 1000);
    return packs;
}

TEST(UNavPack, PlaybackTimes)
{
    struct Case {
        uint32_t ticks;
        bool pal;
        uint32_t bcd;
    };
    const Case cases[] = {{90000, true, 0x00000140},
                          {90000, false, 0x000000E9},
                          {90090, false, 0x000001C0},
                          {(3600 + 23 * 60 + 45) * 90000u + 12 * 3600, true, 0x01234552}};
    for (const Case& c : cases) {
        EXPECT_EQ(UNavPack::SystemClockToPTime(c.ticks, c.pal), c.bcd) << c.ticks;
        EXPECT_LE(c.ticks - UNavPack::PTimeToSystemClock(c.bcd), 3003) << c.ticks;
    }
}

// Pieces joined into one title each restart their clock, so the closing record's times are those of the
// longest piece: every piece's last VOBU, the title's last among them, ends with its own pictures.
TEST(UNavPack, JoinedPiecesEachEndWithTheirOwnPictures)
{
    const int64_t frame = 3003;
    // Pieces of 20, 12 and 15 VOBUs of 15 pictures each, in cells 1, 2 and 3; each starts at 0.3 s.
    std::vector<Entry> table;
    int32_t sector = 0;
    int64_t latest = 0;
    for (const auto& [vobus, cell] : {std::pair{20, 1u}, std::pair{12, 2u}, std::pair{15, 3u}}) {
        for (int v = 0; v < vobus; ++v) {
            Entry e;
            e.mFirstSector = sector;
            e.mSectorCount = 8;
            e.mVideoStart = 27000 + v * 15 * frame;
            e.mVideoEnd = e.mVideoStart + 15 * frame;
            e.mSCR = e.mVideoStart - 9000;
            e.mNavWork = int32_t(1 << 16 | cell);
            latest = std::max(latest, e.mVideoStart);
            table.push_back(e);
            sector += 8;
        }
    }
    Entry end;
    end.mFirstSector = sector;
    end.mVideoStart = latest;  // what a table joined from pieces closes with
    table.push_back(end);
    UNavPack::FixNavPackInfos(table, false);
    std::vector<int64_t> cellTimes(3, 0);
    for (size_t i = 0; i + 1 < table.size(); ++i)
        if (!table[i].mNavSkip)
            cellTimes[size_t((table[i].mNavWork & 0xFFFF) - 1)] +=
                table[i].mUnitEndPTM - table[i].mUnitStartPTM;
    EXPECT_THAT(cellTimes, ::testing::ElementsAre(20 * 15 * frame, 12 * 15 * frame, 15 * 15 * frame));
}

TEST(UNavPack, AOneVobuMenuCellIsStretchedAndHasFixedSearch)
{
    for (const auto& [pal, end] : {std::pair{false, 51051}, std::pair{true, 50400}}) {
        std::vector<Entry> table = Vobus({0x10001}, 36036);
        const std::vector<Pack> packs = Generate(table, pal);
        ASSERT_EQ(packs.size(), 1u);
        EXPECT_EQ(table[0].mUnitEndPTM - table[0].mUnitStartPTM, end);
        EXPECT_TRUE(UNavPack::IsNavPack(UNavPack::Pack(packs[0])));
        EXPECT_EQ(U32(packs[0], 1265), 0xBFFFFFFFu);
        EXPECT_EQ(U32(packs[0], 1265 + 4 * 20), 0x3FFFFFFFu);
        EXPECT_EQ(U32(packs[0], 1265 + 4 * 41), 0xBFFFFFFFu);
        EXPECT_EQ(U32(packs[0], 45), 1000u);  // own sector with the offset
        EXPECT_EQ(U32(packs[0], 1039), 9u);
    }
}

// Five VOBUs of 0.2 s in one 1.0 s cell: groups of 0.4 s form while more than 0.4 s remains, the last
// VOBU joins the group before it.
TEST(UNavPack, ShortVobusAreMergedIntoPaddingAndTheSurvivorsCoverThem)
{
    std::vector<Entry> table = Vobus({0x10001, 0x10001, 0x10001, 0x10001, 0x10001}, 18000);
    const std::vector<Pack> packs = Generate(table, true);
    ASSERT_EQ(packs.size(), 5u);
    const bool padding[] = {false, true, false, true, true};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(UNavPack::IsNavPack(UNavPack::Pack(packs[i])), !padding[i]) << i;
        EXPECT_EQ(U32(packs[i], 14) == 0x000001BE, padding[i]) << i;
    }
    EXPECT_EQ(U32(packs[0], 1039), 19u);
    EXPECT_EQ(U32(packs[2], 1039), 29u);
    EXPECT_EQ(U32(packs[2], 61) - U32(packs[2], 57), 54000u);
    // The next VOBU of the first is the third, 20 sectors on, with video.
    EXPECT_EQ(U32(packs[0], 1265 + 4 * 20), 0x80000000u | 20);
    EXPECT_EQ(U32(packs[2], 1265 + 4 * 21), 0x80000000u | 20);
    // Half a second on from the first lies in the third.
    EXPECT_EQ(U32(packs[0], 1265 + 4 * 19), 0x80000000u | 20);
}

TEST(UNavPack, TimesMustRunForwardWithinACell)
{
    std::vector<Entry> jump = Vobus({0x10001, 0x10001}, 45000);
    jump[1].mVideoStart = 1000;
    EXPECT_EQ(ErrorOf([&] { Generate(jump, true); }), kErrFileDamaged);

    // A second VOB restarts its clock: the VOBU before ends at its own video end.
    std::vector<Entry> vobs = Vobus({0x10001, 0x20001}, 45000);
    vobs[0].mVideoEnd = 90000 + 60000;
    vobs[1].mVideoStart = 1000;
    vobs[2].mVideoStart = 1000 + 60000;
    ASSERT_EQ(ErrorOf([&] { Generate(vobs, true); }), 0);
    EXPECT_EQ(vobs[0].mUnitEndPTM, 150000);

    std::vector<Entry> empty = Vobus({0x10001}, 45000);
    empty[0].mVideoStart = 0;
    EXPECT_EQ(ErrorOf([&] { Generate(empty, true); }), kErrFileDamaged);
    std::vector<Entry> none = Vobus({}, 45000);
    EXPECT_EQ(ErrorOf([&] { Generate(none, true); }), kErrFileDamaged);
}

TEST(UNavPack, HighlightsGoToTheirCellsOnly)
{
    std::vector<Entry> table = Vobus({0x10001, 0x10001, 0x20001, 0x30001}, 45000);
    HLInfo sets[2];
    for (HLInfo& set : sets) {
        set.buttonCount = 2;
        set.itemButtonCount = 2;
        set.buttons[0] = {10, 100, 20, 60, 1, 0, 2, 2, 2, 2, UDVDCmd::Make(&UDVDCmd::JumpTT, 1)};
        set.buttons[1] = {110, 200, 20, 60, 1, 0, 1, 1, 1, 1, UDVDCmd::Make(&UDVDCmd::JumpTT, 2)};
    }
    const std::vector<Pack> packs = Generate(table, false, sets);
    ASSERT_EQ(packs.size(), 4u);
    EXPECT_EQ(U16(packs[0], 141), 1);
    EXPECT_EQ(U16(packs[1], 141), 2);
    EXPECT_EQ(U16(packs[2], 141), 1);
    EXPECT_EQ(U16(packs[3], 141), 0);
    EXPECT_EQ(packs[0][141 + 17], 2);
    // The second button: group 1, x 110 to 200.
    const size_t button = 141 + 46 + 18;
    EXPECT_EQ(packs[0][button] >> 6, 1);
    EXPECT_EQ((U16(packs[0], button) & 0x3FF0) >> 4, 110);
    EXPECT_EQ(packs[0][button + 10 + 5], 2);  // jumps to title 2
    EXPECT_EQ(U32(packs[2], 1449), 0x7FFFFFFFu);
}

// A highlight record holds 36 buttons; a menu asking for more is refused before any pack is made.
TEST(UNavPack, MoreThan36ButtonsAreRefused)
{
    std::vector<Entry> table = Vobus({0x10001}, 45000);
    HLInfo set;
    set.buttonCount = 37;
    size_t emitted = 0;
    EXPECT_EQ(ErrorOf([&] {
                  UNavPack::GenerateNavPacks(
                      table, true, [&](UNavPack::Pack) { ++emitted; }, std::span(&set, 1));
              }),
              -50);
    EXPECT_EQ(emitted, 0u);
    set.buttonCount = 36;
    set.itemButtonCount = 36;
    EXPECT_EQ(ErrorOf([&] { Generate(table, true, std::span(&set, 1)); }), 0);
}

TEST(UNavPack, ASequenceEndOutsideItsVobuIsNotWritten)
{
    std::vector<Entry> table = Vobus({0x10001, 0x10001}, 45000);
    table[0].mSequenceEndTime = 90000 + 10000;
    table[1].mSequenceEndTime = 900000;
    const std::vector<Pack> packs = Generate(table, true);
    EXPECT_EQ(U32(packs[0], 65), 100000u);
    EXPECT_EQ(U32(packs[1], 65), 0u);
}

}  // namespace
