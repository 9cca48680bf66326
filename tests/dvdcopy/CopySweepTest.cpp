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

#include <cctype>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;
using namespace dvdcopy;

namespace {

// The title sets of a disc folder that hold titles, by number.
std::vector<int> TitleSets(const fs::path& disc)
{
    std::vector<int> sets;
    for (int set = 1; set <= 99; ++set) {
        char name[16];
        std::snprintf(name, sizeof name, "VTS_%02d_1.VOB", set);
        if (!fs::exists(disc / "VIDEO_TS" / name))
            break;
        sets.push_back(set);
    }
    return sets;
}

// The title VOBs of title set `set` of a disc folder as one stream, as a player reads them, written into
// `folder` under `name`.
fs::path TitleSetStream(const fs::path& disc, int set, const fs::path& folder, const std::string& name)
{
    const fs::path stream = folder / name;
    char pattern[32];
    std::snprintf(pattern, sizeof pattern, "VTS_%02d_[1-9].VOB", set);
    ShellOutput("cat " + Quoted((disc / "VIDEO_TS").string()) + "/" + pattern + " > " +
                Quoted(stream.string()));
    return stream;
}

// A copy that holds what the source held, as the tools read it: every title listed alike, its length
// within a frame or two, the title VOBs of every title set decoded, pictures and sound, without a
// complaint, with the source's pictures at no less than `psnrFloor` dB against them, each time stamp on
// the picture that the source gave it, and every file where the information files place it.
void ExpectSameDisc(const fs::path& source, const fs::path& copy, const std::string& where, double psnrFloor)
{
    const std::vector<LsdvdTitle> original = LsdvdTitles(source), copied = LsdvdTitles(copy);
    ASSERT_FALSE(original.empty()) << where;
    ASSERT_EQ(copied.size(), original.size()) << where;
    for (size_t i = 0; i < original.size(); ++i) {
        EXPECT_NEAR(copied[i].seconds, original[i].seconds, 0.07) << where << ", title " << i + 1;
        EXPECT_EQ(copied[i].rest, original[i].rest) << where << ", title " << i + 1;
    }
    const TempFolder streams;
    for (const int set : TitleSets(source)) {
        const std::string title = where + ", title set " + std::to_string(set);
        const fs::path theirs = TitleSetStream(source, set, streams.Path(), "source.vob");
        const fs::path ours = TitleSetStream(copy, set, streams.Path(), "copy.vob");
        EXPECT_EQ(PictureAndSoundErrors(ours), "") << title;
        EXPECT_EQ(DecodedPictures(ours.string()), DecodedPictures(theirs.string())) << title;
        const double psnr = VideoPsnr(ours, theirs);
        std::cout << title << ": PSNR " << psnr << " dB\n";
        EXPECT_GE(psnr, psnrFloor) << title;
        const std::string stamps = PictureStampReport(theirs, ours);
        EXPECT_TRUE(StampsKept(stamps)) << title << ":\n" << stamps;
    }
    EXPECT_EQ(LayoutGaps(copy), "") << where;
}

TestDiscOptions Options(void (*change)(TestDiscOptions&))
{
    TestDiscOptions options;
    change(options);
    return options;
}

// The shares of a disc's size that each row is copied to.
constexpr int kSweepShares[] = {70, 50};

// The discs users copy, each with the least PSNR its copies may have against it at 70% and at 50%, and
// the most of the disc's sectors that the least size a refused target names may be: a disc whose menus
// and second angle cannot shrink may name a little over half, every other copies at half.
struct SweepRow {
    const char* name;
    fs::path (*disc)();
    double psnrFloor[2];
    int floorPercentAtMost = 50;
};

const std::vector<SweepRow>& SweepRows()
{
    using Format = TestDiscOptions::Format;
    using Picture = TestDiscOptions::Picture;
    using Kind = TestDiscOptions::Kind;
    static const std::vector<SweepRow> rows = {
        {"pattern", [] { return TestDisc(Options([](TestDiscOptions& o) { o.seconds = 6; })); }, {37.5, 33}},
        {"PAL footage",
         [] {
             return TestDisc(Options([](TestDiscOptions& o) {
                 o.picture = Picture::Footage;
                 o.seconds = 12;
                 o.chapters = 3;
                 o.audio = "ac3,ac3";
                 o.bitrateKbps = 7000;
             }));
         },
         {38.5, 36.5}},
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
         },
         {39, 35}},
        {"custom matrices",
         [] {
             return TestDisc(Options([](TestDiscOptions& o) {
                 o.seconds = 6;
                 o.coding = "custom-matrices";
                 o.bitrateKbps = 6000;
             }));
         },
         {43, 40}},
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
         },
         {37, 32.5},
         53},
        {"two angles",
         [] {
             return TestDisc(Options([](TestDiscOptions& o) {
                 o.kind = Kind::TwoAngles;
                 o.seconds = 4;
             }));
         },
         {40, 35},
         53},
        {"a title of one second",
         [] { return TestDisc(Options([](TestDiscOptions& o) { o.seconds = 1; })); },
         {41.5, 36.5}},
        {"mpeg2enc and mplex", [] { return EncoderDisc("mplex"); }, {38.5, 33}},
        {"ffmpeg's DVD muxer", [] { return EncoderDisc("ffmpeg-mux"); }, {38, 34.5}},
        {"ffmpeg's DVD muxer with a scene cut every second",
         [] { return EncoderDisc("scene-cuts"); },
         {35, 30}},
        {"mplex with a scene cut every second", [] { return EncoderDisc("scene-cuts-mplex"); }, {35, 30}},
        {"soft telecine", [] { return EncoderDisc("telecine"); }, {37.5, 32.5}},
        {"ten title sets", [] { return EncoderDisc("title-sets"); }, {37.5, 33.5}},
        {"99 chapters", [] { return EncoderDisc("chapters"); }, {37, 35}},
    };
    return rows;
}

// A row of the table and one of the shares of its size, each copied in a test of its own.
class CopySweepThread : public CopyThreadTest, public testing::WithParamInterface<std::tuple<size_t, int>> {};

}  // namespace

// The discs users copy: ffmpeg's, mpeg2enc's and dvdauthor's streams, ffmpeg's and mplex's muxers, with
// scene cuts every second; grainy interlaced footage of either standard, soft telecine, the coding tools
// and matrices other encoders use; AC-3, MPEG audio and LPCM, subtitles, a menu, widescreen and angles;
// titles of a second, ten title sets and 99 chapters. Each is copied whole at 70% of its size and again
// at 50%: the copy fills its target (a target below what the disc shrinks to is refused before anything
// is written, and the least it names, within the row's bound, then holds it), and lsdvd, ffmpeg and ffprobe
// find the source's titles, streams and pictures in it, as sharp as the row asks, its sound decoded, each
// picture with the source's time stamps.
TEST_P(CopySweepThread, EachKindOfDiscUsersBringCopiesAndFillsItsTarget)
{
    const auto [index, percent] = GetParam();
    const SweepRow& row = SweepRows()[index];
    const fs::path source = row.disc();
    const int64_t sectors = SectorsIn(source / "VIDEO_TS");
    CopyJob job({source}, CopyMode::WholeDisc);
    ASSERT_TRUE(job.added) << row.name;
    const double psnrFloor = row.psnrFloor[percent == kSweepShares[0] ? 0 : 1];
    const std::string where = std::string(row.name) + " at " + std::to_string(percent) + "%";
    int32_t target = static_cast<int32_t>(sectors * percent / 100);
    TempFolder out;
    int32_t result = job.Run(out.Path(), target);
    if (result == kCopyOverTarget) {
        EXPECT_EQ(ShellOutput("find " + Quoted(out.Path().string()) + " -type f"), "") << where;
        ASSERT_GT(job.smallest, target) << where;
        ASSERT_LE(job.smallest * 100, sectors * row.floorPercentAtMost)
            << where << ": names " << job.smallest;
        target = static_cast<int32_t>(job.smallest);
        result = job.Run(out.Path(), target);
    }
    ASSERT_EQ(result, 0) << where;
    const int64_t used = SectorsIn(out / "VIDEO_TS");
    EXPECT_LE(used, target) << where;
    EXPECT_GE(used * 100, target * 95) << where << ": " << used << " of " << target << " sectors";
    ExpectSameDisc(source, out.Path(), where, psnrFloor);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CopySweepThread,
                         testing::Combine(testing::Range(size_t{0}, SweepRows().size()),
                                          testing::ValuesIn(kSweepShares)),
                         [](const testing::TestParamInfo<std::tuple<size_t, int>>& info) {
                             std::string name;
                             bool upper = true;
                             for (const char c : std::string(SweepRows()[std::get<0>(info.param)].name)) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) {
                                     upper = upper || c != '\'';
                                     continue;
                                 }
                                 name += upper ? char(std::toupper(static_cast<unsigned char>(c))) : c;
                                 upper = false;
                             }
                             return name + "At" + std::to_string(std::get<1>(info.param));
                         });

// Damage: a title VOB cut to a quarter under the information file that describes it is refused when it
// is added.
TEST_F(CopyThreadTest, ADiscWhoseTitleVobACopyCutShortIsRefused)
{
    TempFolder work;
    const fs::path cut = work / "cut";
    fs::copy(TestDisc(Options([](TestDiscOptions& o) { o.seconds = 6; })), cut, fs::copy_options::recursive);
    const fs::path vob = cut / "VIDEO_TS" / "VTS_01_1.VOB";
    fs::resize_file(vob, fs::file_size(vob) / 4);
    EXPECT_FALSE(CopyJob({cut}, CopyMode::WholeDisc).added);
}
