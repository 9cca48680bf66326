// Kinds of picture on which a shrunk copy once lost sharpness, each copied at the sizes where it did and
// held to a floor of ffmpeg's PSNR against its source.
#include "CopyJob.h"
#include "DiscChecks.h"
#include "support/TestFiles.h"
#include "support/dvd/TestDisc.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace dvdcopy;

namespace {

// Twenty seconds at a DVD's bitrate, with B pictures, multiplexed by mplex: long enough that a light cut
// takes the quick plain rule, as a film does.
const fs::path& DrawnDisc(TestDiscOptions::Picture picture)
{
    TestDiscOptions options;
    options.picture = picture;
    options.seconds = 20;
    options.chapters = 2;
    options.audio = "ac3";
    options.bitrateKbps = 6000;
    return TestDisc(options);
}

// A kind of picture, the share of the disc it is shrunk to, and the least PSNR its copy may have.
struct SharpnessRow {
    const char* name;
    TestDiscOptions::Picture picture;
    int percent;
    double floor;  // dB
};

using PictureKindsThread = CopyThreadTest;

}  // namespace

// A cartoon's flat colours and hard edges, and a scene cut every second, shrunk whole to a share of the
// disc: the copy fills its target and its pictures keep at least the row's PSNR. The cartoon fell to
// 41.5 dB at 73% and 42.6 dB at 90% (below its 43.4 dB at 50%) while the plain rule's light indexes cut
// off every predicted block's high frequencies, where its edges are; a copy as large as these is over
// 45 dB without them. Without them the first rung keeps only 70% of the scene cuts, and a light cut
// blends it with the source picture by picture: each VOBU's blend stopped short of its share by part of
// a picture, and the scene cuts filled 93.5% of a target of 90% and 94.8% of one of 80%.
TEST_F(PictureKindsThread, ALightCutKeepsFlatColoursAndSceneCutsSharp)
{
    using Picture = TestDiscOptions::Picture;
    const SharpnessRow rows[] = {
        {"cartoon", Picture::Cartoon, 70, 44.5},      {"cartoon", Picture::Cartoon, 74, 46.3},
        {"cartoon", Picture::Cartoon, 90, 49.4},      {"scene cuts", Picture::SceneCuts, 72, 44.3},
        {"scene cuts", Picture::SceneCuts, 74, 44.6}, {"scene cuts", Picture::SceneCuts, 80, 45.4},
        {"scene cuts", Picture::SceneCuts, 90, 48.1}, {"scene cuts", Picture::SceneCuts, 95, 50.0},
        {"cartoon", Picture::Cartoon, 95, 51.7},
    };
    for (const SharpnessRow& row : rows) {
        const std::string where = std::string(row.name) + " at " + std::to_string(row.percent) + "%";
        const fs::path& source = DrawnDisc(row.picture);
        CopyJob job({source}, CopyMode::WholeDisc);
        ASSERT_TRUE(job.added) << where;
        const auto target = static_cast<int32_t>(SectorsIn(source / "VIDEO_TS") * row.percent / 100);
        TempFolder out;
        ASSERT_EQ(job.Run(out.Path(), target), 0) << where;
        const int64_t used = SectorsIn(out / "VIDEO_TS");
        EXPECT_LE(used, target) << where;
        EXPECT_GE(used * 100, int64_t{target} * 95)
            << where << ": " << used << " of " << target << " sectors";
        EXPECT_GE(VideoPsnr(out / "VIDEO_TS" / "VTS_01_1.VOB", source / "VIDEO_TS" / "VTS_01_1.VOB"),
                  row.floor)
            << where;
    }
}
