#include "dvdcopy/QuilvarConverter.h"
#include "dvdengine/requant/Threads.h"

#include "CopyJob.h"
#include "DiscChecks.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"
#include "support/dvd/TestDisc.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace dvdcopy;

namespace {

// Camera-like footage, the kind on which a shrunk copy has least room to spread its cuts: grain that
// changes every frame, interlaced, at a DVD's bitrate. One title set of 40 s in three chapters with two
// AC-3 tracks.
const fs::path& PalFootage()
{
    TestDiscOptions options;
    options.picture = TestDiscOptions::Picture::Footage;
    options.seconds = 40;
    options.chapters = 3;
    options.audio = "ac3,ac3";
    options.bitrateKbps = 7000;
    return TestDisc(options);
}

// A main title of 10 s and two extras of 4 s in three title sets, NTSC, with the coding tools and sound
// that other encoders use: the copy sweep's disc. Short titles leave the rate control the fewest VOBUs to
// steer by.
const fs::path& NtscFootage()
{
    TestDiscOptions options;
    options.format = TestDiscOptions::Format::Ntsc;
    options.picture = TestDiscOptions::Picture::Footage;
    options.titleSets = 3;
    options.mainSeconds = 10;
    options.seconds = 4;
    options.coding = "interlaced,alternate-scan,intra-vlc,non-linear-quant";
    options.audio = "ac3,mp2;mp2;lpcm";
    options.bitrateKbps = 6000;
    return TestDisc(options);
}

// Eight seconds of footage as mpeg2enc codes it, P pictures after an I picture and no B picture: a
// stream of 16 VOBUs, too short for the rate control to steer, which blends two strengths instead.
const fs::path& ShortMpeg2encFootage()
{
    TestDiscOptions options;
    options.encoder = TestDiscOptions::Encoder::Mpeg2enc;
    options.picture = TestDiscOptions::Picture::Footage;
    options.seconds = 8;
    options.chapters = 1;
    options.bitrateKbps = 5000;
    return TestDisc(options);
}

using Mode = CopyMode;
using Job = CopyJob;

struct Case {
    const char* name;
    Mode mode;
    std::vector<const fs::path* (*)()> sources;
};

const fs::path* Pal()
{
    return &PalFootage();
}
const fs::path* Ntsc()
{
    return &NtscFootage();
}

std::vector<fs::path> SourcesOf(const Case& c)
{
    std::vector<fs::path> sources;
    for (auto source : c.sources)
        sources.push_back(*source());
    return sources;
}

using FootageFillThread = CopyThreadTest;

}  // namespace

// One row a job: whole discs, main titles and a compilation of two sources, each a sweep of its own.
class FootageJobThread : public CopyThreadTest, public ::testing::WithParamInterface<Case> {};

// Each job shrunk to 50, 70 and 90% of what it comes to unshrunk: every copy is within its target and
// fills at least 95% of it, and its video decodes cleanly. The PAL title is long enough to be measured on
// a sample, as a film is.
TEST_P(FootageJobThread, EveryCopyFillsItsTarget)
{
    const Case& c = GetParam();
    Job job(SourcesOf(c), c.mode);
    ASSERT_TRUE(job.added) << c.name;
    // What the job comes to when nothing shrinks, with its streams chosen.
    TempFolder whole;
    ASSERT_EQ(job.Run(whole.Path(), 4'000'000), 0) << c.name;
    const int64_t unshrunk = SectorsIn(whole / "VIDEO_TS");
    for (const int percent : {50, 70, 90}) {
        const int32_t target = static_cast<int32_t>(unshrunk * percent / 100);
        TempFolder out;
        ASSERT_EQ(job.Run(out.Path(), target), 0) << c.name << " at " << percent << "%";
        const int64_t written = SectorsIn(out / "VIDEO_TS");
        EXPECT_LE(written, target) << c.name << " at " << percent << "%";
        EXPECT_GE(written * 100, int64_t{target} * 95) << c.name << " at " << percent << "%";
        EXPECT_EQ(DecodeErrors(out / "VIDEO_TS" / "VTS_01_1.VOB"), "") << c.name << " at " << percent;
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, FootageJobThread,
                         ::testing::Values(Case{"PalWholeDisc", Mode::WholeDisc, {Pal}},
                                           Case{"NtscWholeDiscOfThreeTitleSets", Mode::WholeDisc, {Ntsc}},
                                           Case{"PalMainTitle", Mode::MainTitle, {Pal}},
                                           Case{"NtscMainTitle", Mode::MainTitle, {Ntsc}},
                                           Case{"CompilationOfBoth", Mode::Compilation, {Pal, Ntsc}}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

// A short stream cut to about half: its blend of two strengths holds for the whole copy, which fills at
// least 95% of its target at every cut. The projection from its first VOBUs, which a few VOBUs cannot
// make exact, once left the blend and stepped to and fro, and filled 94% of a target of half.
TEST_F(FootageFillThread, AShortStreamCutToAboutHalfFillsItsTarget)
{
    Job job({ShortMpeg2encFootage()}, Mode::WholeDisc);
    ASSERT_TRUE(job.added);
    TempFolder whole;
    ASSERT_EQ(job.Run(whole.Path(), 4'000'000), 0);
    const int64_t unshrunk = SectorsIn(whole / "VIDEO_TS");
    for (const int percent : {44, 47, 50, 53, 56}) {
        const int32_t target = static_cast<int32_t>(unshrunk * percent / 100);
        TempFolder out;
        ASSERT_EQ(job.Run(out.Path(), target), 0) << percent << "%";
        const int64_t written = SectorsIn(out / "VIDEO_TS");
        EXPECT_LE(written, target) << percent << "%";
        EXPECT_GE(written * 100, int64_t{target} * 95) << percent << "%: " << written << " of " << target;
    }
}

// One row a kind of copy of the NTSC footage.
class FootageFloorThread : public CopyThreadTest, public ::testing::WithParamInterface<Mode> {};

// A target below what the video gives at the strongest re-quantisation fails at once, before any file
// is written, with the code that says the copy does not fit and the least target that would hold it;
// that target does.
TEST_P(FootageFloorThread, ATargetBelowTheFloorFailsAndWritesNothing)
{
    const Mode mode = GetParam();
    Job job({NtscFootage()}, mode);
    ASSERT_TRUE(job.added);
    // A tenth under the main title's floor: near it, where a copy that began to write would fail late.
    const int32_t target = static_cast<int32_t>(SectorsIn(NtscFootage() / "VIDEO_TS") / 9);
    TempFolder out;
    EXPECT_EQ(job.Run(out.Path(), target), kCopyOverTarget);
    EXPECT_EQ(ShellOutput("find " + Quoted(out.Path().string()) + " -type f"), "");
    const int64_t smallest = job.smallest;
    ASSERT_GT(smallest, target);
    // A target too small even for the files that cannot shrink names the same least size.
    TempFolder tiny;
    EXPECT_EQ(job.Run(tiny.Path(), 16), kCopyOverTarget);
    EXPECT_EQ(job.smallest, smallest);
    TempFolder fits;
    EXPECT_EQ(job.Run(fits.Path(), static_cast<int32_t>(smallest)), 0);
    EXPECT_LE(SectorsIn(fits / "VIDEO_TS"), smallest);
}

INSTANTIATE_TEST_SUITE_P(Modes, FootageFloorThread, ::testing::Values(Mode::WholeDisc, Mode::MainTitle),
                         [](const ::testing::TestParamInfo<Mode>& info) {
                             return std::string(info.param == Mode::WholeDisc ? "WholeDisc" : "MainTitle");
                         });
