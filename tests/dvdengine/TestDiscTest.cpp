/*
 * Makes test discs from sets of options and checks them with independent readers: lsdvd, ffprobe,
 * ffmpeg, genisoimage, libdvdread and libdvdnav. A test fills in TestDiscOptions, gets the disc's
 * folder from TestDisc and compares what such a tool or library reports with what was asked for.
 * Discs are shared: equal options give the same folder within a process and in later ones, so
 * tests must treat a disc as read-only. Tests of refusal and repeatability call the generating
 * script directly with a folder of their own.
 */
#include "support/dvd/TestDisc.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include "platform/ByteStream.h"

#include <dvdnav/dvdnav.h>
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/ifo_types.h>
#include <gmock/gmock.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using Format = TestDiscOptions::Format;
using Kind = TestDiscOptions::Kind;
using Encoder = TestDiscOptions::Encoder;

namespace {

// lsdvd's view of a disc: a line per title with its title set, chapters, audio and subtitle languages.
std::string Listing(const fs::path& disc)
{
    // The listing is cut at "<?xml" because other output may come before it. Languages are joined
    // with commas, so a title without subtitles ends in a bare "subtitles=".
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

// genisoimage lays out a DVD-Video volume only from a folder whose information files it can follow.
int DvdVideoVolumeStatus(const fs::path& disc)
{
    // The image goes to /dev/null; the exit status is what counts, with 0 for a folder that was
    // accepted.
    return Shell("genisoimage -quiet -dvd-video -o /dev/null " + Quoted(disc)).status;
}

// Builds the text that Listing should give. Titles are numbered through the whole disc and do not
// start again in each set: with 2 sets of 2 titles, set 2 holds titles 3 and 4.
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

// Files ending in _0.VOB hold menus and are left out. A directory is listed in no fixed order, so
// the paths are sorted; that puts the parts of a title set one after another, as their numbers
// have a single digit.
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
    // A step that fails leaves its pointer null and the object half open. Callers must check
    // IsOpen first, because the accessors follow the pointers without looking.
    explicit Information(const fs::path& disc) : fDvd(DVDOpen(disc.c_str()))
    {
        if (fDvd) {
            fManager = ifoOpen(fDvd, 0);
            fSet = ifoOpen(fDvd, 1);
        }
    }
    // The information handles were opened through the reader, so they are closed before it.
    ~Information()
    {
        if (fSet)
            ifoClose(fSet);
        if (fManager)
            ifoClose(fManager);
        if (fDvd)
            DVDClose(fDvd);
    }
    // A copy would close the same handles a second time.
    Information(const Information&) = delete;
    Information& operator=(const Information&) = delete;

    bool IsOpen() const { return fManager && fSet; }
    // Titles count from 1 while the table counts from 0. The number here runs over the whole disc,
    // whereas Chain takes one within title set 1; the two agree for title 1 onwards while the
    // first set holds the titles asked about.
    int Angles(int title) const { return fManager->tt_srpt->title[title - 1].nr_of_angles; }
    // The first program chain of a title of title set 1.
    const pgc_t& Chain(int title) const
    {
        // The chain is found through the title's first chapter, whose chain number also counts
        // from 1.
        const int number = fSet->vts_ptt_srpt->title[title - 1].ptt[0].pgcn;
        return *fSet->vts_pgcit->pgci_srp[number - 1].pgc;
    }
    int Titles() const { return fSet->vts_ptt_srpt->nr_of_srpts; }

private:
    dvd_reader_t* fDvd = nullptr;
    ifo_handle_t* fManager = nullptr;
    ifo_handle_t* fSet = nullptr;
};

// The bytes stay in their packed form, binary-coded decimal with the frame rate in the top bits of
// the last one, so equal vectors mean equal times at equal rates. A vector also lets a failed
// comparison print them.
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
    // Left at the defaults, which the first case fixes as one title with 2 chapters, English
    // sound, no subtitles and a PAL picture.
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
        // Names the options in the message of a failure, as the cases share the same checks.
        SCOPED_TRACE(test.options.Arguments());
        EXPECT_EQ(Listing(TestDisc(test.options)), test.expected);
        EXPECT_EQ(DvdVideoVolumeStatus(TestDisc(test.options)), 0);
    }
}

TEST(TestDisc, MainTitleIsTheLongest)
{
    TestDiscOptions options;
    options.titles = 2;
    options.titleSets = 2;
    // Lengthens title 1 alone; the other three keep the default of 2 seconds.
    options.mainSeconds = 5;
    const char* lengths = R"(
import sys, xml.etree.ElementTree as tree
text = sys.stdin.read()
disc = tree.fromstring(text[text.index("<?xml"):])
print(" ".join(track.findtext("length") for track in disc.findall("track")), "longest", disc.findtext("longest_track"))
)";
    EXPECT_EQ(ShellOutput("lsdvd -Ox " + Quoted(TestDisc(options)) + " 2>/dev/null | python3 -c " +
                          Quoted(lengths)),
              "5.000 2.000 2.000 2.000 longest 1\n");
}

TEST(TestDisc, VobsDecodeWithTheirStreams)
{
    struct Case {
        TestDiscOptions options;
        std::string streams;
        std::string frames;
    };
    TestDiscOptions ntsc;
    ntsc.format = Format::Ntsc;
    ntsc.languages = 2;
    ntsc.subtitles = true;
    ntsc.menu = true;
    TestDiscOptions mpeg2enc;
    mpeg2enc.encoder = Encoder::Mpeg2enc;
    mpeg2enc.seconds = 1;
    mpeg2enc.chapters = 1;
    mpeg2enc.languages = 2;
    // The frame counts follow from length and rate: 2 seconds at 30000/1001 are 59.94 frames, made
    // up to 60, and 1 second of PAL is 25. The second language is coded as mp2 beside the first
    // one's ac3.
    const Case cases[] = {
        {ntsc, "dvd_nav_packet\nmpeg2video 720x480 30000/1001\nac3\nmp2\ndvd_subtitle\ndvd_subtitle\n",
         "60\n"},
        {mpeg2enc, "dvd_nav_packet\nmpeg2video 720x576 25/1\nac3\nmp2\n", "25\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.options.Arguments());
        const fs::path& disc = TestDisc(test.options);
        const std::vector<fs::path> vobs = TitleVobs(disc);
        ASSERT_EQ(vobs.size(), 1u);
        EXPECT_EQ(Streams(vobs[0]), test.streams);
        for (const fs::path& vob : {vobs[0], disc / "VIDEO_TS" / "VIDEO_TS.VOB"}) {
            // A disc need not have a VIDEO_TS.VOB, as with options that ask for no menu.
            if (!fs::exists(vob))
                continue;
            SCOPED_TRACE(vob);
            // Decodes the picture from end to end and throws it away. With -xerror a decoding
            // error becomes a failing exit status instead of a mere message.
            EXPECT_EQ(
                Shell("ffmpeg -nostdin -v error -xerror -i " + Quoted(vob) + " -map 0:v -f null -").status,
                0);
        }
        // The frames are counted by decoding them. head keeps one line in case ffprobe prints the
        // number more than once.
        EXPECT_EQ(ShellOutput("ffprobe -v error -count_frames -select_streams v -show_entries "
                              "stream=nb_read_frames -of default=nw=1:nk=1 " +
                              Quoted(vobs[0]) + " | head -1"),
                  test.frames);
    }
}

// The coding tools that the first title's video stream uses, read from its headers.
std::string CodingTools(const fs::path& vob)
{
    // The sequence header says whether it carries its own matrices. A loaded intra matrix takes 64
    // bytes, which moves the flag for the other matrix from byte 11 to byte 75; the tool is
    // reported when both are there. The loop then visits the extensions, keeps those of type 8,
    // which describe how a picture is coded, and gathers their flags. Tools are printed in a fixed
    // order, whatever order they were found in.
    const char* tools = R"(
import sys
video = sys.stdin.buffer.read()
found = set()
at = video.find(b"\0\0\1\xb3")
intra = video[at + 11] & 2
non_intra = video[at + 75] & 1 if intra else video[at + 11] & 1
if intra and non_intra:
    found.add("custom-matrices")
at = video.find(b"\0\0\1\xb5")
while at >= 0:
    if video[at + 4] >> 4 == 8:
        flags = video[at + 7]
        # The encoder codes alternate scan as interlaced too; only interlacing makes the top field first.
        if flags & 0x80:
            found.add("interlaced")
        for bit, tool in ((0x10, "non-linear-quant"), (0x08, "intra-vlc"), (0x04, "alternate-scan")):
            if flags & bit:
                found.add(tool)
    at = video.find(b"\0\0\1\xb5", at + 4)
order = ["interlaced", "alternate-scan", "intra-vlc", "non-linear-quant", "custom-matrices"]
print(",".join(tool for tool in order if tool in found))
)";
    // Copying the video out of its container first means that the start codes searched for are
    // those of the video itself, with no packet headers in between.
    return ShellOutput("ffmpeg -nostdin -v error -i " + Quoted(vob) +
                       " -map 0:v -c copy -f mpeg2video - | python3 -c " + Quoted(tools));
}

TEST(TestDisc, CodingToolsReachTheVideo)
{
    // The names must stand in the order in which the script prints them, because the two texts are
    // compared whole. For an empty coding the script prints just a line break.
    for (const std::string coding :
         {"", "alternate-scan,custom-matrices",
          "interlaced,alternate-scan,intra-vlc,non-linear-quant,custom-matrices"}) {
        SCOPED_TRACE(coding);
        TestDiscOptions options;
        options.coding = coding;
        // The path is copied on purpose: a reference into the vector would dangle once that
        // temporary is gone. at() throws if the disc has no title VOB.
        const fs::path vob = TitleVobs(TestDisc(options)).at(0);
        EXPECT_EQ(CodingTools(vob), coding + "\n");
        EXPECT_EQ(Shell("ffmpeg -nostdin -v error -xerror -i " + Quoted(vob) + " -map 0:v -f null -").status,
                  0);
    }
}

TEST(TestDisc, IsMadeOnceAndTheSameEveryTime)
{
    TestDiscOptions options;
    options.titles = 2;
    options.languages = 2;
    options.subtitles = true;
    options.menu = true;
    const fs::path& disc = TestDisc(options);
    // The same address, not just an equal path: the result is kept, so callers may hold on to the
    // reference.
    EXPECT_EQ(&TestDisc(options), &disc);
    EXPECT_TRUE(fs::is_regular_file(disc / "VIDEO_TS" / "VIDEO_TS.IFO"));
    // Nothing is left of the temporary folder it was made in.
    for (const auto& entry : fs::directory_iterator(disc.parent_path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(disc.filename().string() + ".making"));
    TestDiscOptions other = options;
    // Any option that changes the disc must also change its folder. 3 differs from the default of
    // 2 seconds.
    other.seconds = 3;
    EXPECT_NE(TestDisc(other), disc);

    // Made again from the script, every kind of disc has the same bytes.
    for (const Kind kind : {Kind::Authored, Kind::TwoAngles, Kind::PlusVr}) {
        options.kind = kind;
        SCOPED_TRACE(options.Arguments());
        // A new folder for each kind, so that files of one cannot turn up in the digests of the
        // next.
        const TempFolder again;
        ShellOutput("python3 " + Quoted(TestDiscScript()) + options.Arguments() + " " + Quoted(again.Path()));
        // Paths are relative and sorted bytewise, so the two lists match when the names and the
        // contents do, wherever the folders lie.
        const std::string digests = " && find . -type f | LC_ALL=C sort | xargs md5sum";
        EXPECT_EQ(ShellOutput("cd " + Quoted(TestDisc(options)) + digests),
                  ShellOutput("cd " + Quoted(again.Path()) + digests));
    }
}

// Gives 0 when the file cannot be looked up. The test below rules that out first, as two failed
// lookups would otherwise compare equal.
ino_t FileNumber(const fs::path& file)
{
    struct stat status {};
    return stat(file.c_str(), &status) == 0 ? status.st_ino : 0;
}

// Another test process finds the disc made and uses it as it stands.
TEST(TestDisc, IsReusedByLaterProcesses)
{
    TestDiscOptions options;
    options.titles = 3;
    options.menu = true;
    const fs::path information = TestDisc(options) / "VIDEO_TS" / "VIDEO_TS.IFO";
    const ino_t before = FileNumber(information);
    ASSERT_NE(before, 0u);
    // Runs this test program again for a single test, one that asks for the same disc: 3 titles
    // and a menu. The two sets of options must stay alike, or the other process would use a
    // different disc and the comparison below would prove nothing.
    const ShellResult other = Shell(Quoted(ProgramFolder() / "dvdengine_tests") +
                                    " --gtest_filter=TestDisc.MenuButtonPlaysItsTitle");
    EXPECT_EQ(other.status, 0) << other.output;
    // Written anew, the file would normally have another inode number, even with the same bytes in
    // it.
    EXPECT_EQ(FileNumber(information), before);
}

TEST(TestDisc, RefusesOptionsItCannotMake)
{
    const TempFolder folder;
    // Some of these are bad on their own, such as zero titles or an unknown format; others fail as
    // a combination, such as 5 chapters in 1 second.
    for (const std::string arguments :
         {"--titles 0", "--menu --titles 17", "--plus-vr --title-sets 2", "--seconds 1 --chapters 5",
          "--languages 3", "--format secam", "--coding fast", "--encoder mpeg2enc --coding intra-vlc",
          "--main-seconds 0.5 --chapters 2"}) {
        SCOPED_TRACE(arguments);
        const ShellResult result =
            Shell("python3 " + Quoted(TestDiscScript()) + " " + arguments + " " + Quoted(folder.Path()));
        EXPECT_NE(result.status, 0);
        // A refusal has to come before anything is written. The folder is shared by the cases, so
        // a leftover would show up in the later ones too.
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
    // The limit turns a disc that never leaves its menu into a failed check instead of an endless
    // test.
    for (int step = 0; step < 20000 && title != 2; ++step) {
        int32_t event = 0;
        int32_t length = 0;
        ASSERT_EQ(dvdnav_get_next_block(nav, block, &event, &length), DVDNAV_STATUS_OK)
            << dvdnav_err_to_string(nav);
        if (event == DVDNAV_STOP)
            break;
        // libdvdnav repeats a still or a wait until it is told to go on, so without these skips
        // the loop would spend its steps standing still.
        if (event == DVDNAV_STILL_FRAME)
            dvdnav_still_skip(nav);
        if (event == DVDNAV_WAIT)
            dvdnav_wait_skip(nav);
        // Button data arrives with the navigation packets, and packets without buttons are passed
        // over. The button is pressed once, though the menu may send more packets before the jump
        // happens.
        if (event == DVDNAV_NAV_PACKET && dvdnav_is_domain_vmgm(nav) && !pressed) {
            pci_t* pci = dvdnav_get_current_nav_pci(nav);
            if (pci && pci->hli.hl_gi.btn_ns > 0) {
                sawMenu = true;
                EXPECT_EQ(pci->hli.hl_gi.btn_ns, 3);
                ASSERT_EQ(dvdnav_button_select_and_activate(nav, pci, 2), DVDNAV_STATUS_OK);
                pressed = true;
            }
        }
        // Asked after the press and within a title, so a title played on the way to the menu
        // cannot pass for the button's target.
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
    EXPECT_EQ(DvdVideoVolumeStatus(disc), 0);
    EXPECT_EQ(information.Angles(1), 2);
    // Title 2 is the counterexample: an ordinary title beside the one with angles.
    EXPECT_EQ(information.Angles(2), 1);

    const pgc_t& angles = information.Chain(1);
    // Both angles are cells of one program. The first and last marks below tie them into a block,
    // from which a player picks one cell.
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

    // A player offers both angles once it plays the title.
    dvdnav_t* nav = nullptr;
    ASSERT_EQ(dvdnav_open(&nav, disc.c_str()), DVDNAV_STATUS_OK);
    int32_t current = 0;
    int32_t offered = 0;
    uint8_t block[DVD_VIDEO_LB_LEN];
    // Angles are asked for at a cell change inside a title. The loop ends as soon as some are
    // offered, and the step limit covers a disc that offers none.
    for (int step = 0; step < 2000 && offered == 0; ++step) {
        int32_t event = 0;
        int32_t length = 0;
        ASSERT_EQ(dvdnav_get_next_block(nav, block, &event, &length), DVDNAV_STATUS_OK);
        if (event == DVDNAV_STOP)
            break;
        if (event == DVDNAV_CELL_CHANGE && dvdnav_is_domain_vts(nav))
            dvdnav_get_angle_info(nav, &current, &offered);
    }
    dvdnav_close(nav);
    EXPECT_EQ(current, 1);
    EXPECT_EQ(offered, 2);

    // The backup of each information file must be the same byte for byte.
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
    EXPECT_EQ(DvdVideoVolumeStatus(disc), 0);
    // The recordings share title set 1 instead of having a set each.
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
    // Goes one entry past the three recordings to check that the next one is empty.
    for (int title = 1; title <= 4; ++title) {
        SCOPED_TRACE(title);
        // Entries are 512 bytes apart, so title 2 starts at 6656. The reads depend on their order:
        // after the type byte, a skip of 15 leads to the time at offset 16, and after its 4 bytes
        // a skip of 8 leads to the last sector at 28.
        reader.Seek(6144 + 512 * (title - 1));
        const uint8_t type = reader.U8();
        reader.Seek(reader.Position() + 15);
        const std::span<const uint8_t> time = reader.Bytes(4);
        reader.Seek(reader.Position() + 8);
        const uint32_t last = reader.U32();
        if (title == 4) {
            EXPECT_EQ(type, 0);
            EXPECT_EQ(last, 0u);
            // Leaves before Chain is asked for title 4, which the disc does not have.
            break;
        }
        EXPECT_EQ(type, 1);
        const pgc_t& chain = information.Chain(title);
        EXPECT_EQ(std::vector<uint8_t>(time.begin(), time.end()), Time(chain.playback_time));
        // The recordings lie end to end: the first starts at sector 0, and each later one right
        // after the last sector of the one before.
        EXPECT_EQ(chain.cell_playback[0].first_sector, next);
        EXPECT_EQ(chain.cell_playback[chain.nr_of_cells - 1].last_sector, last);
        next = last + 1;
    }
    // After title 3, `next` is the number of sectors used, so nothing in the VOB is left
    // unclaimed.
    EXPECT_EQ(next * 2048u, fs::file_size(disc / "VIDEO_TS" / "VTS_01_1.VOB"));
}

TEST(TestDisc, ComesCloseToTheSizeAskedFor)
{
    TestDiscOptions options;
    options.titles = 2;
    options.sizeMB = 24;
    uintmax_t total = 0;
    for (const fs::path& vob : TitleVobs(TestDisc(options)))
        total += fs::file_size(vob);
    // Checks the VOBs of both titles together and allows 2 MB either way of the 24 asked for.
    EXPECT_GT(total, 22u * 1024 * 1024);
    EXPECT_LT(total, 26u * 1024 * 1024);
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
        // Counting on the sorted order, this also shows that no part number is missing.
        EXPECT_EQ(vobs[n].filename(), "VTS_01_" + std::to_string(n + 1) + ".VOB");
        EXPECT_LE(fs::file_size(vobs[n]), 1024u * 1024 * 1024);
        // Parts are split between sectors, never inside one.
        EXPECT_EQ(fs::file_size(vobs[n]) % 2048, 0u);
        // A part that has a successor must be nearly full, above 1023 MB; the last one holds
        // whatever is left.
        if (n + 1 < vobs.size()) {
            EXPECT_GT(fs::file_size(vobs[n]), 1023u * 1024 * 1024);
        }
        total += fs::file_size(vobs[n]);
    }
    EXPECT_GT(total, 1300u * 1024 * 1024);
    // The last part starts in the middle of the title, yet has to be readable by itself.
    EXPECT_EQ(Shell("ffprobe -v error " + Quoted(vobs.back())).status, 0);
}
