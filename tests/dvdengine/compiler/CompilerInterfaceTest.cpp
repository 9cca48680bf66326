/*
 * Drives the compilation interface through its void* handles, then casts those handles to the
 * concrete classes to check what was stored. Titles are reference counted: adding one to a
 * compilation leaves the caller's own reference in place, so the tests cancel the compilation
 * first and release their titles afterwards. Volumes and titles are put together in memory; only
 * the tests of copied files and of the menu folder look at the disk.
 */
#include "dvdengine/compiler/Compiler.h"

#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace dvdengine;
using ::testing::ElementsAre;

namespace {

// At 90,000 ticks a second a minute is 5,400,000 ticks, so a 32-bit tick count holds up to 795
// minutes.
constexpr uint32_t kMinute = 60 * 90000;

struct TitleShape {
    uint32_t minutes;
    uint32_t unseamlessInteriorCells;
};

// A source volume of one title set with one single-PGC title per shape.
DVDHandle* Volume(std::initializer_list<TitleShape> shapes)
{
    auto* handle = new DVDHandle;
    handle->dvd.vts[1] = std::make_unique<CVTSI>(1);
    handle->dvd.titleSetsInUse = 1;
    uint8_t number = 0;
    for (const TitleShape& shape : shapes) {
        ++number;
        CTT_SRP entry;
        entry.titleSet = 1;
        // The search entry and the program chain below get the same 1-based number, which ties the
        // two together.
        entry.titleInSet = number;
        handle->dvd.vmgm.titleSearch.titles.push_back(entry);
        auto srp = std::make_unique<CPGCI_SRP>();
        srp->titleNumber = number;
        srp->pgc.time.fps25 = true;
        srp->pgc.time.SetTicks(shape.minutes * kMinute);
        // First and last cells never count as breaks.
        srp->pgc.cells.resize(shape.unseamlessInteriorCells + 2);
        handle->dvd.vts[1]->titles.pgcs.push_back(std::move(srp));
    }
    return handle;
}

std::vector<uint32_t> MainTitles(DVDHandle* handle)
{
    uint32_t titles[16] = {}, count = 0;
    EXPECT_EQ(GetMainTitles(handle, titles, &count), S_OK);
    // The handle ends here, so each Volume serves one query; the title numbers survive in the
    // local array.
    CloseDVD(handle);
    return {titles, titles + count};
}

CCachedTitle* NewTitle()
{
    void* cached = nullptr;
    // Nothing here creates movie.avi, and S_OK is still expected. The caller owns the title and
    // has to release it.
    EXPECT_EQ(CacheVideo(kVideoKindAVI, L"movie.avi", false, &cached), S_OK);
    return static_cast<CCachedTitle*>(cached);
}

}  // namespace

TEST(CompilerInterface, MainTitlesByLengthAndBreaks)
{
    // Title 2 is the longer one, 14 minutes against 10, yet title 1 alone is expected.
    EXPECT_THAT(MainTitles(Volume({{10, 0}, {14, 0}})), ElementsAre(1u));
    EXPECT_THAT(MainTitles(Volume({{100, 0}, {90, 0}, {70, 0}})), ElementsAre(1u, 2u));
    // Nine breaks make the hour score six minutes, below the half hour; it is still long enough.
    EXPECT_THAT(MainTitles(Volume({{60, 9}, {30, 0}})), ElementsAre(2u, 1u));
    // With three breaks instead of nine, the hour ranks first again and the half hour drops out.
    EXPECT_THAT(MainTitles(Volume({{60, 3}, {30, 0}})), ElementsAre(1u));
}

TEST(CompilerInterface, CompilationsHoldAtMost36TitlesAndButtons)
{
    void* compilation = nullptr;
    ASSERT_EQ(BeginCompilation(&compilation), S_OK);
    CCachedTitle* title = NewTitle();
    // One title may be added repeatedly; it fills all 36 places, and each round adds one button as
    // well.
    for (int i = 0; i < 36; ++i) {
        EXPECT_EQ(AddTitleToCompilation(compilation, title, 0x1FF, 0xFF, ~0u, 0, 0), S_OK);
        EXPECT_EQ(SetCompilationMenuButton(compilation, i, i, 10, 10, 0, 0, 0), S_OK);
    }
    EXPECT_EQ(AddTitleToCompilation(compilation, title, 0x1FF, 0xFF, ~0u, 0, 0), E_FAIL);
    // Index 0 is already in use, but the call counts as a 37th button and does not replace the
    // first.
    EXPECT_EQ(SetCompilationMenuButton(compilation, 0, 0, 1, 1, 0, 0, 0), E_FAIL);
    auto* compiler = static_cast<CCompiler*>(compilation);
    EXPECT_EQ(compiler->titleCount, 36u);
    EXPECT_EQ(compiler->buttonCount, 36u);
    // An end of zero means no limit. It is stored as kKeepToEnd, both in the compilation's entry
    // and in the caller's title.
    EXPECT_EQ(compiler->titles[0]->keepEnd, kKeepToEnd);
    EXPECT_EQ(title->keepEnd, kKeepToEnd);
    EXPECT_EQ(CancelCompilation(compilation), S_OK);
    EXPECT_EQ(DeleteCachedTitle(title), S_OK);
}

TEST(CompilerInterface, NavigationSettings)
{
    struct Case {
        uint32_t given, stored;
    };
    // DVD-Video reads a still time of 255 as a still without end. Zero maps to that value, while
    // larger finite times stop at 254: 300 becomes 254 and does not turn endless.
    for (const Case c : {Case{0, 255}, Case{300, 254}, Case{20, 20}, Case{254, 254}}) {
        void* compilation = nullptr;
        BeginCompilation(&compilation);
        EXPECT_EQ(CompSetNavigation(compilation, 5, 0, c.given), S_OK);
        auto* compiler = static_cast<CCompiler*>(compilation);
        EXPECT_EQ(compiler->stillTime, c.stored);
        // The setting is kept as a flag, so 5 is stored as 1.
        EXPECT_EQ(compiler->navigation1, 1);
        EXPECT_EQ(compiler->navigation2, 0);
        CancelCompilation(compilation);
    }
}

TEST(CompilerInterface, CopiedFilesGoWithTheLastClone)
{
    TempFolder temp;
    const fs::path folder = temp / "copy";
    fs::create_directory(folder);
    WriteText(folder / "VTS_03_1.VOB", "one");
    WriteText(folder / "VTS_03_2.VOB", "two");
    WriteText(folder / "VTS_03_4.VOB", "after a gap");
    WriteText(folder / "video.mp4", "not ours");

    auto* title = new CCachedTitle;
    // The 3 is the title set number, which makes the VTS_03_n.VOB files in the folder belong to
    // this title.
    title->vobFiles = {folder.wstring(), 3};
    CCachedTitle* clone = title->Clone();
    // The clone shares the files, so this first release must leave them in place.
    title->Release();
    EXPECT_TRUE(fs::exists(folder / "VTS_03_1.VOB"));
    clone->Release();
    EXPECT_FALSE(fs::exists(folder / "VTS_03_1.VOB"));
    EXPECT_FALSE(fs::exists(folder / "VTS_03_2.VOB"));
    // Deletion stops at the first part that is missing, and the folder stays while it holds files.
    EXPECT_TRUE(fs::exists(folder / "VTS_03_4.VOB"));
    EXPECT_TRUE(fs::exists(folder / "video.mp4"));

    // With the last files gone, releasing a title that names the empty folder removes the folder
    // itself.
    fs::remove(folder / "VTS_03_4.VOB");
    fs::remove(folder / "video.mp4");
    auto* alone = new CCachedTitle;
    alone->vobFiles = {folder.wstring(), 3};
    alone->Release();
    EXPECT_FALSE(fs::exists(folder));
}

TEST(CompilerInterface, ACloneHasItsOwnVobusAndCells)
{
    auto* title = new CCachedTitle;
    title->pgcs = std::make_unique<CPGCI_LU>();
    auto srp = std::make_unique<CPGCI_SRP>();
    CC_PBI cell;
    for (uint32_t i = 0; i < 3; ++i) {
        CVOBUExt* vobu = title->AppendVOBU();
        vobu->sector = i * 10;
        vobu->vobId = 2;
        vobu->cellId = 4;
        // The cell spans the whole list: its first pointer is set once and its last pointer moves
        // on with each new VOBU.
        if (i == 0)
            cell.firstVOBU = vobu;
        cell.lastVOBU = vobu;
    }
    srp->pgc.cells.push_back(cell);
    title->pgcs->pgcs.push_back(std::move(srp));

    CCachedTitle* clone = title->Clone();
    const CC_PBI& copied = clone->pgcs->pgcs[0]->pgc.cells[0];
    EXPECT_EQ(copied.firstVOBU, clone->vobus);
    EXPECT_EQ(copied.lastVOBU->sector, 20u);
    // Two steps back from the last of three nodes must reach the head of the clone's own list.
    EXPECT_EQ(copied.lastVOBU->Prev()->Prev(), clone->vobus);
    // The source cell's ids were not set; the clone takes 2 and 4 from the VOBUs.
    EXPECT_EQ(copied.vobId, 2);
    EXPECT_EQ(copied.cellId, 4);
    // Once the source is gone, a pointer still leading into its list would dangle, so the next
    // read proves that the clone's cells were redirected.
    title->Release();
    EXPECT_EQ(clone->pgcs->pgcs[0]->pgc.cells[0].lastVOBU->sector, 20u);

    // A cell that points outside the list cannot be cloned.
    CVOBUExt stray;
    clone->pgcs->pgcs[0]->pgc.cells[0].lastVOBU = &stray;
    EXPECT_THROW(clone->Clone(), int);
    clone->Release();
}

TEST(CompilerInterface, MenuFileNameIsPrivateAndStandardFollowsTheFirstDvdTitle)
{
    void* compilation = nullptr;
    BeginCompilation(&compilation);
    auto* dvdTitle = new CCachedTitle;
    dvdTitle->pgcs = std::make_unique<CPGCI_LU>();
    dvdTitle->pgcs->pgcs.push_back(std::make_unique<CPGCI_SRP>());
    dvdTitle->pgcs->pgcs[0]->pgc.time.fps25 = true;
    CCachedTitle* video = NewTitle();
    AddTitleToCompilation(compilation, video, 0x1FF, 0xFF, ~0u, 0, 0);
    AddTitleToCompilation(compilation, dvdTitle, 0x1FF, 0xFF, ~0u, 0, 0);
    const uint32_t palette[16] = {7, 6, 5};
    // The settings checked below are stored even though the call returns 0xFFFFFFFF for the null
    // bitmap.
    EXPECT_EQ(SetCompilationMenuBitmap(compilation, nullptr, nullptr, palette, 0),
              static_cast<HRESULT>(0xFFFFFFFF));
    auto* compiler = static_cast<CCompiler*>(compilation);
    // A standard of 0 follows the first title with program chains. That is the second one added,
    // at 25 frames per second, so the AVI title is passed over.
    EXPECT_EQ(compiler->pal, 1);
    EXPECT_EQ(compiler->palette[2], 5u);
    // The path is copied because it is needed again after CancelCompilation has ended the
    // compiler.
    const fs::path menu(compiler->menuFile);
    EXPECT_EQ(menu.filename(), "DMA");
    struct stat info {};
    ASSERT_EQ(stat(menu.parent_path().c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: access for the owner only.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // A standard of 2 overrides the title's 25 frames per second.
    EXPECT_EQ(SetCompilationMenuBitmap(compilation, nullptr, nullptr, palette, 2),
              static_cast<HRESULT>(0xFFFFFFFF));
    EXPECT_EQ(compiler->pal, 0);
    CancelCompilation(compilation);
    EXPECT_FALSE(fs::exists(menu.parent_path()));
    video->Release();
    dvdTitle->Release();
}

TEST(CompilerInterface, AKeptPartNeedsExactlyOneAngle)
{
    void* compilation = nullptr;
    BeginCompilation(&compilation);
    auto* title = new CCachedTitle;
    title->pgcs = std::make_unique<CPGCI_LU>();
    title->pgcs->pgcs.push_back(std::make_unique<CPGCI_SRP>());
    // Mask 0x003 keeps two angles, and the start of one minute makes this a partial title. The
    // refusal is expected from the prepare step.
    AddTitleToCompilation(compilation, title, 0x003, 0xFF, ~0u, 60 * 90000, 0);
    EXPECT_EQ(CompPrepareCompilation(compilation, 1u << 30, nullptr, 0, nullptr, nullptr), E_FAIL);
    CancelCompilation(compilation);
    title->Release();
}

TEST(CompilerInterface, NullArgumentsAreRefused)
{
    int32_t kind = 0;
    EXPECT_EQ(CacheGetType(nullptr, &kind), E_POINTER);
    // The address only stands for a handle that is not null. It is no title, so the null result
    // pointer has to be noticed before the handle is read.
    EXPECT_EQ(CacheGetType(reinterpret_cast<void*>(&kind), nullptr), E_POINTER);
    EXPECT_EQ(DeleteCachedTitle(nullptr), S_OK);
    EXPECT_EQ(CloseDVD(nullptr), S_OK);
    EXPECT_EQ(CancelCompilation(nullptr), S_OK);
    // The 9s show which results are written: for a title from a video file the set becomes 0 and
    // the number is left alone.
    uint32_t set = 9, number = 9;
    CCachedTitle* video = NewTitle();
    EXPECT_EQ(GetOriginalValues(video, &set, &number), S_OK);
    EXPECT_EQ(set, 0u);
    EXPECT_EQ(number, 9u);
    EXPECT_EQ(CacheGetType(video, &kind), S_OK);
    EXPECT_EQ(kind, kVideoKindAVI);
    video->Release();
}
