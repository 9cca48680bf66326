#include "dvdcopy/QuilvarConverter.h"
#include "dvdengine/remux/RemuxResults.h"
#include "dvdengine/remux/ShrinkEstimate.h"

#include "CopyDiscs.h"
#include "CopyJob.h"
#include "DiscChecks.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/dvd/TestDisc.h"

#include <gmock/gmock.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace dvdcopy;

// Discs at the edges of what a copy meets: titles of a second or two, a title cut into chapters of two
// seconds, and a slide show of stills. Each is authored by ffmpeg and dvdauthor and judged by lsdvd,
// ffmpeg and cmp.
namespace {

// lsdvd's line of a disc's first title, from its length on: its length, chapters, cells and streams.
std::string TitleLine(const fs::path& disc)
{
    return ShellOutput("lsdvd " + Quoted(disc.string()) +
                       " 2>/dev/null | grep -m1 '^Title: ' | sed 's/^.*Length: //' || true");
}

bool SameFile(const fs::path& a, const fs::path& b)
{
    return Shell("cmp -s " + Quoted(a.string()) + " " + Quoted(b.string())).status == 0;
}

using EdgeDiscsThread = CopyThreadTest;

}  // namespace

// However short its only title, a disc is copied, whole or as its main title: at its own size the whole
// copy is the source's files, and at 80% of it each copy fits, lists the same title and decodes cleanly.
// Discs of 1 to 4 seconds were refused as having no title worth copying.
TEST_F(EdgeDiscsThread, ADiscOfOneShortTitleIsCopied)
{
    for (const double seconds : {1.0, 2.0, 3.0, 4.0}) {
        TestDiscOptions options;
        options.seconds = seconds;
        const fs::path& source = TestDisc(options);
        const std::string listed = TitleLine(source);
        ASSERT_THAT(listed, ::testing::StartsWith("00:00:0" + std::to_string(int(seconds)))) << seconds;
        const int64_t sectors = SectorsIn(source / "VIDEO_TS");
        for (const CopyMode mode : {CopyMode::WholeDisc, CopyMode::MainTitle}) {
            const std::string where = std::to_string(int(seconds)) + " s" +
                                      (mode == CopyMode::MainTitle ? ", main title" : ", whole");
            CopyJob job({source}, mode);
            ASSERT_TRUE(job.added) << where;
            for (const int percent : {80, 100}) {
                const int32_t target = static_cast<int32_t>(sectors * percent / 100);
                TempFolder out;
                ASSERT_EQ(job.Run(out.Path(), target), 0) << where << " at " << percent << "%";
                EXPECT_LE(SectorsIn(out / "VIDEO_TS"), target) << where << " at " << percent << "%";
                EXPECT_EQ(TitleLine(out.Path()), listed) << where << " at " << percent << "%";
                EXPECT_EQ(DecodeErrors(out / "VIDEO_TS" / "VTS_01_1.VOB"), "") << where;
                if (mode == CopyMode::WholeDisc && percent == 100) {
                    EXPECT_TRUE(
                        SameFile(out / "VIDEO_TS" / "VTS_01_1.VOB", source / "VIDEO_TS" / "VTS_01_1.VOB"))
                        << where;
                }
            }
        }
    }
}

// A title of 99 chapters of two seconds has cells of a few hundred sectors each, like a slide show's
// stills, yet it is moving pictures and shrinks like any other: whole, the copy fills its target within
// 5% and keeps every chapter. It could not shrink at all once it had 86 chapters. At its own size its
// files are copied as they are.
TEST_F(EdgeDiscsThread, ATitleOfManyShortChaptersShrinks)
{
    const fs::path& source = EncoderDisc("chapters");
    const std::string listed = TitleLine(source);
    ASSERT_THAT(listed, ::testing::StartsWith("00:03:20.000 Chapters: 99, Cells: 99"));
    const int64_t sectors = SectorsIn(source / "VIDEO_TS");
    for (const CopyMode mode : {CopyMode::WholeDisc, CopyMode::MainTitle}) {
        CopyJob job({source}, mode);
        ASSERT_TRUE(job.added);
        for (const int percent : {60, 80, 95}) {
            const std::string where = std::string(mode == CopyMode::MainTitle ? "main title" : "whole") +
                                      " at " + std::to_string(percent) + "%";
            const int32_t target = static_cast<int32_t>(sectors * percent / 100);
            TempFolder out;
            ASSERT_EQ(job.Run(out.Path(), target), 0) << where;
            const int64_t written = SectorsIn(out / "VIDEO_TS");
            EXPECT_LE(written, target) << where;
            EXPECT_GE(written * 100, target * 95) << where;
            EXPECT_EQ(TitleLine(out.Path()), listed) << where;
            EXPECT_EQ(DecodeErrors(out / "VIDEO_TS" / "VTS_01_1.VOB"), "") << where;
        }
    }
    CopyJob whole({source}, CopyMode::WholeDisc);
    TempFolder same;
    ASSERT_EQ(whole.Run(same.Path(), static_cast<int32_t>(sectors)), 0);
    EXPECT_TRUE(SameFile(same / "VIDEO_TS" / "VTS_01_1.VOB", source / "VIDEO_TS" / "VTS_01_1.VOB"));
}

// A slide show's stills are pictures the player holds: they are copied as they are, never re-quantised.
// A target that holds the disc gets its files unchanged; one below it is refused before anything is
// written, naming a least size that then holds the copy.
TEST_F(EdgeDiscsThread, ASlideShowIsCopiedAsItIs)
{
    const fs::path& source = EncoderDisc("stills");
    ASSERT_THAT(TitleLine(source), ::testing::StartsWith("00:00:00.160 Chapters: 04, Cells: 04"));
    const int64_t sectors = SectorsIn(source / "VIDEO_TS");
    CopyJob job({source}, CopyMode::WholeDisc);
    ASSERT_TRUE(job.added);
    TempFolder same;
    ASSERT_EQ(job.Run(same.Path(), static_cast<int32_t>(sectors)), 0);
    EXPECT_TRUE(SameFile(same / "VIDEO_TS" / "VTS_01_1.VOB", source / "VIDEO_TS" / "VTS_01_1.VOB"));

    TempFolder refused;
    ASSERT_EQ(job.Run(refused.Path(), static_cast<int32_t>(sectors * 7 / 10)), kCopyOverTarget);
    EXPECT_EQ(ShellOutput("find " + Quoted(refused.Path().string()) + " -type f"), "");
    ASSERT_GE(job.smallest, sectors * 7 / 10);
    EXPECT_LE(job.smallest, sectors);
    TempFolder fits;
    EXPECT_EQ(job.Run(fits.Path(), static_cast<int32_t>(job.smallest)), 0);
}

// The steps of a row's sweep from the floor (step 0) to the job's size (the last step), both included, and
// whether the row checks the refusal just under the floor. Each step's copy is compared with the one below
// it in the same row, so a row that starts above the floor copies its first step again for that.
struct FloorSteps {
    int first = 0;
    int last = 0;
    bool refusals = true;
};

// One row a disc, a kind of copy and the steps of its sweep that it copies.
class FloorOfEdgeDisc : public CopyThreadTest,
                        public ::testing::WithParamInterface<std::tuple<const char*, CopyMode, FloorSteps>> {
};

namespace {

// The disc of a row: make-test-disc's for the rows it makes, make-encoder-disc's for the rest.
const fs::path& FloorDisc(const std::string& kind)
{
    TestDiscOptions options;
    if (kind == "1 s" || kind == "6 s") {
        options.seconds = kind == "1 s" ? 1 : 6;
    } else if (kind == "8 tracks") {
        options.seconds = 8;
        options.audio = "ac3,mp2,ac3,mp2,ac3,mp2,ac3,mp2";
    } else if (kind == "90 chapters") {
        options.seconds = 45;
        options.chapters = 90;
    } else {
        return EncoderDisc(kind);
    }
    return TestDisc(options);
}

// The steps from the floor to the job's size that a row's targets take after the floor. Ten full-size
// VOBUs missed a middle target, so that title takes eight; ten title sets, each measured whole at every
// copy, starved near the floor and failed well above it, which the floor, the middle and the top show.
int StepsOf(const std::string& kind)
{
    if (kind == "short")
        return 8;
    return kind == "title-sets" ? 2 : 4;
}

// Whether a title set of the disc is too large to be measured whole, and so is measured on a sample.
bool SampledOnly(const fs::path& disc)
{
    for (const auto& file : fs::directory_iterator(disc / "VIDEO_TS"))
        if (file.path().extension() == ".VOB" && file.path().filename().string().starts_with("VTS_") &&
            std::uintmax_t(file.file_size()) / 2048 > dvdengine::ShrinkEstimate::kWholeSectors)
            return true;
    return false;
}

const char* const kFloorDiscs[] = {"title-sets", "chapters", "1 s",         "6 s",
                                   "short",      "8 tracks", "90 chapters", "cells-no-b"};

// Each row's steps: the whole sweep, but for ten title sets, whose copies are slow enough that a sweep
// of them is three rows of a few copies each.
std::vector<FloorSteps> StepsOfRows(const std::string& kind)
{
    if (kind == "title-sets")
        return {{0, 0, true}, {0, 1, false}, {1, 2, false}};
    return {{0, StepsOf(kind), true}};
}

std::vector<std::tuple<const char*, CopyMode, FloorSteps>> FloorRows()
{
    std::vector<std::tuple<const char*, CopyMode, FloorSteps>> rows;
    for (const char* kind : kFloorDiscs)
        for (const CopyMode mode : {CopyMode::WholeDisc, CopyMode::MainTitle})
            for (const FloorSteps steps : StepsOfRows(kind))
                rows.emplace_back(kind, mode, steps);
    return rows;
}

}  // namespace

// The least size a refusal names is the least that copies: a copy to it fits and fills it within 1%
// (within the sample's slack more, for a title set measured on a sample), one to 1% under it is refused
// before anything is written, and every target from it to the job's size is filled within 5%, whole
// and as the main titles. Ten title sets of a few hundred VOBUs each starved the last of them near the
// floor, and a copy failed after writing at targets well above the size it had named; a long title of
// short chapters named a size 4% above its floor, at which 97% of it still copied. Titles of one and six
// seconds, two and a dozen VOBUs, shrank whole VOBUs at a time and filled as little as 84%; one of ten
// full-size VOBUs stepped between two shrinking indexes too seldom to land within 5% of a middle target.
// The floor named was the control's reach with the reserves, 4% to 6% above what a copy held at its
// strongest index makes; eight sound tracks as the main title, or 90 chapters, failed at the size named
// without naming one, their sound counted as the scheduler's guess of it over what the measure said.
TEST_P(FloorOfEdgeDisc, TheLeastSizeNamedIsTheFloor)
{
    const std::string kind = std::get<0>(GetParam());
    const CopyMode mode = std::get<1>(GetParam());
    const FloorSteps rowSteps = std::get<2>(GetParam());
    const fs::path& source = FloorDisc(kind);
    const int steps = StepsOf(kind);
    const int64_t sectors = SectorsIn(source / "VIDEO_TS");
    const std::string where = kind + (mode == CopyMode::MainTitle ? ", main" : ", whole");
    // A sampled title's floor is measured on a denser sample of its own, and allows for that much.
    const int64_t slackPercent =
        1 + (SampledOnly(source) ? 1 + 100 / dvdengine::ShrinkEstimate::kFloorSampleDivisor : 0);
    CopyJob job({source}, mode);
    ASSERT_TRUE(job.added) << where;
    // The targets go up to what the job holds, as a copy with room for all of it writes: eight sound
    // tracks as the main title keep one of them.
    int64_t jobSectors = 0;
    {
        TempFolder whole;
        ASSERT_EQ(job.Run(whole.Path(), static_cast<int32_t>(sectors)), 0) << where;
        jobSectors = SectorsIn(whole / "VIDEO_TS");
    }
    TempFolder refused;
    ASSERT_EQ(job.Run(refused.Path(), static_cast<int32_t>(sectors / 5)), kCopyOverTarget) << where;
    const int64_t floor = job.smallest;
    ASSERT_GT(floor, sectors / 5) << where;
    ASSERT_LT(floor, sectors) << where;
    if (rowSteps.refusals) {
        TempFolder below;
        EXPECT_EQ(job.Run(below.Path(), static_cast<int32_t>(floor * 99 / 100)), kCopyOverTarget) << where;
        EXPECT_EQ(job.smallest, floor) << where;
        EXPECT_EQ(ShellOutput("find " + Quoted(below.Path().string()) + " -type f"), "") << where;
    }
    // A larger copy never looks worse: a blend that spoilt what it re-quantised grew and blurred.
    double lastPsnr = 0;
    for (int step = rowSteps.first; step <= rowSteps.last; ++step) {
        const auto target = static_cast<int32_t>(floor + (jobSectors - floor) * step / steps);
        TempFolder out;
        ASSERT_EQ(job.Run(out.Path(), target), 0) << where << " at " << target;
        const int64_t written = SectorsIn(out / "VIDEO_TS");
        EXPECT_LE(written, target) << where << " at " << target;
        EXPECT_GE(written * 100, int64_t{target} * (step == 0 ? 100 - slackPercent : 95))
            << where << " at " << target;
        const double psnr =
            VideoPsnr(out / "VIDEO_TS" / "VTS_01_1.VOB", source / "VIDEO_TS" / "VTS_01_1.VOB");
        EXPECT_GE(psnr, lastPsnr - 0.05) << where << " at " << target;
        lastPsnr = psnr;
    }
}

INSTANTIATE_TEST_SUITE_P(Discs, FloorOfEdgeDisc, ::testing::ValuesIn(FloorRows()), [](const auto& info) {
    std::string name;
    for (const char c : std::string(std::get<0>(info.param)))
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
    if (std::isdigit(static_cast<unsigned char>(name[0])))
        name = "Of" + name;
    name += std::get<1>(info.param) == CopyMode::MainTitle ? "Main" : "Whole";
    const FloorSteps steps = std::get<2>(info.param);
    if (steps.last == StepsOf(std::get<0>(info.param)) && steps.first == 0)
        return name;
    return name + "Steps" + std::to_string(steps.first) + "To" + std::to_string(steps.last);
});

// 4:2:2 video, which DVD-Video does not allow and the re-quantiser cannot shrink: a target below the
// source is refused before anything is written, in a code of its own that says why, naming the source's
// own size as the least; at that size the whole copy is the source's files. Such a title was told "at
// least N" with N above the source and no reason.
TEST_F(EdgeDiscsThread, VideoThatIsNotDvdVideoIsRefusedWithTheReason)
{
    const fs::path& source = EncoderDisc("chroma-422");
    ASSERT_THAT(ShellOutput("ffprobe -v error -select_streams v -show_entries stream=pix_fmt -of csv=p=0 " +
                            Quoted((source / "VIDEO_TS" / "VTS_01_1.VOB").string())),
                ::testing::StartsWith("yuv422p"));
    const int64_t sectors = SectorsIn(source / "VIDEO_TS");
    for (const CopyMode mode : {CopyMode::WholeDisc, CopyMode::MainTitle}) {
        CopyJob job({source}, mode);
        ASSERT_TRUE(job.added);
        TempFolder refused;
        EXPECT_EQ(job.Run(refused.Path(), static_cast<int32_t>(sectors * 7 / 10)), kCopyVideoNotDvd);
        EXPECT_EQ(ShellOutput("find " + Quoted(refused.Path().string()) + " -type f"), "");
        EXPECT_GT(job.smallest, sectors * 7 / 10);
        if (mode == CopyMode::WholeDisc) {
            EXPECT_EQ(job.smallest, sectors);
            TempFolder same;
            ASSERT_EQ(job.Run(same.Path(), static_cast<int32_t>(sectors)), 0);
            EXPECT_TRUE(SameFile(same / "VIDEO_TS" / "VTS_01_1.VOB", source / "VIDEO_TS" / "VTS_01_1.VOB"));
        }
    }
}
