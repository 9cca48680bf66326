/*
 * Drives the builder directly with synthetic frames and hand-picked arguments, so size accounting,
 * time scales and refusals are checked without a recording or an outside decoder.
 */
#include "export/recordings/CMPEG4Builder.h"
#include "core/LException.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

// An AVI stops with its message before a size would wrap past the 32-bit fields, instead of writing a
// file whose header lies.
TEST(CMPEG4Builder, AVIStopsAtItsSizeLimit)
{
    TempFolder folder;
    const fs::path path = folder.Path() / "long.avi";
    CMPEG4Builder builder(TFSSpec::FromPOSIXPath(path.string()), mp4codes::kMPEG4Video, 0, true, 25, 0, 0, 0,
                          0);
    builder.SetAVISizeLimit(1 << 20);
    builder.Initialize();
    std::vector<uint8_t> frame(8 + 50001 + 1, 0x5A);
    int32_t written = 0;
    try {
        // The count rises only after a call returns, so it ends as the number of chunks accepted;
        // 100 chunks would need about 5 MB, far past the 1 MiB limit.
        for (; written < 100; ++written)
            builder.AddVideoChunk(frame.data() + 8, 50001, kFrameIntra, written * 3600);
        ADD_FAILURE() << "no limit";
    } catch (const LException& failure) {
        EXPECT_EQ(failure.GetErrorCode(), kErrFileTooLargeForHeader);
        EXPECT_FALSE(failure.GetErrorString().IsEmpty());
    }
    // Each chunk costs 8 header bytes, 50001 of data, 1 of padding and 16 in the index, 50026 in
    // all; 1048576 / 50026 gives 20, and the remaining 48056 bytes must hold the file's fixed
    // parts.
    EXPECT_EQ(written, (1 << 20) / 50026);
    EXPECT_LE(fs::file_size(path), uint64_t(1 << 20));
}

TEST(CMPEG4Builder, TimeScalesAndRefusals)
{
    struct Case {
        double rate;
        uint32_t scale;
        uint32_t duration;
    };
    // Scale over duration gives the rate: 2500/100 is exactly 25, while 2997/100 and 23976/1000
    // round 30000/1001 and 24000/1001.
    for (const Case& c :
         {Case{25, 2500, 100}, Case{30000.0 / 1001, 2997, 100}, Case{24000.0 / 1001, 23976, 1000}}) {
        uint32_t scale = 0, duration = 0;
        CMPV4Builder::TimeScaleForRate(c.rate, scale, duration);
        EXPECT_EQ(scale, c.scale) << c.rate;
        EXPECT_EQ(duration, c.duration) << c.rate;
    }
    TempFolder folder;
    const TFSSpec target = TFSSpec::FromPOSIXPath((folder.Path() / "x.mp4").string());
    // H.264 goes into an MP4 only length-prefixed, and sound needs its rate.
    EXPECT_THROW(CMPEG4Builder(target, mp4codes::kH264Video, 0, false, 25, 0, 0, 0, 0), LException);
    EXPECT_THROW(CMPEG4Builder(target, mp4codes::kAVC1Video, mp4codes::kAACAudio, false, 25, 0, 2, 0, 0),
                 LException);
    // Differs from the first refused call only in its video code, so that code alone caused the
    // refusal.
    CMPEG4Builder twice(target, mp4codes::kAVC1Video, 0, false, 25, 0, 0, 0, 0);
    twice.Initialize();
    EXPECT_THROW(twice.Initialize(), LException);
}
