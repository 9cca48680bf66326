/*
 * Saves a two-coloured picture as a PAL and an NTSC still and judges each file from outside:
 * ffprobe for format and frame count, the raw bytes for the ending, ffmpeg for the colours. A null
 * picture must be refused without leaving a file.
 */
#include "authoring/menus/UQTUtilsMPEGStill.h"
#include "platform/Errors.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

TEST(UQTUtilsMPEGStill, APictureBecomesOneStillThatFFprobeReads)
{
    TempFolder folder;
    QImage picture(400, 300, QImage::Format_ARGB32);
    picture.fill(Qt::darkBlue);
    // The temporary painter ends with this statement, so the picture is finished before it is
    // saved.
    QPainter(&picture).fillRect(50, 50, 100, 80, Qt::yellow);
    for (const bool pal : {true, false}) {
        const std::filesystem::path file = folder / (pal ? "pal.mpg" : "ntsc.mpg");
        // The target already exists, so saving has to replace it.
        WriteText(file, "an older still\n");
        ASSERT_EQ(
            UQTUtilsMPEGStill::SaveGWorldAsMPEGFile(picture, TFSSpec::FromPOSIXPath(file.string()), pal, 2),
            kNoErr);
        const std::string probed = ShellOutput("ffprobe -v error -count_frames -show_entries "
                                               "stream=codec_name,width,height,nb_read_frames -of csv=p=0 " +
                                               Quoted(file.string()));
        // The expected text is 20 characters long, so the search starts just behind it; a count
        // such as 12 would keep its second digit and fail.
        EXPECT_EQ(probed.substr(0, probed.find_first_of(",\n", 20)),
                  pal ? "mpeg2video,720,576,1" : "mpeg2video,720,480,1");
        // The stream ends with exactly one sequence end code.
        const std::vector<uint8_t> bytes = ReadBytes(file);
        ASSERT_GE(bytes.size(), 8u);
        EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), (std::vector<uint8_t>{0, 0, 1, 0xB7}));
        EXPECT_NE(std::vector<uint8_t>(bytes.end() - 8, bytes.end() - 4),
                  (std::vector<uint8_t>{0, 0, 1, 0xB7}));
        // The yellow box is where it was drawn, scaled.
        const std::string pixel = ShellOutput("ffmpeg -v error -i " + Quoted(file.string()) +
                                              " -vf crop=2:2:180:" + std::string(pal ? "172" : "144") +
                                              ",scale=1:1 -f rawvideo -pix_fmt rgb24 -");
        // The crop at 180, 172 (PAL) or 180, 144 (NTSC) is the box's centre, 100, 90 in the
        // picture, averaged to one RGB pixel.
        ASSERT_EQ(pixel.size(), 3u);
        EXPECT_GT(uint8_t(pixel[0]), 200);
        EXPECT_GT(uint8_t(pixel[1]), 200);
        EXPECT_LT(uint8_t(pixel[2]), 80);
    }
    EXPECT_EQ(UQTUtilsMPEGStill::SaveGWorldAsMPEGFile(
                  QImage(), TFSSpec::FromPOSIXPath((folder / "none.mpg").string()), true, 2),
              kErrParam);
    EXPECT_FALSE(std::filesystem::exists(folder / "none.mpg"));
}

}  // namespace
