#include "dvdcopy/QuilvarConverter.h"
#include "dvdengine/remux/RemuxResults.h"
#include "dvdengine/requant/Threads.h"

#include "CopyJob.h"
#include "DiscChecks.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"
#include "support/dvd/Lsdvd.h"
#include "support/dvd/Player.h"
#include "support/dvd/TestDisc.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;
using namespace dvdcopy;
// Written in the copy engine's terms: its results, strings and stream records.
using namespace dvdengine;

// Titles whose video other encoders and muxers made (mpeg2enc with mplex or ffmpeg's DVD muxer, a
// sequence end in mid-title, soft telecine, a long title at a low rate, sound that runs on past the
// pictures), each copied whole and as its main title at targets between 55% and 98% of its size. The full
// sweep, every 5%, is in bench/encoders.bench; these are the targets where such copies failed.
namespace {

// What ffprobe counts of a title VOB's video: its pictures, and the seconds its stamps span.
std::string PictureCount(const fs::path& vob)
{
    return ShellOutput("ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames "
                       "-of csv=p=0 " +
                       Quoted(vob.string()));
}

// The time stamps ffprobe reads for a title VOB's key pictures, a line each: a re-quantised picture is
// shown when its source picture was.
std::string KeyPictureStamps(const fs::path& vob)
{
    return ShellOutput("ffprobe -v error -select_streams v -show_entries packet=pts,dts,flags -of csv=p=0 " +
                       Quoted(vob.string()) + " | grep K || true");
}

// A copy that worked: within its target, and a disc whose title lsdvd lists as the source's, whose
// video ffmpeg decodes without a complaint and holds every picture of the source, at the same times.
void ExpectSoundCopy(const fs::path& source, const fs::path& copy, int32_t target, const std::string& where)
{
    EXPECT_LE(SectorsIn(copy / "VIDEO_TS"), target) << where;
    // A compiled title's length is counted from its VOBUs' times, which may differ from the authoring
    // tool's count by a frame.
    const LsdvdTitle copied = FirstLsdvdTitle(copy), original = FirstLsdvdTitle(source);
    EXPECT_GT(original.seconds, 0) << where;
    EXPECT_NEAR(copied.seconds, original.seconds, 0.05) << where;
    EXPECT_EQ(copied.rest, original.rest) << where;
    const fs::path vob = copy / "VIDEO_TS" / "VTS_01_1.VOB";
    EXPECT_EQ(DecodeErrors(vob), "") << where;
    EXPECT_EQ(PictureCount(vob), PictureCount(source / "VIDEO_TS" / "VTS_01_1.VOB")) << where;
    EXPECT_EQ(KeyPictureStamps(vob), KeyPictureStamps(source / "VIDEO_TS" / "VTS_01_1.VOB")) << where;
}

// What ffprobe finds of a VOB's sound: a line per stream, its codec and its length to a tenth of a second.
std::string SoundStreams(const fs::path& vob)
{
    return ShellOutput(
        "ffprobe -v error -select_streams a -show_entries stream=codec_name,duration -of csv=p=0 " +
        Quoted(vob.string()) + " | awk -F, '{ printf \"%s %.1f\\n\", $1, $2 }'");
}

// The title whose sound outlasts its pictures, for one of its muxers, copied whole or as its main title
// at the shares of its size where such copies failed (55-75% and 85%) and at 95%: the full sweep, every
// 5%, is in bench/encoders.bench.
void ExpectEveryTargetFits(const fs::path& source, const std::string& kind, bool mainTitle)
{
    const fs::path sourceVob = source / "VIDEO_TS" / "VTS_01_1.VOB";
    const int64_t sectors = SectorsIn(source / "VIDEO_TS");
    const LsdvdTitle original = FirstLsdvdTitle(source);
    ASSERT_NEAR(original.seconds, 60, 0.1);
    const std::string sound = SoundStreams(sourceVob);
    ASSERT_THAT(sound, ::testing::MatchesRegex("ac3 (59.9|60.0)\n(mp2 59.9\n)?")) << kind;
    CopyJob job({source}, mainTitle ? CopyMode::MainTitle : CopyMode::WholeDisc);
    ASSERT_TRUE(job.added);
    for (const int percent : {55, 65, 75, 85, 95}) {
        const int32_t target = static_cast<int32_t>(sectors * percent / 100);
        const std::string where =
            kind + (mainTitle ? ", main title" : ", whole") + " at " + std::to_string(percent) + "%";
        TempFolder out;
        ASSERT_EQ(job.Run(out.Path(), target), 0) << where;
        EXPECT_LE(SectorsIn(out / "VIDEO_TS"), target) << where;
        // The estimate keeps the streams the copy keeps: measured with the one it drops, the main
        // title's sound came out smaller than planned and left 4-5% of the target unused.
        EXPECT_GE(SectorsIn(out / "VIDEO_TS") * 1000, target * 965) << where;
        const LsdvdTitle copied = FirstLsdvdTitle(out.Path());
        EXPECT_NEAR(copied.seconds, original.seconds, 0.05) << where;
        EXPECT_EQ(copied.rest.substr(0, copied.rest.find(", Audio")),
                  original.rest.substr(0, original.rest.find(", Audio")))
            << where;
        // The main title keeps its first language.
        const fs::path vob = out / "VIDEO_TS" / "VTS_01_1.VOB";
        EXPECT_EQ(SoundStreams(vob), mainTitle ? sound.substr(0, sound.find('\n') + 1) : sound) << where;
        EXPECT_EQ(DecodeErrors(vob), "") << where;
        if (mainTitle) {
            EXPECT_EQ(LayoutGaps(out.Path()), "") << where;
            EXPECT_LE(LayoutPadding(out.Path()), kManagerPadding) << where;
            EXPECT_THAT(TitlesPlayed(out.Path(), 1), ::testing::ElementsAre(1)) << where;
        }
    }
    // Below what the title shrinks to, the job refuses before writing, naming a least size that holds it.
    TempFolder refused;
    ASSERT_EQ(job.Run(refused.Path(), static_cast<int32_t>(sectors / 4)), kCopyOverTarget)
        << kind << mainTitle;
    EXPECT_EQ(ShellOutput("find " + Quoted(refused.Path().string()) + " -type f"), "") << kind << mainTitle;
    const int64_t smallest = job.smallest;
    ASSERT_GT(smallest, sectors / 4) << kind << mainTitle;
    TempFolder fits;
    EXPECT_EQ(job.Run(fits.Path(), static_cast<int32_t>(smallest)), 0) << kind << mainTitle;
    EXPECT_LE(SectorsIn(fits / "VIDEO_TS"), smallest) << kind << mainTitle;
}

using OtherEncodersThread = CopyThreadTest;

}  // namespace

// One row a disc and a kind of copy: each runs a sweep of copies of its own.
class TitleOfOtherEncoder : public CopyThreadTest,
                            public ::testing::WithParamInterface<std::tuple<const char*, bool>> {};

namespace {

// The targets of a title, in per mille of its size: 60, 74, 80 and 87% are the shares at which mplex's
// title failed and 59.5% the one of the joined title, with the ends of the range. ffmpeg's title of one
// VOBU failed at all of them, and each of its copies takes several times another's, so it takes the ends
// and the middle.
std::vector<int> PermillesOf(const std::string& kind)
{
    if (kind == "ffmpeg-mux")
        return {550, 740, 980};
    return {550, 595, 600, 740, 800, 870, 980};
}

}  // namespace

// Every title copies at every target, whole and as its main title.
TEST_P(TitleOfOtherEncoder, ShrinksToEveryTarget)
{
    const auto [kind, mainTitle] = GetParam();
    const fs::path& source = EncoderDisc(kind);
    const int64_t sectors = SectorsIn(source / "VIDEO_TS");
    CopyJob job({source}, mainTitle ? CopyMode::MainTitle : CopyMode::WholeDisc);
    ASSERT_TRUE(job.added) << kind;
    for (const int permille : PermillesOf(kind)) {
        const int32_t target = static_cast<int32_t>(sectors * permille / 1000);
        const std::string where = std::string(kind) + (mainTitle ? ", main title" : ", whole") + " at " +
                                  std::to_string(permille) + " per mille";
        TempFolder out;
        ASSERT_EQ(job.Run(out.Path(), target), 0) << where;
        ExpectSoundCopy(source, out.Path(), target, where);
    }
}

namespace {

// The name of a row of a disc's kind and a kind of copy.
std::string RowName(const std::tuple<const char*, bool>& row)
{
    std::string name;
    for (const char c : std::string(std::get<0>(row)))
        if (c != '-')
            name += c;
    return name + (std::get<1>(row) ? "Main" : "Whole");
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Encoders, TitleOfOtherEncoder,
                         ::testing::Combine(::testing::Values("mplex", "ffmpeg-mux", "joined", "telecine"),
                                            ::testing::Bool()),
                         [](const auto& info) { return RowName(info.param); });

// One row a share of the long title at a low rate.
class LowRateShareThread : public CopyThreadTest, public ::testing::WithParamInterface<int> {};

// The main title of a long title at a low rate copies wherever the whole disc does, and each job that
// cannot fit says so before writing anything, naming a least target that then holds it.
TEST_P(LowRateShareThread, TheMainTitleOfALongLowRateDiscFitsWhereTheWholeDiscDoes)
{
    const int percent = GetParam();
    const fs::path& source = EncoderDisc("low-rate");
    const int64_t sectors = SectorsIn(source / "VIDEO_TS");
    CopyJob whole({source}, CopyMode::WholeDisc);
    CopyJob main({source}, CopyMode::MainTitle);
    ASSERT_TRUE(whole.added && main.added);
    const int32_t target = static_cast<int32_t>(sectors * percent / 100);
    TempFolder wholeOut;
    TempFolder mainOut;
    const int32_t wholeResult = whole.Run(wholeOut.Path(), target);
    const int32_t mainResult = main.Run(mainOut.Path(), target);
    const std::string where = "at " + std::to_string(percent) + "%";
    if (wholeResult == 0) {
        EXPECT_EQ(mainResult, 0) << where;
    }
    for (auto [job, result, out] :
         {std::tuple{&whole, wholeResult, &wholeOut}, {&main, mainResult, &mainOut}}) {
        if (result == 0) {
            ExpectSoundCopy(source, out->Path(), target, where);
            continue;
        }
        EXPECT_EQ(result, kCopyOverTarget) << where;
        EXPECT_EQ(ShellOutput("find " + Quoted(out->Path().string()) + " -type f"), "") << where;
        const int64_t smallest = job->smallest;
        ASSERT_GT(smallest, target) << where;
        TempFolder fits;
        EXPECT_EQ(job->Run(fits.Path(), static_cast<int32_t>(smallest)), 0) << where;
        EXPECT_LE(SectorsIn(fits / "VIDEO_TS"), smallest) << where;
    }
    // The disc shrinks to some 65% of itself: above that, both jobs fit.
    if (percent >= 70) {
        EXPECT_TRUE(wholeResult == 0 && mainResult == 0) << where;
    }
}

INSTANTIATE_TEST_SUITE_P(Shares, LowRateShareThread, ::testing::Values(55, 70, 85, 98),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Of" + std::to_string(info.param) + "Percent";
                         });

// One row a muxer of the title whose sound outlasts its pictures and a kind of copy.
class SoundPastPicturesThread : public CopyThreadTest,
                                public ::testing::WithParamInterface<std::tuple<const char*, bool>> {};

// A title whose sound runs 20 s past its 40 s of pictures fits every target from 55% to 95% of itself,
// whole and as its main title: AC-3 and MPEG sound muxed by ffmpeg into a last VOBU that is nearly all
// sound, and AC-3 muxed by mplex. Whole and main copies failed at three to five of the nine targets, since
// neither the budget nor the rate control knew that the VOBU would hardly shrink. Each copy keeps the
// title's length (lsdvd) and all of its chosen sound, to its end (ffprobe). The main title's copy lies
// on its disc with each file right after the one before it, where the IFOs say (genisoimage lays it
// out), and a player (libdvdnav) enters its title. Below what the title can shrink to, either job names
// the least size that holds it.
TEST_P(SoundPastPicturesThread, ATitleWhoseSoundOutlastsItsPicturesFitsEveryTarget)
{
    const auto [kind, mainTitle] = GetParam();
    ExpectEveryTargetFits(EncoderDisc(kind), kind, mainTitle);
}

INSTANTIATE_TEST_SUITE_P(Muxers, SoundPastPicturesThread,
                         ::testing::Combine(::testing::Values("long-sound", "long-sound-mplex"),
                                            ::testing::Bool()),
                         [](const auto& info) { return RowName(info.param); });

// A title whose video pack is damaged cannot be shrunk: the copy says so in its own code, whole or as the
// main title, leaves nothing behind and does not touch the source.
TEST_F(OtherEncodersThread, ADamagedVideoPackIsNamedAndNothingIsWritten)
{
    TempFolder damaged;
    fs::copy(EncoderDisc("mplex"), damaged.Path(), fs::copy_options::recursive);
    const fs::path vob = damaged / "VIDEO_TS" / "VTS_01_1.VOB";
    // The PES length of the 200th video pack runs past its pack.
    ShellOutput("python3 -c " +
                Quoted("import sys\n"
                       "f = open(sys.argv[1], 'r+b'); data = f.read(); seen = 0\n"
                       "for at in range(0, len(data), 2048):\n"
                       "    if data[at + 14:at + 18] == b'\\0\\0\\1\\xe0':\n"
                       "        seen += 1\n"
                       "        if seen == 200:\n"
                       "            f.seek(at + 18); f.write(b'\\xff'); break\n") +
                " " + Quoted(vob.string()));
    const std::string before = ShellOutput("md5sum " + Quoted(vob.string()));
    const int64_t sectors = SectorsIn(damaged / "VIDEO_TS");
    // On one thread the whole disc's title VOBs are read with no thread reading ahead of the copy.
    for (const int threads : {2, 1}) {
        dvdengine::SetRequantThreads(threads);
        for (const bool mainTitle : {false, true}) {
            CopyJob job({damaged.Path()}, mainTitle ? CopyMode::MainTitle : CopyMode::WholeDisc);
            ASSERT_TRUE(job.added);
            TempFolder out;
            EXPECT_EQ(job.Run(out.Path(), static_cast<int32_t>(sectors * 7 / 10)), E_UNREADABLEPACK)
                << mainTitle << ", " << threads << " threads";
            EXPECT_EQ(ShellOutput("find " + Quoted(out.Path().string()) + " -type f"), "")
                << mainTitle << ", " << threads << " threads";
        }
    }
    EXPECT_EQ(ShellOutput("md5sum " + Quoted(vob.string())), before);
}

// One row a kind of copy of the title of one VOBU.
class OneVobuThread : public CopyThreadTest, public ::testing::WithParamInterface<bool> {};

// mpeg2enc's video muxed by ffmpeg is one VOBU of many GOPs, over before the rate control can take a step:
// its sequences are shared between two neighbouring indexes, so that targets from the least size named to
// the source's own are each filled within 5%, whole and as the main title, and two of them 250 sectors
// apart by sizes of their own, where one index for the whole title gave six sizes in all (70% to 85% the
// same bytes, 90% to 98% 84%). Each copy decodes cleanly with every picture of the source, at the
// source's own size the whole copy's VOB is the source's, and its picture stays close to the source's
// (PSNR, picture by picture in order: the source has no time stamps to pair them by, and pairs by the
// times a decoder makes up for them are pictures apart and come several dB under the true figure).
// bench/encoders.bench takes every step of 250 sectors from the floor to the source.
TEST_P(OneVobuThread, OneVobuOfManyGopsShrinksInFineSteps)
{
    constexpr int64_t kStep = 250;
    const bool mainTitle = GetParam();
    const fs::path& source = EncoderDisc("ffmpeg-mux");
    const int64_t sectors = SectorsIn(source / "VIDEO_TS");
    const fs::path sourceVob = source / "VIDEO_TS" / "VTS_01_1.VOB";
    CopyJob job({source}, mainTitle ? CopyMode::MainTitle : CopyMode::WholeDisc);
    ASSERT_TRUE(job.added);
    TempFolder refused;
    ASSERT_EQ(job.Run(refused.Path(), static_cast<int32_t>(sectors / 5)), kCopyOverTarget);
    const int64_t floor = job.smallest;
    ASSERT_GT(floor, sectors / 5);
    // Of the steps from the floor to below the source's size: the first, two in the middle and the last.
    const int64_t steps = (sectors - 1 - floor) / kStep + 1;
    ASSERT_GE(steps, 4);
    const std::set<int64_t> chosen = {0, steps / 2, steps / 2 + 1, steps - 1};
    std::set<int64_t> sizes;
    for (const int64_t step : chosen) {
        const int64_t target = floor + step * kStep;
        const std::string where =
            std::string(mainTitle ? "main title" : "whole") + " at " + std::to_string(target);
        TempFolder out;
        ASSERT_EQ(job.Run(out.Path(), static_cast<int32_t>(target)), 0) << where;
        const int64_t written = SectorsIn(out / "VIDEO_TS");
        EXPECT_LE(written, target) << where;
        EXPECT_GE(written * 100, target * 95) << where;
        sizes.insert(written);
        const fs::path vob = out / "VIDEO_TS" / "VTS_01_1.VOB";
        EXPECT_EQ(DecodeErrors(vob), "") << where;
        EXPECT_EQ(PictureCount(vob), PictureCount(sourceVob)) << where;
        const std::string psnr = ShellOutput(
            "ffmpeg -v error -i " + Quoted(vob.string()) + " -i " + Quoted(sourceVob.string()) +
            " -lavfi '[0:v]settb=AVTB,setpts=N[a];[1:v]settb=AVTB,setpts=N[b];[a][b]psnr=stats_file=-' "
            "-f null - 2>/dev/null | "
            "awk '{ for (i = 1; i <= NF; i++) if ($i ~ /^psnr_avg:/) { split($i, p, \":\"); "
            "if (p[2] != \"inf\") { s += p[2]; n++ } } } END { printf \"%d\", n ? s / n : 99 }'");
        EXPECT_GE(std::stoi(psnr.empty() ? "0" : psnr), 28) << where;
    }
    // Each target is a size of its own.
    EXPECT_EQ(sizes.size(), chosen.size());
    if (mainTitle)
        return;
    TempFolder same;
    ASSERT_EQ(job.Run(same.Path(), static_cast<int32_t>(sectors)), 0);
    EXPECT_EQ(ShellOutput("cmp " + Quoted((same / "VIDEO_TS" / "VTS_01_1.VOB").string()) + " " +
                          Quoted(sourceVob.string()) + " && echo same"),
              "same\n");
}

INSTANTIATE_TEST_SUITE_P(Modes, OneVobuThread, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "MainTitle" : "WholeDisc");
                         });
