// Preview pictures of MPEG-2 and H.264 files against the picture ffmpeg decodes at the same time.
#include "media/convert/probe/CFileInfo.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

double PSNR(const QImage& ours, const std::vector<uint8_t>& bgra)
{
    double squares = 0;
    int64_t count = 0;
    for (int y = 0; y < ours.height(); ++y) {
        const auto* row = reinterpret_cast<const uint8_t*>(ours.constScanLine(y));
        for (int x = 0; x < ours.width(); ++x)
            for (int c = 0; c < 3; ++c) {
                const double d = double(row[4 * x + c]) - bgra[size_t(4 * (y * ours.width() + x) + c)];
                squares += d * d;
                ++count;
            }
    }
    return squares == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(count) / squares);
}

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
        ShellOutput("ffmpeg -v error -f lavfi -i testsrc2=s=720x576:r=25:d=5,noise=alls=16:allf=t -f lavfi "
                    "-i sine=r=48000:d=5 " +
                    std::string(c.codec) + " " + Quoted(file.string()));
        CFileInfo info(TFSSpec::FromPOSIXPath(file.string()));
        const QImage ours = info.GetPreview(int64_t(c.seconds * 90000)).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(ours.isNull());
        EXPECT_EQ(info.GetPreviewTime(), int64_t(c.seconds * 90000));
        auto ffmpegFrame = [&](double seconds) {
            const std::filesystem::path raw = folder / "frame.bgra";
            ShellOutput("ffmpeg -v error -y -ss " + std::to_string(seconds) + " -i " + Quoted(file.string()) +
                        " -frames:v 1 -vf scale=" + std::to_string(ours.width()) + ":" +
                        std::to_string(ours.height()) + ":flags=bicubic -f rawvideo -pix_fmt bgra " +
                        Quoted(raw.string()));
            return ReadBytes(raw);
        };
        const std::vector<uint8_t> theirs = ffmpegFrame(c.seconds);
        ASSERT_EQ(theirs.size(), size_t(ours.width() * ours.height() * 4));
        const double matched = PSNR(ours, theirs);
        EXPECT_GT(matched, 30.0);
        // The picture is the one of that time: a second later matches less well.
        EXPECT_GT(matched, PSNR(ours, ffmpegFrame(c.seconds + 1)) + 3) << matched;
    }
}

}  // namespace
