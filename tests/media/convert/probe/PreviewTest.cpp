// Preview pictures of MPEG-2 and H.264 files against the picture ffmpeg decodes at the same time.
#include "media/convert/probe/CFileInfo.h"

#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/images/FFmpegFrames.h"

#include <gtest/gtest.h>

namespace {

// Times go to the preview in ticks of 90000 a second, so 2.4 s asks for tick 216000 and 3.1 s for
// 279000.
TEST(Previews, PicturesAtATimeMatchFFmpegsOwnDecoding)
{
    TempFolder folder;
    const struct {
        const char* name;
        const char* codec;
        double seconds;
    } cases[] = {
        {"program.mpg", "-target pal-dvd", 2.4},
        {"avc.mp4", "-c:v libx264 -preset veryfast -pix_fmt yuv420p -g 50", 3.1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = folder / c.name;
        // The clip lasts 5 s, so the later comparison one second on, at 4.1 s for the second case,
        // still finds a frame. The temporal noise makes neighbouring pictures differ.
        ShellOutput("ffmpeg -v error -f lavfi -i testsrc2=s=720x576:r=25:d=5,noise=alls=16:allf=t -f lavfi "
                    "-i sine=r=48000:d=5 " +
                    std::string(c.codec) + " " + Quoted(file.string()));
        CFileInfo info(TFSSpec::FromPOSIXPath(file.string()));
        const QImage ours = info.GetPreview(int64_t(c.seconds * 90000)).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(ours.isNull());
        EXPECT_EQ(info.GetPreviewTime(), int64_t(c.seconds * 90000));
        // The frame is asked for at the preview's own size, so that both buffers hold width x
        // height pixels of four bytes and can be compared pixel by pixel.
        auto ffmpegFrame = [&](double seconds) { return FFmpegFrameBGRA(file, seconds, ours.size()); };
        const std::vector<uint8_t> theirs = ffmpegFrame(c.seconds);
        // A decode that yields too few bytes must end the test here, before PSNR works on the
        // buffer.
        ASSERT_EQ(theirs.size(), size_t(ours.width() * ours.height() * 4));
        const double matched = PSNR(ours, theirs);
        EXPECT_GT(matched, 30.0);
        // The picture is the one of that time: a second later matches less well.
        EXPECT_GT(matched, PSNR(ours, ffmpegFrame(c.seconds + 1)) + 3) << matched;
    }
}

}  // namespace
