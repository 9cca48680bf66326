// A disc authored by our builders from MPEG streams that ffmpeg makes, judged by the DVD tools: lsdvd lists
// what the information files say, dvdunauthor reads the program chains back, libdvdread walks every
// navigation pack and libdvdnav plays the disc from first play through the menu.
#include "authoring/nav/CDVDTitleInfo.h"
#include "authoring/nav/CXVMGI.h"
#include "authoring/nav/UNavPack.h"

#include "../AuthoredStreams.h"

#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/dvd/Player.h"

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/nav_read.h>
#include <gmock/gmock.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <regex>
#include <string>

namespace fs = std::filesystem;
using namespace DVDUnitNS;
using ::testing::HasSubstr;

using namespace authoring_test;

namespace {

constexpr size_t kSector = 2048;

// What libdvdread writes to standard error while it runs, where it says which checks of reserved and
// constrained fields a disc fails.
class LibraryComplaints {
public:
    LibraryComplaints() : fFile(std::tmpfile())
    {
        std::fflush(stderr);
        fSaved = dup(2);
        dup2(fileno(fFile), 2);
    }
    ~LibraryComplaints()
    {
        Text();
        std::fclose(fFile);
    }
    LibraryComplaints(const LibraryComplaints&) = delete;
    LibraryComplaints& operator=(const LibraryComplaints&) = delete;

    // Ends the capture; what was said.
    std::string Text()
    {
        if (fSaved >= 0) {
            std::fflush(stderr);
            dup2(fSaved, 2);
            close(fSaved);
            fSaved = -1;
            std::rewind(fFile);
            for (int c; (c = std::fgetc(fFile)) != EOF;)
                fText.push_back(char(c));
        }
        return fText;
    }

private:
    std::FILE* fFile;
    int fSaved = -1;
    std::string fText;
};

template <class Root>
void WriteInfo(Root& root, const fs::path& ifo, const fs::path& bup)
{
    std::vector<uint8_t> bytes(root.GetLength());
    BitIO io(bytes);
    root.Write(&io);
    WriteBytes(ifo, bytes);
    WriteBytes(bup, bytes);
}

HLInfo TwoTitleButtons(int menuPages)
{
    HLInfo info;
    info.buttonCount = info.itemButtonCount = 2;
    for (int k = 1; k <= 2; ++k) {
        HLButton& button = info.buttons[size_t(k - 1)];
        button.left = int16_t(100 + (k - 1) * 280);
        button.right = int16_t(button.left + 239);
        button.top = 400;
        button.bottom = 459;
        button.toLeft = button.toRight = uint8_t(3 - k);
        button.up = button.down = uint8_t(k);
        UDVDCmd::SetLink(button.command, UDVDCmd::kAssignValue, 0, k, UDVDCmd::kLinkPGCN, menuPages + k, 0);
    }
    return info;
}

// Two titles (a grainy 720x576 one in chapters of five VOBUs and a half-size 352x288 one) and a menu page
// with a button for each.
class AuthoredDisc : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sFolder = new TempFolder();
        const fs::path ts = *sFolder / "DISC" / "VIDEO_TS";
        fs::create_directories(ts);
        Encode(ts / "VTS_01_1.VOB", "mandelbrot=size=360x288:rate=25,scale=720:576,noise=alls=14:allf=t+u", 6,
               true, 12);
        Encode(ts / "VTS_02_1.VOB", "testsrc2=size=352x288:rate=25,noise=alls=10:allf=t", 3, true, 12);
        Encode(ts / "VIDEO_TS.VOB", "smptehdbars=size=720x576:rate=25,noise=alls=6:allf=t", 1, false, 25);
        AuthorNavPacks(ts / "VTS_01_1.VOB", 5);
        AuthorNavPacks(ts / "VTS_02_1.VOB", 100);
        const HLInfo buttons = TwoTitleButtons(1);
        AuthorNavPacks(ts / "VIDEO_TS.VOB", 1, std::span(&buttons, 1));

        sTitles = BuildInformation(ts, 1);

        // The same titles without menus: first play goes to the blank menu, which plays them in turn.
        const fs::path blank = *sFolder / "BLANK" / "VIDEO_TS";
        fs::create_directories(blank);
        for (const char* name : {"VTS_01_1.VOB", "VTS_02_1.VOB", "VIDEO_TS.VOB"})
            fs::copy_file(ts / name, blank / name);
        AuthorNavPacks(blank / "VIDEO_TS.VOB", 1);
        BuildInformation(blank, 0);
    }

    // Describes the VOBs of a folder and writes its information files; the titles' descriptions.
    static std::vector<CDVDTitleInfo> BuildInformation(const fs::path& ts, int menuKind)
    {
        CDVDTitleInfo menu;
        UDVDTitleInfo::SetInfoFromVobFile(TFSSpec::FromPOSIXPath((ts / "VIDEO_TS.VOB").string()), menu);
        menu.titleNumber = CDVDTitleInfo::kMenuTitleNumber;
        menu.name = TCFString("Summer Holiday");
        std::vector<CDVDTitleInfo> titles(2);
        for (int t = 1; t <= 2; ++t) {
            const fs::path vob = ts / ("VTS_0" + std::to_string(t) + "_1.VOB");
            UDVDTitleInfo::SetInfoFromVobFile(TFSSpec::FromPOSIXPath(vob.string()), titles[size_t(t - 1)]);
            titles[size_t(t - 1)].titleNumber = t;
        }
        titles[0].name = TCFString("Beach");
        if (menuKind != 0)
            titles[0].nextTitle = 2;

        const std::vector<uint32_t> none;
        const std::vector<uint32_t> pageKinds{1};
        VMGI vmgi(nullptr);
        CXVMGI(vmgi, menu, 2, titles, CXVMGI::kStartAtMenu, menuKind, false, false, none, none, none,
               pageKinds);
        uint32_t start = vmgi.mat.VMG_LAST_SECTOR + 1;
        std::vector<std::unique_ptr<VTSI>> sets;
        for (int t = 1; t <= 2; ++t) {
            vmgi.titles.items[size_t(t - 1)]->TT_VTS_START_SECTOR = start;
            sets.push_back(std::make_unique<VTSI>(nullptr, uint8_t(t)));
            CXVTSI(*sets.back(), vmgi, menu, 2, titles, t, menuKind, false, false);
            start += sets.back()->mat.VTS_LAST_SECTOR + 1;
        }
        WriteInfo(vmgi, ts / "VIDEO_TS.IFO", ts / "VIDEO_TS.BUP");
        for (int t = 1; t <= 2; ++t) {
            const std::string base = "VTS_0" + std::to_string(t) + "_0.";
            WriteInfo(*sets[size_t(t - 1)], ts / (base + "IFO"), ts / (base + "BUP"));
        }
        return titles;
    }

    static void TearDownTestSuite()
    {
        delete sFolder;
        sFolder = nullptr;
    }

    static fs::path Disc() { return *sFolder / "DISC"; }
    static fs::path BlankDisc() { return *sFolder / "BLANK"; }

    static TempFolder* sFolder;
    static std::vector<CDVDTitleInfo> sTitles;
};

TempFolder* AuthoredDisc::sFolder = nullptr;
std::vector<CDVDTitleInfo> AuthoredDisc::sTitles;

TEST_F(AuthoredDisc, TheVobWalkDescribesEachTitle)
{
    ASSERT_EQ(sTitles.size(), 2u);
    const CDVDTitleInfo& beach = sTitles[0];
    EXPECT_EQ(beach.width, 720);
    EXPECT_EQ(beach.height, 576);
    EXPECT_EQ(beach.frameRate, 25.0);
    EXPECT_EQ(beach.mpegVersion, 2);
    ASSERT_EQ(beach.audioStreamCount, 1);
    EXPECT_EQ(beach.audioStreams[0].coding, 0);
    EXPECT_EQ(beach.audioStreams[0].channels, 1);
    EXPECT_EQ(beach.chapters.size(), (beach.vobuSectors.size() + 4) / 5);
    EXPECT_EQ(beach.vobuTimes.size(), beach.vobuSectors.size() + 1);
    EXPECT_EQ(beach.duration, 6 * 90000u);
    EXPECT_EQ(sTitles[1].width, 352);
    EXPECT_EQ(sTitles[1].chapters.size(), 1u);
}

TEST_F(AuthoredDisc, LsdvdListsTitlesChaptersAndStreams)
{
    const std::string listing = ShellOutput("lsdvd -x " + Quoted(Disc().string()) + " 2>&1");
    const std::regex title(
        R"(Title: (\d+), Length: (\d\d:\d\d:\d\d)\.\d+ Chapters: (\d+), Cells: (\d+), Audio streams: (\d+), Subpictures: (\d+))");
    std::vector<std::smatch> titles;
    for (auto it = std::sregex_iterator(listing.begin(), listing.end(), title); it != std::sregex_iterator();
         ++it)
        titles.push_back(*it);
    ASSERT_EQ(titles.size(), 2u) << listing;
    EXPECT_EQ(titles[0][2], "00:00:06");
    EXPECT_EQ(std::stoul(titles[0][3]), sTitles[0].chapters.size());
    EXPECT_EQ(std::stoul(titles[0][4]), sTitles[0].chapters.size());
    EXPECT_EQ(titles[0][5], "01");
    EXPECT_EQ(titles[1][2], "00:00:03");
    EXPECT_EQ(titles[1][3], "01");
    EXPECT_THAT(listing, HasSubstr("Width: 720, Height: 576"));
    // The tool gives the height of the television system.
    EXPECT_THAT(listing, HasSubstr("Width: 352, Height: 576"));
    EXPECT_THAT(listing, HasSubstr("Format: ac3"));
    EXPECT_THAT(listing, HasSubstr("Channels: 2"));
}

TEST_F(AuthoredDisc, DvdunauthorReadsTheChainsAndTheirCommands)
{
    TempFolder work;
    ShellOutput("cd " + Quoted(work.Path().string()) + " && dvdunauthor " + Quoted(Disc().string()) +
                " 2>&1");
    const std::string xml = ReadText(work / "dvdauthor.xml");
    // First play clears the registers and jumps to the first menu page.
    const auto has = [&xml](const std::string& lines) {
        // The tool indents; compare the commands with their line breaks only.
        std::string flat = std::regex_replace(xml, std::regex("\\n *"), "\n");
        return flat.find(lines) != std::string::npos;
    };
    EXPECT_TRUE(has("<fpc>\ng0 = 0;\ng1 = 1;\ng2 = 1;\ng3 = 0;\ng4 = 0;\ng5 = 0;\ng6 = 0;\ng7 = 0;\n"
                    "jump vmgm menu 1;\n</fpc>"))
        << xml;
    // The menu page: it highlights button 1, notes its page and kind, and repeats itself.
    EXPECT_TRUE(has("<pre>\ng3 = 0;\ng5 = 0;\nbutton = 1k;"));
    EXPECT_TRUE(has("g2 = 1;\ng6 = 0;\ng7 = 1;\n</pre>"));
    EXPECT_TRUE(has("<button name=\"2\">\ng0 = 2;\njump pgc 3;\n</button>"));
    EXPECT_TRUE(has("pause=\"inf\"/>\n</vob>\n<post>\njump pgc 1;\n</post>"));
    // The dispatch chain of title 1: a new title starts at chapter 1, a return plays the next one.
    EXPECT_TRUE(has("g0 = 1;\nif (g3 == 1) {\ngoto l6;\n}\ng1 = 1;\ng3 = 1;\ngoto l7;\nl6:\ng1 = g1 + 1;"));
    EXPECT_TRUE(has("g1 = 1;\njump pgc 3;\nl14:\njump title 1;"));
    // The title starts at chapter g1 and goes on to title 2's dispatch; title 2 back to the menu.
    EXPECT_TRUE(has("if (g1 le 3) {\njump cell 3;\n}"));
    EXPECT_TRUE(has("g1 = 1;\ng3 = 0;\ncall vmgm menu 3 resume 1;"));
    EXPECT_TRUE(has("g1 = 1;\ng3 = 0;\ncall vmgm menu 1 resume 1;"));
    // Each title set's menu returns to the manager.
    EXPECT_TRUE(has("g0 = 0;\ng1 = 0;\njump vmgm menu 1;"));
}

TEST_F(AuthoredDisc, LibdvdreadFindsEveryNavigationPackInItsPlace)
{
    // Reserved fields are zero, as libdvdread checks them in every pack and information file.
    LibraryComplaints complaints;
    dvd_reader_t* dvd = DVDOpen(Disc().c_str());
    ASSERT_NE(dvd, nullptr);
    struct Domain {
        int set;
        dvd_read_domain_t domain;
    };
    for (const Domain& d :
         {Domain{0, DVD_READ_MENU_VOBS}, Domain{1, DVD_READ_TITLE_VOBS}, Domain{2, DVD_READ_TITLE_VOBS}}) {
        dvd_file_t* file = DVDOpenFile(dvd, d.set, d.domain);
        ASSERT_NE(file, nullptr) << d.set;
        const ssize_t blocks = DVDFileSize(file);
        std::vector<uint8_t> pack(kSector);
        std::map<uint32_t, uint32_t> vobuEnds;
        uint32_t sector = 0;
        uint32_t previous = 0;
        while (sector < uint32_t(blocks)) {
            ASSERT_EQ(DVDReadBlocks(file, int(sector), 1, pack.data()), 1);
            ASSERT_TRUE(UNavPack::IsNavPack(UNavPack::Pack(pack.data(), kSector))) << d.set << " " << sector;
            pci_t pci;
            dsi_t dsi;
            navRead_PCI(&pci, pack.data() + 0x2D);
            navRead_DSI(&dsi, pack.data() + 0x407);
            EXPECT_EQ(pci.pci_gi.nv_pck_lbn, sector);
            EXPECT_EQ(dsi.dsi_gi.nv_pck_lbn, sector);
            const uint32_t end = dsi.dsi_gi.vobu_ea;
            ASSERT_LT(sector + end, uint32_t(blocks));
            if (dsi.vobu_sri.next_vobu != 0x3FFFFFFF) {
                EXPECT_EQ(dsi.vobu_sri.next_vobu & 0x3FFFFFFF, end + 1) << sector;
            }
            if (dsi.vobu_sri.prev_vobu != 0x3FFFFFFF) {
                EXPECT_EQ(dsi.vobu_sri.prev_vobu & 0x3FFFFFFF, sector - previous) << sector;
            }
            EXPECT_LE(pci.hli.hl_gi.btn_ns, 36);
            EXPECT_EQ(pci.hli.hl_gi.btn_ns, d.set == 0 ? 2 : 0);
            vobuEnds[sector] = sector + end;
            previous = sector;
            sector += end + 1;
        }
        EXPECT_EQ(sector, uint32_t(blocks));
        DVDCloseFile(file);

        // Every cell of the information files starts and ends on those VOBUs.
        ifo_handle_t* ifo = ifoOpen(dvd, d.set);
        ASSERT_NE(ifo, nullptr);
        const pgcit_t* chains = d.set == 0 ? ifo->pgci_ut->lu[0].pgcit : ifo->vts_pgcit;
        size_t cells = 0;
        for (int p = 0; p < chains->nr_of_pgci_srp; ++p) {
            const pgc_t* pgc = chains->pgci_srp[p].pgc;
            for (int c = 0; c < pgc->nr_of_cells; ++c, ++cells) {
                const cell_playback_t& cell = pgc->cell_playback[c];
                EXPECT_TRUE(vobuEnds.count(cell.first_sector)) << cell.first_sector;
                ASSERT_TRUE(vobuEnds.count(cell.last_vobu_start_sector));
                EXPECT_EQ(vobuEnds[cell.last_vobu_start_sector], cell.last_sector);
            }
        }
        EXPECT_GT(cells, 0u);
        ifoClose(ifo);
    }
    DVDClose(dvd);
    const std::string said = complaints.Text();
    EXPECT_EQ(said.find("CHECK_VALUE failed"), std::string::npos) << said.substr(0, 2000);
    EXPECT_EQ(said.find("Zero check failed"), std::string::npos) << said.substr(0, 2000);
}

// What a player lets its user do, as libdvdread reads the chains' user operations: nothing during first
// play but go up (its commands alone choose where the disc starts), and on a menu page everything but
// the program searches, which would leave the page for a chain that is not one.
TEST_F(AuthoredDisc, UserOperationsAreOnlyThoseEachChainAllows)
{
    dvd_reader_t* dvd = DVDOpen(Disc().c_str());
    ASSERT_NE(dvd, nullptr);
    ifo_handle_t* manager = ifoOpen(dvd, 0);
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(manager->first_play_pgc, nullptr);
    const user_ops_t& first = manager->first_play_pgc->prohibited_ops;
    for (const auto& [name, prohibited] : {std::pair{"title or time play", first.title_or_time_play},
                                           {"chapter search", first.chapter_search_or_play},
                                           {"title play", first.title_play},
                                           {"stop", first.stop},
                                           {"title menu", first.title_menu_call},
                                           {"root menu", first.root_menu_call},
                                           {"forward scan", first.forward_scan},
                                           {"resume", first.resume},
                                           {"button", first.button_select_or_activate},
                                           {"audio change", first.audio_stream_change},
                                           {"angle change", first.angle_change},
                                           {"presentation change", first.video_pres_mode_change}})
        EXPECT_EQ(prohibited, 1u) << name;
    EXPECT_EQ(first.go_up, 0u);
    const pgcit_t* menus = manager->pgci_ut->lu[0].pgcit;
    ASSERT_GT(menus->nr_of_pgci_srp, 0);
    const user_ops_t& page = menus->pgci_srp[0].pgc->prohibited_ops;
    EXPECT_EQ(page.next_pg_search, 1u);
    EXPECT_EQ(page.prev_or_top_pg_search, 1u);
    EXPECT_EQ(page.button_select_or_activate, 0u);
    EXPECT_EQ(page.title_menu_call, 0u);
    EXPECT_EQ(page.stop, 0u);
    ifoClose(manager);
    DVDClose(dvd);
}

TEST_F(AuthoredDisc, APlayerGoesFromFirstPlayThroughTheMenuToEachTitle)
{
    EXPECT_EQ(TitleThroughMenu(Disc(), 1), 1);
    EXPECT_EQ(TitleThroughMenu(Disc(), 2), 2);
    const PlayedTitle played = PlayFromFirstPlay(Disc(), 1);
    EXPECT_TRUE(played.throughMenu);
    EXPECT_EQ(played.title, 1);
    // It enters every cell of the title in turn, then plays on into title 2.
    EXPECT_EQ(size_t(played.cells), sTitles[0].chapters.size());
    EXPECT_GT(played.blocks, int64_t(sTitles[0].sectorCount / 2));
}

// Without menus each entry into the blank menu dispatches the next title, after the last title 1 again.
TEST_F(AuthoredDisc, WithoutMenusThePlayerPlaysTheTitlesInTurn)
{
    EXPECT_EQ(TitlesPlayed(BlankDisc(), 3), (std::vector<int32_t>{1, 2, 1}));
}

}  // namespace
