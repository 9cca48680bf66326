// One row for each kind of disc users bring to a copy, each made by outside tools and judged by them.
#include "dvdcopy/CDvdTranscode.h"

#include "CopyDiscs.h"
#include "CopyJob.h"
#include "DiscChecks.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/dvd/Lsdvd.h"
#include "support/dvd/PictureStamps.h"
#include "support/dvd/TestDisc.h"

#include <gmock/gmock.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace dvdcopy;

namespace {

// The title VOBs of a disc folder that hold pictures: the first of each title set.
std::vector<std::string> FirstTitleVobs(const fs::path& disc)
{
    std::vector<std::string> vobs;
    for (int set = 1; set <= 99; ++set) {
        char name[16];
        std::snprintf(name, sizeof name, "VTS_%02d_1.VOB", set);
        if (!fs::exists(disc / "VIDEO_TS" / name))
            break;
        vobs.emplace_back(name);
    }
    return vobs;
}

// A copy that holds what the source held, as the tools read it: every title listed alike, its length
// within a frame or two, every title VOB decoded without a complaint and with the source's pictures,
// each time stamp on the picture that the source gave it, and every file where the information files
// place it.
void ExpectSameDisc(const fs::path& source, const fs::path& copy, const std::string& where)
{
    const std::vector<LsdvdTitle> original = LsdvdTitles(source), copied = LsdvdTitles(copy);
    ASSERT_FALSE(original.empty()) << where;
    ASSERT_EQ(copied.size(), original.size()) << where;
    for (size_t i = 0; i < original.size(); ++i) {
        EXPECT_NEAR(copied[i].seconds, original[i].seconds, 0.07) << where << ", title " << i + 1;
        EXPECT_EQ(copied[i].rest, original[i].rest) << where << ", title " << i + 1;
    }
    for (const std::string& vob : FirstTitleVobs(source)) {
        EXPECT_EQ(DecodeErrors(copy / "VIDEO_TS" / vob), "") << where << ", " << vob;
        EXPECT_EQ(DecodedPictures((copy / "VIDEO_TS" / vob).string()),
                  DecodedPictures((source / "VIDEO_TS" / vob).string()))
            << where << ", " << vob;
        const std::string stamps = PictureStampReport(source / "VIDEO_TS" / vob, copy / "VIDEO_TS" / vob);
        EXPECT_TRUE(StampsKept(stamps)) << where << ", " << vob << ":\n" << stamps;
    }
    EXPECT_EQ(LayoutGaps(copy), "") << where;
}

TestDiscOptions Options(void (*change)(TestDiscOptions&))
{
    TestDiscOptions options;
    change(options);
    return options;
}

using CopySweepThread = CopyThreadTest;

}  // namespace

// The discs users copy: ffmpeg's, mpeg2enc's and dvdauthor's streams, ffmpeg's and mplex's muxers, with
// scene cuts every second;
// grainy interlaced footage of either standard, soft telecine, the coding tools and matrices other
// encoders use; AC-3, MPEG audio and LPCM, subtitles, a menu, widescreen and angles; titles of a second,
// ten title sets and 99 chapters. Each is copied whole at 70% of its size and again at 50%: the copy
// fills its target (a target below what the disc shrinks to is refused before anything is written,
// and the least it names then holds it), and lsdvd, ffmpeg and ffprobe find the source's titles, streams
// and pictures in it, each picture with the source's time stamps. A disc whose title VOB a copy cut short is
// refused when it is added.
TEST_F(CopySweepThread, EachKindOfDiscUsersBringCopiesAndFillsItsTarget)
{
    using Format = TestDiscOptions::Format;
    using Picture = TestDiscOptions::Picture;
    using Kind = TestDiscOptions::Kind;
    struct Row {
        const char* name;
        fs::path (*disc)();
    };
    const Row rows[] = {
        {"pattern", [] { return TestDisc(Options([](TestDiscOptions& o) { o.seconds = 6; })); }},
        {"PAL footage",
         [] {
             return TestDisc(Options([](TestDiscOptions& o) {
                 o.picture = Picture::Footage;
                 o.seconds = 12;
                 o.chapters = 3;
                 o.audio = "ac3,ac3";
                 o.bitrateKbps = 7000;
             }));
         }},
        {"NTSC footage in three title sets with coding tools and LPCM",
         [] {
             return TestDisc(Options([](TestDiscOptions& o) {
                 o.format = Format::Ntsc;
                 o.picture = Picture::Footage;
                 o.titleSets = 3;
                 o.mainSeconds = 10;
                 o.seconds = 4;
                 o.coding = "interlaced,alternate-scan,intra-vlc,non-linear-quant";
                 o.audio = "ac3,mp2;mp2;lpcm";
                 o.bitrateKbps = 6000;
             }));
         }},
        {"custom matrices",
         [] {
             return TestDisc(Options([](TestDiscOptions& o) {
                 o.seconds = 6;
                 o.coding = "custom-matrices";
                 o.bitrateKbps = 6000;
             }));
         }},
        {"subtitles, menu, widescreen",
         [] {
             return TestDisc(Options([](TestDiscOptions& o) {
                 o.titles = 2;
                 o.seconds = 4;
                 o.languages = 2;
                 o.subtitles = true;
                 o.menu = true;
                 o.wide = true;
             }));
         }},
        {"two angles",
         [] {
             return TestDisc(Options([](TestDiscOptions& o) {
                 o.kind = Kind::TwoAngles;
                 o.seconds = 4;
             }));
         }},
        {"a title of one second",
         [] { return TestDisc(Options([](TestDiscOptions& o) { o.seconds = 1; })); }},
        {"mpeg2enc and mplex", [] { return EncoderDisc("mplex"); }},
        {"ffmpeg's DVD muxer", [] { return EncoderDisc("ffmpeg-mux"); }},
        {"ffmpeg's DVD muxer with a scene cut every second", [] { return EncoderDisc("scene-cuts"); }},
        {"mplex with a scene cut every second", [] { return EncoderDisc("scene-cuts-mplex"); }},
        {"soft telecine", [] { return EncoderDisc("telecine"); }},
        {"ten title sets", [] { return EncoderDisc("title-sets"); }},
        {"99 chapters", [] { return EncoderDisc("chapters"); }},
    };
    for (const Row& row : rows) {
        const fs::path source = row.disc();
        const int64_t sectors = SectorsIn(source / "VIDEO_TS");
        CopyJob job({source}, CopyMode::WholeDisc);
        ASSERT_TRUE(job.added) << row.name;
        for (const int percent : {70, 50}) {
            const std::string where = std::string(row.name) + " at " + std::to_string(percent) + "%";
            int32_t target = static_cast<int32_t>(sectors * percent / 100);
            TempFolder out;
            int32_t result = job.Run(out.Path(), target);
            if (result == kCopyOverTarget) {
                EXPECT_EQ(ShellOutput("find " + Quoted(out.Path().string()) + " -type f"), "") << where;
                ASSERT_GT(job.smallest, target) << where;
                target = static_cast<int32_t>(job.smallest);
                result = job.Run(out.Path(), target);
            }
            ASSERT_EQ(result, 0) << where;
            const int64_t used = SectorsIn(out / "VIDEO_TS");
            EXPECT_LE(used, target) << where;
            EXPECT_GE(used * 100, target * 95) << where << ": " << used << " of " << target << " sectors";
            ExpectSameDisc(source, out.Path(), where);
        }
    }

    // Damage: a title VOB cut to a quarter under the information file that describes it.
    TempFolder work;
    const fs::path cut = work / "cut";
    fs::copy(TestDisc(Options([](TestDiscOptions& o) { o.seconds = 6; })), cut, fs::copy_options::recursive);
    const fs::path vob = cut / "VIDEO_TS" / "VTS_01_1.VOB";
    fs::resize_file(vob, fs::file_size(vob) / 4);
    EXPECT_FALSE(CopyJob({cut}, CopyMode::WholeDisc).added);
}
