#include "dvdcopy/CQuilvarDisc.h"

#include "core/types/UFSSpec.h"
#include "disc/DiscTypes.h"
#include "disc/UDisc.h"
#include "dvdcopy/CQuilvarTranscoder.h"
#include "dvdcopy/QuilvarTempFolders.h"
#include "platform/Files.h"
#include "recording/CDemoRecorder.h"

#include "CopyDiscs.h"
#include "QuilvarBackEnd.h"
#include "QuilvarDiscImage.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"
#include "support/dvd/Player.h"
#include "support/dvd/TestDisc.h"

#include <gmock/gmock.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

std::vector<std::string> SortedLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The id of a process that has ended.
pid_t EndedProcess()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

void WriteMarker(const fs::path& folder, const std::string& text)
{
    std::ofstream(folder / kQuilvarTempMarkerName) << text;
}

}  // namespace

TEST(CQuilvarDiscNames, NamesBecomeVolumeNames)
{
    const struct {
        const char* name;
        const char* filtered;
    } cases[] = {
        {"2004-11-03", "DVD_VIDEO"},
        {"", "DVD_VIDEO"},
        {"***", "DVD_VIDEO"},
        {"my movie!", "MY_MOVIE_"},
        {"Sommer \u00e9t\u00e9 2", "SOMMER__T__2"},
        {"abcdefghijklmnopqrstuvwxyz0123456789ABCD", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CQuilvarBaseDisc::FilterDiscName(TCFString(c.name, kCFStringEncodingUTF8)).UTF8(),
                  c.filtered)
            << c.name;

    TempFolder work;
    for (const char* videoTS : {"VIDEO_TS", "video_ts"}) {
        fs::create_directories(work / "Holiday" / videoTS);
        EXPECT_EQ(CQuilvarBaseDisc::DetermineDiscName(Spec(work / "Holiday" / videoTS)).UTF8(), "HOLIDAY")
            << videoTS;
    }
    EXPECT_EQ(CQuilvarDisc(kDiscTypeCompilation).DetermineDiscNameVirtual(Spec(work / "Holiday")).UTF8(),
              "DVD_VIDEO");
}

TEST(QuilvarTempFoldersTest, FoldersArePrivateUniqueAndMarked)
{
    TempFolder work;
    setenv("TMPDIR", work.Path().c_str(), 1);
    const TFSSpec first = QuilvarTempFolders::Create(0);
    const TFSSpec second = QuilvarTempFolders::Create(0);
    unsetenv("TMPDIR");
    ASSERT_NE(first.GetPOSIXPath(), second.GetPOSIXPath());
    for (const TFSSpec& folder : {first, second}) {
        struct stat info {};
        ASSERT_EQ(stat(folder.GetPOSIXPath().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(folder.GetName().UTF8().rfind(kQuilvarTempItemPrefix, 0), 0u);
        EXPECT_EQ(ReadText(fs::path(folder.GetPOSIXPath()) / kQuilvarTempMarkerName),
                  QuilvarTempFolders::MarkerText());
    }
    EXPECT_TRUE(QuilvarTempFolders::MarkerOwnerAlive(QuilvarTempFolders::MarkerText()));
}

TEST(QuilvarTempFoldersTest, OnlyAProcessNumberNamesALiveOwner)
{
    // Our own marker with the process named otherwise than by its number: "self" and "thread-self" are
    // whoever reads them, so they would keep a dead folder from the sweep for ever.
    const std::string ours = QuilvarTempFolders::MarkerText();
    const std::string pid = std::to_string(getpid());
    for (const std::string& other :
         std::vector<std::string>{"self", "thread-self", "./" + pid, pid + "/task/" + pid}) {
        std::string marker = ours;
        marker.replace(marker.find(pid), pid.size(), other);
        EXPECT_FALSE(QuilvarTempFolders::MarkerOwnerAlive(marker)) << marker;
    }
}

TEST(QuilvarTempFoldersTest, TheSweepTakesOnlyOurOwnDeadFolders)
{
    TempFolder work;
    setenv("TMPDIR", work.Path().c_str(), 1);
    const fs::path alive = QuilvarTempFolders::Create(0).GetPOSIXPath();
    const fs::path dead = QuilvarTempFolders::Create(0).GetPOSIXPath();
    const fs::path place = dead.parent_path();
    ASSERT_EQ(QuilvarTempFolders::Places().front(), place.string());
    unsetenv("TMPDIR");

    std::string marker = QuilvarTempFolders::MarkerText();
    const std::string pid = std::to_string(getpid());
    marker.replace(marker.find(pid), pid.size(), std::to_string(EndedProcess()));
    WriteMarker(dead, marker);
    WriteText(dead / "VIDEO_TS" / "VTS_01_1.VOB", "video");
    WriteText(place / "Quilvar__foreign" / "file", "not ours: no marker");
    WriteText(place / "Quilvar__other" / kQuilvarTempMarkerName, "some other program's marker");
    // A link to a dead folder outside the place is neither followed nor removed.
    const fs::path outside = work / "outside";
    fs::create_directories(outside);
    WriteMarker(outside, marker);
    fs::create_directory_symlink(outside, place / "Quilvar__link");

    EXPECT_EQ(QuilvarTempFolders::SweepPlace(place.string()), 1);
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(alive)) << "this process is alive";
    EXPECT_TRUE(fs::exists(place / "Quilvar__foreign" / "file"));
    EXPECT_TRUE(fs::exists(place / "Quilvar__other"));
    EXPECT_TRUE(fs::exists(outside / kQuilvarTempMarkerName));
}

TEST_F(QuilvarDiscImage, ChosenTitlesGoThroughTheTranscoderIntoAnImageThatPlayersRead)
{
    TakeJob(TestDisc(TwoShortTitles()), QuilvarSettings::kCopyMainTitles);
    EXPECT_EQ(fDisc.GetDiscName().UTF8().empty(), false);
    EXPECT_EQ(fDisc.CalcDiscSize(true, true), fCache.GetTotalCachedOrigSize() / 2048)
        << "unbuilt, the sources' size";
    ASSERT_EQ(Save(), 0) << testing::PrintToString(fAlerts.texts);

    const std::string image = Quoted(fImage.string());
    const std::string titles = ShellOutput("lsdvd " + image + " 2>/dev/null | grep -c '^Title: '");
    EXPECT_EQ(titles, "2\n");
    EXPECT_THAT(ShellOutput("isoinfo -d -i " + image), HasSubstr("Volume id: " + fDisc.GetDiscName().UTF8()));
    EXPECT_EQ(Shell("udfinfo " + image).status, 0);
    EXPECT_EQ(int64_t(fs::file_size(fImage)) % 2048, 0);
    EXPECT_FALSE(fProgress.values.empty()) << "the engine's progress reached the display";
    EXPECT_LE(fProgress.values.back(), kTranscoderProgressScale);
    ASSERT_FALSE(fProgress.strings.empty());
    EXPECT_THAT(fProgress.strings.front(), HasSubstr(fDisc.GetDiscName().UTF8()));
    EXPECT_THAT(LeftInTemporaryItems(), testing::IsEmpty()) << "the write's end takes the temporary folder";
    EXPECT_FALSE(fDisc.IsBuilt() && fDisc.GetTempFolder().IsValid());
}

TEST_F(QuilvarDiscImage, AWholeDiscThatFitsIsWrittenFromTheSourceItself)
{
    TakeJob(TestDisc(TwoShortTitles()), QuilvarSettings::kCopyWholeDisc);
    const int32_t exact = fDisc.CountExactSectors(fCache.GetVideoTSSpec(0));
    ASSERT_EQ(Save(), 0);
    // The only stages named are the write's own: no transcoder ran.
    EXPECT_THAT(fProgress.strings, testing::Each(testing::AnyOf(testing::StartsWith("Writing \u201c"),
                                                                testing::StartsWith("Verifying \u201c"))));
    EXPECT_EQ(int64_t(fs::file_size(fImage)), int64_t(exact) * 2048);
    EXPECT_EQ(ShellOutput("lsdvd " + Quoted(fImage.string()) + " 2>/dev/null | grep -c '^Title: '"), "2\n");
}

// A disc that fits but whose information file was read from its backup is not placed as it is, which
// would carry the damaged file into the image: the copy writes the good one in its place.
TEST_F(QuilvarDiscImage, ADiscReadFromABackupIsSavedWithTheGoodInformationFile)
{
    const fs::path source = fWork / "cut";
    ASSERT_EQ(Shell("cp -r " + Quoted(TestDisc(TwoShortTitles()).string()) + " " + Quoted(source.string()) +
                    " && truncate -s 1000 " + Quoted((source / "VIDEO_TS/VIDEO_TS.IFO").string()))
                  .status,
              0);
    TakeJob(source, QuilvarSettings::kCopyWholeDisc);
    ASSERT_EQ(Save(), 0) << testing::PrintToString(fAlerts.texts);
    const std::string image = Quoted(fImage.string());
    EXPECT_EQ(ShellOutput("lsdvd " + image + " 2>/dev/null | grep -c '^Title: '"), "2\n");
    const auto inImage = [&](const char* name) {
        return ShellOutput("isoinfo -i " + image + " -x '/VIDEO_TS/" + name + ";1' | wc -c");
    };
    EXPECT_EQ(inImage("VIDEO_TS.IFO"),
              std::to_string(fs::file_size(source / "VIDEO_TS/VIDEO_TS.BUP")) + "\n");
    EXPECT_EQ(ShellOutput("isoinfo -i " + image + " -x '/VIDEO_TS/VIDEO_TS.IFO;1' | md5sum"),
              ShellOutput("isoinfo -i " + image + " -x '/VIDEO_TS/VIDEO_TS.BUP;1' | md5sum"));
    EXPECT_EQ(PlayFromFirstPlay(fImage).title, 1);
    EXPECT_THAT(LeftInTemporaryItems(), testing::IsEmpty());
}

// A disc read from a backup that must shrink to fit is shrunk into the room the volume leaves it: the
// copy that mends it once took the whole medium, and the volume placed around it came out larger. Each
// information file cut in turn, saved into an image of 70% of the source's files, as a blank of that size
// would take it.
TEST_F(QuilvarDiscImage, ADiscReadFromABackupIsShrunkIntoTheRoomTheVolumeLeaves)
{
    const fs::path& intact = TestDisc(TwoLanguages());
    const std::string titles =
        ShellOutput("lsdvd " + Quoted(intact.string()) + " 2>/dev/null | grep '^Title: '");
    for (const char* cut : {"VIDEO_TS.IFO", "VTS_01_0.IFO"}) {
        SCOPED_TRACE(cut);
        const fs::path source = fWork / "cut";
        ASSERT_EQ(Shell("cp -r " + Quoted(intact.string()) + " " + Quoted(source.string()) +
                        " && truncate -s 1000 " + Quoted((source / "VIDEO_TS" / cut).string()))
                      .status,
                  0);
        TakeJob(source, QuilvarSettings::kCopyWholeDisc);
        ASSERT_TRUE(fCache.GetAnalyzer()->ReadsBackups());
        const int64_t files =
            std::stoll(ShellOutput("du -b -s " + Quoted((source / "VIDEO_TS").string()) + " | cut -f1"));
        const int64_t target = files * 70 / 100 / 2048 * 2048;
        fDisc.SetImageSizeToReuse(CQuilvarTargetSize(target));
        ASSERT_EQ(Save(), 0) << testing::PrintToString(fAlerts.texts);
        EXPECT_TRUE(fAlerts.texts.empty()) << testing::PrintToString(fAlerts.texts);
        EXPECT_LE(int64_t(fs::file_size(fImage)), target);
        const std::string image = Quoted(fImage.string());
        EXPECT_EQ(ShellOutput("lsdvd " + image + " 2>/dev/null | grep '^Title: '"), titles);
        EXPECT_EQ(ShellOutput("isoinfo -i " + image +
                              " -x '/VIDEO_TS/VTS_01_1.VOB;1' | ffmpeg -v error -xerror -i - "
                              "-map 0:v -f null - 2>&1 | head -c 300"),
                  "");
        EXPECT_EQ(PlayFromFirstPlay(fImage).title, 1);
        EXPECT_THAT(LeftInTemporaryItems(), testing::IsEmpty());
        fs::remove_all(source);
        fs::remove(fImage);
        fCache.RemoveSource(0);
    }
}

// A source that lacks a file or has one cut short fails its copy with one message that names the file:
// the menu VOB missing from a copy of the disc, a title VOB or an information file and its backup cut
// after the source was opened, as a disc read from a failing drive or a copy being written gives them.
// Each is shrunk into an image of 70% of the source's files, so that the copy reads it rather than
// placing it as it is; a damaged information file fails the main titles' copy alike.
TEST_F(QuilvarDiscImage, ACopyOfASourceThatIsNotWholeNamesTheFile)
{
    const struct {
        const char* damage;
        bool afterOpening;
        std::vector<std::string> named;
        bool mainTitlesToo;
    } cases[] = {
        {"rm VIDEO_TS.VOB", false, {"“VIDEO_TS.VOB” of the source is missing"}, false},
        {"truncate -s 100000 VTS_01_1.VOB",
         true,
         {"“VTS_01_1.VOB” of the source could not be read to its end"},
         false},
        {"truncate -s 1000 VIDEO_TS.IFO VIDEO_TS.BUP", true, {"“VIDEO_TS.IFO”", "“VIDEO_TS.BUP”"}, true},
        {"truncate -s 1000 VTS_01_0.IFO VTS_01_0.BUP", true, {"“VTS_01_0.IFO”", "“VTS_01_0.BUP”"}, true},
    };
    for (const auto& c : cases) {
        for (auto mode : {QuilvarSettings::kCopyWholeDisc, QuilvarSettings::kCopyMainTitles}) {
            if (mode == QuilvarSettings::kCopyMainTitles && !c.mainTitlesToo)
                continue;
            SCOPED_TRACE(std::string(c.damage) +
                         (mode == QuilvarSettings::kCopyWholeDisc ? ", whole" : ", main"));
            const fs::path source = fWork / "Movie";
            fs::copy(TestDisc(TwoLanguages()), source, fs::copy_options::recursive);
            const std::string damage = "cd " + Quoted((source / "VIDEO_TS").string()) + " && " + c.damage;
            if (!c.afterOpening) {
                ASSERT_EQ(Shell(damage).status, 0);
            }
            TakeJob(source, mode);
            const int64_t files =
                std::stoll(ShellOutput("du -b -s " + Quoted((source / "VIDEO_TS").string()) + " | cut -f1"));
            fDisc.SetImageSizeToReuse(CQuilvarTargetSize(files * 70 / 100 / 2048 * 2048));
            if (c.afterOpening) {
                ASSERT_EQ(Shell(damage).status, 0);
            }
            fAlerts.texts.clear();
            EXPECT_EQ(Save(), 1);
            ASSERT_EQ(fAlerts.texts.size(), 1u)
                << testing::PrintToString(fAlerts.texts) << testing::PrintToString(fAlerts.alertTexts);
            for (const std::string& words : c.named)
                EXPECT_THAT(fAlerts.texts[0], HasSubstr(words));
            fCache.RemoveSource(0);
            fs::remove_all(source);
            ExpectNothingLeft();
        }
    }
}

// Players look the DVD-Video names up in capitals: the image of a folder whose names were lower-cased
// has them so, in its UDF, ISO 9660 and Joliet names, and is named after the folder that holds it. A
// file of the folder's own keeps its name, and the source is not changed.
TEST_F(QuilvarDiscImage, AFolderWithLowerCasedNamesIsSavedWithItsDvdNamesInCapitals)
{
    const fs::path disc = TestDisc(TwoShortTitles());
    const fs::path source = fWork / "Holiday";
    CopyLowerCased(disc, source);
    WriteText(source / "video_ts" / "notes.txt", "a file of the folder's own");
    const std::vector<std::string> before = Names(source / "video_ts");
    TakeJob(source / "video_ts", QuilvarSettings::kCopyWholeDisc);
    EXPECT_EQ(fDisc.GetDiscName().UTF8(), "HOLIDAY");
    ASSERT_EQ(Save(), 0) << testing::PrintToString(fAlerts.texts);

    const std::string image = Quoted(fImage.string());
    std::vector<std::string> udf{"VIDEO_TS", "VIDEO_TS/notes.txt"};
    std::vector<std::string> iso{"/VIDEO_TS", "/VIDEO_TS/NOTES.TXT;1"};
    for (const std::string& name : Names(disc / "VIDEO_TS")) {
        udf.push_back("VIDEO_TS/" + name);
        iso.push_back("/VIDEO_TS/" + name + ";1");
    }
    std::sort(udf.begin(), udf.end());
    std::sort(iso.begin(), iso.end());
    std::vector<std::string> joliet;
    for (const std::string& path : udf)
        joliet.push_back("/" + path);
    EXPECT_EQ(
        SortedLines(ShellOutput("7z l -tudf -slt " + image + " | sed -n '/^----------$/,$ s/^Path = //p'")),
        udf);
    EXPECT_EQ(SortedLines(ShellOutput("isoinfo -f -i " + image)), iso);
    EXPECT_EQ(SortedLines(ShellOutput("isoinfo -f -J -i " + image)), joliet);
    EXPECT_EQ(ShellOutput("lsdvd " + image + " 2>/dev/null | grep -c '^Title: '"), "2\n");
    EXPECT_EQ(Names(source / "video_ts"), before);
}

TEST_F(QuilvarDiscImage, AStopLeavesNoTemporaryFolderAndNoImage)
{
    TakeJob(TestDisc(TwoLanguages()), QuilvarSettings::kCopyMainTitles);
    fProgress.stopAfter = 1;
    EXPECT_EQ(Save(), 1) << "a quiet end: the user asked for it";
    EXPECT_TRUE(fAlerts.messages.empty());
    ExpectNothingLeft();
    EXPECT_EQ(fDisc.CalcDiscSize(true, true), fCache.GetTotalCachedOrigSize() / 2048) << "unbuilt again";
}

TEST_F(QuilvarDiscImage, AFailedCopySaysSoAndLeavesNothingBehind)
{
    const fs::path source = fWork / "Movie";
    fs::copy(TestDisc(TwoShortTitles()), source, fs::copy_options::recursive);
    TakeJob(source, QuilvarSettings::kCopyMainTitles);
    fs::resize_file(source / "VIDEO_TS" / "VTS_01_1.VOB", 2048 * 3);
    EXPECT_EQ(Save(), 1);
    EXPECT_EQ(fAlerts.messages.size(), 1u) << "one message, from the engine's code";
    fs::remove_all(source);
    ExpectNothingLeft();
}

// A copy whose title VOB was cut short after the job took it fails on the copy's own thread; what the user
// is told keeps the file and line that raised the failure there, not the place that hands its code on.
TEST_F(QuilvarDiscImage, AFailureOnTheCopysThreadKeepsThePlaceThatRaisedIt)
{
    const fs::path source = fWork / "Movie";
    fs::copy(TestDisc(TwoShortTitles()), source, fs::copy_options::recursive);
    TakeJob(source, QuilvarSettings::kCopyMainTitles);
    const fs::path vob = source / "VIDEO_TS" / "VTS_01_1.VOB";
    ASSERT_EQ(Shell("truncate -s " + std::to_string(fs::file_size(vob) / 2 / 2048 * 2048) + " " +
                    Quoted(vob.string()))
                  .status,
              0);
    fDisc.SetImageSizeToReuse(CQuilvarTargetSize(fCache.GetTotalCachedOrigSize() * 60 / 100 / 2048 * 2048));
    EXPECT_EQ(Save(), 1);
    ASSERT_EQ(fAlerts.texts.size(), 1u) << testing::PrintToString(fAlerts.texts);
    ASSERT_EQ(fAlerts.places.size(), 1u) << "the message came with its place";
    const std::string& place = fAlerts.places.front();
    EXPECT_THAT(place, testing::MatchesRegex("[a-z_]+(/[A-Za-z_]+)+\\.(cpp|h):[0-9]+ \\(.+\\)")) << place;
    EXPECT_THAT(place, testing::Not(testing::HasSubstr("CQuilvarDisc.cpp"))) << place;
    EXPECT_THAT(place, testing::Not(testing::HasSubstr("CQuilvarTranscoder.cpp"))) << place;
    fCache.RemoveSource(0);
    fs::remove_all(source);
    ExpectNothingLeft();
}

TEST_F(QuilvarDiscImage, ACopyAtFullSizeThatDoesNotFitFailsWithAMessage)
{
    TakeJob(TestDisc(TwoShortTitles()), QuilvarSettings::kCopyWholeDisc);
    CQuilvarDetails details = fCache;
    details.compressionDisabled = true;
    fDisc.SetQuilvarDetails(details, fCache.GetAnalyzer());
    try {
        fDisc.BuildBuilder(&fProgress, CQuilvarTargetSize(2048 * 100), false);
        ADD_FAILURE() << "a copy larger than its target was built";
    } catch (const LException& failure) {
        EXPECT_EQ(failure.GetErrorCode(), 1);
    }
    ASSERT_EQ(fAlerts.messages, std::vector<int16_t>{kMessageResultTooLarge});
    EXPECT_THAT(fAlerts.texts[0], testing::Not(HasSubstr("^")));
    EXPECT_FALSE(fDisc.IsBuilt() && fDisc.GetTempFolder().IsValid());
}

TEST_F(QuilvarDiscImage, AFreeSpaceErrorIsNoSize)
{
    class CFailingRecorder : public CDemoRecorder {
    public:
        int32_t GetFreeSpace(int64_t* sectors) override
        {
            *sectors = -36;
            return kErrIO;
        }
        uint8_t GetMediaType() override { return kMediaDVDPlusR; }
    } recorder;
    TakeJob(TestDisc(TwoShortTitles()), QuilvarSettings::kCopyWholeDisc);
    StCurrentRecorder current(&recorder);
    EXPECT_EQ(fDisc.CheckDiscSize(true), 0);
    EXPECT_EQ(fAlerts.messages, std::vector<int16_t>{kMessageDiscSizeUnknown});
    EXPECT_TRUE(fAlerts.alerts.empty()) << "no size alert made from an error code";
}

TEST(QuilvarTempFoldersTest, AVolumeHeldInMemoryGivesWayToTheDisk)
{
    platform::VolumeInfo memory;
    if (platform::GetVolumeOf("/dev/shm", memory) != kNoErr || !platform::IsMemoryBacked("/dev/shm"))
        GTEST_SKIP() << "no volume held in memory here";
    TempFolder work;
    setenv("TMPDIR", work.Path().c_str(), 1);
    const TFSSpec folder = QuilvarTempFolders::Create(memory.refNum);
    unsetenv("TMPDIR");
    EXPECT_FALSE(platform::IsMemoryBacked(folder.GetPOSIXPath()));
    EXPECT_EQ(folder.GetPOSIXPath().rfind(work.Path().string(), 0), 0u);
}

TEST_F(QuilvarDiscImage, ASourceInTheRecorderIsCopiedAtFullSizeBeforeTheMediumChanges)
{
    // One main title and one other: the main titles alone would be one.
    TakeJob(TestDisc(MainAndShortTitle()), QuilvarSettings::kCopyMainTitles);
    CQuilvarDetails details = fCache;
    details.compressionDisabled = true;
    fDisc.SetQuilvarDetails(details, fCache.GetAnalyzer());
    fDisc.BuildBuilder(&fProgress, CQuilvarTargetSize(kSingleLayerBytes), true);
    ASSERT_TRUE(fDisc.IsBuilt());
    const fs::path copied = fs::path(fDisc.GetTempFolder().GetPOSIXPath()) / "VIDEO_TS";
    EXPECT_TRUE(fs::exists(copied / "VIDEO_TS.IFO"));
    // Every title of the source, at full size, whatever the copy mode said.
    EXPECT_EQ(
        ShellOutput("lsdvd " + Quoted(copied.parent_path().string()) + " 2>/dev/null | grep -c '^Title: '"),
        "2\n");
    EXPECT_TRUE(fAlerts.messages.empty());
    fDisc.DoneWriting();
    EXPECT_THAT(LeftInTemporaryItems(), testing::IsEmpty());
    EXPECT_FALSE(fDisc.IsBuilt() && fDisc.GetTempFolder().IsValid());

    // A copy built and then given up with its disc takes its folder with it.
    auto other = std::make_unique<CQuilvarDisc>(kDiscTypeCopyDisc);
    other->SetQuilvarDetails(details, fCache.GetAnalyzer());
    other->BuildBuilder(&fProgress, CQuilvarTargetSize(kSingleLayerBytes), true);
    EXPECT_EQ(LeftInTemporaryItems().size(), 1u);
    other.reset();
    EXPECT_THAT(LeftInTemporaryItems(), testing::IsEmpty());
}

TEST_F(QuilvarDiscImage, ACopyThatWouldLoseTooMuchVideoIsRefused)
{
    TakeJob(TestDisc(TwoShortTitles()), QuilvarSettings::kCopyWholeDisc);
    const int64_t quarter = fCache.GetTotalCachedOrigSize() / 4;
    EXPECT_THROW(fDisc.BuildBuilder(&fProgress, CQuilvarTargetSize(quarter), false), LException);
    ASSERT_EQ(fAlerts.alerts.size(), 1u);
    EXPECT_THAT(fAlerts.alerts[0], testing::AnyOf(kAlertTooMuchFixedContent, kAlertTooMuchCompression));
    // The alert tells what the strongest shrink still needs and what the medium holds, both in
    // decimal megabytes.
    const auto& [needed, room, fixed] = fAlerts.alertParams[0];
    const std::regex megabytes(R"(([0-9]+(\.[0-9])?) MB)");
    ASSERT_TRUE(std::regex_match(needed, megabytes)) << needed;
    ASSERT_TRUE(std::regex_match(room, megabytes)) << room;
    EXPECT_GT(std::stod(needed), std::stod(room));
    EXPECT_NEAR(std::stod(room), double(quarter / 2048 * 2048) / 1e6, 1.0);
    // The engine refuses once it has measured the shrink, before it writes anything.
    EXPECT_THAT(LeftInTemporaryItems(), testing::IsEmpty());
}

TEST_F(QuilvarDiscImage, ADiscFarTooSmallIsToldWhatTheCopyNeedsAndWhatItHolds)
{
    // A blank of a few megabytes for a disc of tens with a menu and uncompressed sound, which alone
    // takes most of the blank.
    TestDiscOptions options;
    options.titles = 2;
    options.seconds = 6;
    options.audio = "lpcm,lpcm";
    options.menu = true;
    TakeJob(TestDisc(options), QuilvarSettings::kCopyWholeDisc);
    const int64_t small = 3'000'000 / 2048 * 2048;
    EXPECT_THROW(fDisc.BuildBuilder(&fProgress, CQuilvarTargetSize(small), false), LException);
    ASSERT_EQ(fAlerts.alerts.size(), 1u);
    ASSERT_EQ(fAlerts.alerts[0], kAlertTooMuchFixedContent);
    const auto& [needed, room, fixed] = fAlerts.alertParams[0];
    EXPECT_EQ(room, "3 MB");
    EXPECT_GT(std::stod(needed), std::stod(room));
    EXPECT_GT(std::stod(fixed), std::stod(room) / 2);
    EXPECT_LE(std::stod(fixed), std::stod(needed));
    // The sentences tell the figures, and claim nothing that they do not show.
    const std::string& text = fAlerts.alertTexts[0];
    EXPECT_THAT(text, testing::HasSubstr("needs at least " + needed));
    EXPECT_THAT(text, testing::HasSubstr("the disc holds " + room));
    EXPECT_THAT(text, testing::HasSubstr(fixed + " of the copy is sound"));
    EXPECT_THAT(text, testing::Not(testing::HasSubstr("half"))) << text;
    EXPECT_THAT(text, testing::Not(testing::HasSubstr("^")));
    EXPECT_THAT(LeftInTemporaryItems(), testing::IsEmpty());
}

TEST_F(QuilvarDiscImage, AWholeDiscLargerThanTheImageIsCompressedToFit)
{
    TestDiscOptions large;
    large.sizeMB = 200;
    TakeJob(TestDisc(large), QuilvarSettings::kCopyWholeDisc);
    const int64_t source = fCache.GetTotalCachedOrigSize();
    const int64_t target = source * 95 / 100 / 2048 * 2048;
    fDisc.SetImageSizeToReuse(CQuilvarTargetSize(target));
    ASSERT_EQ(Save(), 0) << testing::PrintToString(fAlerts.texts);
    EXPECT_LE(int64_t(fs::file_size(fImage)), target);
    EXPECT_LT(int64_t(fs::file_size(fImage)), source - 5242880) << "the video was re-quantised";
    // The disc would fit a DVD as it is, but not this image: the progress says it is compressed.
    EXPECT_THAT(
        fProgress.strings,
        testing::Contains(TCFString(kQuilvarMessagesList, 59).PlugParams(fDisc.GetDiscName()).UTF8()));
    EXPECT_EQ(ShellOutput("lsdvd " + Quoted(fImage.string()) + " 2>/dev/null | grep -c '^Title: '"), "1\n");
    EXPECT_EQ(Shell("udfinfo " + Quoted(fImage.string())).status, 0);
    EXPECT_THAT(LeftInTemporaryItems(), testing::IsEmpty());
}

// A recorder whose medium has a first layer far too small for the disc: no layer break can be placed.
class TinyFirstLayerRecorder : public CImageFileRecorder {
public:
    TinyFirstLayerRecorder() : CImageFileRecorder(true) {}
    int64_t GetLayer0Capacity() override { return 1000; }
};

TEST_F(QuilvarDiscImage, ACopyForOneLayerIsMeasuredAndWrittenWithoutALayerBreak)
{
    TestDiscOptions large;
    large.sizeMB = 200;
    TakeJob(TestDisc(large), QuilvarSettings::kCopyWholeDisc);
    TinyFirstLayerRecorder recorder;
    {
        StCurrentRecorder current(&recorder);
        EXPECT_GT(fDisc.CountExactSectors(fCache.GetVideoTSSpec(0)), 50000) << "measured, not refused";
    }
    const int64_t target = fCache.GetTotalCachedOrigSize() * 95 / 100 / 2048 * 2048;
    fDisc.SetImageSizeToReuse(CQuilvarTargetSize(target));
    DiskImageOptions options;
    ASSERT_EQ(recorder.CreateDiscImage(&fDisc, &fProgress, Spec(fImage), options), 0)
        << testing::PrintToString(fAlerts.texts);
    EXPECT_LE(int64_t(fs::file_size(fImage)), target);
    EXPECT_EQ(ShellOutput("lsdvd " + Quoted(fImage.string()) + " 2>/dev/null | grep -c '^Title: '"), "1\n");
    EXPECT_THAT(LeftInTemporaryItems(), testing::IsEmpty());
}

TEST(CQuilvarDiscFactory, TheDiscFactoryMakesTheCopyKindsOnceInstalled)
{
    InstallQuilvarDiscs();
    for (int16_t type : {kDiscTypeCopyDisc, kDiscTypeCopyImage, kDiscTypeCopyFolder, kDiscTypeCopyTitles,
                         kDiscTypeCompilation}) {
        std::unique_ptr<CDisc> disc(UDisc::NewDisc(type));
        EXPECT_NE(dynamic_cast<CQuilvarDisc*>(disc.get()), nullptr) << type;
        EXPECT_FALSE(UDisc::PreCache(disc.get(), nullptr)) << "no source drive, nothing to pre-cache";
    }
    for (int16_t type : {kDiscTypeCopyDiscToDevice, kDiscTypeCopyImageToDevice, kDiscTypeCopyFolderToDevice,
                         kDiscTypeBatchToDevice, kDiscTypeExportToDevice}) {
        std::unique_ptr<CDisc> disc(UDisc::NewDisc(type));
        EXPECT_NE(dynamic_cast<CQuilvarDeviceDisc*>(disc.get()), nullptr) << type;
    }
    EXPECT_EQ(UDisc::NewDisc(kDiscTypeBinCue), nullptr);
    UDisc::SetFeatureDiscMaker(nullptr);
}

TEST_F(QuilvarDiscImage, AnImageOfMoreThanOneLayerAsksItsSizeFirst)
{
    TakeJob(TestDisc(TwoShortTitles()), QuilvarSettings::kCopyWholeDisc);
    // The sources as if they were larger than a single layer.
    CQuilvarDetails details = fCache;
    details.sources[0].originalSize = CQuilvarTargetSize(kSingleLayerBytes + 1);
    fDisc.SetQuilvarDetails(details, fCache.GetAnalyzer());
    EXPECT_EQ(Save(), 1) << "cancelled";
    EXPECT_EQ(fAlerts.alerts, std::vector<int16_t>{kAlertImageSize});
    ExpectNothingLeft();

    fAlerts.answer = kImageSizeTwoLayers;
    ASSERT_EQ(Save(), 0);
    EXPECT_EQ(fDisc.GetPromptedImageSize().bytes, 8437760000);
    fDisc.SetImageSizeToReuse(CQuilvarTargetSize(kSingleLayerBytes));
    fAlerts.alerts.clear();
    ASSERT_EQ(Save(), 0);
    EXPECT_TRUE(fAlerts.alerts.empty()) << "a size to reuse is not asked again";
}

namespace {

// A disc's folder as users keep one: VIDEO_TS with documents beside it, in a deep chain of folders and
// under names of every kind: case variants, accents, characters outside the BMP, a backslash, a link.
void MakeSourceWithContent(const fs::path& disc, const fs::path& where)
{
    fs::create_directories(where);
    fs::copy(disc / "VIDEO_TS", where / "VIDEO_TS", fs::copy_options::recursive);
    const fs::path data = where / "DATA";
    fs::create_directories(data);
    for (int i = 1; i <= 80; ++i)
        std::ofstream(data / ("note " + std::to_string(i) + ".txt")) << "note " << i << "\n";
    fs::path chain = data;
    for (int i = 1; i <= 20; ++i)
        chain /= "level" + std::to_string(i);
    fs::create_directories(chain);
    std::ofstream(chain / "deep.txt") << "at the bottom\n";
    for (const char* name : {"Name.txt", "name.txt", "NAME.txt", "Caf\u00e9 r\u00e9sum\u00e9.txt",
                             "emoji \U0001F3AC\U0001F37F.txt", "back\\slash.txt"})
        std::ofstream(data / name) << name << "\n";
    std::ofstream(where / "readme.txt") << "read me\n";
    fs::create_symlink("readme.txt", where / "link to readme.txt");
    // A maker's note kept in VIDEO_TS itself, which a copy that makes its VIDEO_TS anew still holds.
    std::ofstream(where / "VIDEO_TS" / "studio notes.txt") << "kept beside the video\n";
}

// What an outside reader finds missing or different in the image against the source's folder, beside
// VIDEO_TS (which a shrunk copy changes) and the AUDIO_TS folder a DVD's volume always has.
std::string ContentDifferences(const fs::path& image, const fs::path& source, const fs::path& out)
{
    const ShellResult unpacked =
        Shell("7z x -y -o" + Quoted(out.string()) + " " + Quoted(image.string()) + " >/dev/null 2>&1");
    if (unpacked.status != 0)
        return "7z could not unpack the image";
    std::string differences =
        Shell("diff -r -x VIDEO_TS -x AUDIO_TS " + Quoted(source.string()) + " " + Quoted(out.string()))
            .output;
    for (const auto& item : fs::directory_iterator(source / "VIDEO_TS"))
        if (!std::regex_match(
                item.path().filename().string(),
                std::regex("(VIDEO_TS|VTS_[0-9][0-9]_[0-9])\\.(IFO|BUP|VOB)", std::regex::icase)) &&
            Shell("cmp " + Quoted(item.path().string()) + " " +
                  Quoted((out / "VIDEO_TS" / item.path().filename()).string()))
                    .status != 0)
            differences += "VIDEO_TS/" + item.path().filename().string() + " differs or is missing\n";
    return differences;
}

class QuilvarDiscContent : public QuilvarDiscImage {
protected:
    void SetUp() override
    {
        QuilvarDiscImage::SetUp();
        if (Shell("command -v 7z >/dev/null").status != 0)
            GTEST_SKIP() << "7z is not installed";
        fSource = fSources / "Holiday";
        MakeSourceWithContent(TestDisc(TwoShortTitles()), fSource);
    }
    // The job of one source as the window hands it on: the content counted when the source comes, and
    // the sheet's box ticked.
    void TakeJobWithContent(CQuilvarDisc& disc, QuilvarSettings::CopyMode mode)
    {
        while (fCache.SourceCount() > 0)
            fCache.RemoveSource(0);
        ASSERT_TRUE(fCache.AddSource(Spec(fSource), false, disc.CountDVDROMContentSectors(Spec(fSource))));
        QuilvarSettings settings = fCache.settings;
        settings.copyMode = mode;
        settings.copyDVDROMContent = true;
        fCache.SetQuilvarSettings(settings);
        disc.SetQuilvarDetails(fCache, fCache.GetAnalyzer());
    }
    int32_t SaveDisc(CQuilvarDisc& disc)
    {
        DiskImageOptions options;
        return fRecorder.CreateDiscImage(&disc, &fProgress, Spec(fImage), options);
    }

    TempFolder fSources;
    fs::path fSource;
};

}  // namespace

// Every mode whose sheet offers the box, as the source is and shrunk through the transcoder.
TEST_F(QuilvarDiscContent, TheFilesBesideVideoTSGoOnTheImageInEveryMode)
{
    const struct {
        int32_t discType;
        QuilvarSettings::CopyMode mode;
    } rows[] = {
        {kDiscTypeCopyFolder, QuilvarSettings::kCopyWholeDisc},
        {kDiscTypeCopyFolder, QuilvarSettings::kCopyMainTitlesFirstAudio},
        {kDiscTypeCopyDisc, QuilvarSettings::kCopyWholeDisc},
        {kDiscTypeCopyImage, QuilvarSettings::kCopyMainTitlesFirstAudio},
        {kDiscTypeCopyTitles, QuilvarSettings::kCopyWholeDisc},
        {kDiscTypeCompilation, QuilvarSettings::kCopyWholeDisc},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "disc type " << row.discType << ", mode " << int(row.mode));
        fs::remove(fImage);
        CQuilvarDisc disc(row.discType);
        TakeJobWithContent(disc, row.mode);
        EXPECT_GT(fCache.settings.dvdromContentSectors, 80) << "the content is counted against the target";
        ASSERT_EQ(SaveDisc(disc), 0) << testing::PrintToString(fAlerts.texts);
        TempFolder out;
        EXPECT_EQ(ContentDifferences(fImage, fSource, out.Path()), "");
        EXPECT_GE(std::stoi("0" + ShellOutput("lsdvd " + Quoted(fImage.string()) +
                                              " 2>/dev/null | grep -c '^Title: '")),
                  1);
    }
    EXPECT_THAT(LeftInTemporaryItems(), testing::IsEmpty());
}

// A target that holds the source's VIDEO_TS as it is but not beside the content: the content's room is
// taken from the video, which is shrunk, and nothing of the content is lost.
TEST_F(QuilvarDiscContent, TheContentIsCountedAgainstTheTargetBeforeTheFit)
{
    fSource = fSources / "Long";
    MakeSourceWithContent(TestDisc(TwoLanguages()), fSource);
    std::ofstream big(fSource / "DATA" / "brochure.pdf", std::ios::binary);
    std::mt19937 random(7);
    for (int i = 0; i < 4 << 20; ++i)
        big.put(char(random()));
    big.close();
    const int32_t alone = fDisc.CountExactSectors(Spec(fSource));
    const int64_t target = (int64_t(alone) + 512) * 2048;
    fDisc.SetImageSizeToReuse(CQuilvarTargetSize(target));
    TakeJobWithContent(fDisc, QuilvarSettings::kCopyWholeDisc);
    ASSERT_EQ(SaveDisc(fDisc), 0) << testing::PrintToString(fAlerts.texts)
                                  << testing::PrintToString(fAlerts.alertTexts);
    EXPECT_LE(int64_t(fs::file_size(fImage)), target);
    TempFolder out;
    EXPECT_EQ(ContentDifferences(fImage, fSource, out.Path()), "");
    EXPECT_LT(fs::file_size(out.Path() / "VIDEO_TS" / "VTS_01_1.VOB"),
              fs::file_size(fSource / "VIDEO_TS" / "VTS_01_1.VOB"))
        << "the video gave the content its room";
}

// An item beside VIDEO_TS that a disc cannot hold fails the copy before anything is written, named from
// the source's folder with the reason; nothing is left behind.
TEST_F(QuilvarDiscContent, AnItemTheCopyCannotHoldIsNamedAndNothingIsWritten)
{
    const fs::path data = fSource / "DATA";
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
        int16_t reason;
        bool needsNonRoot;
    } rows[] = {
        {"pipe", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, kMessageContentSpecialFile,
         false},
        {"gone link", [](const fs::path& p) { fs::create_symlink("nowhere", p); },
         kMessageContentDanglingLink, false},
        {"loop", [&](const fs::path& p) { fs::create_symlink(data, p); }, kMessageContentLinkLoop, false},
        // A name from a system that wrote Latin-1, as old archives keep them.
        {"caf\xe9.txt", [](const fs::path& p) { std::ofstream(p) << "menu\n"; }, kMessageContentNotUTF8,
         false},
        {"locked.txt",
         [](const fs::path& p) {
             std::ofstream(p) << "secret\n";
             fs::permissions(p, fs::perms::none);
         },
         kMessageContentUnreadable, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.needsNonRoot && geteuid() == 0)
            continue;  // root reads any file
        const fs::path item = data / "level1" / row.name;
        row.make(item);
        fAlerts.texts.clear();
        TakeJobWithContent(fDisc, QuilvarSettings::kCopyWholeDisc);
        EXPECT_NE(Save(), 0);
        const std::string why = TCFString(kQuilvarMessagesList, row.reason).UTF8();
        EXPECT_THAT(fAlerts.texts, testing::Contains(testing::AllOf(
                                       HasSubstr("DATA/level1/" + std::string(row.name).substr(0, 3)),
                                       HasSubstr(why.substr(0, why.find('('))))));
        ExpectNothingLeft();
        fs::remove(item);
    }
}
