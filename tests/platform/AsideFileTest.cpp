#include "platform/AsideFile.h"
#include "platform/Errors.h"
#include "platform/StopSignals.h"

#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform::AsideFile;
using testing::ElementsAre;

std::string Contents(const fs::path& file)
{
    const std::vector<uint8_t> bytes = ReadBytes(file);
    return {bytes.begin(), bytes.end()};
}

void Put(const fs::path& file, std::string_view text)
{
    WriteBytes(file, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

int32_t WriteAll(AsideFile& file, std::string_view text)
{
    return file.Output().WriteAt(0, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

TEST(AsideFile, OnlyAFinishedFileTakesTheNameAndEveryOtherEndLeavesNothing)
{
    TempFolder folder;
    const fs::path target = folder / "out.wav";
    Put(target, "old");
    {
        AsideFile out;
        ASSERT_EQ(out.Create(target.string()), kNoErr);
        EXPECT_EQ(fs::path(out.Path()).parent_path(), folder.Path());
        ASSERT_EQ(WriteAll(out, "half"), kNoErr);
        EXPECT_EQ(Contents(target), "old");
        // Dropped unfinished, as a failure or stop does.
    }
    EXPECT_THAT(SortedNames(folder.Path()), ElementsAre("out.wav"));
    EXPECT_EQ(Contents(target), "old");

    AsideFile out;
    ASSERT_EQ(out.Create(target.string(), 0640), kNoErr);
    ASSERT_EQ(WriteAll(out, "whole"), kNoErr);
    ASSERT_EQ(out.Commit(), kNoErr);
    EXPECT_EQ(Contents(target), "whole");
    EXPECT_THAT(SortedNames(folder.Path()), ElementsAre("out.wav"));
    struct stat made = {};
    ASSERT_EQ(::stat(target.c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 0077 & ~0640u, 0u);

    // A writer that must not replace finds the name taken and leaves both as they were.
    {
        AsideFile taken;
        ASSERT_EQ(taken.Create(target.string()), kNoErr);
        ASSERT_EQ(WriteAll(taken, "other"), kNoErr);
        EXPECT_EQ(taken.CommitWithoutReplacing(), kErrDuplicateName);
        AsideFile fresh;
        ASSERT_EQ(fresh.Create((folder / "new.wav").string()), kNoErr);
        ASSERT_EQ(WriteAll(fresh, "fresh"), kNoErr);
        EXPECT_EQ(fresh.CommitWithoutReplacing(), kNoErr);
    }
    EXPECT_EQ(Contents(target), "whole");
    EXPECT_EQ(Contents(folder / "new.wav"), "fresh");
    EXPECT_THAT(SortedNames(folder.Path()), ElementsAre("new.wav", "out.wav"));

    // Each file aside gets a name of its own, so a name planted before the run is never the one used.
    AsideFile first;
    AsideFile second;
    ASSERT_EQ(first.Create(target.string()), kNoErr);
    ASSERT_EQ(second.Create(target.string()), kNoErr);
    EXPECT_NE(first.Path(), second.Path());
    EXPECT_THAT(first.Path(), testing::Not(testing::HasSubstr(".partial")));
}

TEST(AsideFile, NoPlantedLinkIsWrittenThroughOrRenamedIntoPlace)
{
    TempFolder folder;
    const fs::path victim = folder / "victim";
    Put(victim, "keep me");
    const fs::path target = folder / "out.wav";

    // A link at the target is replaced itself; what it points to is never written.
    fs::create_symlink(victim, target);
    {
        AsideFile out;
        ASSERT_EQ(out.Create(target.string()), kNoErr);
        ASSERT_EQ(WriteAll(out, "new"), kNoErr);
        ASSERT_EQ(out.Commit(), kNoErr);
    }
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(Contents(target), "new");
    EXPECT_EQ(Contents(victim), "keep me");

    // Someone who swaps the file aside for a link while it is written gets neither the link renamed
    // into place nor the linked file touched.
    AsideFile out;
    ASSERT_EQ(out.Create(target.string()), kNoErr);
    ASSERT_EQ(WriteAll(out, "newer"), kNoErr);
    const std::string aside = out.Path();
    ASSERT_EQ(::unlink(aside.c_str()), 0);
    fs::create_symlink(victim, aside);
    EXPECT_NE(out.Commit(), kNoErr);
    EXPECT_EQ(Contents(target), "new");
    EXPECT_EQ(Contents(victim), "keep me");
    // Nor is what someone else put there removed as if it were this file.
    EXPECT_TRUE(fs::is_symlink(aside));

    // The name that opens the file for writers that open by name reaches this file, not the entry.
    AsideFile reopened;
    ASSERT_EQ(reopened.Create(target.string()), kNoErr);
    ASSERT_EQ(::unlink(reopened.Path().c_str()), 0);
    fs::create_symlink(victim, reopened.Path());
    const int descriptor = ::open(reopened.OpenablePath().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(::write(descriptor, "x", 1), 1);
    ::close(descriptor);
    EXPECT_EQ(Contents(victim), "keep me");
}

TEST(AsideFile, WhatIsNoFileIsNeverRenamedOver)
{
    TempFolder folder;
    fs::create_directory(folder / "sub");
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    for (const char* name : {"sub", "pipe"}) {
        AsideFile out;
        EXPECT_EQ(out.Create((folder / name).string()), kErrNotAFile) << name;
    }
    AsideFile nowhere;
    EXPECT_EQ(nowhere.Create((folder / "missing" / "out").string()), kErrFileNotFound);
    EXPECT_THAT(SortedNames(folder.Path()), ElementsAre("pipe", "sub"));
}

TEST(AsideFile, AnOutputThatIsItsInputIsKnownByEveryPath)
{
    TempFolder folder;
    const fs::path movie = folder / "movie.mpg";
    Put(movie, "frames");
    fs::create_directory(folder / "sub");
    fs::create_symlink(movie, folder / "link.mpg");
    fs::create_hard_link(movie, folder / "hard.mpg");
    Put(folder / "other.mpg", "frames");
    struct Case {
        fs::path output;
        int32_t expected;
    };
    const Case cases[] = {
        {movie, kErrOutputIsInput},
        {folder / "sub" / ".." / "movie.mpg", kErrOutputIsInput},
        {folder / "link.mpg", kErrOutputIsInput},
        {folder / "hard.mpg", kErrOutputIsInput},
        {folder / "other.mpg", kNoErr},
        {folder / "new.mpg", kNoErr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::RefuseOutputThatIsInput(movie.string(), c.output.string()), c.expected)
            << c.output;
}

TEST(AsideFile, ATemporaryFolderGoesWholeAndNothingOutsideIt)
{
    TempFolder folder;
    const fs::path outside = folder / "outside";
    Put(outside, "keep");
    std::string made;
    {
        platform::TemporaryFolder work;
        ASSERT_EQ(work.Create(folder.Path().string(), ".work-"), kNoErr);
        made = work.Path();
        fs::create_directories(fs::path(made) / "a" / "b");
        Put(fs::path(made) / "a" / "b" / "pass1", "x");
        fs::create_symlink(outside, fs::path(made) / "a" / "link");
        struct stat info = {};
        ASSERT_EQ(::stat(made.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0077, 0u);
    }
    EXPECT_FALSE(fs::exists(made));
    EXPECT_EQ(Contents(outside), "keep");
}

// What a killed run left aside (a half file beside any target in the folder, a work folder of the same
// prefix) goes at the next run there, once its process is gone; what a run still going has aside stays,
// and so do a link of that shape and names of any other shape. They stayed, 160 MB at a time.
TEST(AsideFile, WhatAKilledRunLeftGoesWithTheNextRunThere)
{
    TempFolder folder;
    // A process that has ended, whose id names what it left.
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string dead = std::to_string(gone) + "-", alive = std::to_string(::getpid()) + "-";
    const std::string letters(16, 'k');
    const fs::path half = folder / (".movie.vob." + dead + letters);
    const fs::path going = folder / (".song.wav." + alive + letters);
    const fs::path link = folder / (".link.wav." + dead + letters);
    const fs::path other = folder / (".notes.txt." + dead + "short");
    const fs::path work = folder / (".work-" + dead + letters);
    Put(half, "half");
    Put(going, "still written");
    Put(other, "mine");
    fs::create_symlink(other, link);
    fs::create_directories(work / "pass1");
    Put(work / "pass1" / "video.m2v", "x");

    platform::AsideFile out;
    ASSERT_EQ(out.Create((folder / "out.wav").string()), kNoErr);
    EXPECT_FALSE(fs::exists(half));
    EXPECT_TRUE(fs::exists(going));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Contents(other), "mine");
    EXPECT_TRUE(fs::exists(work)) << "a work folder goes with the next work folder, not a file";
    out.Discard();

    platform::TemporaryFolder next;
    ASSERT_EQ(next.Create(folder.Path().string(), ".work-"), kNoErr);
    EXPECT_FALSE(fs::exists(work));
    EXPECT_TRUE(fs::exists(going));
}

TEST(StopSignals, AStopSignalIsNotedNotFatalAndGivesTheShellsStatus)
{
    EXPECT_EQ(platform::ExitStatusForSignal(SIGINT), 130);
    EXPECT_EQ(platform::ExitStatusForSignal(SIGTERM), 143);
    EXPECT_EQ(platform::ExitStatusForSignal(SIGHUP), 129);
    // In a child of its own, so that the handlers do not outlive this test in the test program.
    const auto noted = [] {
        platform::CatchStopSignals();
        const bool none = platform::StopSignal() == 0;
        ::raise(SIGHUP);
        const bool first = platform::StopSignal() == SIGHUP;
        ::raise(SIGTERM);
        // The first signal is the one the tool answers for.
        const bool kept = platform::StopSignal() == SIGHUP;
        std::_Exit(none && first && kept ? 0 : 1);
    };
    EXPECT_EXIT(noted(), testing::ExitedWithCode(0), "");
}

}  // namespace
