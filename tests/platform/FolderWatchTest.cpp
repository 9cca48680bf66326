/*
 * Drives platform::FolderWatch against a real temporary folder: the tests change files on disk,
 * then turn the main loop until the watch's handler has been called. The handlers only raise a
 * plain counter, so they have to run on the thread that turns the loop. Waits for a notice stop at
 * a deadline, so a missing one fails the test instead of hanging it. Where silence or a limit is
 * expected, the loop runs for a fixed time first and the counter is checked afterwards.
 */
#include "platform/FolderWatch.h"
#include "platform/MainLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;

class FolderWatchTest : public testing::Test {
protected:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "platform_tests";
        static char* argv[] = {name, nullptr};
        platform::InitializeMainLoop(argc, argv);
        // The process number keeps test programs running side by side out of each other's folder,
        // and remove_all clears leftovers of an earlier process with the same number.
        fFolder = fs::temp_directory_path() / ("folderwatch-" + std::to_string(::getpid()));
        fs::remove_all(fFolder);
        fs::create_directories(fFolder / "inner");
    }
    void TearDown() override { fs::remove_all(fFolder); }

    // Runs the loop until the handler was called `count` times, for at most a generous while.
    bool RunUntilTold(int count)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (fTold < count && std::chrono::steady_clock::now() < end)
            platform::WaitForEvents(50);
        // The count decides, not the clock, so a notice handled in the last turn still passes.
        return fTold >= count;
    }

    // Lets the loop run for a while, so that late notices would arrive.
    static void Linger(int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end)
            platform::WaitForEvents(20);
    }

    fs::path fFolder;
    int fTold = 0;
};

}  // namespace

TEST_F(FolderWatchTest, NewRemovedAndRenamedEntriesAreToldOnTheMainLoop)
{
    platform::FolderWatch watch;
    ASSERT_TRUE(watch.Watch(fFolder.string(), [this] { ++fTold; }));
    EXPECT_EQ(watch.Path(), fFolder.string());

    std::ofstream(fFolder / "movie.mpg") << "x";
    ASSERT_TRUE(RunUntilTold(1));
    // Read back instead of assumed to be 1, since one change may be told more than once; the next
    // wait needs one notice beyond these.
    const int afterCreate = fTold;

    fs::rename(fFolder / "movie.mpg", fFolder / "film.mpg");
    ASSERT_TRUE(RunUntilTold(afterCreate + 1));
    const int afterRename = fTold;

    fs::remove(fFolder / "film.mpg");
    ASSERT_TRUE(RunUntilTold(afterRename + 1));
    EXPECT_TRUE(watch.IsWatching());
}

TEST_F(FolderWatchTest, ABurstOfChangesIsToldOnceItSettles)
{
    platform::FolderWatch watch;
    ASSERT_TRUE(watch.Watch(fFolder.string(), [this] { ++fTold; }));
    for (int i = 0; i < 200; ++i)
        std::ofstream(fFolder / ("part" + std::to_string(i))) << i;
    ASSERT_TRUE(RunUntilTold(1));
    // RunUntilTold returns at the first notice; the extra 400 ms let the rest arrive before the
    // limit is checked.
    Linger(400);
    // Two hundred files written in a moment are not two hundred listings.
    EXPECT_LT(fTold, 20);
}

TEST_F(FolderWatchTest, AFolderThatGoesIsToldOnceAndNoLongerWatched)
{
    platform::FolderWatch watch;
    ASSERT_TRUE(watch.Watch((fFolder / "inner").string(), [this] { ++fTold; }));
    fs::remove_all(fFolder / "inner");
    ASSERT_TRUE(RunUntilTold(1));
    // Nothing called Stop: the watch ended by itself when its folder went.
    EXPECT_FALSE(watch.IsWatching());
}

TEST_F(FolderWatchTest, TwoWatchesOfOneFolderEachHearAndOneStoppingLeavesTheOther)
{
    int first = 0;
    int second = 0;
    auto one = std::make_unique<platform::FolderWatch>();
    platform::FolderWatch two;
    ASSERT_TRUE(one->Watch(fFolder.string(), [&] { ++first; }));
    ASSERT_TRUE(two.Watch(fFolder.string(), [&] { ++second; }));
    std::ofstream(fFolder / "a") << "x";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((first == 0 || second == 0) && std::chrono::steady_clock::now() < end)
        platform::WaitForEvents(50);
    EXPECT_GT(first, 0);
    EXPECT_GT(second, 0);

    one.reset();
    // Taken after the first watch is destroyed, so only a later notice ends the next wait.
    const int before = second;
    std::ofstream(fFolder / "b") << "x";
    while (second == before && std::chrono::steady_clock::now() < end)
        platform::WaitForEvents(50);
    EXPECT_GT(second, before);
}

TEST_F(FolderWatchTest, WhatIsNotAFolderCannotBeWatchedAndAStoppedWatchTellsNothing)
{
    platform::FolderWatch watch;
    EXPECT_FALSE(watch.Watch((fFolder / "missing").string(), [this] { ++fTold; }));
    std::ofstream(fFolder / "file") << "x";
    EXPECT_FALSE(watch.Watch((fFolder / "file").string(), [this] { ++fTold; }));
    EXPECT_FALSE(watch.IsWatching());

    // The same object is used again, so a refused Watch must leave it able to start.
    ASSERT_TRUE(watch.Watch(fFolder.string(), [this] { ++fTold; }));
    watch.Stop();
    std::ofstream(fFolder / "later") << "x";
    Linger(300);
    EXPECT_EQ(fTold, 0);
}
