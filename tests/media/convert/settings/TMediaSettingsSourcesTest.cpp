// Settings adapted to files that another tool wrote, as the probes describe them: what suits the disc
// passes through, the rest is marked for encoding.
#include "media/convert/settings/TMediaSettings.h"

#include "media/convert/probe/CFileInfo.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

namespace {

constexpr int32_t kPAL = kMediaSettingsVideoStandardPAL;

TEST(TMediaSettingsSourcesTest, DiscReadySourcesPassThroughAndOthersAreEncoded)
{
    struct Case {
        const char* name;
        std::string picture, output;
        bool force;
        int32_t maxRate;  // what the disc has room for
        bool videoEncoded, audioEncoded;
        int32_t width, height;
    };
    const std::string grain = ",noise=alls=20:allf=t";
    const std::string tone = " -f lavfi -i sine=frequency=1000:sample_rate=48000 -t 1.6 ";
    // The other tool's DVD streams declare a peak of 9 Mbit/s, within the disc's own limit: they pass
    // where the disc has room for the 5 Mbit/s they average, and are encoded again to fit less.
    const std::string pal = tone + "-target pal-dvd -b:v 5M out.mpg";
    const std::string ntsc = tone + "-target ntsc-dvd -b:v 5M out.mpg";
    const Case cases[] = {
        {"PAL DVD stream", "testsrc2=size=720x576:rate=25" + grain, pal, false, 9800000, false, false, 720,
         576},
        {"PAL DVD stream, room for its average", "testsrc2=size=720x576:rate=25" + grain, pal, false, 8000000,
         false, false, 720, 576},
        {"PAL DVD stream, less room", "testsrc2=size=720x576:rate=25" + grain, pal, false, 4000000, true,
         false, 720, 576},
        {"NTSC DVD stream, kept PAL", "testsrc2=size=720x480:rate=30000/1001" + grain, ntsc, false, 9800000,
         true, false, 720, 576},
        {"NTSC DVD stream, forced", "testsrc2=size=720x480:rate=30000/1001" + grain, ntsc, true, 9800000,
         false, false, 720, 480},
        {"Video CD stream", "mandelbrot=size=352x288:rate=25" + grain, tone + "-target pal-vcd out.mpg",
         false, 9800000, false, true, 352, 288},
        {"high-definition movie", "testsrc2=size=1280x720:rate=25" + grain,
         tone + "-c:v libx264 -preset ultrafast -c:a aac out.mp4", false, 9800000, true, true, 720, 576},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder folder;
        ShellOutput("cd " + Quoted(folder.Path().string()) + " && ffmpeg -v error -f lavfi -i " +
                    Quoted(c.picture) + c.output);
        const std::string name = c.output.substr(c.output.rfind(' ') + 1);
        const CFileInfo source(TFSSpec::FromPOSIXPath((folder / name).string()));
        ASSERT_TRUE(source.HasVideo());
        ASSERT_TRUE(source.HasAudio());

        TMediaSettingsSystem settings =
            TMediaSettingsSystemDVD(kPAL, kMediaSettingsAudioFormatAC3, 48000, 2, 16);
        settings.mVideo.SetAllBitRates(c.maxRate);
        settings.UpdateAllFromFileInfo(nullptr, &source, &source, kMediaSettingsSystemDVD, c.force, true,
                                       true);
        EXPECT_EQ(settings.mVideo.mWidth, c.width);
        EXPECT_EQ(settings.mVideo.mHeight, c.height);
        EXPECT_EQ(source.VideoNeedsReEncoding(settings.mVideo), c.videoEncoded);
        EXPECT_EQ(source.AudioNeedsReEncoding(settings.mAudio), c.audioEncoded);
    }
}

}  // namespace
