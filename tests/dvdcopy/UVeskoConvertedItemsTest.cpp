/*
 * Runs the converted-items folder through its life on a real file system: where it lies, how names
 * in it are made safe, unique, temporary and permanent again, and what cleaning removes. The class
 * under test keeps state for the length of a run, so the fixture resets it before and after each
 * test, and a test that needs a second run resets it again. The tests put files in the folder
 * directly and then check both the returned names and what is left on disk.
 */
#include "dvdcopy/UVeskoConvertedItems.h"

#include "core/LException.h"
#include "media/convert/UMediaConvertedItems.h"

#include "QuilvarBackEnd.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

TFSSpec Spec(const fs::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

// A home of the test's own, and the folder as a new run finds it.
class ConvertedItems : public testing::Test {
protected:
    void SetUp() override
    {
        // The reset comes before the folder is asked for, so nothing an earlier test settled
        // decides where fFolder points.
        UVeskoConvertedItems::ResetForNewRun();
        fFolder = UVeskoConvertedItems::GetConvertedItemsFolder(0).GetPOSIXPath();
    }
    void TearDown() override { UVeskoConvertedItems::ResetForNewRun(); }

    // Built before SetUp and destroyed after TearDown, so both resets happen while the private
    // home is in place.
    PrivateHome fHome;
    fs::path fFolder;
};

}  // namespace

TEST_F(ConvertedItems, TheFolderLiesInTheVideosFolderAndNamesAreSafe)
{
    // Where every converter of the program writes when nothing else is chosen.
    EXPECT_EQ(fFolder.parent_path().filename(), "Videos");
    EXPECT_EQ(fFolder, fs::path(UMediaConvertedItems::GetDefaultFolder()));
    EXPECT_EQ(fFolder.filename(), "Converted Items");
    EXPECT_TRUE(fs::is_directory(fFolder));
    // The slash and the colon each become an underscore, so a name cannot lead into another
    // folder.
    EXPECT_EQ(UVeskoConvertedItems::GetItemSpec("a/b:c", 0).GetPOSIXPath(), (fFolder / "a_b_c").string());
    // Has to exist before the next checks: it makes the plain name taken, which puts [1] before
    // the extension, and it is what tells clip.mpg from gone.mpg, a path in the folder with no
    // file behind it.
    WriteText(fFolder / "clip.mpg", "x");
    EXPECT_EQ(UVeskoConvertedItems::GetUniqueItemSpec("clip.mpg", 0).GetPOSIXPath(),
              (fFolder / "clip[1].mpg").string());
    EXPECT_TRUE(UVeskoConvertedItems::IsInConvertedItemsFolder(Spec(fFolder / "clip.mpg")));
    EXPECT_FALSE(UVeskoConvertedItems::IsInConvertedItemsFolder(Spec(fFolder / "gone.mpg")));
}

TEST_F(ConvertedItems, TheVideosFolderIsTheOneTheUsersDesktopNames)
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(config, nullptr);
    const fs::path home = std::getenv("HOME");
    WriteText(fs::path(config) / "user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n");
    // SetUp has already asked for the folder under the old settings, so the new file is tried as a
    // new run would meet it. fFolder still names the old place, hence the local `folder`.
    UVeskoConvertedItems::ResetForNewRun();
    const fs::path folder = UVeskoConvertedItems::GetConvertedItemsFolder(0).GetPOSIXPath();
    EXPECT_EQ(folder, home / "Filme" / "Converted Items");
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(fs::path(UMediaConvertedItems::GetDefaultFolder()), folder);
}

TEST_F(ConvertedItems, TemporaryFilesBecomePermanentUnlessTheNameIsTaken)
{
    const fs::path movie = fFolder / "movie.mpg";
    // No movie.mpg exists here: the call only works out a free name and moves nothing.
    EXPECT_EQ(UVeskoConvertedItems::MakeFileTemporary(Spec(movie)).GetName().UTF8(), "movie.mpg.tmp");
    WriteText(fFolder / "movie.mpg.tmp", "first");
    const TFSSpec second = UVeskoConvertedItems::MakeFileTemporary(Spec(movie));
    // The number goes before .tmp, after the whole original name, where MakeFilePermanent finds it
    // and takes it off with the suffix.
    EXPECT_EQ(second.GetName().UTF8(), "movie.mpg[1].tmp");
    WriteText(second.GetPOSIXPath(), "second");

    TFSSpec permanent;
    EXPECT_TRUE(UVeskoConvertedItems::MakeFilePermanent(second, permanent));
    EXPECT_EQ(permanent.GetPOSIXPath(), movie.string());
    EXPECT_EQ(ReadText(movie), "second");
    // movie.mpg.tmp would also become movie.mpg, which the second file now holds. That is answered
    // with false, while a name that does not end in .tmp throws.
    EXPECT_FALSE(UVeskoConvertedItems::MakeFilePermanent(Spec(fFolder / "movie.mpg.tmp"), permanent));
    EXPECT_EQ(ReadText(fFolder / "movie.mpg.tmp"), "first") << "the taken name keeps its file";
    try {
        UVeskoConvertedItems::MakeFilePermanent(Spec(movie), permanent);
        ADD_FAILURE() << "a name without .tmp was taken";
    } catch (const LException& failure) {
        EXPECT_EQ(failure.GetErrorCode(), kErrParam);
    }
}

TEST_F(ConvertedItems, TheRunsTemporaryFolderStaysWhileLeftoversGo)
{
    const TFSSpec temp = UVeskoConvertedItems::GetUniqueTempFolder(0);
    EXPECT_EQ(UVeskoConvertedItems::GetUniqueTempFolder(0), temp);
    const fs::path own = temp.GetPOSIXPath();
    WriteText(own / "render.aif", "this run's");
    // render.aif already lies in the run's folder, so the name handed out must differ from it.
    EXPECT_EQ(UVeskoConvertedItems::GetUniqueTempItemSpec("render.aif", 0).GetName().UTF8(), "render[1].aif");

    WriteText(fFolder / "x.tmp" / "VIDEO_TS" / "VTS_01_1.VOB", "old");
    WriteText(fFolder / "x.tmp" / "notes" / "a.txt", "old");
    WriteText(fFolder / "half.mpg.tmp", "old");
    WriteText(fFolder / "kept.mpg", "finished");
    UVeskoConvertedItems::RemoveAllTempFilesAndFolders();
    EXPECT_FALSE(fs::exists(fFolder / "half.mpg.tmp"));
    EXPECT_FALSE(fs::exists(fFolder / "x.tmp" / "notes"));
    // is_empty throws for a path that does not exist, so this line also proves that the folder is
    // still there.
    EXPECT_TRUE(fs::is_empty(fFolder / "x.tmp" / "VIDEO_TS")) << "emptied, and kept";
    EXPECT_TRUE(fs::exists(fFolder / "kept.mpg"));
    EXPECT_TRUE(fs::exists(own / "render.aif")) << "this run's folder is left alone";

    // The folder may vanish in the middle of a run. The next call must create one and not hand
    // back a remembered path that leads nowhere.
    fs::remove_all(own);
    const TFSSpec again = UVeskoConvertedItems::GetUniqueTempFolder(0);
    EXPECT_TRUE(fs::is_directory(again.GetPOSIXPath()));
    EXPECT_EQ(UVeskoConvertedItems::GetUniqueTempFolder(0), again) << "made anew, and kept for the run";
}

TEST_F(ConvertedItems, FilesAreFoundAtTheTopOrInAFolderAndSpaceIsAskedFor)
{
    WriteText(fFolder / "Slideshow" / "show.m2v", "x");
    TFSSpec found;
    EXPECT_FALSE(UVeskoConvertedItems::FindFile("show.m2v", "", found))
        << "only the top without a folder name";
    EXPECT_TRUE(UVeskoConvertedItems::FindFile("show.m2v", "Slideshow", found));
    EXPECT_EQ(found.GetPOSIXPath(), (fFolder / "Slideshow" / "show.m2v").string());

    RecordedAlerts alerts;
    // The answer is the free space, not the amount asked for. It is asked for in full below, which
    // must already count as too much.
    const int64_t available = UVeskoConvertedItems::SpaceNeeded(1000, true);
    EXPECT_GT(available, 1100);
    EXPECT_TRUE(alerts.alerts.empty());
    EXPECT_THROW(UVeskoConvertedItems::SpaceNeeded(available, true), LException) << "the answer was Cancel";
    // Exactly one alert so far: the first request, which fitted, raised none.
    EXPECT_EQ(alerts.alerts, std::vector<int16_t>{kAlertNotEnoughSpace});
    alerts.answer = 1;
    EXPECT_GT(UVeskoConvertedItems::SpaceNeeded(available, true), 0) << "the user goes on";
}

TEST_F(ConvertedItems, OnlyTheNumberThatMadeANameUniqueIsTakenOff)
{
    struct Case {
        std::string temporary;
        std::string permanent;
    };
    // Only brackets that hold nothing but digits, and at least one, count as a number. [HD], []
    // and [1a] stay, while [12] goes even where it belonged to the title, leaving the space before
    // it.
    for (const Case& c : {
             Case{"Show [HD].tmp", "Show [HD]"},
             Case{"Show [HD].mpg[2].tmp", "Show [HD].mpg"},
             Case{"Show [12].tmp", "Show "},
             Case{"Show [].tmp", "Show []"},
             Case{"Show [1a].tmp", "Show [1a]"},
         }) {
        WriteText(fFolder / c.temporary, "x");
        TFSSpec permanent;
        ASSERT_TRUE(UVeskoConvertedItems::MakeFilePermanent(Spec(fFolder / c.temporary), permanent))
            << c.temporary;
        EXPECT_EQ(permanent.GetName().UTF8(), c.permanent) << c.temporary;
        EXPECT_TRUE(fs::exists(fFolder / c.permanent)) << c.temporary;
        fs::remove(fFolder / c.permanent);
    }
}

TEST_F(ConvertedItems, CleaningLeftoversFollowsNoLink)
{
    // Folders of the user's that links inside the converted-items folder point at.
    TempFolder outside;
    WriteText(outside / "Holiday" / "keep.mov", "the user's");
    WriteText(outside / "Holiday" / "also.tmp", "the user's too");
    // Forty levels down, so the cleaning has to reach leftovers at depth and still stop at the
    // links it meets there.
    fs::path deep = fFolder / "old.tmp";
    for (int level = 0; level < 40; ++level)
        deep /= "d";
    WriteText(deep / "leftover.tmp", "old");
    fs::create_directory_symlink(outside / "Holiday", deep / "linked");
    // This link has a temporary name itself and lies at the top of the folder, so it is a leftover
    // to remove, but its target is not.
    fs::create_directory_symlink(outside / "Holiday", fFolder / "linked.tmp");
    fs::create_symlink(outside / "Holiday" / "keep.mov", fFolder / "old.tmp" / "file.tmp");

    UVeskoConvertedItems::RemoveAllTempFilesAndFolders();
    EXPECT_FALSE(fs::exists(deep / "leftover.tmp"));
    EXPECT_EQ(ReadText(outside / "Holiday" / "keep.mov"), "the user's");
    // The .tmp name would make this file a leftover if the cleaning went through either link to
    // the folder.
    EXPECT_EQ(ReadText(outside / "Holiday" / "also.tmp"), "the user's too");
    // symlink_status looks at the link and not at its target, so a link left dangling would still
    // be noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(fFolder / "linked.tmp"))) << "the link itself goes";
}

// A window killed in the middle of a video disc leaves half-made streams and a VIDEO_TS folder being
// built under temporary names: the next window to start removes them, unless another window holds the
// folder, whose job may be the one still making them. Nothing else in the folder goes.
TEST_F(ConvertedItems, WhatAKilledRunLeftGoesAtTheNextStartUnlessAnotherRunHoldsTheFolder)
{
    for (const bool another : {true, false}) {
        SCOPED_TRACE(another ? "another run holds the folder" : "alone");
        // Without the reset, the share claimed in the first round could pass for another run in
        // the second, where the folder has to be free.
        UVeskoConvertedItems::ResetForNewRun();
        WriteText(fFolder / "Holiday.m2v.tmp", "half a stream");
        WriteText(fFolder / "DVD.tmp" / "VIDEO_TS" / "VTS_01_1.VOB", "half a disc");
        WriteText(fFolder / "Holiday.m2v", "a finished item");
        // flock belongs to the open file description, so this separate open conflicts with the
        // claim's lock just as another process would. In the second round it is opened but not
        // locked, and so holds nothing back.
        const int other = ::open((fFolder / ".quilvar-in-use").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(other, 0);
        if (another) {
            ASSERT_EQ(::flock(other, LOCK_SH), 0);
        }
        UVeskoConvertedItems::ClaimFolderAndRemoveLeftovers();
        // The leftovers survive exactly when the other holder has its lock, and the finished item
        // survives in both rounds.
        EXPECT_EQ(fs::exists(fFolder / "Holiday.m2v.tmp"), another);
        EXPECT_EQ(fs::exists(fFolder / "DVD.tmp" / "VIDEO_TS" / "VTS_01_1.VOB"), another);
        EXPECT_EQ(ReadText(fFolder / "Holiday.m2v"), "a finished item");
        // The run holds its share now: a run starting after it sweeps nothing.
        EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
        ::close(other);
    }
}
