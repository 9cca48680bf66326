#include "support/dvd/TestDisc.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <dvdnav/dvdnav.h>
#include <gmock/gmock.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using Format = TestDiscOptions::Format;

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
    const Case cases[] = {
        {pal, Expected(1, 1, 2, "en", "", "720x576 PAL")},
        {ntsc, Expected(1, 2, 3, "en", "", "720x480 NTSC")},
        {full, Expected(2, 2, 2, "en,de", "en,de", "720x576 PAL")},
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

    const TempFolder again;
    ShellOutput("python3 " + Quoted(TestDiscScript()) + options.Arguments() + " " + Quoted(again.Path()));
    EXPECT_EQ(ShellOutput("cd " + Quoted(disc / "VIDEO_TS") + " && md5sum *"),
              ShellOutput("cd " + Quoted(again / "VIDEO_TS") + " && md5sum *"));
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
