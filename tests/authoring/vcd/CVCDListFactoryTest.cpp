/*
 * Checks the play lists and selection lists of a Video CD by building them from small asset tables
 * and decoding the bytes that come out. Built runs the factory in its fixed order, lists, then
 * offsets, then descriptor, and keeps the result beside the factory. Its Read hands both to
 * Descriptor, which finds a record through the factory's offsets and turns the offsets stored
 * inside it back into list IDs. The tests can thus compare links by ID, while some also look at
 * raw offsets and sizes. Others call the factory directly to check refused input, wait codes and
 * the files written.
 */
#include "authoring/vcd/CVCDListFactory.h"
#include "authoring/vcd/IVCDAssetList.h"

#include "platform/Errors.h"
#include "support/ErrorOf.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <fstream>
#include <iterator>

namespace {

using Kind = CVCDAssetTable::Kind;
using ::testing::ElementsAre;

CVCDAssetTable::Entry Movie()
{
    return {Kind::kMPEGMovie, 0, 0};
}

CVCDAssetTable::Entry VideoMovie()
{
    return {Kind::kVideoMovie, 0, 0};
}

CVCDAssetTable::Entry Slideshow(int32_t slides, int32_t seconds)
{
    return {Kind::kSlideshow, slides, seconds};
}

// Numbers are stored high byte first, so 0x80 0x02 gives 0x8002. at() throws past the end, so a
// wrong offset fails the test instead of reading stray memory.
uint16_t U16(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint16_t(bytes.at(at) << 8 | bytes.at(at + 1));
}

// A record of the descriptor as a player reads it: list fields are offsets, turned back into list IDs
// through the factory's table.
struct Record {
    uint8_t header = 0;
    uint16_t id = 0;
    // 0 stands for a disabled link. Read also leaves fallback, timeout, wait and playItem at 0 for
    // a play list, whose record has no such fields.
    int32_t previous = 0, next = 0, back = 0, fallback = 0, timeout = 0;
    uint8_t wait = 0;
    uint16_t playItem = 0;
    std::vector<int32_t> items;  // play items of a play list, selection list IDs of a selection list
};

class Descriptor {
public:
    Descriptor(const CVCDListFactory& factory, std::vector<uint8_t> psd)
        : fFactory(factory), fPSD(std::move(psd))
    {
    }

    // Tries the list IDs from 1 up until one starts at this offset. 0xFFFF is a disabled link and
    // gives 0; an offset where no list starts gives -1, so a broken link cannot pass for a
    // disabled one.
    int32_t ListAt(uint16_t offset) const
    {
        if (offset == 0xFFFF)
            return 0;
        for (int32_t id = 1; id < fFactory.GetNextListID(); ++id) {
            if (fFactory.OffsetOfList(id) == offset)
                return id;
        }
        return -1;
    }

    Record Read(int32_t id) const
    {
        // Offsets count units of 8 bytes: a list at offset 3 starts at byte 24.
        const size_t at = size_t(fFactory.OffsetOfList(id)) * 8;
        Record r;
        r.header = fPSD.at(at);
        // 0x10 marks a play list; any other header is read as a selection list. There the item
        // count is byte 2 instead of byte 1, and the ID and links sit 2 bytes later.
        if (r.header == 0x10) {
            r.id = U16(fPSD, at + 2);
            r.previous = ListAt(U16(fPSD, at + 4));
            r.next = ListAt(U16(fPSD, at + 6));
            r.back = ListAt(U16(fPSD, at + 8));
            for (size_t i = 0; i < fPSD.at(at + 1); ++i)
                r.items.push_back(U16(fPSD, at + 14 + 2 * i));
        } else {
            r.id = U16(fPSD, at + 4);
            r.previous = ListAt(U16(fPSD, at + 6));
            r.next = ListAt(U16(fPSD, at + 8));
            r.back = ListAt(U16(fPSD, at + 10));
            r.fallback = ListAt(U16(fPSD, at + 12));
            r.timeout = ListAt(U16(fPSD, at + 14));
            r.wait = fPSD.at(at + 16);
            r.playItem = U16(fPSD, at + 18);
            // Selections are offsets of lists and go through ListAt, whereas the items of a play
            // list are plain numbers.
            for (size_t i = 0; i < fPSD.at(at + 2); ++i)
                r.items.push_back(ListAt(U16(fPSD, at + 20 + 2 * i)));
        }
        return r;
    }

private:
    // Held by reference, so a Descriptor must not outlive the Built it came from; the bytes are
    // its own copy.
    const CVCDListFactory& fFactory;
    std::vector<uint8_t> fPSD;
};

struct Built {
    // The order of the three calls matters: offsets depend on the finished lists, and MakePSD
    // fails with kErrParam while they are not calculated.
    explicit Built(std::vector<CVCDAssetTable::Entry> entries, int32_t level, bool fake = false)
        : assets(std::move(entries)), factory(&assets, level, fake)
    {
        factory.BuildAllLists();
        factory.CalculateAllListOffsets();
        psd = factory.MakePSD();
    }
    std::vector<uint16_t> Offsets() const
    {
        std::vector<uint16_t> offsets;
        for (int32_t id = 1; id < factory.GetNextListID(); ++id)
            offsets.push_back(factory.OffsetOfList(id));
        return offsets;
    }
    Descriptor Read() const { return Descriptor(factory, psd); }

    // Must stay declared before factory: members are initialised in this order, and factory is
    // given the address of assets.
    CVCDAssetTable assets;
    CVCDListFactory factory;
    std::vector<uint8_t> psd;
};

TEST(CVCDListFactory, TwoMoviesWithMenusLinkMenusChoicesAndTracks)
{
    // The black placeholder movie at the end gets no lists of its own.
    const Built disc({Movie(), VideoMovie(), Movie()}, CVCDListFactory::kMenus, true);
    // A selection list with up to two selections takes 20 + 4 = 24 bytes, or 3 units, so lists 1
    // to 4 fill 12 units. The two play lists take 16 bytes each and end at unit 16, byte 128; the
    // 8 bytes of the end list make 136.
    EXPECT_THAT(disc.Offsets(), ElementsAre(0, 3, 6, 9, 12, 14));
    EXPECT_EQ(disc.psd.size(), 136u);
    EXPECT_THAT(std::vector<uint8_t>(disc.psd.end() - 8, disc.psd.end()),
                ElementsAre(0x1F, 0, 0, 0, 0, 0, 0, 0));

    const Descriptor d = disc.Read();
    const Record menu = d.Read(1);
    EXPECT_EQ(menu.header, 0x18);
    EXPECT_EQ(menu.id, 1) << "only list 1 is kept in the offset table";
    // Lists 1 and 3 are the two menus, so previous and next both lead to the other one.
    EXPECT_EQ(menu.previous, 3);
    EXPECT_EQ(menu.next, 3);
    EXPECT_EQ(menu.back, 0);
    EXPECT_EQ(menu.fallback, 2);
    EXPECT_EQ(menu.timeout, 2);
    EXPECT_EQ(menu.wait, 30);
    EXPECT_EQ(menu.playItem, 1000);
    EXPECT_THAT(menu.items, ElementsAre(2, 4));

    const Record chosen = d.Read(2);
    EXPECT_EQ(chosen.id, 0x8002);
    EXPECT_EQ(chosen.next, 5);
    EXPECT_EQ(chosen.timeout, 5);
    EXPECT_EQ(chosen.wait, 2);
    EXPECT_EQ(chosen.playItem, 1001);
    EXPECT_TRUE(chosen.items.empty());
    EXPECT_EQ(d.Read(4).playItem, 1003);

    const Record first = d.Read(5);
    EXPECT_EQ(first.header, 0x10);
    // Movies are numbered from 2, so this is the first movie; pictures are numbered from 1000.
    EXPECT_THAT(first.items, ElementsAre(2));
    EXPECT_EQ(first.previous, 3);
    EXPECT_EQ(first.next, 3);
    EXPECT_EQ(first.back, 1);
    const Record second = d.Read(6);
    EXPECT_THAT(second.items, ElementsAre(3));
    EXPECT_EQ(second.previous, 1);
    EXPECT_EQ(second.next, 1);
    EXPECT_EQ(second.back, 3);
    for (int32_t id = 2; id <= 6; ++id)
        EXPECT_EQ(d.Read(id).id, 0x8000 | id) << "list " << id;
}

TEST(CVCDListFactory, SlideshowWithoutMenusStepsThroughItsPictures)
{
    const Built disc({Slideshow(3, 5)}, CVCDListFactory::kNoMenus);
    const Descriptor d = disc.Read();
    const Record one = d.Read(1), two = d.Read(2), three = d.Read(3);
    EXPECT_EQ(one.playItem, 1000);
    EXPECT_EQ(two.playItem, 1001);
    EXPECT_EQ(three.playItem, 1002);
    // Nothing comes before the first slide, so its previous and back links name itself. The last
    // slide's next and timeout links go round to list 1.
    EXPECT_EQ(one.previous, 1);
    EXPECT_EQ(one.back, 1);
    EXPECT_EQ(one.next, 2);
    EXPECT_EQ(one.timeout, 2);
    EXPECT_EQ(two.previous, 1);
    EXPECT_EQ(three.next, 1);
    EXPECT_EQ(three.timeout, 1);
    for (const Record& r : {one, two, three}) {
        EXPECT_EQ(r.wait, 5);
        EXPECT_EQ(r.fallback, 1);
    }
}

TEST(CVCDListFactory, MenuPagesOfASlideshowComeBeforeItsPictures)
{
    // Items 1 to 4 are the two menu pages of each asset; the slides follow as items 5 and 6.
    const Built disc({Slideshow(2, 7), Movie()}, CVCDListFactory::kMenus);
    const Descriptor d = disc.Read();
    // The menu lists take IDs 1 to 4, the slides 5 and 6, and the movie's play list 7.
    EXPECT_EQ(disc.factory.ListIDForAssetDisplay(1), 5);
    EXPECT_EQ(disc.factory.ListIDForAssetDisplay(2), 7);
    // Asset 2 is the first movie, and the slideshow before it uses up no movie number.
    EXPECT_EQ(disc.factory.PlayItemIDForVideo(2), 2);
    const Record slide = d.Read(5);
    EXPECT_EQ(slide.playItem, 1004);
    EXPECT_EQ(slide.previous, 1) << "back to the slideshow's menu";
    EXPECT_EQ(d.Read(6).playItem, 1005);
    EXPECT_EQ(d.Read(6).next, 3) << "on to the next asset's menu";
    EXPECT_EQ(d.Read(2).next, 5);
    EXPECT_THAT(d.Read(7).items, ElementsAre(2));
}

TEST(CVCDListFactory, AMovieFirstWithoutMenusGetsTheSpecialPlayList)
{
    const Built disc({VideoMovie(), Slideshow(2, 5), Movie()}, CVCDListFactory::kNoMenus);
    ASSERT_TRUE(disc.factory.HasSpecialPlayList());
    EXPECT_EQ(disc.factory.OffsetOfList(1), 0);
    EXPECT_EQ(disc.factory.OffsetOfList(2), 2) << "the first picture list follows the 16 bytes of list 1";
    const Descriptor d = disc.Read();
    const Record special = d.Read(1);
    EXPECT_EQ(special.header, 0x10);
    EXPECT_EQ(special.id, 1);
    EXPECT_THAT(special.items, ElementsAre(2));
    // Back leads to the first movie's own list, next to the second asset, and previous goes round
    // to the last.
    EXPECT_EQ(special.back, disc.factory.ListIDForAssetDisplay(1));
    EXPECT_EQ(special.next, disc.factory.ListIDForAssetDisplay(2));
    EXPECT_EQ(special.previous, disc.factory.ListIDForAssetDisplay(3));
    EXPECT_EQ(d.Read(2).playItem, 1000) << "the special list takes no segment item";

    // An MPEG file first does not count.
    const Built mpeg({Movie(), Slideshow(1, 5)}, CVCDListFactory::kNoMenus);
    EXPECT_FALSE(mpeg.factory.HasSpecialPlayList());
}

TEST(CVCDListFactory, WaitTimesAreCodedInSteps)
{
    // Up to 60 the code is the number of seconds; above that each step is 10 seconds, rounded
    // down, so 90 gives 60 + 30 / 10 = 63. The cap of 254 keeps long waits apart from 255, the
    // code for -1.
    const std::pair<int32_t, uint8_t> cases[] = {{-1, 255}, {0, 0},      {60, 60},    {61, 60},
                                                 {90, 63},  {2000, 254}, {2001, 254}, {100000, 254}};
    for (const auto& [seconds, code] : cases)
        EXPECT_EQ(CVCDSelectionList::TimeoutCode(seconds), code) << seconds << " seconds";
}

TEST(CVCDListFactory, NoListCrossesASectorAndTheGapStaysZero)
{
    // 85 pictures fill units 0 to 254; the 86th, of 20 bytes at byte 2040, would pass the boundary.
    const Built slides({Slideshow(86, 5)}, CVCDListFactory::kNoMenus);
    EXPECT_EQ(slides.factory.OffsetOfList(85), 252);
    EXPECT_EQ(slides.factory.OffsetOfList(86), 256);
    // 127 play lists of 16 bytes fill units 0 to 253; the 128th would end exactly on the boundary.
    const Built movies(std::vector<CVCDAssetTable::Entry>(129, Movie()), CVCDListFactory::kNoMenus);
    EXPECT_EQ(movies.factory.OffsetOfList(127), 252);
    // Units 254 and 255 would be just enough, yet the list moves to unit 256, byte 2048: ending on
    // the boundary counts as crossing it.
    EXPECT_EQ(movies.factory.OffsetOfList(128), 256);
    EXPECT_EQ(movies.factory.OffsetOfList(129), 258);
    for (size_t at = 254 * 8; at < 2048; ++at)
        ASSERT_EQ(movies.psd[at], 0) << "byte " << at;
    // The gap counts towards the size: list 129 starts at unit 258 and takes 16 bytes, followed by
    // the 8 of the end list.
    EXPECT_EQ(movies.psd.size(), 258u * 8 + 16 + 8);
}

TEST(CVCDListFactory, RefusesWhatItCannotDescribe)
{
    EXPECT_EQ(ErrorOf([] { CVCDListFactory(nullptr, 0, false); }), kErrNilPointer);

    const CVCDAssetTable picture({{Kind::kPicture, 0, 0}});
    CVCDListFactory withPicture(&picture, CVCDListFactory::kNoMenus, false);
    // The constructor accepts a table with a picture asset; the refusal comes only when the lists
    // are built.
    EXPECT_EQ(ErrorOf([&] { withPicture.BuildAllLists(); }), kErrNilPointer);

    const CVCDAssetTable none;
    CVCDListFactory empty(&none, CVCDListFactory::kMenus, false);
    empty.BuildAllLists();
    empty.CalculateAllListOffsets();
    // A table without assets passes the first two steps and fails only here.
    EXPECT_EQ(ErrorOf([&] { empty.MakePSD(); }), -1);

    const CVCDAssetTable one({Movie()});
    CVCDListFactory early(&one, CVCDListFactory::kMenus, false);
    early.BuildAllLists();
    EXPECT_EQ(ErrorOf([&] { early.MakePSD(); }), kErrParam) << "offsets not calculated yet";

    CVCDPlayList list;
    // 0x8000 is the flag bit itself, so this ID cannot be stored beside it. Setting it succeeds;
    // converting it for the disc fails.
    list.SetListID(0x8000);
    EXPECT_EQ(ErrorOf([&] { list.OnDiskListID(); }), kErrParam);
}

TEST(CVCDListFactory, MenuLevelOfADiscOfMoviesOnly)
{
    const CVCDAssetTable movies({Movie(), VideoMovie()});
    const CVCDAssetTable mixed({Movie(), Slideshow(1, 5)});
    // Only level 1 with nothing but movies is raised; a slideshow in the table or level 0 leaves
    // the level alone.
    EXPECT_EQ(CVCDListFactory::AdjustMenuLevel(movies, 1), 2);
    EXPECT_EQ(CVCDListFactory::AdjustMenuLevel(mixed, 1), 1);
    EXPECT_EQ(CVCDListFactory::AdjustMenuLevel(movies, 0), 0);
}

TEST(CVCDListFactory, WritesWholeFiles)
{
    const TempFolder folder;
    const Built disc({Movie(), Movie()}, CVCDListFactory::kMenus);
    const std::string psdPath = folder / "PSD.VCD", lotPath = folder / "LOT.VCD";
    // The temporary stream closes at the end of this statement, so the old text is on disk before
    // BuildPSD has to replace it.
    std::ofstream(psdPath) << "an older descriptor";
    disc.factory.BuildPSD(psdPath);
    CVCDListFactory::BuildLOT(lotPath);
    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(read(psdPath), disc.psd);
    const std::vector<uint8_t> lot = read(lotPath);
    ASSERT_EQ(lot.size(), 65536u);
    // Only the first four bytes are 0, the second pair being the offset of list 1. The rest is
    // 0xFF, which marks lists without an entry.
    EXPECT_THAT(std::vector<uint8_t>(lot.begin(), lot.begin() + 6), ElementsAre(0, 0, 0, 0, 0xFF, 0xFF));
    EXPECT_EQ(std::count(lot.begin(), lot.end(), 0xFF), 65536 - 4);
    // The parent folder does not exist, and BuildPSD must report that instead of returning
    // quietly.
    EXPECT_NE(ErrorOf([&] { disc.factory.BuildPSD(folder / "missing" / "PSD.VCD"); }), 0);
}

}  // namespace
