#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/dvd/TestDisc.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::MatchesRegex;

namespace {

ShellResult CopyBench(const std::string& arguments)
{
    return Shell(Quoted((ProgramFolder() / "copy_bench").string()) + " " + arguments + " 2>&1");
}

// Titles of five seconds or less are not copied.
std::string SmallDisc()
{
    TestDiscOptions options;
    options.seconds = 6;
    return Quoted(TestDisc(options).string());
}

}  // namespace

TEST(CopyBench, ArgumentErrorsGiveTheUsageAndTouchNothing)
{
    TempFolder work;
    const std::string source = SmallDisc();
    const std::string destination = Quoted((work / "out").string());
    const struct {
        std::string arguments;
        const char* why;
    } cases[] = {
        {"", "a source and a destination are needed"},
        {source + " --sectors 1000", "a source and a destination are needed"},
        {source + " " + destination, "--sectors is needed"},
        {source + " " + destination + " --sectors", "--sectors needs a value"},
        {source + " " + destination + " --sectors 0", "--sectors takes a count"},
        {source + " " + destination + " --sectors 12x", "--sectors takes a count"},
        {source + " " + destination + " --sectors 2147483648", "--sectors takes a count"},
        {source + " " + destination + " --sectors 1000 --titles extras", "--titles is all or main"},
        {source + " " + destination + " --sectors 1000 --threads 0", "--threads takes a count"},
        {source + " " + destination + " --sectors 1000 --fast", "unknown option --fast"},
    };
    for (const auto& c : cases) {
        const ShellResult result = CopyBench(c.arguments);
        EXPECT_EQ(result.status, 2) << c.arguments;
        EXPECT_THAT(result.output, HasSubstr(c.why)) << c.arguments;
        EXPECT_THAT(result.output, HasSubstr("usage: copy_bench SOURCE")) << c.arguments;
    }
    EXPECT_FALSE(fs::exists(work / "out"));
}

TEST(CopyBench, ASourceThatIsNoDvdFailsWithItsError)
{
    TempFolder work;
    WriteText(work / "notes" / "VIDEO_TS" / "README.txt", "not a disc\n");
    for (const fs::path& source : {work / "notes", work / "missing"}) {
        const ShellResult result =
            CopyBench(Quoted(source.string()) + " " + Quoted((work / "out").string()) + " --sectors 100000");
        EXPECT_EQ(result.status, 1) << result.output;
        EXPECT_THAT(result.output, MatchesRegex("failed with -?[0-9]+ \\(0x[0-9A-F]{8}\\): .+\n"));
    }
    EXPECT_FALSE(fs::exists(work / "out"));
    EXPECT_FALSE(fs::exists(work / "missing"));
}

TEST(CopyBench, ReportsTheFiguresOfACopyAndTheErrorOfOneThatCannotFit)
{
    TempFolder work;
    const std::string source = SmallDisc();
    const ShellResult measured = CopyBench(source + " --measure");
    ASSERT_EQ(measured.status, 0) << measured.output;
    // A whole-disc job reads every file of VIDEO_TS.
    const std::string filesSectors = ShellOutput(
        "find " + source + "/VIDEO_TS -type f -printf '%s\\n' | awk '{ s += $1 } END { print s / 2048 }'");
    EXPECT_THAT(measured.output, MatchesRegex("[1-9][0-9]* sectors read by the job, " +
                                              filesSectors.substr(0, filesSectors.size() - 1) +
                                              " sectors of source files, 6.0 s of video\n"));

    const ShellResult copied =
        CopyBench(source + " " + Quoted((work / "out").string()) + " --sectors 100000");
    ASSERT_EQ(copied.status, 0) << copied.output;
    EXPECT_THAT(copied.output, MatchesRegex("[0-9]+\\.[0-9]{3} s, [0-9.]+ MB/s, peak [0-9]+ MB \\(.*\\)\n"));
    EXPECT_TRUE(fs::is_regular_file(work / "out" / "VIDEO_TS" / "VIDEO_TS.IFO"));

    const ShellResult tooSmall =
        CopyBench(source + " " + Quoted((work / "small").string()) + " --sectors 20");
    EXPECT_EQ(tooSmall.status, 1);
    EXPECT_THAT(tooSmall.output, HasSubstr("failed with"));
    EXPECT_FALSE(fs::exists(work / "small" / "VIDEO_TS" / "VIDEO_TS.IFO"));
}
