// A movie's sound read on from where the last read ended, in the session's format.
#include "media/convert/codecs/UMovieAudioExtraction.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

namespace {

// Makes a one-second clip with ffmpeg, reads its sound through one session until a read gives no
// frames, and holds the length against ffmpeg's own decode. The same session then refuses an
// oversized read, and after it ends Begin refuses 24-bit samples.
TEST(UMovieAudioExtraction, ReadsGoOnAndStopAtTheEnd)
{
    TempFolder temp;
    const auto movie = temp / "clip.mp4";
    ShellOutput(
        "ffmpeg -v error -f lavfi -i 'testsrc2=s=160x120:r=25:d=1' -f lavfi -i 'sine=sample_rate=48000:d=1' "
        "-c:v libx264 -c:a aac -shortest " +
        Quoted(movie));
    const auto pcm = temp / "clip.pcm";
    ShellOutput("ffmpeg -v error -i " + Quoted(movie) + " -vn -ac 1 -ar 32000 -f s16be " + Quoted(pcm));
    const std::vector<uint8_t> theirs = ReadBytes(pcm);

    ASSERT_TRUE(UMovieAudioExtraction::IsAvailable());
    std::unique_ptr<UMovieAudioExtraction::Session> session;
    UMovieAudioExtraction::Format format;
    format.sampleRate = 32000;
    format.channels = 1;
    ASSERT_EQ(UMovieAudioExtraction::Begin(movie.string(), format, session), 0);
    std::vector<uint8_t> ours;
    std::vector<uint8_t> buffer(20000);
    for (;;) {
        // The count goes both ways: set to the frames wanted, it comes back as the frames written,
        // so it is set anew before each read. At 2 bytes a mono frame, 10000 frames fill the
        // buffer exactly.
        int32_t frames = 10000;
        ASSERT_EQ(UMovieAudioExtraction::FillBuffer(*session, frames, buffer), 0);
        if (frames == 0)
            break;
        ours.insert(ours.end(), buffer.begin(), buffer.begin() + frames * 2);
    }
    // The allowance is 1920 bytes, or 960 frames; lengths are compared, not samples.
    EXPECT_NEAR(double(ours.size()), double(theirs.size()), 2 * 32000 * 0.03)
        << "within 30 ms of ffmpeg's length";
    // 20000 frames need 40000 bytes, twice the buffer.
    int32_t tooMany = 20000;
    EXPECT_EQ(UMovieAudioExtraction::FillBuffer(*session, tooMany, buffer), -50)
        << "more than the buffer holds";
    UMovieAudioExtraction::End(session);
    EXPECT_EQ(session, nullptr);

    format.bitsPerSample = 24;
    EXPECT_EQ(UMovieAudioExtraction::Begin(movie.string(), format, session), -50);
}

}  // namespace
