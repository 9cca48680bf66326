#include "support/Shell.h"
#include "support/SignalledRun.h"
#include "support/TestFiles.h"
#include "support/dvd/TestDisc.h"

#include <gmock/gmock.h>

#include <unistd.h>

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

// The sectors of the files in the VIDEO_TS folder of a disc, as find sees them.
int64_t FileSectors(const std::string& quotedDisc)
{
    return std::stoll(ShellOutput("find " + quotedDisc +
                                  "/VIDEO_TS -type f -printf '%s\\n' | awk '{ s += $1 } END { print s }'")) /
           2048;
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
        EXPECT_THAT(result.output, MatchesRegex("failed: [a-z][^(]+ \\(code -?[0-9]+, 0x[0-9A-F]{8}\\)\n"));
    }
    EXPECT_FALSE(fs::exists(work / "out"));
    EXPECT_FALSE(fs::exists(work / "missing"));
}

// A VOB that shrinks while the copy reads it, as a file still being written or on a volume that went
// away: the copy fails for a source that cannot be read to its end, and leaves nothing, rather than
// taking what was read at first for the whole.
TEST(CopyBench, AVOBCutWhileItIsCopiedFailsAndLeavesNothing)
{
    TempFolder work;
    TestDiscOptions options;
    options.seconds = 24;
    options.bitrateKbps = 7000;
    // A disc of its own to cut: the made one is shared by the tests that use it.
    const fs::path disc = work / "disc";
    fs::copy(TestDisc(options), disc, fs::copy_options::recursive);
    const fs::path vob = disc / "VIDEO_TS" / "VTS_01_1.VOB";
    ASSERT_GT(fs::file_size(vob), uintmax_t(16) << 20);
    const fs::path out = work / "out";
    const CutRun run =
        RunAndCutWhileRead(ProgramFolder() / "copy_bench", {disc.string(), out.string(), "--sectors", "6000"},
                           vob, 2 << 20, 8 << 20);
    ASSERT_TRUE(run.cut) << run.output;
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_THAT(run.output, HasSubstr("could not be read to its end"));
    EXPECT_FALSE(fs::exists(out));
    // Nothing beside the source: no copy, and nothing hidden aside.
    for (const std::string& name : EverythingUnder(work.Path()))
        EXPECT_TRUE(name.starts_with("disc")) << name;
}

TEST(CopyBench, ReportsTheFiguresOfACopyAndTheErrorOfOneThatCannotFit)
{
    TempFolder work;
    const std::string source = SmallDisc();
    const ShellResult measured = CopyBench(source + " --measure");
    ASSERT_EQ(measured.status, 0) << measured.output;
    // A whole-disc job reads every file of VIDEO_TS.
    EXPECT_THAT(measured.output, MatchesRegex("[1-9][0-9]* sectors by the analyser's size check, " +
                                              std::to_string(FileSectors(source)) +
                                              " sectors of source read, 6.0 s of video\n"));

    // What a killed run left beside the destination goes with the next run into it; a run still going
    // (this one's own process stands for it) keeps its folder.
    const std::string gone = ShellOutput("sh -c 'echo $$'");
    const fs::path stale = work / (".out.part-" + gone.substr(0, gone.size() - 1) + "-k1ll3dk1ll3dk1ll");
    const fs::path running = work / (".out.part-" + std::to_string(::getpid()) + "-runninrunninrunn");
    for (const fs::path& left : {stale, running}) {
        fs::create_directories(left / "VIDEO_TS");
        WriteText(left / "VIDEO_TS" / "VTS_01_1.VOB", "half");
    }
    const ShellResult copied =
        CopyBench(source + " " + Quoted((work / "out").string()) + " --sectors 100000");
    ASSERT_EQ(copied.status, 0) << copied.output;
    EXPECT_THAT(copied.output, MatchesRegex("[0-9]+\\.[0-9]{3} s, [0-9.]+ MB/s, peak [0-9]+ MB \\(.*\\)\n"));
    EXPECT_TRUE(fs::is_regular_file(work / "out" / "VIDEO_TS" / "VIDEO_TS.IFO"));

    const ShellResult tooSmall =
        CopyBench(source + " " + Quoted((work / "small").string()) + " --sectors 20");
    EXPECT_EQ(tooSmall.status, 1);
    EXPECT_THAT(tooSmall.output, HasSubstr("failed: "));
    // The copy is made beside its place and moved in whole: a failed one leaves nothing at all.
    EXPECT_THAT(SortedNames(work.Path()), ::testing::ElementsAre(running.filename().string(), "out"));
}

namespace {

constexpr size_t kSector = 2048;

ShellResult DvdCheck(const std::string& arguments)
{
    return Shell("python3 " + Quoted((ProgramFolder() / "dvdcheck").string()) + " " + arguments + " 2>&1");
}

// The first sector of the VOB whose first packet starts with `code` after the pack header; for private
// stream 1, one that carries the sub-stream `substream`.
size_t FirstSector(const std::vector<uint8_t>& vob, uint8_t code, int substream = -1)
{
    constexpr size_t kPacket = 14;
    for (size_t sector = 0; (sector + 1) * kSector <= vob.size(); ++sector) {
        const uint8_t* pack = vob.data() + sector * kSector;
        if (pack[kPacket] != 0 || pack[kPacket + 1] != 0 || pack[kPacket + 2] != 1 ||
            pack[kPacket + 3] != code)
            continue;
        if (substream < 0 || pack[kPacket + 9 + pack[kPacket + 8]] == substream)
            return sector;
    }
    ADD_FAILURE() << "no such packet";
    return 0;
}

}  // namespace

// The checks that judge the benchmark's discs have to be able to fail.
TEST(BenchChecks, PassASoundDiscAndFailEachFault)
{
    TestDiscOptions options;
    options.seconds = 6;
    options.titles = 2;
    options.languages = 2;
    options.menu = true;
    const fs::path source = TestDisc(options);
    TestDiscOptions otherOptions;
    otherOptions.seconds = 6;
    const std::string other = Quoted(TestDisc(otherOptions).string());
    TempFolder work;
    ShellOutput("cp -r " + Quoted(source.string()) + " " + Quoted((work / "disc").string()));
    const std::string disc = Quoted((work / "disc").string());
    const int64_t sectors = FileSectors(disc);

    for (const std::string& check : {"fill " + disc + " --target " + std::to_string(sectors),
                                     "layout " + disc + " " + Quoted(source.string()), "navpacks " + disc,
                                     "iso " + disc, "audio " + disc + " " + Quoted(source.string())}) {
        const ShellResult result = DvdCheck(check);
        EXPECT_EQ(result.status, 0) << check << ": " << result.output;
        EXPECT_THAT(result.output, MatchesRegex("ok    [a-z]+: [^\n]+\n")) << check;
    }
    EXPECT_EQ(DvdCheck("fill " + disc + " --target " + std::to_string(sectors - 1)).status, 1);
    EXPECT_EQ(DvdCheck("fill " + disc + " --target " + std::to_string(sectors * 100 / 92)).status, 1);
    EXPECT_EQ(DvdCheck("layout " + disc + " " + other).status, 1);

    // One navigation pack that names another sector, and one byte of English audio changed.
    const fs::path vob = work / "disc" / "VIDEO_TS" / "VTS_01_1.VOB";
    std::vector<uint8_t> bytes = ReadBytes(vob);
    constexpr size_t kDsiAddress = 0x40B;
    bytes[FirstSector(bytes, 0xBB) * kSector + kDsiAddress + 3] ^= 1;
    constexpr int kFirstAc3 = 0x80;
    bytes[FirstSector(bytes, 0xBD, kFirstAc3) * kSector + kSector - 8] ^= 0x55;
    WriteBytes(vob, bytes);
    const ShellResult navpacks = DvdCheck("navpacks " + disc);
    EXPECT_EQ(navpacks.status, 1);
    EXPECT_THAT(navpacks.output, HasSubstr("FAIL  navpacks: 1 of"));
    const ShellResult audio = DvdCheck("audio " + disc + " " + Quoted(source.string()));
    EXPECT_EQ(audio.status, 1);
    EXPECT_THAT(audio.output, HasSubstr("FAIL  audio: VTS_01 titles streams 0x80 differ"));
}
