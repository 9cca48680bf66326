#include "support/dvd/TestDisc.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include "platform/ByteStream.h"

#include <dvdnav/dvdnav.h>
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/ifo_types.h>
#include <gmock/gmock.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using Format = TestDiscOptions::Format;
using Kind = TestDiscOptions::Kind;

namespace {

// lsdvd's view of a disc: a line per title with its title set, chapters, audio and subtitle languages.
std::string Listing(const fs::path& disc)
{
    const char* summary = R"(
import sys, xml.etree.ElementTree as tree
text = sys.stdin.read()
disc = tree.fromstring(text[text.index("<?xml"):])
for track in disc.findall("track"):
    print("title %s set %s %s chapters audio=%s subtitles=%s %sx%s %s" % (
        track.findtext("ix"), track.findtext("vts"), len(track.findall("chapter")),
        ",".join(a.findtext("langcode") for a in track.findall("audio")),
        ",".join(s.findtext("langcode") for s in track.findall("subp")),
        track.findtext("width"), track.findtext("height"), track.findtext("format")))
)";
    return ShellOutput("lsdvd -x -Ox " + Quoted(disc) + " 2>/dev/null | python3 -c " + Quoted(summary));
}

std::string Expected(int titleSets, int titles, int chapters, const std::string& audio,
                     const std::string& subtitles, const std::string& picture)
{
    std::string listing;
    int number = 0;
    for (int set = 1; set <= titleSets; ++set)
        for (int title = 1; title <= titles; ++title)
            listing += "title " + std::to_string(++number) + " set " + std::to_string(set) + " " +
                       std::to_string(chapters) + " chapters audio=" + audio + " subtitles=" + subtitles +
                       " " + picture + "\n";
    return listing;
}

// ffprobe's view of a file's streams: a line per stream, with the picture of a video stream.
std::string Streams(const fs::path& file)
{
    const char* summary = R"(
import sys, json
for stream in json.load(sys.stdin)["streams"]:
    if stream["codec_type"] == "video":
        print(stream["codec_name"], "%sx%s" % (stream["width"], stream["height"]), stream["r_frame_rate"])
    else:
        print(stream["codec_name"])
)";
    return ShellOutput("ffprobe -v error -show_streams -of json " + Quoted(file) + " | python3 -c " +
                       Quoted(summary));
}

std::vector<fs::path> TitleVobs(const fs::path& disc)
{
    std::vector<fs::path> vobs;
    for (const auto& entry : fs::directory_iterator(disc / "VIDEO_TS")) {
        const std::string name = entry.path().filename();
        if (name.starts_with("VTS_") && name.ends_with(".VOB") && !name.ends_with("_0.VOB"))
            vobs.push_back(entry.path());
    }
    std::sort(vobs.begin(), vobs.end());
    return vobs;
}

// The information files of a disc as libdvdread reads them.
class Information {
public:
    explicit Information(const fs::path& disc) : fDvd(DVDOpen(disc.c_str()))
    {
        if (fDvd) {
            fManager = ifoOpen(fDvd, 0);
            fSet = ifoOpen(fDvd, 1);
        }
    }
    ~Information()
    {
        if (fSet)
            ifoClose(fSet);
        if (fManager)
            ifoClose(fManager);
        if (fDvd)
            DVDClose(fDvd);
    }
    Information(const Information&) = delete;
    Information& operator=(const Information&) = delete;

    bool IsOpen() const { return fManager && fSet; }
    int Angles(int title) const { return fManager->tt_srpt->title[title - 1].nr_of_angles; }
    // The first program chain of a title of title set 1.
    const pgc_t& Chain(int title) const
    {
        const int number = fSet->vts_ptt_srpt->title[title - 1].ptt[0].pgcn;
        return *fSet->vts_pgcit->pgci_srp[number - 1].pgc;
    }
    int Titles() const { return fSet->vts_ptt_srpt->nr_of_srpts; }

private:
    dvd_reader_t* fDvd = nullptr;
    ifo_handle_t* fManager = nullptr;
    ifo_handle_t* fSet = nullptr;
};

std::vector<uint8_t> Time(const dvd_time_t& time)
{
    return {time.hour, time.minute, time.second, time.frame_u};
}

}  // namespace

TEST(TestDisc, ListsWhatWasAskedFor)
{
    struct Case {
        TestDiscOptions options;
        std::string expected;
    };
    TestDiscOptions pal;
    TestDiscOptions ntsc;
    ntsc.format = Format::Ntsc;
    ntsc.titles = 2;
    ntsc.chapters = 3;
    ntsc.seconds = 3;
    TestDiscOptions full;
    full.titles = 2;
    full.titleSets = 2;
    full.languages = 2;
    full.subtitles = true;
    full.menu = true;
    TestDiscOptions sets;
    sets.titles = 2;
    sets.titleSets = 3;
    sets.seconds = 1;
    sets.chapters = 1;
    sets.subtitles = true;
    const Case cases[] = {
        {pal, Expected(1, 1, 2, "en", "", "720x576 PAL")},
        {ntsc, Expected(1, 2, 3, "en", "", "720x480 NTSC")},
        {full, Expected(2, 2, 2, "en,de", "en,de", "720x576 PAL")},
        {sets, Expected(3, 2, 1, "en", "en", "720x576 PAL")},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.options.Arguments());
        EXPECT_EQ(Listing(TestDisc(test.options)), test.expected);
    }
}

TEST(TestDisc, VobsDecodeWithTheirStreams)
{
    TestDiscOptions options;
    options.format = Format::Ntsc;
    options.languages = 2;
    options.subtitles = true;
    options.menu = true;
    const fs::path& disc = TestDisc(options);
    const std::vector<fs::path> vobs = TitleVobs(disc);
    ASSERT_EQ(vobs.size(), 1u);
    EXPECT_EQ(Streams(vobs[0]),
              "dvd_nav_packet\nmpeg2video 720x480 30000/1001\nac3\nmp2\ndvd_subtitle\ndvd_subtitle\n");
    for (const fs::path& vob : {vobs[0], disc / "VIDEO_TS" / "VIDEO_TS.VOB"}) {
        SCOPED_TRACE(vob);
        EXPECT_EQ(Shell("ffmpeg -nostdin -v error -xerror -i " + Quoted(vob) + " -map 0:v -f null -").status,
                  0);
    }
    // Two seconds of 29.97 frames per second.
    EXPECT_EQ(ShellOutput("ffprobe -v error -count_frames -select_streams v -show_entries "
                          "stream=nb_read_frames -of default=nw=1:nk=1 " +
                          Quoted(vobs[0]) + " | head -1"),
              "60\n");
}

TEST(TestDisc, IsMadeOnceAndTheSameEveryTime)
{
    TestDiscOptions options;
    options.titles = 2;
    options.languages = 2;
    options.subtitles = true;
    options.menu = true;
    const fs::path& disc = TestDisc(options);
    EXPECT_EQ(&TestDisc(options), &disc);
    EXPECT_TRUE(fs::is_regular_file(disc / "VIDEO_TS" / "VIDEO_TS.IFO"));
    // Nothing is left of the temporary folder it was made in.
    for (const auto& entry : fs::directory_iterator(disc.parent_path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(disc.filename().string() + ".making"));
    TestDiscOptions other = options;
    other.seconds = 3;
    EXPECT_NE(TestDisc(other), disc);

    // Made again from the script, every kind of disc has the same bytes.
    for (const Kind kind : {Kind::Authored, Kind::TwoAngles, Kind::PlusVr}) {
        options.kind = kind;
        SCOPED_TRACE(options.Arguments());
        const TempFolder again;
        ShellOutput("python3 " + Quoted(TestDiscScript()) + options.Arguments() + " " + Quoted(again.Path()));
        const std::string digests = " && find . -type f | LC_ALL=C sort | xargs md5sum";
        EXPECT_EQ(ShellOutput("cd " + Quoted(TestDisc(options)) + digests),
                  ShellOutput("cd " + Quoted(again.Path()) + digests));
    }
}

TEST(TestDisc, RefusesOptionsItCannotMake)
{
    const TempFolder folder;
    for (const std::string arguments : {"--titles 0", "--menu --titles 17", "--plus-vr --title-sets 2",
                                        "--seconds 1 --chapters 5", "--languages 3", "--format secam"}) {
        SCOPED_TRACE(arguments);
        const ShellResult result =
            Shell("python3 " + Quoted(TestDiscScript()) + " " + arguments + " " + Quoted(folder.Path()));
        EXPECT_NE(result.status, 0);
        EXPECT_FALSE(fs::exists(folder / "VIDEO_TS"));
    }
}

// From first play into the menu, then its second button into title 2, as a player goes.
TEST(TestDisc, MenuButtonPlaysItsTitle)
{
    TestDiscOptions options;
    options.titles = 3;
    options.menu = true;
    const fs::path& disc = TestDisc(options);
    dvdnav_t* nav = nullptr;
    ASSERT_EQ(dvdnav_open(&nav, disc.c_str()), DVDNAV_STATUS_OK);
    bool sawMenu = false;
    bool pressed = false;
    int32_t title = 0;
    int32_t part = 0;
    uint8_t block[DVD_VIDEO_LB_LEN];
    for (int step = 0; step < 20000 && title != 2; ++step) {
        int32_t event = 0;
        int32_t length = 0;
        ASSERT_EQ(dvdnav_get_next_block(nav, block, &event, &length), DVDNAV_STATUS_OK)
            << dvdnav_err_to_string(nav);
        if (event == DVDNAV_STOP)
            break;
        if (event == DVDNAV_STILL_FRAME)
            dvdnav_still_skip(nav);
        if (event == DVDNAV_WAIT)
            dvdnav_wait_skip(nav);
        if (event == DVDNAV_NAV_PACKET && dvdnav_is_domain_vmgm(nav) && !pressed) {
            pci_t* pci = dvdnav_get_current_nav_pci(nav);
            if (pci && pci->hli.hl_gi.btn_ns > 0) {
                sawMenu = true;
                EXPECT_EQ(pci->hli.hl_gi.btn_ns, 3);
                ASSERT_EQ(dvdnav_button_select_and_activate(nav, pci, 2), DVDNAV_STATUS_OK);
                pressed = true;
            }
        }
        if (pressed && dvdnav_is_domain_vts(nav))
            dvdnav_current_title_info(nav, &title, &part);
    }
    dvdnav_close(nav);
    EXPECT_TRUE(sawMenu);
    EXPECT_EQ(title, 2);
}

TEST(TestDisc, AngleFixtureIsAnAngleBlock)
{
    TestDiscOptions options;
    options.kind = Kind::TwoAngles;
    options.titles = 2;
    options.languages = 2;
    options.subtitles = true;
    const fs::path& disc = TestDisc(options);
    const Information information(disc);
    ASSERT_TRUE(information.IsOpen());
    EXPECT_EQ(information.Angles(1), 2);
    EXPECT_EQ(information.Angles(2), 1);

    const pgc_t& angles = information.Chain(1);
    ASSERT_EQ(angles.nr_of_cells, 2);
    EXPECT_EQ(angles.nr_of_programs, 1);
    EXPECT_EQ(angles.cell_playback[0].block_mode, BLOCK_MODE_FIRST_CELL);
    EXPECT_EQ(angles.cell_playback[1].block_mode, BLOCK_MODE_LAST_CELL);
    for (int cell = 0; cell < 2; ++cell)
        EXPECT_EQ(angles.cell_playback[cell].block_type, BLOCK_TYPE_ANGLE_BLOCK);
    // The angles play side by side, so the title lasts as long as one of them.
    EXPECT_EQ(Time(angles.playback_time), Time(angles.cell_playback[0].playback_time));
    const pgc_t& plain = information.Chain(2);
    for (int cell = 0; cell < plain.nr_of_cells; ++cell)
        EXPECT_EQ(plain.cell_playback[cell].block_type, BLOCK_TYPE_NONE);

    for (const char* stem : {"VIDEO_TS", "VTS_01_0"})
        EXPECT_EQ(ReadBytes(disc / "VIDEO_TS" / (std::string(stem) + ".IFO")),
                  ReadBytes(disc / "VIDEO_TS" / (std::string(stem) + ".BUP")));
}

TEST(TestDisc, PlusVrFixtureListsEachTitleAsARecording)
{
    TestDiscOptions options;
    options.kind = Kind::PlusVr;
    options.titles = 3;
    const fs::path& disc = TestDisc(options);
    const Information information(disc);
    ASSERT_TRUE(information.IsOpen());
    ASSERT_EQ(information.Titles(), 3);
    EXPECT_FALSE(fs::exists(disc / "VIDEO_TS" / "VTS_02_0.IFO"));
    EXPECT_EQ(ShellOutput("ffprobe -v error -show_entries format=format_name -of default=nw=1:nk=1 " +
                          Quoted(disc / "VIDEO_TS" / "VTS_01_1.VOB")),
              "mpeg\n");

    const std::vector<uint8_t> manager = ReadBytes(disc / "VIDEO_RM" / "VIDEO_RM.IFO");
    ASSERT_EQ(manager.size(), 16u * 2048);
    platform::BigEndianReader reader(manager);
    reader.Seek(1024);
    EXPECT_EQ(reader.U8(), 3);
    uint32_t next = 0;
    for (int title = 1; title <= 4; ++title) {
        SCOPED_TRACE(title);
        reader.Seek(6144 + 512 * (title - 1));
        const uint8_t type = reader.U8();
        reader.Seek(reader.Position() + 15);
        const std::span<const uint8_t> time = reader.Bytes(4);
        reader.Seek(reader.Position() + 8);
        const uint32_t last = reader.U32();
        if (title == 4) {
            EXPECT_EQ(type, 0);
            EXPECT_EQ(last, 0u);
            break;
        }
        EXPECT_EQ(type, 1);
        const pgc_t& chain = information.Chain(title);
        EXPECT_EQ(std::vector<uint8_t>(time.begin(), time.end()), Time(chain.playback_time));
        EXPECT_EQ(chain.cell_playback[0].first_sector, next);
        EXPECT_EQ(chain.cell_playback[chain.nr_of_cells - 1].last_sector, last);
        next = last + 1;
    }
    EXPECT_EQ(next * 2048u, fs::file_size(disc / "VIDEO_TS" / "VTS_01_1.VOB"));
}

// Makes a disc of over a gigabyte, so it is left out of the normal run:
//   dvdengine_tests --gtest_also_run_disabled_tests --gtest_filter='TestDisc.DISABLED_*'
TEST(TestDisc, DISABLED_LargeDiscSplitsItsVobsAtOneGigabyte)
{
    TestDiscOptions options;
    options.sizeMB = 1400;
    const fs::path& disc = TestDisc(options);
    const std::vector<fs::path> vobs = TitleVobs(disc);
    ASSERT_GE(vobs.size(), 2u);
    uintmax_t total = 0;
    for (size_t n = 0; n < vobs.size(); ++n) {
        EXPECT_EQ(vobs[n].filename(), "VTS_01_" + std::to_string(n + 1) + ".VOB");
        EXPECT_LE(fs::file_size(vobs[n]), 1024u * 1024 * 1024);
        EXPECT_EQ(fs::file_size(vobs[n]) % 2048, 0u);
        if (n + 1 < vobs.size()) {
            EXPECT_GT(fs::file_size(vobs[n]), 1023u * 1024 * 1024);
        }
        total += fs::file_size(vobs[n]);
    }
    EXPECT_GT(total, 1300u * 1024 * 1024);
    EXPECT_EQ(Shell("ffprobe -v error " + Quoted(vobs.back())).status, 0);
}
