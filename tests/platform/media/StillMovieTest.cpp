// One-frame movies of a picture, read back by ffprobe and ffmpeg: the frame is the picture, losslessly,
// shown at the shape its pixel aspect says, for the time asked; a movie that cannot be written leaves
// what was there.
#include "platform/media/StillMovie.h"

#include "platform/Errors.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using platform::media::StillMovieFormat;
using platform::media::WriteStillMovie;
using ::testing::HasSubstr;

namespace {

// The generator starts from a fixed seed, so each run draws the same picture and a failure can be
// repeated. Grain on a slope makes neighbouring pixels differ, which a lossy or shifted copy would
// show.
QImage GrainyPicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_ARGB32);
    uint32_t seed = 7;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245 + 12345;
            // The top four bits give 0 to 15, so the grain runs from -8 to 7. Red and green need
            // the clamp near the edges; blue stays within 120 to 135 without one.
            const int grain = int(seed >> 28) - 8;
            picture.setPixel(x, y,
                             qRgba(std::clamp(x * 255 / width + grain, 0, 255),
                                   std::clamp(y * 255 / height + grain, 0, 255), 128 + grain, 200));
        }
    return picture;
}

}  // namespace

TEST(StillMovie, OneLosslessFrameAtItsShapeAndDuration)
{
    TempFolder folder;
    const fs::path movie = folder / "1000.mov";
    const QImage picture = GrainyPicture(720, 480);
    StillMovieFormat format;
    format.duration = 24;
    // Pixels 8 wide to 9 high make 720x480 show as 720*8 : 480*9 = 5760 : 4320, the 4:3 expected
    // below. The duration of 24 is expected back as 0.04 s, which is 600 units to the second.
    format.pixelAspectWidth = 8;
    format.pixelAspectHeight = 9;
    ASSERT_EQ(WriteStillMovie(movie.string(), picture, format), kNoErr);
    const std::string probe =
        ShellOutput("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                    "stream=codec_name,width,height,display_aspect_ratio,nb_read_frames,"
                    "duration -of default=noprint_wrappers=1 " +
                    Quoted(movie.string()));
    EXPECT_THAT(probe, HasSubstr("codec_name=png"));
    EXPECT_THAT(probe, HasSubstr("width=720\nheight=480"));
    EXPECT_THAT(probe, HasSubstr("display_aspect_ratio=4:3"));
    EXPECT_THAT(probe, HasSubstr("duration=0.040000"));
    EXPECT_THAT(probe, HasSubstr("nb_read_frames=1"));
    const fs::path frame = folder / "frame.png";
    ShellOutput("ffmpeg -v error -y -i " + Quoted(movie.string()) + " " + Quoted(frame.string()));
    // Lossless, and the picture, which is a little transparent, laid over black.
    const QImage back = QImage(QString::fromStdString(frame.string())).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(back.size(), picture.size());
    int worst = 0;
    for (int y = 0; y < back.height(); ++y)
        for (int x = 0; x < back.width(); ++x) {
            const QRgb was = picture.pixel(x, y);
            const QRgb got = back.pixel(x, y);
            // What a channel becomes over black: at the picture's alpha of 200, 255 turns into 200
            // and 128 into 100. The two sides may round differently, hence the one step allowed
            // below.
            const auto over = [&](int channel) { return int(std::lround(channel * qAlpha(was) / 255.0)); };
            worst = std::max({worst, std::abs(qRed(got) - over(qRed(was))),
                              std::abs(qGreen(got) - over(qGreen(was))),
                              std::abs(qBlue(got) - over(qBlue(was)))});
        }
    EXPECT_LE(worst, 1);
    // The writer may leave nothing beside the movie, such as a partly written file.
    EXPECT_EQ(SortedNames(folder.Path()), (std::vector<std::string>{"1000.mov", "frame.png"}));
}

TEST(StillMovie, WhatCannotBeWrittenLeavesWhatWasThere)
{
    TempFolder folder;
    const fs::path movie = folder / "menu.mov";
    WriteText(movie, "an earlier movie");
    EXPECT_EQ(WriteStillMovie(movie.string(), QImage(), StillMovieFormat{}), kErrParam);
    StillMovieFormat flat;
    // A pixel aspect with a zero side gives no shape, so it is refused as a bad parameter, as the
    // empty picture is.
    flat.pixelAspectHeight = 0;
    EXPECT_EQ(WriteStillMovie(movie.string(), GrainyPicture(64, 48), flat), kErrParam);
    // The folder does not exist, so the arguments are good and the writing itself fails; which
    // error comes back is left open.
    EXPECT_NE(WriteStillMovie((folder / "missing" / "menu.mov").string(), GrainyPicture(64, 48),
                              StillMovieFormat{}),
              kNoErr);
    // Checked after the failures: the two refused calls named this very file and must not have
    // emptied or replaced it.
    EXPECT_EQ(ReadText(movie), "an earlier movie");
    EXPECT_EQ(SortedNames(folder.Path()), std::vector<std::string>{"menu.mov"});
}
