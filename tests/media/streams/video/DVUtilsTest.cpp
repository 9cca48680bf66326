/*
 * Checks the layer that turns a DV frame into the few facts a caller needs: system, interlacing,
 * field flag and wide shape. The frame comes from raw ffmpeg output or is fetched from a movie
 * file, and both ways must give the same kind of answer. Failure is a false result with the
 * outputs set to fixed defaults, interlaced 1, field flag 1 and wide 0, so callers can go on using
 * them. The mapping and recognition of four-character codec codes is tested separately.
 */
#include "media/streams/video/DVUtils.h"

#include "platform/media/MediaFile.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

namespace {

// Packs four characters with the first in the highest byte: "dvcp" becomes 0x64766370. The text
// must have at least four characters, so shorter codes are padded with spaces. The casts to
// uint8_t keep a negative char from spreading its sign into the other bytes.
uint32_t Code(std::string_view text)
{
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint8_t(text[3]);
}

TEST(DVUtilsTest, FramesOfAnotherWriterTellTheirStandardAndShape)
{
    struct Case {
        const char* name;
        std::string target, size, rate, aspect;
        bool pal;
        int32_t frameBytes, wide;
    };
    const Case cases[] = {
        {"PAL wide", "pal-dv", "720x576", "25", "16:9", true, 144000, 1},
        {"PAL", "pal-dv", "720x576", "25", "4:3", true, 144000, 0},
        {"NTSC wide", "ntsc-dv", "720x480", "30000/1001", "16:9", false, 120000, 1},
        {"NTSC", "ntsc-dv", "720x480", "30000/1001", "4:3", false, 120000, 0},
    };
    const TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = folder / "a.dv";
        // Exactly three frames are written, so the file size alone confirms the frame size: 432000
        // bytes for PAL and 360000 for NTSC.
        ShellOutput("ffmpeg -v error -y -f lavfi -i mandelbrot=size=" + c.size + ":rate=" + c.rate +
                    ",noise=alls=15:allf=t -frames:v 3 -target " + c.target + " -aspect " + c.aspect + " " +
                    Quoted(file.string()));
        const std::vector<uint8_t> bytes = ReadBytes(file);
        ASSERT_EQ(bytes.size(), size_t(3 * c.frameBytes));
        DVF_FilePars pars;
        int32_t interlaced = 0, fieldFlag = 0, wide = 0;
        ASSERT_TRUE(DVUtils::GetDVInfoFromSample(std::span(bytes).first(size_t(c.frameBytes)), pars,
                                                 interlaced, fieldFlag, wide));
        EXPECT_EQ(pars.mPAL, c.pal ? 1 : 0);
        // A negative mode would mean that no shape was found, and wide would then be just a
        // default.
        EXPECT_GE(pars.mDisplayMode, 0);
        EXPECT_EQ(wide, c.wide);
        EXPECT_EQ(interlaced, 1);
        // The second argument is true for NTSC, hence the negation.
        EXPECT_EQ(DVUtils::GetDVCodecType(Code("dv  "), !c.pal), c.pal ? Code("dvcp") : Code("dvc "));

        // The header block alone carries no pack that tells the system; the outputs keep their defaults.
        EXPECT_FALSE(DVUtils::GetDVInfoFromSample(std::span(bytes).first(kDIFBlockSize), pars, interlaced,
                                                  fieldFlag, wide));
        EXPECT_EQ(wide, 0);
        EXPECT_EQ(fieldFlag, 1);
        EXPECT_EQ(interlaced, 1);
    }
}

TEST(DVUtilsTest, OtherBytesAreNoFrame)
{
    DVF_FilePars pars;
    // The starting values 0, 0 and 7 all differ from the defaults 1, 1 and 0, so an output that is
    // not written would be noticed.
    int32_t interlaced = 0, fieldFlag = 0, wide = 7;
    const std::vector<uint8_t> random = RandomBytes(12000, 3);
    EXPECT_FALSE(DVUtils::GetDVInfoFromSample(random, pars, interlaced, fieldFlag, wide));
    EXPECT_EQ(interlaced, 1);
    EXPECT_EQ(fieldFlag, 1);
    EXPECT_EQ(wide, 0);
    // The first two bytes look like the start of a real header block, so the length of 79, one
    // less than a block, has to be checked.
    std::vector<uint8_t> header(79, 0);
    header[0] = 0x1F;
    header[1] = 0x07;
    EXPECT_FALSE(
        DVUtils::GetDVInfoFromSample(header, pars, interlaced, fieldFlag, wide));  // short of a block
}

TEST(DVUtilsTest, CodecTypesByStandard)
{
    struct Case {
        const char* in;
        bool ntsc;
        const char* out;
    };
    // Generic codes become the one for the given standard: "dvp5" turns into "dv5n" for NTSC and
    // "dv5p" for PAL. A code that is not DV, such as "avc1", comes back unchanged.
    for (const Case c :
         {Case{"dvp ", true, "dvc "}, Case{"dvp ", false, "dvpp"}, Case{"dvp5", true, "dv5n"},
          Case{"dvp5", false, "dv5p"}, Case{"dv  ", false, "dvcp"}, Case{"avc1", false, "avc1"}}) {
        EXPECT_EQ(DVUtils::GetDVCodecType(Code(c.in), c.ntsc), Code(c.out)) << c.in;
    }
    for (const char* format : {"dvc ", "dvcp", "dvpn", "dvpp", "dv5n", "dv5p"})
        EXPECT_TRUE(DVUtils::IsDVMediaFormat(Code(format))) << format;
    // The generic "dvp " is only an input to the mapping and does not count as a media format
    // itself.
    EXPECT_FALSE(DVUtils::IsDVMediaFormat(Code("dvp ")));
    EXPECT_FALSE(DVUtils::IsDVMediaFormat(Code("dvh5")));
}

TEST(DVUtilsTest, ADVMovieTellsItsShapeFromItsFirstFrame)
{
    struct Case {
        const char* container;
        const char* aspect;
        int32_t wide;
    };
    const TempFolder folder;
    // The two containers differ in shape as well, so wide is seen both as 1 and as 0.
    for (const Case& c : {Case{"mov", "16:9", 1}, Case{"avi", "4:3", 0}}) {
        SCOPED_TRACE(c.container);
        const auto file = folder / (std::string("camera.") + c.container);
        ShellOutput(
            "ffmpeg -v error -y -f lavfi -i testsrc2=size=720x576:rate=25,noise=alls=15:allf=t -f lavfi -i "
            "anoisesrc=sample_rate=48000:amplitude=0.2 -t 0.4 -shortest -c:v dvvideo -pix_fmt yuv420p "
            "-aspect " +
            std::string(c.aspect) + " -c:a pcm_s16le " + Quoted(file.string()));
        std::unique_ptr<platform::media::MediaFile> movie;
        ASSERT_EQ(platform::media::MediaFile::Open(file.string(), movie), 0);
        std::vector<uint8_t> sample;
        // The sample must be one whole PAL frame. Fetching it first also shows that the movie can
        // still be queried afterwards.
        ASSERT_TRUE(DVUtils::GetDVMediaSample(*movie, sample));
        EXPECT_EQ(sample.size(), 144000u);
        DVF_FilePars pars;
        int32_t interlaced = 0, fieldFlag = 0, wide = 0;
        ASSERT_TRUE(DVUtils::GetDVInfoFromMovie(*movie, pars, interlaced, fieldFlag, wide));
        EXPECT_EQ(pars.mPAL, 1);
        EXPECT_EQ(wide, c.wide);
        EXPECT_EQ(pars.mSampleRate, -1);  // the container keeps the sound in a stream of its own
    }
    // A movie of another codec has no DV frame.
    const auto other = folder / "other.mp4";
    // The file opens normally, so the refusal below comes from its codec and not from a failed
    // open.
    ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -t 0.4 -c:v mpeg4 " +
                Quoted(other.string()));
    std::unique_ptr<platform::media::MediaFile> movie;
    ASSERT_EQ(platform::media::MediaFile::Open(other.string(), movie), 0);
    DVF_FilePars pars;
    int32_t interlaced = 0, fieldFlag = 0, wide = 0;
    EXPECT_FALSE(DVUtils::GetDVInfoFromMovie(*movie, pars, interlaced, fieldFlag, wide));
    // The default is set even when no DV sample could be fetched.
    EXPECT_EQ(interlaced, 1);
}

}  // namespace
