// A volume's tree written out as a folder: every byte of its files, and nothing under the final name
// until it is whole.

#include "builders/CISOBuilder.h"
#include "builders/UTreeToFolder.h"
#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Stops the job once it has been asked `allowed` times whether to.
class StopAfter : public CProgressIndicator {
public:
    explicit StopAfter(int allowed) : fAllowed(allowed) {}
    void CheckCancelCondition() override
    {
        if (fAllowed-- <= 0)
            LException::Throw(1);
    }
    void UpdateProgress(int64_t delta) override { done += delta; }
    int64_t done = 0;

private:
    int fAllowed;
};

struct Source {
    TempFolder place;
    fs::path disc = place.Path() / "disc";
    CISOBuilder builder;

    Source()
    {
        fs::create_directories(disc / "VIDEO_TS");
        fs::create_directories(disc / "EXTRAS" / "deep");
        // Larger than the pieces the writer moves, and not a whole number of them.
        WriteBytes(disc / "VIDEO_TS" / "VTS_01_1.VOB", RandomBytes(9 * 1024 * 1024 + 77, 3));
        WriteBytes(disc / "VIDEO_TS" / "VTS_01_0.IFO", RandomBytes(4096, 4));
        WriteBytes(disc / "EXTRAS" / "deep" / "notes é.txt", RandomBytes(10, 5));
        WriteBytes(disc / "EXTRAS" / "empty", {});
        EXPECT_EQ(builder.AddHFSNode(nullptr, TFSSpec::FromPOSIXPath(disc.string()), nullptr, true), 0);
        EXPECT_EQ(builder.AddMemoryFile(builder.GetRoot(), TCFString("made.txt"), {'h', 'i'}), 0);
        WriteBytes(place.Path() / "expected-made.txt", std::vector<uint8_t>{'h', 'i'});
    }
    // What the written folder must hold: the disc's files and the file made in memory.
    fs::path Expected()
    {
        const fs::path expected = place.Path() / "expected";
        fs::copy(disc, expected, fs::copy_options::recursive);
        fs::copy(place.Path() / "expected-made.txt", expected / "made.txt");
        return expected;
    }
};

int Diff(const fs::path& a, const fs::path& b)
{
    return std::system(("diff -r '" + a.string() + "' '" + b.string() + "' >/dev/null").c_str());
}

}  // namespace

TEST(TreeToFolder, WritesEveryFileAndReplacesAnOldFolderOnlyWhenWhole)
{
    Source source;
    TempFolder out;
    const fs::path destination = out.Path() / "My Copy";
    const fs::path expected = source.Expected();
    EXPECT_EQ(UTreeToFolder::CountBytes(*source.builder.GetRoot()), 9 * 1024 * 1024 + 77 + 4096 + 10 + 2);

    StopAfter unstopped(1 << 20);
    UTreeToFolder::Write(*source.builder.GetRoot(), destination.string(), unstopped);
    EXPECT_EQ(Diff(expected, destination), 0) << "diff finds the written folder unlike its tree";
    EXPECT_EQ(unstopped.done, UTreeToFolder::CountBytes(*source.builder.GetRoot()));

    // A folder there already is replaced whole: what it held and the tree lacks is gone.
    WriteText(destination / "VIDEO_TS" / "stale.BUP", "old");
    UTreeToFolder::Write(*source.builder.GetRoot(), destination.string(), unstopped);
    EXPECT_EQ(Diff(expected, destination), 0);
    EXPECT_EQ(SortedNames(out.Path()), std::vector<std::string>{"My Copy"});
}

TEST(TreeToFolder, AStopACutSourceOrAFileInTheWayLeavesWhatWasThere)
{
    Source source;
    TempFolder out;
    const fs::path destination = out.Path() / "My Copy";
    WriteText(out.Path() / "My Copy" / "old.txt", "keep me");

    const auto left = [&] {
        EXPECT_EQ(SortedNames(out.Path()), std::vector<std::string>{"My Copy"}) << "something beside";
        EXPECT_EQ(SortedNames(destination), std::vector<std::string>{"old.txt"});
    };
    // Stopped in the middle of the large file.
    StopAfter stop(2);
    EXPECT_THROW(UTreeToFolder::Write(*source.builder.GetRoot(), destination.string(), stop), LException);
    EXPECT_GT(stop.done, 0);
    left();

    // A source file that is shorter now than the tree measured it.
    fs::resize_file(source.disc / "VIDEO_TS" / "VTS_01_1.VOB", 5 * 1024 * 1024);
    StopAfter unstopped(1 << 20);
    try {
        UTreeToFolder::Write(*source.builder.GetRoot(), destination.string(), unstopped);
        ADD_FAILURE() << "a cut source was written";
    } catch (const LException& failure) {
        EXPECT_EQ(failure.GetErrorCode(), kErrEndOfFile);
        EXPECT_NE(failure.GetErrorString().UTF8().find("VTS_01_1.VOB"), std::string::npos);
    }
    left();

    // A file, not a folder, under the chosen name stays.
    const fs::path file = out.Path() / "A File";
    WriteText(file, "not a folder");
    EXPECT_THROW(UTreeToFolder::Write(*source.builder.GetRoot(), file.string(), unstopped), LException);
    EXPECT_EQ(ReadText(file), "not a folder");
    EXPECT_EQ(SortedNames(out.Path()), (std::vector<std::string>{"A File", "My Copy"}));
}
