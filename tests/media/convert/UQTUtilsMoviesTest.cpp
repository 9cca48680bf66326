// Movies made of a sound and a picture, over files made by ffmpeg and ImageMagick.
#include "media/convert/UQTUtilsMovies.h"

#include "support/CoreApplication.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace {

class UQTUtilsMoviesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The application object has to exist before the tests use Qt.
        EnsureCoreApplication();
        // Each test gets its own folder with a three-second stereo MP3 and a cover of 240 x 180.
        ShellOutput("ffmpeg -v error -f lavfi -i sine=frequency=660:duration=3 -ac 2 " +
                    Quoted(Sound().GetPOSIXPath()));
        ShellOutput("convert -size 240x180 plasma:red-blue " + Quoted((fFolder / "cover.jpg").string()));
    }

    TFSSpec Sound() const { return TFSSpec::FromPOSIXPath((fFolder / "song.mp3").string()); }
    TFSSpec Cover() const { return TFSSpec::FromPOSIXPath((fFolder / "cover.jpg").string()); }

    TempFolder fFolder;
};

TEST_F(UQTUtilsMoviesTest, APictureOverASoundLastsTheSilenceTheSoundAndTheTail)
{
    // Silence and tail are given in 600ths of a second: 300 is half a second and 1200 two seconds.
    const auto movie = UQTUtilsMovies::BuildMovieFromAudioSpecAndGraphicsFile(Sound(), Cover(), 300, 1200);
    ASSERT_NE(movie, nullptr);
    // MP3 frames pad the sound a little.
    EXPECT_NEAR(double(movie->Duration()), (0.5 + 3 + 2) * 90000, 0.06 * 90000);
    // One piece, starting where the silence ends: 0.5 * 90000 = 45000.
    EXPECT_EQ(movie->PieceStarts(), (std::vector<int64_t>{45000}));
    EXPECT_EQ(movie->NaturalSize(), QSize(240, 180));
    // This lies in the tail, after the sound has ended, where the cover must still show; the
    // colour check below rules out a black picture.
    movie->Seek(movie->Duration() - 1000);
    const QImage shown = movie->CurrentPicture(2000);
    ASSERT_EQ(shown.size(), QSize(240, 180));
    EXPECT_GT(qRed(shown.pixel(0, 0)) + qBlue(shown.pixel(0, 0)), 100);

    // A silence of 600 is one second, so with the sound the movie lasts four.
    const auto plain = UQTUtilsMovies::BuildMovieFromAudioSpec(Sound(), 600);
    ASSERT_NE(plain, nullptr);
    EXPECT_NEAR(double(plain->Duration()), 4 * 90000, 0.06 * 90000);
}

TEST_F(UQTUtilsMoviesTest, AnUnreadablePictureOrSoundMakesNoMovie)
{
    // The name says PNG but the content is text, so reading the picture has to fail. The calls
    // below then try a picture as the sound, and an empty file spec.
    WriteText(fFolder / "cover.png", "no picture");
    const TFSSpec broken = TFSSpec::FromPOSIXPath((fFolder / "cover.png").string());
    EXPECT_EQ(UQTUtilsMovies::BuildMovieFromAudioSpecAndGraphicsFile(Sound(), broken, 0, 0), nullptr);
    EXPECT_EQ(UQTUtilsMovies::BuildMovieFromAudioSpecAndGraphicsFile(Cover(), Cover(), 0, 0), nullptr);
    EXPECT_EQ(UQTUtilsMovies::BuildMovieFromAudioSpec(TFSSpec(), 0), nullptr);
}

}  // namespace
