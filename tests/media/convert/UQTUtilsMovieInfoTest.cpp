/*
 * Checks what is read from movie files and the number helpers that exporters use. Small movies are
 * made with ffmpeg in a temporary folder and queried for shape, rate, sound and display size. The
 * other tests need no files: they compare fractions, durations, bit rates and pixel shapes with
 * fixed values, and read back picture descriptions they have just built.
 */
#include "media/convert/UQTUtilsMovieInfo.h"
#include "platform/Errors.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

namespace {

// The array of five is four characters and the closing zero, so a code of another length does not
// compile.
constexpr uint32_t Code(const char (&text)[5])
{
    return uint32_t(platform::FourCharCode(text));
}

TFSSpec Spec(const std::filesystem::path& file)
{
    return TFSSpec::FromPOSIXPath(file.string());
}

// One second of noisy test picture with a 48 kHz tone. The encoding options may drop the sound
// again with -an.
void MakeMovie(const std::filesystem::path& file, const std::string& size, const std::string& encoding)
{
    ShellOutput("ffmpeg -v error -f lavfi -i testsrc2=size=" + size +
                ":rate=25,noise=alls=20:allf=t -f lavfi -i "
                "sine=frequency=330:sample_rate=48000 -t 1 " +
                encoding + " -y " + Quoted(file.string()));
}

TEST(UQTUtilsMovieInfo, MoviesMadeByFFmpegReportTheirShapeAndDisplaySize)
{
    TempFolder folder;
    // A wide PAL MPEG-2 picture: stored 720 x 576, shown 1024 x 576.
    MakeMovie(folder / "wide.mpg", "720x576", "-c:v mpeg2video -aspect 16:9 -c:a mp2 -ac 2");
    BasicMovieInfo info;
    ASSERT_EQ(UQTUtilsMovieInfo::GetBasicMovieInfo(Spec(folder / "wide.mpg"), info, true), kNoErr);
    EXPECT_EQ(info.width, 720);
    EXPECT_EQ(info.height, 576);
    // The pixel aspect is the stored width over the shown one: 720 / 1024 = 0.703125. Dividing 720
    // by it gives the 1024 expected below.
    EXPECT_NEAR(info.pixelAspect, 0.703125, 1e-9);
    EXPECT_NEAR(info.frameRate, 25, 1e-9);
    EXPECT_NEAR(info.duration, 1.0, 0.1);
    EXPECT_EQ(info.hasAudio, 1);
    EXPECT_EQ(info.audioSampleRate, 48000);
    EXPECT_EQ(info.audioChannels, 2);
    int32_t width = 0, height = 0;
    ASSERT_EQ(UQTUtilsMovieInfo::GetBestMovieDimensions(Spec(folder / "wide.mpg"), width, height), kNoErr);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 576);

    // A DivX AVI at the CD size is shown 4:3; the same picture under another codec keeps its size.
    MakeMovie(folder / "divx.avi", "352x288", "-c:v mpeg4 -vtag DX50 -c:a libmp3lame");
    // 288 lines at 4:3 make 384 columns.
    ASSERT_EQ(UQTUtilsMovieInfo::GetBestAVIDimensions(Spec(folder / "divx.avi"), width, height), kNoErr);
    EXPECT_EQ(width, 384);
    EXPECT_EQ(height, 288);
    MakeMovie(folder / "mjpeg.avi", "352x288", "-c:v mjpeg -an");
    ASSERT_EQ(UQTUtilsMovieInfo::GetBestAVIDimensions(Spec(folder / "mjpeg.avi"), width, height), kNoErr);
    EXPECT_EQ(width, 352);
    // A file that exists but is no AVI gives this error too, and the width left by the call before
    // is reset to 0.
    EXPECT_EQ(UQTUtilsMovieInfo::GetBestAVIDimensions(Spec(folder / "wide.mpg"), width, height),
              kErrFileNotFound);
    EXPECT_EQ(width, 0);

    // Sound alone is no movie when a picture is required.
    ShellOutput("ffmpeg -v error -f lavfi -i sine=duration=1 -y " + Quoted((folder / "tone.wav").string()));
    EXPECT_EQ(UQTUtilsMovieInfo::GetBasicMovieInfo(Spec(folder / "tone.wav"), info, true), kErrBadFileFormat);
    // A missing file is told apart from an unsuitable one, even when no picture is required.
    EXPECT_EQ(UQTUtilsMovieInfo::GetBasicMovieInfo(Spec(folder / "none.mov"), info, false), kErrFileNotFound);
}

TEST(UQTUtilsMovieInfo, NumbersOfTheExporters)
{
    int32_t n = 0, d = 0;
    EXPECT_TRUE(UQTUtilsMovieInfo::DoubleToRational(1.125, 255, 255, n, d));
    // Both parts are checked in one number: 1.125 is 9/8, so 9 * 1000 + 8 = 9008. The denominator
    // stays below 1000, so the two cannot mix.
    EXPECT_EQ(n * 1000 + d, 9008);
    EXPECT_TRUE(UQTUtilsMovieInfo::DoubleToRational(0.9, 255, 255, n, d));
    EXPECT_EQ(n * 1000 + d, 9010);
    EXPECT_TRUE(UQTUtilsMovieInfo::DoubleToRational(3, 255, 255, n, d));
    EXPECT_EQ(n * 1000 + d, 3001);
    EXPECT_FALSE(UQTUtilsMovieInfo::DoubleToRational(3.14159265, 255, 255, n, d));
    EXPECT_EQ(n * 1000 + d, 245078);  // 245/78: the search ends where the numerator passes 255

    EXPECT_DOUBLE_EQ(UQTUtilsMovieInfo::GetFrameDuration90000(25.0), 3600);
    // The rounded NTSC rates stand for exact fractions: 23.976 means 24000/1001, so a picture
    // lasts 90000 * 1001 / 24000 = 3753.75 ticks. Dividing by 23.976 itself would give about
    // 3753.754 and fail.
    EXPECT_DOUBLE_EQ(UQTUtilsMovieInfo::GetFrameDuration90000(23.976), 3753.75);
    EXPECT_DOUBLE_EQ(UQTUtilsMovieInfo::GetFrameDuration90000(29.97), 3003);
    EXPECT_DOUBLE_EQ(UQTUtilsMovieInfo::GetFrameDuration90000(59.94), 1501.5);

    struct Rate {
        uint32_t format;
        int32_t width, height, bits;
    };
    // The rate depends on the format as well as the size. From 1280 x 720 to 1920 x 1088 the M4VH
    // rate stays the same, while 400 x 300 gets a rate between those of its smaller and larger
    // neighbours.
    for (const Rate& r : {Rate{Code("M4VH"), 320, 240, 768000}, Rate{Code("M4VH"), 640, 480, 2325000},
                          Rate{Code("M4VH"), 1280, 720, 5000000}, Rate{Code("M4VH"), 1920, 1088, 5000000},
                          Rate{Code("mpg4"), 320, 240, 700000}, Rate{Code("mpg4"), 480, 320, 1500000},
                          Rate{Code("mpg4"), 400, 300, 1166000}})
        EXPECT_EQ(UQTUtilsMovieInfo::GetM4VBitrateForDimensions(r.format, r.width, r.height), r.bits)
            << r.width << "x" << r.height;

    // Code 3 is 16:9, so 576 lines are shown 1024 wide and 720 / 1024 = 0.703125. Code 2 is 4:3:
    // 720 / 640 = 1.125.
    EXPECT_NEAR(UQTUtilsMovieInfo::PixelAspectForMPEGAspectCode(3, 720, 576), 0.703125, 1e-12);
    EXPECT_NEAR(UQTUtilsMovieInfo::PixelAspectForMPEGAspectCode(2, 720, 480), 1.125, 1e-12);
    // Code 6 gives the four-digit value of the MPEG-1 table; the computed 720 / 853.33 = 0.84375
    // would miss the tolerance.
    EXPECT_NEAR(UQTUtilsMovieInfo::PixelAspectForMPEGAspectCode(6, 720, 480), 0.8437, 1e-12);
    EXPECT_TRUE(UQTUtilsMovieInfo::IsMPEGMediaFormat(Code("m2t ")));
    EXPECT_FALSE(UQTUtilsMovieInfo::IsMPEGMediaFormat(Code("mp4v")));
}

TEST(UQTUtilsMovieInfo, PictureDescriptionsCarryTheirExtensions)
{
    const std::vector<uint8_t> full =
        UQTUtilsMovieInfo::CreateImageDescription(Code("2vuy"), 720, 480, 1440, 1.125, 2, 14);
    // Three extensions follow the 86 bytes of the plain description. The last, of 10 bytes, is a
    // length and a type of four bytes each, then one byte each for fields and detail.
    ASSERT_EQ(full.size(), 86u + 12 + 16 + 10);
    FieldInfoImageDescriptionExtension2 field;
    ASSERT_TRUE(UQTUtilsMovieInfo::GetFieldInfoFromImageDescriptionExtension(full, field));
    EXPECT_EQ(field.fields, 2);
    EXPECT_EQ(field.detail, 14);
    EXPECT_DOUBLE_EQ(UQTUtilsMovieInfo::GetPixelAspectRatioFromImageDescriptionExtension(full), 1.125);

    const std::vector<uint8_t> plain =
        UQTUtilsMovieInfo::CreateImageDescription(Code("raw "), 64, 48, 0, 0, 0, 0);
    // Zero for row bytes, aspect and fields leaves the extensions out altogether.
    ASSERT_EQ(plain.size(), 86u);
    EXPECT_FALSE(UQTUtilsMovieInfo::GetFieldInfoFromImageDescriptionExtension(plain, field));
    // The values read from the full description are replaced by defaults, so a failed call leaves
    // nothing stale.
    EXPECT_EQ(field.fields, 1);
    EXPECT_EQ(field.detail, 0);
    EXPECT_EQ(UQTUtilsMovieInfo::GetPixelAspectRatioFromImageDescriptionExtension(plain), 0.0);

    // A description whose extension claims more bytes than it has is read no further.
    std::vector<uint8_t> cut(full.begin(), full.end() - 4);
    // Four bytes less leave the last extension 6 of its 10, so the field values are lost, while
    // the aspect stored before it can still be read.
    EXPECT_FALSE(UQTUtilsMovieInfo::GetFieldInfoFromImageDescriptionExtension(cut, field));
    EXPECT_DOUBLE_EQ(UQTUtilsMovieInfo::GetPixelAspectRatioFromImageDescriptionExtension(cut), 1.125);
}

}  // namespace
