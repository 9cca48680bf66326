/*
 * Lays out files and folders on disk, passes lists of them to UFolderContents and compares the
 * names that come back. Most of its functions edit the list they are given, replacing an item by
 * what it stands for: a VOB segment by the first of its set, a disc folder by its titles, a folder
 * by its files, a project by its assets. What cannot be expanded mostly stays in its place, so the
 * expected lists check order as well as content. One test swaps the global error presenter and has
 * to put it back before it ends.
 */
#include "images/filters/UFolderContents.h"

#include "core/Failure.h"
#include "core/LException.h"
#include "platform/Errors.h"
#include "platform/Plist.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/dvd/TestDisc.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

TFSSpec Spec(const fs::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

// Keeps the order given. The paths need not exist; some tests pass missing ones on purpose.
std::vector<TFSSpec> Specs(const std::vector<fs::path>& paths)
{
    std::vector<TFSSpec> specs;
    for (const fs::path& path : paths)
        specs.push_back(Spec(path));
    return specs;
}

// Gives leaf names only, so equal names from different folders cannot be told apart in the
// results.
std::vector<std::string> Names(const std::vector<TFSSpec>& list)
{
    std::vector<std::string> names;
    for (const TFSSpec& item : list)
        names.push_back(item.GetName().UTF8());
    return names;
}

// The content is all zeros, so tests that use these files depend on name, place and size alone.
void MakeFile(const fs::path& file, size_t size = 1)
{
    WriteBytes(file, std::vector<uint8_t>(size, 0));
}

// Answers every cancel check with a cancel.
class CancellingPresenter : public IErrorPresenter {
public:
    bool EventLoopRunning() const override { return false; }
    void PresentErrorAlert(int16_t, const TCFString&, const TCFString&) override {}
    bool AbortInQueue() override { return true; }
};

}  // namespace

TEST(UFolderContents, CollapsesVOBSetsToTheirFirstSegment)
{
    const TempFolder temp;
    for (const char* name : {"VTS_01_1.VOB", "VTS_01_2.VOB", "VTS_01_3.VOB", "VTS_02_1.VOB", "VTS_02_3.VOB",
                             "HV001T01.EVO", "HV001T02.EVO", "movie.mov"})
        MakeFile(temp / name);

    std::vector<TFSSpec> list =
        Specs({temp / "VTS_01_2.VOB", temp / "VTS_01_1.VOB", temp / "VTS_01_3.VOB", temp / "movie.mov"});
    // All three segments of set 1 are listed, yet one entry is left. The expected order puts
    // "movie.mov" before "VTS_01_1.VOB"; in plain byte order the capital V would come first.
    UFolderContents::CollapseVOBSegments(list, true);
    EXPECT_THAT(Names(list), ElementsAre("movie.mov", "VTS_01_1.VOB"));

    // The first segment is not in the list and segment 2 does not exist, but VTS_02_1.VOB is on
    // disk, and that is enough to replace segment 3.
    list = Specs({temp / "VTS_02_3.VOB"});
    UFolderContents::CollapseVOBSegments(list, false);
    EXPECT_THAT(Names(list), ElementsAre("VTS_02_1.VOB"));

    // A set ends at the first file of another set, and a segment whose first is missing stays.
    list =
        Specs({temp / "HV001T02.EVO", temp / "VTS_01_3.VOB", temp / "VTS_02_1.VOB", temp / "VTS_03_2.VOB"});
    UFolderContents::CollapseVOBSegments(list, false);
    // No file of set 3 was created, so VTS_03_2.VOB has no first segment to turn into.
    EXPECT_THAT(Names(list), ElementsAre("HV001T01.EVO", "VTS_01_1.VOB", "VTS_02_1.VOB", "VTS_03_2.VOB"));
}

TEST(UFolderContents, ExpandsVideoDiscFolders)
{
    const TempFolder temp;
    const fs::path dvd = temp / "dvd" / "VIDEO_TS";
    // All of these are big enough for a title, so the name alone decides: only VTS_01_1.VOB and
    // VTS_02_1.VOB are taken. The files numbered 0, the second segment, VIDEO_TS.VOB and the BUP
    // file are passed over.
    for (const char* name :
         {"VIDEO_TS.VOB", "VTS_01_0.VOB", "VTS_01_1.VOB", "VTS_01_2.VOB", "VTS_02_1.VOB", "VTS_04_1.BUP"})
        MakeFile(dvd / name, UFolderContents::kMinTitleVOBSize);
    // Named like a title, but at 2048 bytes it is below kMinTitleVOBSize and is left out.
    MakeFile(dvd / "VTS_03_1.VOB", 2048);
    const fs::path hd = temp / "hd" / "HVDVD_TS";
    // HV001T02 continues HV001T01, and HV002M01 has an M where titles have a T. FEATURE.EVO fits
    // neither pattern and is still taken.
    for (const char* name : {"HV001T01.EVO", "HV001T02.EVO", "HV002M01.EVO", "FEATURE.EVO"})
        MakeFile(hd / name, UFolderContents::kMinTitleVOBSize);
    MakeFile(hd / "HV003T01.EVO", 100);
    const fs::path vcd = temp / "vcd" / "MPEGAV";
    // Number 3 is missing, so AVSEQ04.DAT is not reached: the files are followed from 1 up to the
    // first gap, for DAT and MPG separately. The minimum title size does not apply, as these have
    // one byte each.
    for (const char* name : {"AVSEQ01.DAT", "AVSEQ02.DAT", "AVSEQ04.DAT", "AVSEQ01.MPG"})
        MakeFile(vcd / name);
    // Lower-case names are recognised too and come back as they are spelled on disk.
    const fs::path copied = temp / "copied" / "video_ts";
    MakeFile(copied / "vts_01_1.vob", UFolderContents::kMinTitleVOBSize);
    MakeFile(copied / "vts_01_0.vob", UFolderContents::kMinTitleVOBSize);
    const fs::path svcd = temp / "svcd" / "mpeg2";
    MakeFile(svcd / "avseq01.mpg");
    // A disc folder without a title disappears from the list, while a missing path stays in it.
    const fs::path empty = temp / "empty" / "VIDEO_TS";
    MakeFile(empty / "VIDEO_TS.IFO");
    // Holds a proper title, but the folder itself does not have a disc folder's name, so it stays
    // a plain item.
    const fs::path other = temp / "other";
    MakeFile(other / "VTS_01_1.VOB", UFolderContents::kMinTitleVOBSize);

    std::vector<TFSSpec> list = Specs({dvd, temp / "missing", hd, vcd, copied, svcd, empty, other});
    // Starts with text in it, so that the check at the end can tell that it was emptied.
    TCFString description("left over", kCFStringEncodingUTF8);
    UFolderContents::ExpandVideoFolders(list, &description);
    std::vector<std::string> names = Names(list);
    // Files of one folder may come in any order, so the two VOBs at 0 and 1 and the two EVOs at 3
    // and 4 are sorted within their folder. Everything else, including "missing" at 2, has to be
    // in the order of the list.
    std::sort(names.begin(), names.begin() + 2);
    std::sort(names.begin() + 3, names.begin() + 5);
    EXPECT_THAT(names, ElementsAre("VTS_01_1.VOB", "VTS_02_1.VOB", "missing", "FEATURE.EVO", "HV001T01.EVO",
                                   "AVSEQ01.DAT", "AVSEQ02.DAT", "AVSEQ01.MPG", "vts_01_1.vob", "avseq01.mpg",
                                   "other"));
    EXPECT_TRUE(description.IsEmpty());
}

// A disc that the authoring tools made: its title VOBs, which ffprobe reads as MPEG program streams.
TEST(UFolderContents, ExpandsTheVideoFoldersOfAnAuthoredDisc)
{
    TestDiscOptions options;
    options.titleSets = 2;
    const fs::path disc = TestDisc(options);
    const TempFolder temp;
    fs::copy(disc, temp / "first", fs::copy_options::recursive);
    std::vector<TFSSpec> list = Specs({disc / "VIDEO_TS", temp / "first" / "VIDEO_TS"});
    UFolderContents::ExpandVideoFolders(list, nullptr);
    // Two title sets in each of two folders make 2 x 2 = 4 files.
    ASSERT_EQ(list.size(), 4u);
    for (const TFSSpec& vob : list) {
        SCOPED_TRACE(vob.GetPOSIXPath());
        EXPECT_THAT(vob.GetName().UTF8(), testing::MatchesRegex("VTS_0[12]_1\\.VOB"));
        EXPECT_THAT(ShellOutput("ffprobe -v error -show_entries format=format_name -of csv=p=0 " +
                                Quoted(vob.GetPOSIXPath())),
                    testing::HasSubstr("mpeg"));
    }

    std::vector<TFSSpec> contents;
    // Asked for a single folder, the function gives that folder's two titles.
    UFolderContents::GetFolderContentsWithSpecialCase(Spec(disc / "VIDEO_TS"), contents);
    EXPECT_EQ(contents.size(), 2u);
}

TEST(UFolderContents, WalksFourLevelsExceptInMusicLibraries)
{
    const TempFolder temp;
    fs::path level = temp / "drop";
    fs::path library = temp / "iTunes Music";
    // Each round writes a file and then goes one folder deeper, so file0 lies directly in the
    // dropped folder and file5 five folders below it.
    for (int n = 0; n < 6; ++n) {
        MakeFile(level / ("file" + std::to_string(n)));
        MakeFile(library / ("song" + std::to_string(n)));
        level /= "sub";
        library /= "album";
    }
    MakeFile(temp / "drop" / ".hidden");

    std::vector<TFSSpec> found;
    UFolderContents::ExpandFilesInFolderWithSpecialCase(Spec(temp / "drop"), 0, UFolderContents::kFolderDepth,
                                                        9999, found, false, false, nullptr);
    // file3, three folders down, is the last one within reach. The hidden file is at the top
    // level, so its absence is not a matter of depth.
    EXPECT_THAT(Names(found), testing::UnorderedElementsAre("file0", "file1", "file2", "file3"));

    // Emptied first, so that the count below is that of the second walk alone.
    found.clear();
    UFolderContents::ExpandFilesInFolderWithSpecialCase(
        Spec(temp / "iTunes Music"), 0, UFolderContents::kFolderDepth, 9999, found, false, false, nullptr);
    EXPECT_EQ(found.size(), 6u);
}

TEST(UFolderContents, AudioExpansionStopsAtItsLimitAndHonoursTheFilter)
{
    const TempFolder temp;
    // Has to stay above kMaxAudioItems, or the limit would not be reached and the call would not
    // return false.
    for (int n = 0; n < 12000; ++n)
        MakeFile(temp / "many" / ("track" + std::to_string(n) + ".aiff"), 0);
    std::vector<TFSSpec> list = Specs({temp / "many"});
    EXPECT_FALSE(UFolderContents::ExpandAudioFSSpecList(list, true, false, false, nullptr));
    EXPECT_EQ(list.size(), size_t(UFolderContents::kMaxAudioItems));

    MakeFile(temp / "few" / "a.aiff");
    MakeFile(temp / "few" / "b.txt");
    // Its ending satisfies the filter; the leading dot is what keeps it out.
    MakeFile(temp / "few" / ".c.aiff");
    MakeFile(temp / "d.aiff");
    struct OnlyAIFF : CFolderContentsFilter {
        bool Accept(const TFSSpec& file) override { return file.GetName().UTF8().ends_with(".aiff"); }
    } filter;
    // b.txt is in the list itself as well as in the folder, which shows that the filter also
    // applies to items given directly.
    list = Specs({temp / "few", temp / "d.aiff", temp / "few" / "b.txt"});
    UFolderContents::ExpandAudioFSSpecList(list, true, false, false, &filter);
    EXPECT_THAT(Names(list), ElementsAre("a.aiff", "d.aiff"));

    list = Specs({temp / "few", temp / "d.aiff"});
    // With the first flag off, folders are not opened and stay in the list.
    UFolderContents::ExpandAudioFSSpecList(list, false, false, false, nullptr);
    EXPECT_THAT(Names(list), ElementsAre("few", "d.aiff"));

    // A bundle that is not to be opened is taken whole, as a file.
    MakeFile(temp / "Player.app" / "Contents" / "inside.aiff");
    list = Specs({temp / "Player.app"});
    UFolderContents::ExpandAudioFSSpecList(list, true, false, false, nullptr);
    EXPECT_THAT(Names(list), ElementsAre("Player.app"));
}

TEST(UFolderContents, ACancelLeavesTheListAsItWas)
{
    const TempFolder temp;
    MakeFile(temp / "folder" / "a.aiff");
    const std::vector<TFSSpec> original = Specs({temp / "folder"});
    std::vector<TFSSpec> list = original;
    CancellingPresenter presenter;
    IErrorPresenter* const previous = SetErrorPresenter(&presenter);
    // The queue is looked at only every half second; let that much pass since any earlier check.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    // Stays 0 if nothing is thrown, and the check for the cancel code then fails.
    int32_t code = 0;
    try {
        UFolderContents::ExpandAudioFSSpecList(list, true, false, false, nullptr);
    } catch (const LException& failure) {
        code = failure.GetErrorCode();
    }
    // The presenter lives on this test's stack, so the former one must be back before the function
    // ends. Catching the exception above makes sure this line is reached.
    SetErrorPresenter(previous);
    EXPECT_EQ(code, kErrUserCanceled);
    // A cancelled expansion must not leave the caller with a list that is half done.
    EXPECT_EQ(list, original);
}

TEST(UFolderContents, ReplacesProjectsByTheirAssets)
{
    const TempFolder temp;
    for (const char* name : {"before.mov", "one.mov", "three.mov", "after.mov"})
        MakeFile(temp / name);
    fs::create_directories(temp / "a folder");
    // One more than the children that follow, so number 4 has no entry and has to be skipped.
    platform::PlistDictionary children{{"Count", "4"}};
    // The second asset is a folder that exists, and it is left out of the result all the same.
    const std::pair<int, fs::path> assets[] = {
        {1, temp / "one.mov"}, {2, temp / "a folder"}, {3, temp / "three.mov"}};
    for (const auto& [n, file] : assets)
        children[std::to_string(n)] = platform::PlistDictionary{{"Asset filename", file.string()}};
    const platform::PlistValue project = platform::PlistDictionary{
        {"Asset folder",
         platform::PlistDictionary{{"Base info", platform::PlistDictionary{{"Children", children}}}}}};
    std::vector<uint8_t> bytes;
    ASSERT_EQ(platform::WritePlist(project, platform::PlistFormat::kXml, bytes), 0);
    WriteBytes(temp / "Trip.dvdproj" / "Contents" / "Resources" / "ProjectData", bytes);
    // A project without any ProjectData. In a list it stays as it is, but asked for its contents
    // it gives none.
    fs::create_directories(temp / "Empty.dvdproj");

    std::vector<TFSSpec> list =
        Specs({temp / "before.mov", temp / "Trip.dvdproj", temp / "Empty.dvdproj", temp / "after.mov"});
    UFolderContents::ExpandIDVDProjects(list);
    EXPECT_THAT(Names(list), ElementsAre("before.mov", "one.mov", "three.mov", "Empty.dvdproj", "after.mov"));

    std::vector<TFSSpec> contents;
    UFolderContents::GetFolderContentsWithSpecialCase(Spec(temp / "Trip.dvdproj"), contents);
    EXPECT_THAT(Names(contents), ElementsAre("one.mov", "three.mov"));
    contents.clear();
    UFolderContents::GetFolderContentsWithSpecialCase(Spec(temp / "Empty.dvdproj"), contents);
    EXPECT_TRUE(contents.empty());
}

TEST(UFolderContents, AMovieProjectGivesItsSharedMovies)
{
    const TempFolder temp;
    const fs::path project = temp / "Holiday.iMovieProject";
    // Only this folder of the project supplies movies; the clip under Media is not looked at.
    MakeFile(project / "Shared Movies" / "iDVD" / "Holiday.mov");
    MakeFile(project / "Shared Movies" / "iDVD" / ".hidden.mov");
    MakeFile(project / "Media" / "clip.dv");
    std::vector<TFSSpec> contents;
    UFolderContents::GetFolderContentsWithSpecialCase(Spec(project), contents);
    EXPECT_THAT(Names(contents), ElementsAre("Holiday.mov"));

    contents.clear();
    // Asked once before the project exists and once when it has no shared movies. The list is not
    // cleared in between, so the one check covers both calls.
    UFolderContents::GetFolderContentsWithSpecialCase(Spec(temp / "Plain.iMovieProject"), contents);
    fs::create_directories(temp / "Plain.iMovieProject" / "Media");
    UFolderContents::GetFolderContentsWithSpecialCase(Spec(temp / "Plain.iMovieProject"), contents);
    EXPECT_TRUE(contents.empty());
}
