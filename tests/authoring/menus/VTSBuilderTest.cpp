// The VIDEO_TS builder over title VOBs that ffmpeg makes from grainy footage, judged by the DVD tools:
// lsdvd lists what the information files say, dvdunauthor reads the chains and commands back, libdvdread
// walks every navigation pack and libdvdnav plays the disc from first play through its menus.
#include "authoring/menus/CVTSBuilder.h"
#include "authoring/menus/UDVDMenuSettings.h"
#include "authoring/themes/CPSFile.h"
#include "authoring/themes/CVeskoTheme.h"
#include "authoring/themes/UVeskoThemes.h"
#include "core/LException.h"
#include "platform/Errors.h"

#include "../AuthoredStreams.h"
#include "MenuFonts.h"
#include "support/PlantedLinks.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/dvd/Player.h"

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/nav_read.h>
#include <gmock/gmock.h>

#include <map>
#include <random>
#include <regex>

namespace fs = std::filesystem;
using namespace authoring_test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

constexpr size_t kSector = 2048;

fs::path SourceFolder()
{
    return ProgramFolder().parent_path() / fs::path(__FILE__).parent_path();
}

// A picture with grain, as a preview of footage would look.
QImage GrainyPicture(int width, int height, unsigned seed)
{
    QImage picture(width, height, QImage::Format_ARGB32);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> grain(-18, 18);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int base = 40 + 150 * x / width;
            row[x] = qRgb(std::clamp(base + grain(random), 0, 255), std::clamp(90 + grain(random), 0, 255),
                          std::clamp(200 - base / 2 + grain(random), 0, 255));
        }
    }
    return picture;
}

// An item of a project as the menus see it.
class TestAsset : public DVDMenuAsset {
public:
    TestAsset(Kind kind, std::string name, unsigned seed) : fKind(kind), fName(std::move(name)), fSeed(seed)
    {
    }

    Kind GetMenuKind() const override { return fKind; }
    QImage GetPreview() override { return GrainyPicture(160, 120, fSeed); }
    TCFString GetAssetDescription(int32_t n) const override
    {
        return n == 1 ? TCFString(fName) : n == 2 ? TCFString("0:06") : TCFString();
    }
    int32_t GetItemCount() const override { return slides > 0 ? slides : int32_t(songs.size()); }
    TCFString GetItemDescription(int32_t item, int32_t n) const override
    {
        if (slides > 0)
            return n == 1 ? TCFString::CFPrintf("Slide %d", int(item)) : TCFString();
        return n == 1 ? songs[size_t(item - 1)].title : TCFString();
    }
    Song GetNthSong(int32_t n) const override { return songs[size_t(n - 1)]; }
    QImage GetItemPreview(int32_t item) override
    {
        return GrainyPicture(160, 120, fSeed * 100 + unsigned(item));
    }
    bool HasMediaDescription() const override { return true; }
    QImage GetPreviewAtTime(int64_t ticks) override
    {
        return GrainyPicture(160, 120, fSeed + unsigned(ticks));
    }

    std::vector<Song> songs;
    int32_t slides = 0;

private:
    Kind fKind;
    std::string fName;
    unsigned fSeed = 0;
};

DVDMenuAsset::Song MakeSong(const char* artist, const char* album, const char* title)
{
    DVDMenuAsset::Song song;
    song.artist = TCFString(artist);
    song.album = TCFString(album);
    song.title = TCFString(title);
    return song;
}

// The navigation pack of each VOBU of title set `set`'s menu (0: the manager's) or title VOBs, as
// libdvdread reads them, walking by their end addresses. Stops at a pack it cannot read; `blocks` is
// the size of the VOBs.
struct Vobu {
    uint32_t sector = 0;
    pci_t pci{};
    dsi_t dsi{};
};

std::vector<Vobu> ReadVobus(const fs::path& disc, int set, uint32_t& blocks)
{
    std::vector<Vobu> vobus;
    dvd_reader_t* dvd = DVDOpen(disc.c_str());
    if (!dvd)
        return vobus;
    if (dvd_file_t* file = DVDOpenFile(dvd, set, set == 0 ? DVD_READ_MENU_VOBS : DVD_READ_TITLE_VOBS)) {
        blocks = uint32_t(DVDFileSize(file));
        std::vector<uint8_t> pack(kSector);
        for (uint32_t sector = 0; sector < blocks && DVDReadBlocks(file, int(sector), 1, pack.data()) == 1;) {
            Vobu vobu;
            vobu.sector = sector;
            navRead_PCI(&vobu.pci, pack.data() + 0x2D);
            navRead_DSI(&vobu.dsi, pack.data() + 0x407);
            vobus.push_back(vobu);
            sector += vobu.dsi.dsi_gi.vobu_ea + 1;
        }
        DVDCloseFile(file);
    }
    DVDClose(dvd);
    return vobus;
}

std::vector<Vobu> ReadVobus(const fs::path& disc, int set)
{
    uint32_t blocks = 0;
    return ReadVobus(disc, set, blocks);
}

int32_t ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const LException& e) {
        return e.GetErrorCode();
    }
    return 0;
}

// Three titles of different lengths and sizes, made once: a grainy full-size one in chapters of five
// VOBUs, a half-size one and a short one without sound.
class VTSBuilderDisc : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sFolder = new TempFolder();
        const fs::path titles = *sFolder / "titles";
        fs::create_directories(titles);
        // The grain is seeded, so that every run builds its discs from the same pictures.
        Encode(titles / "VTS_01_1.VOB",
               "mandelbrot=size=360x288:rate=25,scale=720:576,noise=alls=14:allf=t+u:all_seed=1", 6, true,
               12);
        Encode(titles / "VTS_02_1.VOB", "testsrc2=size=352x288:rate=25,noise=alls=10:allf=t:all_seed=2", 3,
               true, 12);
        Encode(titles / "VTS_03_1.VOB",
               "cellauto=size=720x576:rate=25:seed=3,noise=alls=20:allf=t:all_seed=3", 2, false, 12);
        AuthorNavPacks(titles / "VTS_01_1.VOB", 5);
        AuthorNavPacks(titles / "VTS_02_1.VOB", 2);
        AuthorNavPacks(titles / "VTS_03_1.VOB", 100);
        ShellOutput(Quoted((SourceFolder() / "../../../tools/make-layered-fixtures").string()) + " " +
                    Quoted(sFolder->Path().string()) + " rgb-8-rle");
    }

    static void TearDownTestSuite()
    {
        delete sFolder;
        sFolder = nullptr;
    }

    // A disc folder holding copies of the first `count` title VOBs, and their descriptions.
    static std::vector<CDVDTitleInfo> TitlesIn(const fs::path& ts, int count)
    {
        fs::create_directories(ts);
        std::vector<CDVDTitleInfo> titles(static_cast<size_t>(count));
        for (int t = 1; t <= count; ++t) {
            const std::string name = "VTS_0" + std::to_string(t) + "_1.VOB";
            fs::copy_file(*sFolder / "titles" / name, ts / name, fs::copy_options::overwrite_existing);
            CDVDTitleInfo& title = titles[size_t(t - 1)];
            UDVDTitleInfo::SetInfoFromVobFile(TFSSpec::FromPOSIXPath((ts / name).string()), title);
            title.titleNumber = t;
            title.vobFile = TFSSpec::FromPOSIXPath((ts / name).string());
        }
        return titles;
    }

    // A theme with a layered file and no layouts: enough for discs without menus.
    static CVeskoTheme PlainTheme()
    {
        CVeskoTheme theme;
        theme.file = std::make_shared<CPSFile>(TFSSpec::FromPOSIXPath((*sFolder / "rgb-8-rle.psd").string()));
        return theme;
    }

    // One of our themes, checked and measured, with its file open.
    static fs::path SlateThemeFile() { return SourceFolder() / "../../../resources/themes/plain-slate.psd"; }

    static CVeskoTheme SlateTheme()
    {
        const TFSSpec spec = TFSSpec::FromPOSIXPath(SlateThemeFile().string());
        CVeskoTheme theme;
        const CPSFile file(spec);
        EXPECT_TRUE(UVeskoThemes::ValidateThemePSFile(file, theme));
        theme.file = std::make_shared<CPSFile>(spec);
        return theme;
    }

    static TempFolder* sFolder;
};

TempFolder* VTSBuilderDisc::sFolder = nullptr;

TEST(VTSBuilderNames, OnlyTheNamesOfAVideoFolderAreTaken)
{
    struct Case {
        const char* name;
        bool taken;
    };
    for (const Case& c :
         {Case{"VIDEO_TS.IFO", true}, Case{"video_ts.bup", true}, Case{"VTS_03_0.IFO", true},
          Case{"vts_07_1.vob", true}, Case{"VTS_01_0.NVD", true}, Case{"VTS_12_3.nvi", true},
          Case{"VTS_1_0.IFO", false}, Case{"VIDEO_TS.XYZ", false}, Case{"VTS_A1_0.IFO", false},
          Case{"VTS_01-0.IFO", false}, Case{"VIDEO_TS.VOB.tmp", false}, Case{"AUDIO_TS.IFO", false}})
        EXPECT_EQ(CVTSBuilder::IsVTSName(TCFString(c.name)), c.taken) << c.name;
}

TEST(VTSBuilderSongs, SongsOfOneArtistInAnyCaseFormOneGroupInCollectionOrder)
{
    std::vector<DVDSongInfo> songs;
    const auto add = [&songs](const char* artist, const char* album, const char* title, int number) {
        songs.push_back(UDVDMenu::MakeSongInfo(MakeSong(artist, album, title), 1, number));
    };
    add("x", "Tides", "b", 1);
    add("X", "tides", "A", 2);
    add("", "", "", 3);
    add("Wren", "Tides", "a", 4);
    add("", "", "", 5);
    const DVDSongIndexes indexes = UDVDMenu::CreateSongIndexes(songs);

    // A song without texts shows the fallbacks and groups with the others that lack them.
    EXPECT_EQ(songs[2].artist, UDVDMenu::GetMusicMenuText(UDVDMenu::kUnknownArtistText));
    EXPECT_EQ(songs[2].album, UDVDMenu::GetMusicMenuText(UDVDMenu::kUnknownAlbumText));
    EXPECT_EQ(songs[2].title, UDVDMenu::GetMusicMenuText(UDVDMenu::kUnknownTitleText));
    EXPECT_FALSE(songs[2].artist.IsEmpty());
    // Artists: "Unknown Artist" (3, 5 in collection order), "Wren", "x"/"X" as one artist.
    EXPECT_THAT(indexes.artistGroups, ElementsAre(ElementsAre(2u, 4u), ElementsAre(3u), ElementsAre(1u, 0u)));
    // "Tides" and "tides" are one album, ordered by title inside it; "A" and "a" keep their order.
    EXPECT_THAT(indexes.albumGroups, ElementsAre(ElementsAre(1u, 3u, 0u), ElementsAre(2u, 4u)));
    EXPECT_THAT(indexes.byTitle, ElementsAre(1u, 3u, 0u, 2u, 4u));
    EXPECT_THAT(indexes.artistIds, ElementsAre(0x10003u, 0x10005u, 0x10004u, 0x10002u, 0x10001u));
}

TEST(VTSBuilderPages, TheTitlePagePlanNumbersPagesAndCells)
{
    // Seven titles, four a page.
    UDVDMenu::TitlePagePlan plan{7, 4, false, false};
    EXPECT_EQ(plan.Pages(), 2);
    EXPECT_EQ(plan.Cells(), 2);
    EXPECT_EQ(plan.ParentOfAsset(5), 2);
    plan.rendered = true;
    // Page 1: 4 titles and forward; page 2: 3 titles and backward.
    EXPECT_EQ(plan.ButtonsOnPage(0), 5);
    EXPECT_EQ(plan.ButtonsOnPage(1), 4);
    EXPECT_EQ(plan.Cells(), 9);
    EXPECT_EQ(plan.FirstCellOfPage(1), 6);
    plan.smart = true;
    EXPECT_EQ(plan.Cells(), 15);
    EXPECT_EQ(plan.ParentOfCategory(0), 5);
    // With more pages: asset 9 sits on the third page, behind two pages of extra buttons.
    UDVDMenu::TitlePagePlan many{12, 4, true, true};
    EXPECT_EQ(many.ParentOfAsset(9), 19);
    EXPECT_EQ(UDVDMenu::PageCount(14, 6), 3);
    // A chapter 1 h 2 min 3.5 s after the first.
    EXPECT_EQ(UDVDMenu::ChapterStartText(int64_t(3723.5 * 90000)), TCFString("1:02:03"));
    EXPECT_EQ(UDVDMenu::ChapterStartText(0), TCFString("00:00"));
    EXPECT_EQ(UDVDMenu::PageCount(0, 6), 0);
}

TEST_F(VTSBuilderDisc, AnEmptyListWritesNothing)
{
    TempFolder disc;
    std::vector<DVDMenuAsset*> assets;
    std::vector<CDVDTitleInfo> titles;
    const CVeskoTheme theme = PlainTheme();
    CVTSBuilder builder(TCFString("Nothing"), assets, titles, TFSSpec::FromPOSIXPath(disc.Path().string()),
                        CVTSBuilder::kBlankMenu, 0, &theme);
    EXPECT_EQ(ErrorOf([&] { builder.BuildVTS(true); }), kErrParam);
    EXPECT_TRUE(fs::is_empty(disc.Path()));
}

// Beyond 99 assets there are no title sets.
TEST_F(VTSBuilderDisc, AHundredAssetsMakeNinetyNineTitleSets)
{
    TempFolder disc;
    const CDVDTitleInfo one = TitlesIn(disc.Path(), 3)[2];
    std::vector<CDVDTitleInfo> titles;
    TestAsset asset(DVDMenuAsset::Kind::kMovie, "Clip", 1);
    std::vector<DVDMenuAsset*> assets(100, &asset);
    for (int t = 1; t <= 100; ++t) {
        char name[16];
        std::snprintf(name, sizeof name, "VTS_%02d_1.VOB", t);
        if (t > 3 && t < 100)
            fs::create_hard_link(disc / "VTS_03_1.VOB", disc / name);
        titles.push_back(one);
        titles.back().titleNumber = t;
        titles.back().vobFile = TFSSpec::FromPOSIXPath((disc / name).string());
    }
    const CVeskoTheme theme = PlainTheme();
    CVTSBuilder builder(TCFString("Clips"), assets, titles, TFSSpec::FromPOSIXPath(disc.Path().string()),
                        CVTSBuilder::kBlankMenu, 0, &theme);
    EXPECT_EQ(builder.GetTitleSetCount(), 99);
    builder.BuildVTS(false);
    EXPECT_TRUE(fs::exists(disc / "VTS_99_0.IFO"));
    EXPECT_TRUE(fs::exists(disc / "VTS_99_0.BUP"));
    EXPECT_FALSE(fs::exists(disc / "VTS_100_0.IFO"));
    const std::string listing = ShellOutput("lsdvd " + Quoted(disc.Path().string()) + " 2>&1");
    EXPECT_THAT(listing, HasSubstr("Title: 99,"));
    EXPECT_THAT(listing, ::testing::Not(HasSubstr("Title: 100")));
}

// The builder takes the registry's current theme: a wide theme makes 16:9 stills, and without any theme
// there is nothing to build with.
TEST_F(VTSBuilderDisc, TheCurrentThemeDecidesTheMenuShape)
{
    std::vector<DVDMenuAsset*> assets;
    std::vector<CDVDTitleInfo> titles;
    const TFSSpec folder = TFSSpec::FromPOSIXPath(sFolder->Path().string());
    TempFolder none;
    UVeskoThemes::SetThemeDirsForTesting({none.Path().string()});
    UVeskoThemes::ResetThemes();
    EXPECT_EQ(
        ErrorOf([&] { CVTSBuilder(TCFString("x"), assets, titles, folder, CVTSBuilder::kBlankMenu, 0); }),
        kErrNilPointer);
    UVeskoThemes::SetThemeDirsForTesting({(SourceFolder() / "../../../resources/themes").string()});
    UVeskoThemes::ResetThemes();
    const CVeskoTheme* current = UVeskoThemes::GetCurrentTheme();
    ASSERT_NE(current, nullptr);
    ASSERT_NE(current->GetFile(), nullptr);
    const CVTSBuilder builder(TCFString("x"), assets, titles, folder, CVTSBuilder::kBlankMenu, 0);
    EXPECT_EQ(builder.GetDisplayAspect(), current->GetFile()->GetDisplayAspectRatio() > 1.5 ? 3 : 2);
    UVeskoThemes::SetThemeDirsForTesting({});
    UVeskoThemes::ResetThemes();
}

// Smart music menus need songs: without a music folder the option is dropped; with one its songs are
// collected with their asset's position and their number.
TEST_F(VTSBuilderDisc, SmartMenusAreMadeOnlyForSongs)
{
    NeedFonts();
    std::vector<CDVDTitleInfo> titles(2);
    TestAsset movie(DVDMenuAsset::Kind::kMovie, "Beach", 1);
    TestAsset music(DVDMenuAsset::Kind::kMusicFolder, "Songs", 2);
    music.songs = {MakeSong("Wren", "Tides", "Gulls"), MakeSong("Wren", "Tides", "Rope")};
    const CVeskoTheme theme = SlateTheme();
    const TFSSpec folder = TFSSpec::FromPOSIXPath(sFolder->Path().string());
    const int32_t options = CVTSBuilder::kSmartMusicMenus | CVTSBuilder::kChapterMenus;
    std::vector<DVDMenuAsset*> movies{&movie, &movie};
    const CVTSBuilder without(TCFString("x"), movies, titles, folder, CVTSBuilder::kSubpictureHighlights,
                              options, &theme);
    EXPECT_EQ(without.GetOptions(), CVTSBuilder::kChapterMenus);
    EXPECT_TRUE(without.GetSongs().empty());
    std::vector<DVDMenuAsset*> both{&movie, &music};
    const CVTSBuilder with(TCFString("x"), both, titles, folder, CVTSBuilder::kSubpictureHighlights, options,
                           &theme);
    EXPECT_EQ(with.GetOptions(), options);
    ASSERT_EQ(with.GetSongs().size(), 2u);
    EXPECT_EQ(with.GetSongs()[1].identifier, 0x20002u);
    EXPECT_THAT(with.GetSongIndexes().titleIds, ElementsAre(0x20001u, 0x20002u));
}

TEST_F(VTSBuilderDisc, ABuilderWithoutAThemeFileRefuses)
{
    std::vector<DVDMenuAsset*> assets;
    std::vector<CDVDTitleInfo> titles;
    const CVeskoTheme empty;
    EXPECT_EQ(ErrorOf([&] {
                  CVTSBuilder(TCFString("x"), assets, titles,
                              TFSSpec::FromPOSIXPath(sFolder->Path().string()), CVTSBuilder::kBlankMenu, 0,
                              &empty);
              }),
              kErrNilPointer);
}

// A movie whose picture cannot be had.
class PictureLessAsset : public TestAsset {
public:
    PictureLessAsset(const char* name, unsigned seed) : TestAsset(Kind::kMovie, name, seed) {}
    QImage GetPreview() override { return QImage(); }
};

// A build that fails part way leaves the folder as it found it: an earlier build's files stay, and no
// new menu VOB or information file is left.
TEST_F(VTSBuilderDisc, AFailedBuildLeavesNoMenuOrInformationFiles)
{
    NeedFonts();
    TempFolder disc;
    std::vector<CDVDTitleInfo> titles = TitlesIn(disc.Path(), 2);
    WriteText(disc / "VIDEO_TS.IFO", "earlier");
    WriteText(disc / "VTS_07_0.IFO", "earlier");
    TestAsset beach(DVDMenuAsset::Kind::kMovie, "Beach", 1);
    // Rendered highlights need a picture of every title.
    PictureLessAsset harbour("Harbour", 2);
    std::vector<DVDMenuAsset*> assets{&beach, &harbour};
    const CVeskoTheme theme = SlateTheme();
    const TFSSpec folder = TFSSpec::FromPOSIXPath(disc.Path().string());
    CVTSBuilder rendered(TCFString("x"), assets, titles, folder, CVTSBuilder::kRenderedHighlights, 0, &theme);
    EXPECT_EQ(ErrorOf([&] { rendered.BuildVTS(true); }), kErrParam);
    CVTSBuilder unknown(TCFString("x"), assets, titles, folder, 3, 0, &theme);
    EXPECT_EQ(ErrorOf([&] { unknown.BuildVTS(true); }), kErrParam);
    EXPECT_THAT(SortedNames(disc.Path()),
                ElementsAre("VIDEO_TS.IFO", "VTS_01_1.VOB", "VTS_02_1.VOB", "VTS_07_0.IFO"));
    EXPECT_EQ(ReadText(disc / "VIDEO_TS.IFO"), "earlier");
}

// Each file of the folder is written aside under a name nobody could plant: links at the ".tmp" names
// the files once took, and at the other names writers have used, are never followed, whether the build
// fails or finishes, and lsdvd reads the finished folder.
TEST_F(VTSBuilderDisc, LinksPlantedAtTheFilesAsideNamesAreNeverWrittenThrough)
{
    NeedFonts();
    TempFolder disc;
    std::vector<CDVDTitleInfo> titles = TitlesIn(disc.Path(), 2);
    std::vector<std::string> names;
    // The usual names hold the ".tmp" names the files once took.
    for (const char* file : {"VIDEO_TS.VOB", "VIDEO_TS.IFO", "VIDEO_TS.BUP", "VTS_01_0.IFO", "VTS_02_0.BUP"})
        for (const std::string& usual : PlantedLinks::UsualAsideNames(file))
            names.push_back(usual);
    const PlantedLinks planted(disc.Path(), names);
    TestAsset beach(DVDMenuAsset::Kind::kMovie, "Beach", 1);
    TestAsset harbour(DVDMenuAsset::Kind::kMovie, "Harbour", 2);
    std::vector<DVDMenuAsset*> assets{&beach, &harbour};
    const CVeskoTheme theme = SlateTheme();
    const TFSSpec folder = TFSSpec::FromPOSIXPath(disc.Path().string());
    const size_t before = SortedNames(disc.Path()).size();
    // A rendered menu needs a picture of every title: without one the build fails half-way.
    PictureLessAsset market("Market", 2);
    std::vector<DVDMenuAsset*> failing{&beach, &market};
    CVTSBuilder unfinished(TCFString("x"), failing, titles, folder, CVTSBuilder::kRenderedHighlights, 0,
                           &theme);
    EXPECT_NE(ErrorOf([&] { unfinished.BuildVTS(true); }), kNoErr);
    EXPECT_TRUE(planted.Untouched());
    EXPECT_EQ(SortedNames(disc.Path()).size(), before);
    CVTSBuilder builder(TCFString("Summer"), assets, titles, folder, CVTSBuilder::kBlankMenu, 0, &theme);
    builder.BuildVTS(true);
    EXPECT_TRUE(planted.Untouched());
    EXPECT_EQ(SortedNames(disc.Path()).size(), before + 7);
    const std::string listing = ShellOutput("lsdvd " + Quoted(disc.Path().string()) + " 2>&1");
    EXPECT_THAT(listing, HasSubstr("Title: 02,"));
}

// Without menus: one blank cell, and each entry into it plays the next title.
class BlankMenuDisc : public VTSBuilderDisc {
protected:
    static void SetUpTestSuite()
    {
        VTSBuilderDisc::SetUpTestSuite();
        const fs::path ts = Disc() / "VIDEO_TS";
        sTitles = new std::vector<CDVDTitleInfo>(TitlesIn(ts, 3));
        // Left from an earlier build: stale files go, others stay.
        for (const char* stale : {"VTS_07_0.IFO", "vts_09_1.vob", "VTS_1_0.IFO", "VIDEO_TS.XYZ"})
            WriteText(ts / stale, "stale");
        TestAsset beach(DVDMenuAsset::Kind::kMovie, "Beach", 1);
        TestAsset harbour(DVDMenuAsset::Kind::kMovie, "Harbour", 2);
        TestAsset market(DVDMenuAsset::Kind::kMovie, "Market", 3);
        std::vector<DVDMenuAsset*> assets{&beach, &harbour, &market};
        const CVeskoTheme theme = PlainTheme();
        CVTSBuilder builder(TCFString("Summer"), assets, *sTitles, TFSSpec::FromPOSIXPath(ts.string()),
                            CVTSBuilder::kBlankMenu,
                            CVTSBuilder::kChapterMenus | CVTSBuilder::kSmartMusicMenus, &theme);
        sOptions = builder.GetOptions();
        builder.BuildVTS(true);
    }

    static void TearDownTestSuite()
    {
        delete sTitles;
        sTitles = nullptr;
        VTSBuilderDisc::TearDownTestSuite();
    }

    static fs::path Disc() { return *sFolder / "BLANK"; }

    static std::vector<CDVDTitleInfo>* sTitles;
    static int32_t sOptions;
};

std::vector<CDVDTitleInfo>* BlankMenuDisc::sTitles = nullptr;
int32_t BlankMenuDisc::sOptions = 0;

TEST_F(BlankMenuDisc, TheFolderHoldsTheFilesOfThreeTitleSets)
{
    EXPECT_EQ(sOptions, CVTSBuilder::kAutoPlay | CVTSBuilder::kPlayContinuously);
    const fs::path ts = Disc() / "VIDEO_TS";
    EXPECT_THAT(SortedNames(ts),
                ElementsAre("VIDEO_TS.BUP", "VIDEO_TS.IFO", "VIDEO_TS.VOB", "VIDEO_TS.XYZ", "VTS_01_0.BUP",
                            "VTS_01_0.IFO", "VTS_01_1.VOB", "VTS_02_0.BUP", "VTS_02_0.IFO", "VTS_02_1.VOB",
                            "VTS_03_0.BUP", "VTS_03_0.IFO", "VTS_03_1.VOB", "VTS_1_0.IFO"));
    EXPECT_EQ(ReadBytes(ts / "VIDEO_TS.IFO"), ReadBytes(ts / "VIDEO_TS.BUP"));
    EXPECT_EQ(ReadBytes(ts / "VTS_02_0.IFO"), ReadBytes(ts / "VTS_02_0.BUP"));
    // One menu cell; titles are not chained without a menu.
    EXPECT_EQ(fs::file_size(ts / "VIDEO_TS.VOB") % kSector, 0u);
    for (const CDVDTitleInfo& title : *sTitles)
        EXPECT_EQ(title.nextTitle, 0);
}

TEST_F(BlankMenuDisc, LsdvdListsTitlesChaptersAndStreams)
{
    const std::string listing = ShellOutput("lsdvd -x " + Quoted(Disc().string()) + " 2>&1");
    const std::regex title(
        R"(Title: (\d+), Length: (\d\d:\d\d:\d\d)\.\d+ Chapters: (\d+), Cells: (\d+), Audio streams: (\d+))");
    std::vector<std::smatch> titles;
    for (auto it = std::sregex_iterator(listing.begin(), listing.end(), title); it != std::sregex_iterator();
         ++it)
        titles.push_back(*it);
    ASSERT_EQ(titles.size(), 3u) << listing;
    EXPECT_EQ(titles[0][2], "00:00:06");
    EXPECT_EQ(std::stoul(titles[0][3]), (*sTitles)[0].chapters.size());
    EXPECT_EQ(titles[0][5], "01");
    EXPECT_EQ(titles[1][2], "00:00:03");
    EXPECT_EQ(titles[2][2], "00:00:02");
    EXPECT_EQ(titles[2][5], "00");
    EXPECT_THAT(listing, HasSubstr("Format: ac3"));
}

TEST_F(BlankMenuDisc, DvdunauthorFindsTheBlankMenuChain)
{
    TempFolder work;
    ShellOutput("cd " + Quoted(work.Path().string()) + " && dvdunauthor " + Quoted(Disc().string()) +
                " 2>&1");
    const std::string xml = std::regex_replace(ReadText(work / "dvdauthor.xml"), std::regex("\\n *"), "\n");
    // First play goes to the blank menu, which counts the titles round and dispatches the next.
    EXPECT_THAT(xml, HasSubstr("jump vmgm menu 1;\n</fpc>"));
    EXPECT_THAT(xml, HasSubstr("g0 = g0 + 1;\nif (g0 gt 3) {\ng0 = 1;\n}"));
    EXPECT_THAT(xml, HasSubstr("if (g0 == 3) {\njump pgc 4;\n}"));
}

TEST_F(BlankMenuDisc, LibdvdreadFindsEveryNavigationPackInItsPlace)
{
    for (int set = 0; set <= 3; ++set) {
        uint32_t blocks = 0;
        const std::vector<Vobu> vobus = ReadVobus(Disc(), set, blocks);
        ASSERT_FALSE(vobus.empty()) << set;
        EXPECT_EQ(vobus.back().sector + vobus.back().dsi.dsi_gi.vobu_ea + 1, blocks) << set;
        for (const Vobu& vobu : vobus) {
            EXPECT_EQ(vobu.pci.pci_gi.nv_pck_lbn, vobu.sector);
            EXPECT_EQ(vobu.dsi.dsi_gi.nv_pck_lbn, vobu.sector);
            EXPECT_LE(vobu.pci.hli.hl_gi.btn_ns, 36);
            if (vobu.dsi.vobu_sri.next_vobu != 0x3FFFFFFF) {
                EXPECT_EQ(vobu.dsi.vobu_sri.next_vobu & 0x3FFFFFFF, vobu.dsi.dsi_gi.vobu_ea + 1) << set;
            }
        }
    }
    // The menu's only cell: its still, then its subpicture, one invisible button.
    const std::vector<Vobu> menu = ReadVobus(Disc(), 0);
    ASSERT_EQ(menu.size(), 1u);
    EXPECT_EQ(menu[0].pci.hli.hl_gi.btn_ns, 1);
    EXPECT_EQ(menu[0].dsi.dsi_gi.vobu_vob_idn, 1);
    EXPECT_EQ(menu[0].dsi.dsi_gi.vobu_c_idn, 1);
    EXPECT_GT(menu[0].dsi.dsi_gi.vobu_1stref_ea, 0u);
    EXPECT_LT(menu[0].dsi.dsi_gi.vobu_1stref_ea, menu[0].dsi.dsi_gi.vobu_ea);
}

TEST_F(BlankMenuDisc, APlayerPlaysTheTitlesInTurn)
{
    EXPECT_EQ(TitlesPlayed(Disc(), 4), (std::vector<int32_t>{1, 2, 3, 1}));
}

TEST_F(BlankMenuDisc, TheMenuStillDecodesAsABlackFrame)
{
    TempFolder work;
    const std::string mean = ShellOutput(
        "ffmpeg -nostdin -loglevel error -i " + Quoted((Disc() / "VIDEO_TS" / "VIDEO_TS.VOB").string()) +
        " -frames:v 1 -vf signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=- -f null - 2>&1");
    const std::smatch found = [&] {
        std::smatch m;
        std::regex_search(mean, m, std::regex(R"(YAVG=([0-9.]+))"));
        return m;
    }();
    ASSERT_FALSE(found.empty()) << mean;
    EXPECT_LT(std::stod(found[1]), 20.0);
    const std::string probe =
        ShellOutput("ffprobe -v error -show_entries stream=codec_name,width,height -of csv " +
                    Quoted((Disc() / "VIDEO_TS" / "VIDEO_TS.VOB").string()) + " 2>&1");
    EXPECT_THAT(probe, HasSubstr("mpeg2video,720,576"));
}

// Subpicture highlights: a title page of three buttons, the first movie's chapter page and the music
// folder's song page.
// A disc built once for its suite with one of our themes.
template <class Suite>
class ThemedDisc : public VTSBuilderDisc {
protected:
    static void SetUpTestSuite()
    {
        VTSBuilderDisc::SetUpTestSuite();
        NeedFonts();
        sTitles = new std::vector<CDVDTitleInfo>();
        sPageKinds = new std::vector<uint32_t>();
        Suite::Build(Disc() / "VIDEO_TS");
    }

    static void TearDownTestSuite()
    {
        delete sTitles;
        delete sPageKinds;
        sTitles = nullptr;
        sPageKinds = nullptr;
        VTSBuilderDisc::TearDownTestSuite();
    }

    static fs::path Disc() { return *sFolder / Suite::kName; }

    static inline std::vector<CDVDTitleInfo>* sTitles = nullptr;
    static inline std::vector<uint32_t>* sPageKinds = nullptr;
};

class HighlightMenuDisc : public ThemedDisc<HighlightMenuDisc> {
public:
    static constexpr char kName[] = "MENUS";

    static void Build(const fs::path& ts)
    {
        *sTitles = TitlesIn(ts, 3);
        TestAsset beach(DVDMenuAsset::Kind::kMovie, "Beach", 1);
        TestAsset harbour(DVDMenuAsset::Kind::kMusicFolder, "Harbour Songs", 2);
        harbour.songs = {MakeSong("Wren", "Tides", "Low Water"), MakeSong("wren", "Tides", "Gulls"),
                         MakeSong("", "", "Rope")};
        TestAsset market(DVDMenuAsset::Kind::kMovie, "Market", 3);
        (*sTitles)[1].menuItemCount = 3;
        std::vector<DVDMenuAsset*> assets{&beach, &harbour, &market};
        const CVeskoTheme theme = SlateTheme();
        CVTSBuilder builder(TCFString("Summer"), assets, *sTitles, TFSSpec::FromPOSIXPath(ts.string()),
                            CVTSBuilder::kSubpictureHighlights,
                            CVTSBuilder::kChapterMenus | CVTSBuilder::kShufflePlay, &theme);
        builder.BuildVTS(true);
        *sPageKinds = builder.GetMenuPageKinds();
    }
};

TEST_F(HighlightMenuDisc, ThePagesAreTheTitlePageThenEachAssetsItems)
{
    EXPECT_THAT(*sPageKinds, ElementsAre(1u, 1u, 1u));
    EXPECT_EQ((*sTitles)[0].hasSongMenu, 1);
    EXPECT_EQ((*sTitles)[1].hasSongMenu, 1);
    EXPECT_EQ((*sTitles)[2].hasSongMenu, 0);
    EXPECT_GE((*sTitles)[0].chapters.size(), 3u);
}

TEST_F(HighlightMenuDisc, LsdvdListsTheTitlesBehindTheMenus)
{
    const std::string listing = ShellOutput("lsdvd -x " + Quoted(Disc().string()) + " 2>&1");
    EXPECT_THAT(listing, HasSubstr("Disc Title: "));
    EXPECT_THAT(listing, HasSubstr("Title: 01, Length: 00:00:06"));
    EXPECT_THAT(listing, HasSubstr("Title: 02, Length: 00:00:03"));
    EXPECT_THAT(listing, HasSubstr("Title: 03, Length: 00:00:02"));
    EXPECT_THAT(listing, HasSubstr("Longest track: 01"));
}

TEST_F(HighlightMenuDisc, APlayerReachesEachTitleAndChapterThroughTheButtons)
{
    const ReachedChapter market = ChapterThroughMenus(Disc(), {3});
    EXPECT_EQ(market.title, 3);
    EXPECT_EQ(market.chapter, 1);
    for (int32_t chapter = 1; chapter <= 3; ++chapter) {
        const ReachedChapter beach = ChapterThroughMenus(Disc(), {1, chapter});
        EXPECT_EQ(beach.title, 1) << chapter;
        EXPECT_EQ(beach.chapter, chapter);
        // The title page: three titles; the chapter page: three chapters and the way up.
        EXPECT_THAT(beach.pageButtons, ElementsAre(3, 4));
        const ReachedChapter song = ChapterThroughMenus(Disc(), {2, chapter});
        EXPECT_EQ(song.title, 2) << chapter;
        EXPECT_EQ(song.chapter, chapter);
        // Three songs, shuffle and the way up.
        EXPECT_THAT(song.pageButtons, ElementsAre(3, 5));
    }
    // Up from the chapter page, then the last title.
    EXPECT_EQ(ChapterThroughMenus(Disc(), {1, 4, 3}).title, 3);
}

TEST_F(HighlightMenuDisc, DvdunauthorReadsTheButtonCommands)
{
    TempFolder work;
    ShellOutput("cd " + Quoted(work.Path().string()) + " && dvdunauthor " + Quoted(Disc().string()) +
                " 2>&1");
    const std::string xml = std::regex_replace(ReadText(work / "dvdauthor.xml"), std::regex("\\n *"), "\n");
    // Title page: the movie with chapters and the music folder open their pages, the last title its
    // dispatch chain (T = 3 pages, so title 3 is chain 6).
    EXPECT_THAT(xml, HasSubstr("<button name=\"1\">\ng2 = 2;\njump pgc 2;\n</button>")) << xml;
    EXPECT_THAT(xml, HasSubstr("<button name=\"2\">\ng2 = 3;\njump pgc 3;\n</button>"));
    EXPECT_THAT(xml, HasSubstr("<button name=\"3\">\njump pgc 6;\n</button>"));
    // Chapter page: chapter k sets g1 and goes to title 1's dispatch chain; up returns to page 1.
    EXPECT_THAT(xml, HasSubstr("<button name=\"2\">\ng1 = 2;\njump pgc 4;\n</button>"));
    EXPECT_THAT(xml, HasSubstr("<button name=\"4\">\ng2 = 1;\njump pgc 1;\n</button>"));
    // Song page: shuffle switches random play on for title 2.
    EXPECT_THAT(xml, HasSubstr("<button name=\"4\">\ng5 = 1;\njump pgc 5;\n</button>"));
}

TEST_F(HighlightMenuDisc, LibdvdreadFindsTheMenuPagesAndTheirButtons)
{
    std::vector<int> buttons;
    for (const Vobu& vobu : ReadVobus(Disc(), 0)) {
        EXPECT_EQ(vobu.pci.pci_gi.nv_pck_lbn, vobu.sector);
        // Every page is a VOB of its own.
        EXPECT_EQ(vobu.dsi.dsi_gi.vobu_vob_idn, buttons.size() + 1);
        buttons.push_back(vobu.pci.hli.hl_gi.btn_ns);
        for (int b = 0; b < vobu.pci.hli.hl_gi.btn_ns; ++b) {
            const btni_t& button = vobu.pci.hli.btnit[b];
            EXPECT_LT(button.x_start, button.x_end);
            EXPECT_LT(button.y_start, button.y_end);
            EXPECT_LE(button.y_end, 574u);
        }
    }
    EXPECT_THAT(buttons, ElementsAre(3, 4, 5));
}

// A layout of 33 buttons made from one of the theme's own, its buttons repeated.
template <class Layout>
Layout WidenedTo33(Layout layout)
{
    const int32_t own = layout.buttonCount;
    for (int32_t i = own; i < 33; ++i)
        layout.buttons[size_t(i)] = layout.buttons[size_t(i % own)];
    layout.buttonCount = 33;
    return layout;
}

// As many buttons as layouts allow: 34 titles on pages of 33-button layouts with the smart music
// buttons, and one music folder of 40 songs by a single artist on one album.
class CrowdedMenuDisc : public ThemedDisc<CrowdedMenuDisc> {
public:
    static constexpr int kTitles = 34;
    static constexpr int kSongs = 40;

    static constexpr char kName[] = "CROWDED";

    static void Build(const fs::path& ts)
    {
        std::vector<CDVDTitleInfo> three = TitlesIn(ts, 3);
        for (int t = 1; t <= kTitles; ++t) {
            // The music folder plays the chaptered title; the others are copies of the short one.
            const fs::path vob =
                ts / (std::string("VTS_") + (t < 10 ? "0" : "") + std::to_string(t) + "_1.VOB");
            if (t > 3)
                fs::copy_file(ts / "VTS_03_1.VOB", vob);
            sTitles->push_back(three[t == 1 ? 0 : 2]);
            sTitles->back().titleNumber = t;
            sTitles->back().vobFile = TFSSpec::FromPOSIXPath(vob.string());
        }
        (*sTitles)[0].menuItemCount = kSongs;
        std::vector<std::unique_ptr<TestAsset>> owned;
        std::vector<DVDMenuAsset*> assets;
        for (int t = 1; t <= kTitles; ++t) {
            owned.push_back(std::make_unique<TestAsset>(t == 1 ? DVDMenuAsset::Kind::kMusicFolder
                                                               : DVDMenuAsset::Kind::kMovie,
                                                        "Title " + std::to_string(t), unsigned(t)));
            assets.push_back(owned.back().get());
        }
        char name[16];
        for (int song = 1; song <= kSongs; ++song) {
            std::snprintf(name, sizeof name, "Song %02d", song);
            owned[0]->songs.push_back(MakeSong("Wren", "Tides", name));
        }
        CVeskoTheme theme = SlateTheme();
        theme.videoLayouts.push_back(WidenedTo33(theme.videoLayouts.back()));
        theme.audioMenuLayouts.push_back(WidenedTo33(theme.audioMenuLayouts.back()));
        UDVDMenu::SetDVDNumberOfTitleButtons(33);
        CVTSBuilder builder(TCFString("Crowded"), assets, *sTitles, TFSSpec::FromPOSIXPath(ts.string()),
                            CVTSBuilder::kSubpictureHighlights,
                            CVTSBuilder::kSmartMusicMenus | CVTSBuilder::kShufflePlay, &theme);
        builder.BuildVTS(true);
        UDVDMenu::SetDVDNumberOfTitleButtons(0);
        *sPageKinds = builder.GetMenuPageKinds();
    }
};

TEST_F(CrowdedMenuDisc, NoPageHoldsMoreButtonsThanAHighlightRecord)
{
    std::vector<int> buttons;
    for (const Vobu& vobu : ReadVobus(Disc(), 0))
        buttons.push_back(vobu.pci.hli.hl_gi.btn_ns);
    // Title pages of 31 titles, the three smart buttons and the page buttons; the music folder's 40
    // songs in pages of 32 with shuffle, backward, upward and forward.
    ASSERT_GE(buttons.size(), 4u);
    EXPECT_EQ(buttons[0], 31 + 3 + 1);
    EXPECT_EQ(buttons[1], 3 + 3 + 1);
    EXPECT_EQ(buttons[2], 32 + 1 + 2);
    EXPECT_EQ(buttons[3], 8 + 1 + 2);
    for (int count : buttons)
        EXPECT_LE(count, 36);
    EXPECT_EQ(buttons.size(), sPageKinds->size());
}

// Each smart page tells its chain where its songs stand in their order: the artist and album lists 1,
// a song list the songs before it and its own, the list of all songs their number.
TEST_F(CrowdedMenuDisc, TheSmartPagesCarryTheirPlaceInTheSongOrder)
{
    ASSERT_EQ(sPageKinds->size(), 2u + 2u + 3u + 3u + 2u);
    EXPECT_THAT(std::vector<uint32_t>(sPageKinds->begin() + 4, sPageKinds->end()),
                ElementsAre(1u, 40u, 40u, 1u, 40u, 40u, 40u, 40u));
}

TEST_F(CrowdedMenuDisc, DvdunauthorReadsTheSmartButtonCommands)
{
    TempFolder work;
    ShellOutput("cd " + Quoted(work.Path().string()) + " && dvdunauthor " + Quoted(Disc().string()) +
                " 2>&1");
    const std::string xml = std::regex_replace(ReadText(work / "dvdauthor.xml"), std::regex("\\n *"), "\n");
    // Two title pages and two song pages of the music folder come first: the artists list is page 5,
    // the albums list page 8, the list of all songs page 11.
    EXPECT_THAT(xml, HasSubstr("<button name=\"32\">\ng2 = 5;\njump pgc 5;\n</button>"));
    EXPECT_THAT(xml, HasSubstr("<button name=\"33\">\ng2 = 8;\njump pgc 8;\n</button>"));
    EXPECT_THAT(xml, HasSubstr("<button name=\"34\">\ng2 = 11;\njump pgc 11;\n</button>"));
    // The only artist opens its song list on page 6; a song there plays through the dispatch chain of
    // the songs in artist order (12 pages and 34 titles before it), and up returns to the list.
    EXPECT_THAT(xml, HasSubstr("<button name=\"1\">\ng2 = 6;\njump pgc 6;\n</button>"));
    EXPECT_THAT(xml, HasSubstr("<button name=\"1\">\ng4 = 1;\njump pgc 47;\n</button>"));
    EXPECT_THAT(xml, HasSubstr("g2 = 5;\njump pgc 5;\n</button>"));
}

TEST_F(CrowdedMenuDisc, APlayerReachesTheLastTitleOverTheForwardButton)
{
    const ReachedChapter last = ChapterThroughMenus(Disc(), {35, 3});
    EXPECT_EQ(last.title, kTitles);
    EXPECT_THAT(last.pageButtons, ElementsAre(35, 7));
}

// One artist and one album: their lists hold one entry each, whose button opens the list of its songs
// rather than playing a song.
TEST_F(CrowdedMenuDisc, TheOnlyArtistAndAlbumOpenTheirSongLists)
{
    for (int32_t category : {32, 33}) {
        const ReachedChapter song = ChapterThroughMenus(Disc(), {category, 1, 2});
        EXPECT_EQ(song.title, 1) << category;
        EXPECT_EQ(song.chapter, 2) << category;
        // The list of one entry with the way up and on; then 32 songs with shuffle, up and on.
        EXPECT_THAT(song.pageButtons, ElementsAre(35, 3, 35)) << category;
    }
    // The songs button: all songs by title.
    const ReachedChapter third = ChapterThroughMenus(Disc(), {34, 3});
    EXPECT_EQ(third.title, 1);
    EXPECT_EQ(third.chapter, 3);
}

// Rendered highlights: a cell for each button of a page, two titles a page.
class RenderedMenuDisc : public ThemedDisc<RenderedMenuDisc> {
public:
    static constexpr char kName[] = "RENDERED";

    static void Build(const fs::path& ts)
    {
        *sTitles = TitlesIn(ts, 3);
        TestAsset beach(DVDMenuAsset::Kind::kMovie, "Beach", 1);
        TestAsset harbour(DVDMenuAsset::Kind::kMovie, "Harbour", 2);
        TestAsset market(DVDMenuAsset::Kind::kMovie, "Market", 3);
        std::vector<DVDMenuAsset*> assets{&beach, &harbour, &market};
        const CVeskoTheme theme = SlateTheme();
        UDVDMenu::SetDVDNumberOfTitleButtons(2);
        CVTSBuilder builder(TCFString("Summer"), assets, *sTitles, TFSSpec::FromPOSIXPath(ts.string()),
                            CVTSBuilder::kRenderedHighlights, CVTSBuilder::kPlayContinuously, &theme);
        builder.BuildVTS(true);
        UDVDMenu::SetDVDNumberOfTitleButtons(0);
    }
};

TEST_F(RenderedMenuDisc, EachButtonHasACellAndPlaysItsTitle)
{
    // Selecting a button moves to the cell drawn for it; pressing it there plays its title.
    EXPECT_EQ(ChapterThroughMenus(Disc(), {1}).title, 1);
    EXPECT_EQ(ChapterThroughMenus(Disc(), {2, 2}).title, 2);
    const ReachedChapter last = ChapterThroughMenus(Disc(), {3, 3, 1});
    EXPECT_EQ(last.title, 3);
    EXPECT_THAT(last.pageButtons, ElementsAre(3, 3, 2));
    // Played continuously, the titles follow one another, and after the last the menu comes back (it
    // started over without end).
    EXPECT_EQ((*sTitles)[0].nextTitle, 2);
    EXPECT_EQ((*sTitles)[1].nextTitle, 3);
    EXPECT_EQ((*sTitles)[2].nextTitle, 0);
    // As dvdunauthor reads the title chains' last commands: the first two call the dispatch of the next
    // title, the last the first menu page.
    TempFolder work;
    ShellOutput("cd " + Quoted(work.Path().string()) + " && dvdunauthor " + Quoted(Disc().string()) +
                " 2>&1");
    const std::string xml = ReadText(work / "dvdauthor.xml");
    std::smatch found;
    std::vector<std::string> calls;
    for (auto at = xml.cbegin(); std::regex_search(at, xml.cend(), found, std::regex("<post>([^<]*)</post>"));
         at = found.suffix().first)
        calls.push_back(std::regex_replace(found[1].str(), std::regex("\\s+"), " "));
    ASSERT_GE(calls.size(), 3u) << xml;
    const std::vector<std::string> titles(calls.end() - 3, calls.end());
    EXPECT_NE(titles[0], titles[2]) << xml;
    EXPECT_NE(titles[1], titles[2]) << xml;
    EXPECT_THAT(titles[2], ::testing::HasSubstr("call vmgm menu 1")) << xml;
}

TEST_F(RenderedMenuDisc, EveryCellShowsItsOwnSelection)
{
    // Five cells: each decodes to a picture of its own, for the button it shows selected.
    TempFolder work;
    ShellOutput("ffmpeg -nostdin -loglevel error -i " +
                Quoted((Disc() / "VIDEO_TS" / "VIDEO_TS.VOB").string()) + " -vsync 0 " +
                Quoted((work / "cell%d.png").string()));
    std::vector<QImage> cells;
    for (int c = 1; fs::exists(work / ("cell" + std::to_string(c) + ".png")); ++c)
        cells.emplace_back(QString::fromStdString((work / ("cell" + std::to_string(c) + ".png")).string()));
    ASSERT_EQ(cells.size(), 5u);
    for (size_t a = 0; a + 1 < cells.size(); ++a)
        EXPECT_NE(cells[a], cells[a + 1]) << a;
}

// A slideshow of 14 slides with its slide menu: pages of 6, 6 and 2 slides.
class SlideMenuDisc : public ThemedDisc<SlideMenuDisc> {
public:
    static constexpr char kName[] = "SLIDES";

    static void Build(const fs::path& ts)
    {
        *sTitles = TitlesIn(ts, 2);
        std::vector<CDVDTitleInfo>& titles = *sTitles;
        titles[0].menuItemCount = 14;
        TestAsset slides(DVDMenuAsset::Kind::kSlideshow, "Harbour Pictures", 4);
        slides.slides = 14;
        TestAsset market(DVDMenuAsset::Kind::kMovie, "Market", 3);
        std::vector<DVDMenuAsset*> assets{&slides, &market};
        const CVeskoTheme theme = SlateTheme();
        CVTSBuilder builder(TCFString("Pictures"), assets, titles, TFSSpec::FromPOSIXPath(ts.string()),
                            CVTSBuilder::kSubpictureHighlights, CVTSBuilder::kSlideMenus, &theme);
        builder.BuildVTS(true);
    }
};

TEST_F(SlideMenuDisc, TheSlidePagesLeadOnwardBackAndUp)
{
    // Page 1 on to page 2, up to the titles, then the second title.
    const ReachedChapter up = ChapterThroughMenus(Disc(), {1, 8, 8, 2});
    EXPECT_EQ(up.title, 2);
    // Titles; slides 1-6, up, on; slides 7-12, back, up, on.
    EXPECT_THAT(up.pageButtons, ElementsAre(2, 8, 9, 2));
    // The last page: two slides, back and up, no way on; back twice to the second slide.
    const ReachedChapter last = ChapterThroughMenus(Disc(), {1, 8, 9, 3, 7, 2});
    EXPECT_EQ(last.title, 1);
    EXPECT_EQ(last.chapter, 2);
    EXPECT_THAT(last.pageButtons, ElementsAre(2, 8, 9, 4, 9, 8));
}

// The 525-line road: NTSC titles under an NTSC menu of a movie with its chapter page.
class NtscMenuDisc : public ThemedDisc<NtscMenuDisc> {
public:
    static constexpr char kName[] = "NTSC";

    static void Build(const fs::path& ts)
    {
        fs::create_directories(ts);
        Encode(ts / "VTS_01_1.VOB", "testsrc2=size=720x480:rate=30000/1001,noise=alls=16:allf=t+u", 4, true,
               15);
        Encode(ts / "VTS_02_1.VOB", "mandelbrot=size=352x240:rate=30000/1001,noise=alls=12:allf=t", 2, true,
               15);
        AuthorNavPacks(ts / "VTS_01_1.VOB", 3, {}, false);
        AuthorNavPacks(ts / "VTS_02_1.VOB", 100, {}, false);
        for (int t = 1; t <= 2; ++t) {
            const fs::path vob = ts / ("VTS_0" + std::to_string(t) + "_1.VOB");
            sTitles->emplace_back();
            UDVDTitleInfo::SetInfoFromVobFile(TFSSpec::FromPOSIXPath(vob.string()), sTitles->back());
            sTitles->back().titleNumber = t;
            sTitles->back().vobFile = TFSSpec::FromPOSIXPath(vob.string());
        }
        TestAsset street(DVDMenuAsset::Kind::kMovie, "Street", 5);
        TestAsset park(DVDMenuAsset::Kind::kMovie, "Park", 6);
        std::vector<DVDMenuAsset*> assets{&street, &park};
        const CVeskoTheme theme = SlateTheme();
        CVTSBuilder builder(TCFString("Evening"), assets, *sTitles, TFSSpec::FromPOSIXPath(ts.string()),
                            CVTSBuilder::kSubpictureHighlights, CVTSBuilder::kChapterMenus, &theme);
        builder.BuildVTS(false);
    }
};

TEST_F(NtscMenuDisc, TheMenuIsNtscAndItsButtonsReachTitlesAndChapters)
{
    const std::string probe =
        ShellOutput("ffprobe -v error -show_entries stream=codec_name,width,height,r_frame_rate -of csv " +
                    Quoted((Disc() / "VIDEO_TS" / "VIDEO_TS.VOB").string()) + " 2>&1");
    EXPECT_THAT(probe, HasSubstr("mpeg2video,720,480,30000/1001"));
    ASSERT_GE((*sTitles)[0].chapters.size(), 2u);
    const ReachedChapter second = ChapterThroughMenus(Disc(), {1, 2});
    EXPECT_EQ(second.title, 1);
    EXPECT_EQ(second.chapter, 2);
    EXPECT_EQ(ChapterThroughMenus(Disc(), {2}).title, 2);
    for (const Vobu& vobu : ReadVobus(Disc(), 0)) {
        // A still cell, lengthened to the shortest cell a player takes in whole NTSC frames (17), its
        // buttons inside the 480 lines.
        EXPECT_EQ(vobu.pci.pci_gi.vobu_e_ptm - vobu.pci.pci_gi.vobu_s_ptm, 17u * 3003u);
        for (int b = 0; b < vobu.pci.hli.hl_gi.btn_ns; ++b)
            EXPECT_LE(vobu.pci.hli.btnit[b].y_end, 478u);
    }
    const std::string listing = ShellOutput("lsdvd -x " + Quoted(Disc().string()) + " 2>&1");
    EXPECT_THAT(listing, HasSubstr("NTSC"));
}

}  // namespace
