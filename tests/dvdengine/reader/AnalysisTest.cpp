/*
 * Compares the disc analysis with what lsdvd reports for the same test discs, then damages copies
 * of them to see which error or which backup file results. LsdvdListing and Listing turn the two
 * views into identical lines of text, so one string comparison covers titles, chapters, lengths,
 * angles and languages. Tests that alter files work on CopyOf and take the expected listing while
 * the disc is still whole. The tools lsdvd, python3, grep and truncate have to be available on the
 * machine.
 */
#include "dvdengine/reader/DvdCheck.h"
#include "dvdengine/reader/DvdDisc.h"

#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/dvd/TestDisc.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace dvdengine;
using Kind = TestDiscOptions::Kind;
using Format = TestDiscOptions::Format;

namespace {

// lsdvd's view of a disc, a line per title.
std::string LsdvdListing(const fs::path& disc)
{
    // The script skips whatever is printed before the XML declaration. Its line format has to
    // match Listing character for character, down to the two decimals of the length, as the
    // results are compared as whole strings.
    const char* summary = R"(
import sys, xml.etree.ElementTree as tree
text = sys.stdin.read()
disc = tree.fromstring(text[text.index("<?xml"):])
for track in disc.findall("track"):
    print("title %s set %s/%s chapters=%d length=%.2f angles=%s audio=%s subtitles=%s" % (
        track.findtext("ix"), track.findtext("vts"), track.findtext("ttn"), len(track.findall("chapter")),
        float(track.findtext("length")), track.findtext("angles"),
        ",".join("%s/%s" % (a.findtext("langcode"), a.findtext("channels")) for a in track.findall("audio")),
        ",".join(s.findtext("langcode") for s in track.findall("subp"))))
)";
    return ShellOutput("lsdvd -x -Ox " + Quoted(disc.string()) + " 2>/dev/null | python3 -c " +
                       Quoted(summary));
}

// The code packs two letters into its low 16 bits, first letter on top: 0x656E gives "en".
std::string Language(int32_t code)
{
    return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

// The same lines from an analysed record.
std::string Listing(const DvdCheckDisc& disc)
{
    std::string listing;
    for (size_t i = 0; i < disc.titles.size(); ++i) {
        const DvdCheckTitle& title = disc.titles[i];
        char line[200];
        // The angle count sits in bits 8 to 15 of the attributes. The fixed buffer takes just the
        // numeric part of the line; audio and subtitles, which vary in length, are appended to the
        // string.
        std::snprintf(line, sizeof line,
                      "title %zu set %d/%d chapters=%d length=%.2f angles=%d audio=", i + 1, title.vtsNumber,
                      title.vtsTitleNumber, title.chapterCount, title.playSeconds,
                      (title.attributes >> 8) & 0xFF);
        listing += line;
        // Channels are stored as one less than their number, so a stored 1 is printed as 2. The
        // comma goes before each entry but the first, which leaves an empty list empty, as join
        // does in the script.
        for (size_t a = 0; a < title.audio.size(); ++a)
            listing += (a > 0 ? "," : "") + Language(title.audio[a].language) + "/" +
                       std::to_string(title.audio[a].channels + 1);
        listing += " subtitles=";
        for (size_t s = 0; s < title.subpictures.size(); ++s)
            listing += (s > 0 ? "," : "") + Language(title.subpictures[s].language);
        listing += "\n";
    }
    return listing;
}

// The CDvdCheck is gone when this returns, and the tests go on reading the record afterwards, so
// the record must not depend on it.
HRESULT Analyse(const fs::path& folder, DvdCheckDisc& disc)
{
    CDvdCheck check;
    return check.ReadDvdDisc(&disc, _bstr_t(folder.c_str()));
}

// A copy of a test disc that a test may change.
fs::path CopyOf(const fs::path& disc, const TempFolder& into)
{
    // The name is fixed, so a TempFolder has room for one copy: a second would meet existing files
    // and throw.
    const fs::path copy = into / "disc";
    fs::copy(disc, copy, fs::copy_options::recursive);
    return copy;
}

// Two titles of one title set or more, with two languages, subtitles and a menu. Tests that need a
// second set raise titleSets on the returned value.
TestDiscOptions MenuDisc()
{
    TestDiscOptions options;
    options.titles = 2;
    options.seconds = 2;
    options.chapters = 2;
    options.languages = 2;
    options.subtitles = true;
    options.menu = true;
    return options;
}

// Two NTSC titles with titleSets at 1; the menu jump case below raises that to 2. NTSC timing
// makes the analysis work with the other frame rate.
TestDiscOptions TwoSets()
{
    TestDiscOptions options;
    options.format = Format::Ntsc;
    options.titles = 2;
    options.seconds = 3;
    options.chapters = 3;
    options.titleSets = 1;
    return options;
}

}  // namespace

// Holds no state; it exists to carry the disc options into the parameterised test.
class DvdAnalysis : public testing::TestWithParam<TestDiscOptions> {};

TEST_P(DvdAnalysis, AgreesWithLsdvd)
{
    const fs::path& folder = TestDisc(GetParam());
    DvdCheckDisc disc;
    ASSERT_EQ(Analyse(folder, disc), S_OK);
    EXPECT_EQ(disc.discKind, kDiscKindVideoManager);
    EXPECT_EQ(Listing(disc), LsdvdListing(folder));
    EXPECT_TRUE(disc.storage);
    for (const DvdCheckTitle& title : disc.titles) {
        char vob[32];
        std::snprintf(vob, sizeof vob, "VTS_%02d_1.VOB", title.vtsNumber);
        // A title is named after the first VOB of its title set, with the full path.
        EXPECT_EQ(CString(title.name), CString((folder / "VIDEO_TS" / vob).string()));
        ASSERT_FALSE(title.cells.empty());
        EXPECT_LE(title.firstSector, title.lastSector);
        // Each chapter's entry cell is one of the title's cells.
        for (int32_t chapter : title.chapters)
            EXPECT_LT(chapter & 0xFF, title.cellCount);
    }
    // RemoveStruct works on a record filled by another CDvdCheck, and has to leave neither titles
    // nor storage behind.
    CDvdCheck().RemoveStruct(&disc);
    EXPECT_TRUE(disc.titles.empty());
    EXPECT_FALSE(disc.storage);
}

INSTANTIATE_TEST_SUITE_P(TestDiscs, DvdAnalysis,
                         testing::Values(
                             MenuDisc(), TwoSets(),
                             [] {
                                 // Each lambda is called on the spot, because the parameter list
                                 // takes finished values and these options need fields set first.
                                 TestDiscOptions options;
                                 options.kind = Kind::TwoAngles;
                                 return options;
                             }(),
                             [] {
                                 TestDiscOptions options = MenuDisc();
                                 options.titleSets = 2;
                                 return options;
                             }(),
                             // Menus of commands alone, which need no menu VOB and have none.
                             [] {
                                 TestDiscOptions options = TwoSets();
                                 options.kind = Kind::CommandMenu;
                                 return options;
                             }(),
                             [] {
                                 TestDiscOptions options = TwoSets();
                                 options.kind = Kind::TitleSetMenuJump;
                                 options.titleSets = 2;
                                 return options;
                             }()));

TEST(DvdAnalysisFaults, LowerCaseFileNamesCount)
{
    TempFolder temp;
    const fs::path disc = CopyOf(TestDisc(MenuDisc()), temp);
    // Taken before the renaming, so the reference does not depend on how lsdvd treats lower-case
    // names.
    const std::string expected = LsdvdListing(disc);
    for (const auto& entry : fs::directory_iterator(disc / "VIDEO_TS")) {
        std::string name = entry.path().filename();
        // The parameter is unsigned because tolower is undefined for negative values other than
        // EOF, which a plain char may hold.
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        fs::rename(entry.path(), entry.path().parent_path() / name);
    }
    fs::rename(disc / "VIDEO_TS", disc / "video_ts");
    DvdCheckDisc analysed;
    ASSERT_EQ(Analyse(disc / "video_ts", analysed), S_OK);
    EXPECT_EQ(Listing(analysed), expected);

    // Without the video manager the title set alone is analysed, found under its lower-case name.
    fs::remove(disc / "video_ts" / "video_ts.ifo");
    // The backup has to go as well, or it would stand in for the video manager and the disc would
    // still count as complete.
    fs::remove(disc / "video_ts" / "video_ts.bup");
    ASSERT_EQ(Analyse(disc / "video_ts", analysed), S_OK);
    EXPECT_EQ(analysed.discKind, kDiscKindTitleSetOnly);
    EXPECT_EQ(analysed.titleCount, 2);
}

// A title set's information file that does not parse is read from its backup, as players read it; a
// menu VOB that opens does not make up for both failing.
TEST(DvdAnalysisFaults, MenuVobDoesNotHideFailedParse)
{
    TempFolder temp;
    const fs::path disc = CopyOf(TestDisc(MenuDisc()), temp);
    const std::string expected = LsdvdListing(disc);
    // The order matters, as the damage adds up in one copy: the first pass spoils the information
    // file alone, the second leaves both files spoilt.
    for (const char* name : {"VTS_01_0.IFO", "VTS_01_0.BUP"}) {
        const fs::path file = disc / "VIDEO_TS" / name;
        std::vector<uint8_t> bytes = ReadBytes(file);
        // The identifier in lower case: refused, though the title set's files are all there.
        std::copy_n("dvdvideo-vts", 12, bytes.begin());
        WriteBytes(file, bytes);
        DvdCheckDisc analysed;
        if (std::string(name) == "VTS_01_0.IFO") {
            ASSERT_EQ(Analyse(disc, analysed), S_OK);
            EXPECT_EQ(Listing(analysed), expected);
            // Set 1 is listed as read from its backup, while file 0, the video manager, still goes
            // by its own .IFO name.
            EXPECT_EQ(analysed.fromBackup, std::vector<int32_t>{1});
            EXPECT_EQ(InformationFileName(analysed, 1), "VTS_01_0.BUP");
            EXPECT_EQ(InformationFileName(analysed, 0), "VIDEO_TS.IFO");
        } else {
            EXPECT_EQ(Analyse(disc, analysed), kDvdInformationFileDamaged);
            // The information file is the one named, even though the backup is just as unreadable.
            EXPECT_EQ(analysed.damagedFile, "VTS_01_0.IFO");
            EXPECT_FALSE(analysed.storage);
        }
    }
}

TEST(DvdAnalysisFaults, MissingOrShortTitleSetFails)
{
    TestDiscOptions options = MenuDisc();
    options.titleSets = 2;
    {
        TempFolder temp;
        const fs::path disc = CopyOf(TestDisc(options), temp);
        // First the file alone is removed, then its backup too, in the same copy. The set can be
        // analysed until both are gone.
        fs::remove(disc / "VIDEO_TS" / "VTS_02_0.IFO");
        DvdCheckDisc analysed;
        EXPECT_EQ(Analyse(disc, analysed), S_OK) << "the backup stands in";
        fs::remove(disc / "VIDEO_TS" / "VTS_02_0.BUP");
        EXPECT_EQ(Analyse(disc, analysed), kDvdTitleSetsDoNotAnalyse);
        EXPECT_TRUE(analysed.damagedFile.empty()) << "missing, not damaged";
    }
    {
        TempFolder temp;
        const fs::path disc = CopyOf(TestDisc(options), temp);
        // One sector is left of the VOB while the information files are whole. The result is the
        // code for title sets that do not analyse, not the one for a damaged information file.
        fs::resize_file(disc / "VIDEO_TS" / "VTS_02_1.VOB", 2048);
        DvdCheckDisc analysed;
        EXPECT_EQ(Analyse(disc, analysed), kDvdTitleSetsDoNotAnalyse);
    }
}

// Cut information files give an error or a sound record, never a crash or a read past a table (the
// address sanitizer judges the latter). With its backup whole, a cut file is read from the backup and
// the disc is the same; with the backup cut too, the analysis fails and names the file.
TEST(DvdAnalysisFaults, TruncatedInformationFilesAreReadFromTheirBackups)
{
    const fs::path source = TestDisc(MenuDisc());
    const std::string expected = LsdvdListing(source);
    for (const std::string name : {"VIDEO_TS", "VTS_01_0"}) {
        const uintmax_t size = fs::file_size(source / "VIDEO_TS" / (name + ".IFO"));
        // The lengths run from an empty file, through 11 bytes, one short of the 12-byte
        // identifier, and a cut after exactly one sector, to a file that lacks just its last byte.
        // Even that last one has to be refused in favour of the backup.
        for (uintmax_t length : {uintmax_t{0}, uintmax_t{11}, uintmax_t{200}, uintmax_t{600}, uintmax_t{2048},
                                 size / 2, size - 1}) {
            for (const bool backupToo : {false, true}) {
                // A fresh copy for each case keeps an earlier cut from affecting the next.
                TempFolder temp;
                const fs::path disc = CopyOf(source, temp);
                // Both paths go into a single truncate command, so file and backup end up with the
                // same length.
                std::string cut = Quoted((disc / "VIDEO_TS" / (name + ".IFO")).string());
                if (backupToo)
                    cut += " " + Quoted((disc / "VIDEO_TS" / (name + ".BUP")).string());
                ASSERT_EQ(Shell("truncate -s " + std::to_string(length) + " " + cut).status, 0);
                DvdCheckDisc analysed;
                const HRESULT result = Analyse(disc, analysed);
                SCOPED_TRACE(name + " cut to " + std::to_string(length) +
                             (backupToo ? " with its backup" : ""));
                if (backupToo) {
                    EXPECT_EQ(result, kDvdInformationFileDamaged);
                    EXPECT_EQ(analysed.damagedFile, name + ".IFO");
                } else {
                    ASSERT_EQ(result, S_OK);
                    EXPECT_EQ(analysed.discKind, kDiscKindVideoManager);
                    EXPECT_EQ(Listing(analysed), expected);
                    // Number 0 asks for the video manager's file and 1 for that of the first title
                    // set.
                    EXPECT_EQ(InformationFileName(analysed, name == "VIDEO_TS" ? 0 : 1), name + ".BUP");
                }
            }
        }
    }
}

TEST(DvdAnalysisFaults, NotADiscIsRefused)
{
    TempFolder temp;
    WriteText(temp / "image.iso", "not an image");
    DvdCheckDisc analysed;
    // S_FALSE counts as success for SUCCEEDED, so a caller has to compare with S_OK to tell a disc
    // from something else.
    EXPECT_EQ(Analyse(temp / "image.iso", analysed), S_FALSE);
    EXPECT_TRUE(analysed.titles.empty());
    fs::create_directory(temp / "empty");
    EXPECT_EQ(Analyse(temp / "empty", analysed), S_FALSE);
    EXPECT_EQ(CDvdCheck().LooksLikeDVD(_bstr_t((temp / "empty").c_str())), S_FALSE);
    EXPECT_EQ(CDvdCheck().LooksLikeDVD(_bstr_t(TestDisc(MenuDisc()).c_str())), S_OK);
}

TEST(DvdAnalysis, PlusVrRecordingAnalysesIntoItsTitles)
{
    TestDiscOptions options;
    options.kind = Kind::PlusVr;
    options.titles = 3;
    const fs::path& folder = TestDisc(options);
    DvdCheckDisc disc;
    ASSERT_EQ(Analyse(folder, disc), S_OK);
    EXPECT_EQ(disc.dvdPlusVr, 1);
    // Each recording is a title, as lsdvd lists them.
    EXPECT_EQ(disc.titleCount, 3);
    // Counts the lines that begin with Title:, one for each title lsdvd finds; the newline belongs
    // to the command's output.
    EXPECT_EQ(ShellOutput("lsdvd " + Quoted(folder.string()) + " 2>/dev/null | grep -c '^Title:'"), "3\n");
    for (const DvdCheckTitle& title : disc.titles) {
        EXPECT_GE(title.firstSector, kDvdPlusVrAreaStart);
        EXPECT_GT(title.playSeconds, 1.0);
    }
    EXPECT_GE(disc.recordingAreaEnd, kDvdPlusVrAreaStart);
    // The end falls on a multiple of 16 sectors, the size of a DVD error correction block.
    EXPECT_EQ(disc.recordingAreaEnd % 16, 0);
}

TEST(DvdAnalysisHelpers, ByteHelpers)
{
    const uint8_t pal[4] = {0x01, 0x30, 0x00, 0x40 | 0x12};
    const uint8_t ntsc[4] = {0x01, 0x30, 0x00, 0xC0 | 0x15};
    // The bytes are hours, minutes, seconds and frames in BCD, with the rate in the top two bits
    // of the last. 1:30:00 is 5400 seconds; 12 frames at 25 add 0.48, and 15 frames at 30 add 0.5.
    EXPECT_DOUBLE_EQ(_DVDVR_GetPB_TM(pal), 5400.48);
    EXPECT_DOUBLE_EQ(_DVDVR_GetPB_TM(ntsc), 5400.5);
    // Rounds up to a multiple of 16 and leaves an exact multiple as it is.
    EXPECT_EQ(Lbs16(32), 32);
    EXPECT_EQ(Lbs16(33), 48);

    DvdCheckTitle title;
    SetTitleCells(title, 4);
    title.cells[3].firstSector = 7;
    // Returns the count before growth, which is the index of the first new cell: 4 cells and 3
    // more give 4, with 7 in total. Cells already there keep their contents.
    EXPECT_EQ(MoreTitleCells(title, 3), 4);
    EXPECT_EQ(title.cellCount, 7);
    EXPECT_EQ(title.cells[3].firstSector, 7);
}
