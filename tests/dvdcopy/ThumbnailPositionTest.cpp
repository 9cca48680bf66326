// Where a title's thumbnail is taken from, over navigation packs made to order, and the title set's VOB
// files read as one.
#include "dvdcopy/ThumbnailPosition.h"

#include "platform/Errors.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <array>
#include <map>

namespace fs = std::filesystem;
using namespace dvdcopy;

namespace {

// An entry is usable when this top bit is set and the rest is not kNone. `kValid | 450` points 450
// sectors on, while a bare 450 and `kValid | kNone` are both passed over.
constexpr uint32_t kValid = 0x80000000u;
constexpr uint32_t kNone = 0x3FFFFFFFu;
// The forward entries, by how many VOBUs ahead they point.
constexpr std::array<int, 15> kAhead = {240, 120, 60, 20, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5};

using Pack = std::array<uint8_t, kSectorBytes>;

void PutU32(Pack& pack, size_t at, uint32_t value)
{
    // Big-endian, most significant byte first: 0x000001BA is laid down as 00 00 01 BA.
    for (int i = 0; i < 4; ++i)
        pack[at + size_t(i)] = uint8_t(value >> (24 - 8 * i));
}

// A navigation pack whose VOBU ends `vobuSectors` on, with forward entries by VOBUs ahead.
Pack NavPack(uint32_t vobuSectors, const std::map<int, uint32_t>& forward = {})
{
    Pack pack{};
    PutU32(pack, 0, 0x000001BA);
    PutU32(pack, 14, 0x000001BB);
    // The PCI and DSI packets: private stream 2, their lengths and substreams.
    PutU32(pack, 38, 0x000001BF);
    // The length fills bytes 42 and 43, and the zero after it is the substream number at byte 44.
    // The next packet must start at 38 + 6 + 980 = 1024.
    PutU32(pack, 42, 980u << 16);
    PutU32(pack, 1024, 0x000001BF);
    // Length 1018, then substream 1 at byte 1030. 1024 + 6 + 1018 = 2048 ends the packet with the
    // sector.
    PutU32(pack, 1028, 1018u << 16 | 0x01u << 8);
    // Holds the offset of the VOBU's last sector, so 30 sectors are stored as 29. A count of 0
    // would wrap around.
    PutU32(pack, 1039, vobuSectors - 1);
    for (size_t i = 0; i < kAhead.size(); ++i) {
        const auto entry = forward.find(kAhead[i]);
        // Entries lie four bytes apart in the order of kAhead: the one for 15 VOBUs ahead has
        // index 4 and sits at 1269 + 16 = 1285. A key of `forward` that kAhead lacks is silently
        // dropped.
        PutU32(pack, 1269 + 4 * i, entry != forward.end() ? entry->second : kNone);
    }
    return pack;
}

// Sectors that hold packs; any other reads as missing. Counts the reads.
struct Sectors {
    std::map<uint32_t, Pack> packs;
    int reads = 0;
    SectorReader Reader()
    {
        // The reader holds a pointer to this object, so the Sectors must outlive it. A sector
        // without a pack counts as a read too.
        return [this](uint32_t sector, std::span<uint8_t> into) {
            ++reads;
            const auto found = packs.find(sector);
            if (found == packs.end())
                return false;
            std::copy(found->second.begin(), found->second.end(), into.begin());
            return true;
        };
    }
};

int64_t Bytes(uint32_t sectors)
{
    // Widened before the multiplication, since a sector number times the sector size can exceed 32
    // bits.
    return int64_t(sectors) * kSectorBytes;
}

TEST(ThumbnailPosition, TheSecondUsableForwardEntryOfTheLastCellThatHasOneWins)
{
    struct Case {
        const char* what;
        std::map<int, uint32_t> forward;
        int64_t expected;  // from the cell's start
    };
    // In the second case the entry for 240 is marked valid but empty and the one for 120 lacks the
    // valid bit. That leaves 20 and 15 as the usable ones, and the second of them gives 60.
    const Case cases[] = {
        {"240 and 120 ahead", {{240, kValid | 900}, {120, kValid | 450}, {60, kValid | 220}}, Bytes(450)},
        {"only 20 and 15 ahead",
         {{240, kValid | kNone}, {120, 450}, {20, kValid | 80}, {15, kValid | 60}},
         Bytes(60)},
    };
    for (const Case& each : cases) {
        Sectors disc;
        disc.packs[1000] = NavPack(30, each.forward);
        const ThumbnailCell cells[] = {{1000, 5000}};
        EXPECT_EQ(FindThumbnailPosition(cells, disc.Reader()), Bytes(1000) + each.expected) << each.what;
        // The pack at the cell's start settles it, with no stepping through the cell.
        EXPECT_EQ(disc.reads, 1) << each.what;
    }

    Sectors disc;
    disc.packs[0] = NavPack(30, {{240, kValid | 900}, {120, kValid | 450}});
    disc.packs[6000] = NavPack(30, {{60, kValid | 300}, {20, kValid | 100}});
    disc.packs[9000] = NavPack(30, {{5, kValid | 25}});  // one usable entry: gives nothing
    const ThumbnailCell cells[] = {{0, 5000}, {6000, 8000}, {9000, 9999}};
    // The second cell replaces the first one's answer, and the third, with too few entries, does
    // not replace the second's.
    EXPECT_EQ(FindThumbnailPosition(cells, disc.Reader()), Bytes(6000 + 100));
}

TEST(ThumbnailPosition, ACellWithoutANavigationPackEndsTheSearch)
{
    Sectors disc;
    disc.packs[0] = NavPack(30, {{240, kValid | 900}, {120, kValid | 450}});
    disc.packs[6000] = Pack{};  // not a navigation pack
    disc.packs[9000] = NavPack(30, {{240, kValid | 700}, {120, kValid | 350}});
    const ThumbnailCell cells[] = {{0, 5000}, {6000, 8000}, {9000, 9999}};
    EXPECT_EQ(FindThumbnailPosition(cells, disc.Reader()), Bytes(450));
    // Sectors 0 and 6000 are read and 9000 is not. The answer found before the blank pack stands,
    // although the last cell has two good entries.
    EXPECT_EQ(disc.reads, 2);
}

// Steps go from VOBU to VOBU by the stored length. With 400 sectors, 1200 is the last start before
// 1500. With 100, the limit of ten steps ends it at 1000. With 2000, the first step would already
// pass the middle, so it stays at 0.
TEST(ThumbnailPosition, WithoutEntriesItStepsIntoTheLongestCellShortOfItsMiddle)
{
    struct Case {
        uint32_t vobuSectors;
        uint32_t expected;  // sectors from the longest cell's start
    };
    // The longest cell runs from 2000 to 4999: its middle is 1,500 sectors in.
    for (const Case& each : {Case{400, 1200}, Case{100, 1000}, Case{2000, 0}}) {
        Sectors disc;
        disc.packs[0] = NavPack(each.vobuSectors);
        for (uint32_t sector = 2000; sector < 5000; sector += each.vobuSectors)
            disc.packs[sector] = NavPack(each.vobuSectors, {{5, kValid | 25}});
        // The last cell is as long as the middle one, 3,000 sectors, so this also pins that the
        // first of equal cells is taken.
        const ThumbnailCell cells[] = {{0, 999}, {2000, 4999}, {6000, 8999}};
        disc.packs[6000] = NavPack(each.vobuSectors);
        EXPECT_EQ(FindThumbnailPosition(cells, disc.Reader()), Bytes(2000 + each.expected))
            << each.vobuSectors;
        // One read for each of the three cells, then at most ten for the steps.
        EXPECT_LE(disc.reads, 3 + 10);
    }

    // Its first pack unreadable (the cell lies past the files): its first byte.
    Sectors none;
    const ThumbnailCell cells[] = {{100, 199}, {7000, 9999}};
    EXPECT_EQ(FindThumbnailPosition(cells, none.Reader()), Bytes(7000));
    EXPECT_EQ(FindThumbnailPosition({}, none.Reader()), 0);
}

TEST(ThumbnailPosition, CellsThatFollowEachOtherAreOneRange)
{
    // Only neighbours in the list are joined, and its order is kept: {10, 20} stays a range of its
    // own at the end, though it lies within 0 to 199.
    const std::vector<ThumbnailCell> merged =
        MergedCells({{0, 99}, {100, 199}, {300, 399}, {400, 400}, {10, 20}});
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[0].lastSector, 199u);
    EXPECT_EQ(merged[1].firstSector, 300u);
    EXPECT_EQ(merged[1].lastSector, 400u);
    EXPECT_EQ(merged[2].firstSector, 10u);
}

TEST(TitleSetVobs, TheFilesOfASetReadAsOneWhateverTheCaseOfTheirNames)
{
    TempFolder folder;
    const std::vector<uint8_t> all = RandomBytes(3 * 5000 + 123, 5);
    const auto part = [&](size_t from, size_t count) {
        return std::vector<uint8_t>(all.begin() + ptrdiff_t(from), all.begin() + ptrdiff_t(from + count));
    };
    WriteBytes(folder / "VTS_02_1.VOB", part(0, 5000));
    WriteBytes(folder / "vts_02_2.vob", part(5000, 5000));
    WriteBytes(folder / "VTS_02_3.VOB", part(10000, 5123));
    WriteBytes(folder / "VTS_02_5.VOB", RandomBytes(100, 6));  // after a gap: not part of the set
    WriteBytes(folder / "VTS_02_0.VOB", RandomBytes(100, 7));  // the menus
    std::unique_ptr<CTitleSetVobs> vobs;
    ASSERT_EQ(CTitleSetVobs::Open(folder.Path().string(), 2, vobs), kNoErr);
    EXPECT_EQ(vobs->FileCount(), 3u);
    EXPECT_EQ(vobs->Length(), int64_t(all.size()));

    std::vector<uint8_t> read(7000);
    // Touches all three files: 1,000 bytes of the first, all 5,000 of the second and 1,000 of the
    // third.
    ASSERT_EQ(vobs->ReadAt(4000, read), 7000);
    EXPECT_EQ(read, part(4000, 7000));
    EXPECT_EQ(vobs->ReadAt(int64_t(all.size()) - 10, read), 10);
    // Reading past the end gives 0 bytes and no error, whereas Seek refuses such a position.
    EXPECT_EQ(vobs->ReadAt(int64_t(all.size()) + 10, read), 0);

    // Ten bytes before the second file ends, so the sequential read has to cross into the third.
    ASSERT_EQ(vobs->Seek(9990), kNoErr);
    std::vector<uint8_t> twenty(20);
    ASSERT_EQ(vobs->Read(twenty), 20);
    EXPECT_EQ(twenty, part(9990, 20));
    EXPECT_EQ(vobs->Seek(int64_t(all.size()) + 1), kErrPosition);

    EXPECT_EQ(CTitleSetVobs::Open(folder.Path().string(), 3, vobs), kErrFileNotFound);
    EXPECT_EQ(CTitleSetVobs::Open((folder / "missing").string(), 2, vobs), kErrFileNotFound);
}

}  // namespace
