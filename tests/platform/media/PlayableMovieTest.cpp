// The movies that windows play, on footage and sound made by ffmpeg and judged by it: the frame a seek
// shows, the clock of each television standard, and the sound a row of pieces sends to a wave file.
#include "platform/media/PlayableMovie.h"

#include "platform/Errors.h"
#include "platform/media/MediaFile.h"
#include "platform/media/SoundSink.h"
#include "support/CoreApplication.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <cmath>
#include <cstring>

namespace fs = std::filesystem;
using namespace platform::media;

namespace {

template <typename Done>
bool WaitFor(Done&& done, int milliseconds = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    return true;
}

// Moving test pictures with grain, and a tone, as a camera file would carry them.
fs::path MakeMovie(const TempFolder& folder, const std::string& name, const std::string& rate, double seconds)
{
    const fs::path path = folder / name;
    ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=size=352x288:rate=" + rate +
                ":duration=" + std::to_string(seconds) +
                " -f lavfi -i sine=frequency=440:duration=" + std::to_string(seconds) +
                " -vf noise=alls=18:allf=t -c:v mpeg2video -q:v 3 -c:a mp2 " + Quoted(path.string()));
    return path;
}

fs::path MakeTone(const TempFolder& folder, const std::string& name, double seconds, int rate = 44100)
{
    const fs::path path = folder / name;
    ShellOutput("ffmpeg -v error -y -f lavfi -i sine=frequency=1000:sample_rate=" + std::to_string(rate) +
                ":duration=" + std::to_string(seconds) + " -ac 2 " + Quoted(path.string()));
    return path;
}

// A tone of that length as a movie without a picture, played into no sound device.
std::unique_ptr<PlayableMovie> SilentTone(const TempFolder& folder, double seconds)
{
    std::unique_ptr<PlayableMovie> movie;
    if (PlayableMovie::OpenSoundWithPicture(MakeTone(folder, "t.wav", seconds).string(), QImage(), 0, 0,
                                            movie) != kNoErr)
        return nullptr;
    movie->SetSoundSink(nullptr);
    return movie;
}

QImage FfmpegPictureAt(const fs::path& movie, double seconds, QSize size)
{
    const std::string raw = ShellOutput("ffmpeg -v error -i " + Quoted(movie.string()) + " -ss " +
                                        std::to_string(seconds) + " -frames:v 1 -f rawvideo -pix_fmt bgra -");
    QImage picture(size, QImage::Format_RGB32);
    if (raw.size() < size_t(size.width() * size.height() * 4))
        return {};
    for (int y = 0; y < size.height(); ++y)
        std::memcpy(picture.scanLine(y), raw.data() + size_t(y) * size_t(size.width()) * 4,
                    size_t(size.width()) * 4);
    return picture;
}

double MeanDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32).scaled(x.size());
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.scanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.scanLine(row));
        for (int col = 0; col < x.width(); ++col)
            sum += std::abs(qGreen(p[col]) - qGreen(q[col]));
    }
    return sum / (x.width() * x.height());
}

class PlayableMovieTest : public testing::Test {
protected:
    void SetUp() override { EnsureCoreApplication(); }

    // Plays a sound file to its end into a wave sink; the file heard, or an empty path when it did not
    // open or play to its end.
    fs::path Played(const fs::path& sound, const std::string& heardName)
    {
        std::unique_ptr<PlayableMovie> movie;
        if (PlayableMovie::OpenSoundWithPicture(sound.string(), QImage(), 0, 0, movie) != kNoErr)
            return {};
        const fs::path heard = folder / heardName;
        movie->SetSoundSink(MakeWaveFileSoundSink(heard.string()));
        movie->Play();
        return WaitFor([&] { return movie->IsDone(); }) ? heard : fs::path();
    }

    TempFolder folder;
};

struct StandardCase {
    const char* rate;
    int32_t timeScale;
    int32_t frameTicks;
};

TEST_F(PlayableMovieTest, TheFrameRateChoosesTheClockOfTheTelevisionStandard)
{
    for (const StandardCase& c : {StandardCase{"25", 2500, 3600}, StandardCase{"50", 2500, 3600},
                                  StandardCase{"30000/1001", 30000, 3003}, StandardCase{"24", 30000, 3003}}) {
        std::unique_ptr<PlayableMovie> movie;
        ASSERT_EQ(PlayableMovie::OpenMovieFile(MakeMovie(folder, "m.mpg", c.rate, 1).string(), movie),
                  kNoErr);
        EXPECT_EQ(movie->TimeScale(), c.timeScale) << c.rate;
        EXPECT_EQ(movie->FrameDuration(), c.frameTicks) << c.rate;
        EXPECT_NEAR(double(movie->Duration()), 90000, 3600) << c.rate;
        EXPECT_EQ(movie->NaturalSize(), QSize(352, 288));
    }
}

TEST_F(PlayableMovieTest, ASeekShowsTheFrameFfmpegDecodesThere)
{
    const fs::path file = MakeMovie(folder, "walk.mpg", "25", 4);
    std::unique_ptr<PlayableMovie> movie;
    ASSERT_EQ(PlayableMovie::OpenMovieFile(file.string(), movie), kNoErr);
    int pictures = 0;
    QObject::connect(movie.get(), &PlayableMovie::PictureChanged, [&] { ++pictures; });

    for (const double seconds : {2.2, 0.8, 3.0}) {
        movie->Seek(int64_t(seconds * 90000));
        const QImage shown = movie->CurrentPicture(3000);
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(movie->CurrentPictureTime() / 3600, int64_t(seconds * 90000) / 3600);
        const QImage expected = FfmpegPictureAt(file, seconds, QSize(352, 288));
        const QImage neighbour = FfmpegPictureAt(file, seconds + 0.2, QSize(352, 288));
        // The grain moves every frame: the right frame is much nearer than one five frames on.
        EXPECT_LT(MeanDifference(shown, expected), 4.0) << seconds;
        EXPECT_GT(MeanDifference(shown, neighbour), MeanDifference(shown, expected) + 2) << seconds;
    }
    EXPECT_TRUE(WaitFor([&] { return pictures >= 3; }));

    movie->Seek(-5);
    EXPECT_EQ(movie->CurrentTime(), 0);
    movie->Seek(movie->Duration() + 90000);
    EXPECT_EQ(movie->CurrentTime(), movie->Duration());
    EXPECT_TRUE(movie->IsDone());
}

// Two songs with a pause before the second and after the last, as the music folder plays them.
TEST_F(PlayableMovieTest, ARowOfSoundsPlaysItsPausesAsSilenceIntoTheSoundSink)
{
    QImage cover(200, 150, QImage::Format_RGB32);
    cover.fill(QColor(200, 40, 40));
    std::vector<MoviePiece> pieces(2);
    pieces[0].path = MakeTone(folder, "one.wav", 0.6).string();
    pieces[1].path = MakeTone(folder, "two.flac", 0.5, 48000).string();
    for (MoviePiece& piece : pieces) {
        piece.isSound = true;
        piece.picture = cover;
    }
    pieces[1].leadTicks = 45000;
    pieces[1].tailTicks = 45000;
    std::unique_ptr<PlayableMovie> movie;
    ASSERT_EQ(PlayableMovie::Open(pieces, movie), kNoErr);
    EXPECT_EQ(movie->PieceStarts(), (std::vector<int64_t>{0, 54000 + 45000}));
    EXPECT_EQ(movie->Duration(), 54000 + 45000 + 45000 + 45000);
    EXPECT_EQ(movie->FrameDuration(), 3003);

    const fs::path heard = folder / "heard.wav";
    movie->SetSoundSink(MakeWaveFileSoundSink(heard.string()));
    movie->Play();
    EXPECT_TRUE(movie->IsPlaying());
    ASSERT_TRUE(WaitFor([&] { return movie->IsDone(); }));
    EXPECT_FALSE(movie->IsPlaying());
    EXPECT_EQ(movie->CurrentTime(), movie->Duration());
    EXPECT_EQ(movie->CurrentPicture(1000), cover);
    movie.reset();

    // Loudness in 0.1 s windows: tone, pause, tone, pause.
    const std::string levels = ShellOutput(
        "python3 -c " +
        Quoted("import wave,sys,struct,math\n"
               "w=wave.open(sys.argv[1]);r=w.getframerate();c=w.getnchannels()\n"
               "d=w.readframes(w.getnframes());s=struct.unpack('<%dh'%(len(d)//2),d)\n"
               "print(r,c,len(s)//c)\n"
               "for a,b in ((0.05,0.55),(0.65,1.05),(1.15,1.55),(1.65,2.05)):\n"
               " x=s[int(a*r)*c:int(b*r)*c];print(int(math.sqrt(sum(v*v for v in x)/max(1,len(x)))))") +
        " " + Quoted(heard.string()));
    int rate = 0, channels = 0, frames = 0, first = 0, pause = 0, second = 0, tail = 0;
    ASSERT_EQ(std::sscanf(levels.c_str(), "%d %d %d %d %d %d %d", &rate, &channels, &frames, &first, &pause,
                          &second, &tail),
              7)
        << levels;
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(channels, 2);
    EXPECT_NEAR(frames, 48000 * 2.1, 4800);
    EXPECT_GT(first, 1000);
    EXPECT_LT(pause, 50);
    EXPECT_GT(second, 1000);
    EXPECT_LT(tail, 50);
}

TEST_F(PlayableMovieTest, PlayingOnFromTheEndStartsAgainAndPausingHoldsTheTime)
{
    const std::unique_ptr<PlayableMovie> movie = SilentTone(folder, 2);
    ASSERT_NE(movie, nullptr);
    movie->Seek(movie->Duration());
    movie->Play();
    EXPECT_LT(movie->CurrentTime(), 9000);
    QThread::msleep(300);
    movie->Pause();
    const int64_t held = movie->CurrentTime();
    EXPECT_GT(held, 9000);
    QThread::msleep(100);
    EXPECT_EQ(movie->CurrentTime(), held);
    EXPECT_EQ(movie->Rate(), 0.0);
    movie->Play(2.0);
    EXPECT_EQ(movie->Rate(), 2.0);
}

// Whoever watches the pictures learns of the end: the last picture comes before it, and sound alone
// shows the same picture throughout.
TEST_F(PlayableMovieTest, ThePlayEndIsToldToWhoeverWatchesThePictures)
{
    const std::unique_ptr<PlayableMovie> movie = SilentTone(folder, 1);
    ASSERT_NE(movie, nullptr);
    std::atomic<bool> toldDone = false;
    QObject::connect(movie.get(), &PlayableMovie::PictureChanged, [&] {
        if (movie->IsDone())
            toldDone = true;
    });
    movie->Play();
    EXPECT_TRUE(WaitFor([&] { return toldDone.load(); }));
    EXPECT_FALSE(movie->IsPlaying());
}

TEST_F(PlayableMovieTest, AFileThatIsNoMovieOpensNothing)
{
    WriteBytes(folder / "broken.mpg", RandomBytes(20000));
    WriteText(folder / "notes.txt", "not a sound");
    std::unique_ptr<PlayableMovie> movie;
    EXPECT_NE(PlayableMovie::OpenMovieFile((folder / "broken.mpg").string(), movie), kNoErr);
    EXPECT_EQ(movie, nullptr);
    EXPECT_NE(PlayableMovie::OpenSoundWithPicture((folder / "notes.txt").string(), QImage(), 0, 0, movie),
              kNoErr);
    EXPECT_EQ(movie, nullptr);
    EXPECT_EQ(PlayableMovie::Open({}, movie), kErrParam);
}

}  // namespace

// The sound starts with its first sample: the player's thread first looks at the clock a tick after
// Play, and starting the sound where the clock then stood lost its first 10-13 ms. A 48 kHz sweep made by
// sox (no two stretches alike) is played into the wave sink and found in it at offset 0.
TEST_F(PlayableMovieTest, TheSoundIsHeardFromItsFirstSample)
{
    const fs::path sweep = folder / "sweep.wav";
    ShellOutput("sox -n -r 48000 -c 2 -b 16 " + Quoted(sweep.string()) + " synth 0.5 sine 200-4000 gain -6");
    const fs::path heard = Played(sweep, "heard-sweep.wav");
    ASSERT_FALSE(heard.empty());
    // Where the source's first 2,000 frames begin in what was heard.
    const std::string offset = ShellOutput(
        "python3 -c " +
        Quoted("import wave,sys\n"
               "a=wave.open(sys.argv[1]).readframes(10**7);b=wave.open(sys.argv[2]).readframes(10**7)\n"
               "print(b.find(a[:8000])//4)") +
        " " + Quoted(sweep.string()) + " " + Quoted(heard.string()));
    EXPECT_EQ(offset, "0\n");
}

// A 21 kHz tone of a 44.1 kHz file played at 48 kHz leaves no image of itself above the input's half
// rate: the player's conversion put one at 23.1 kHz only 20 dB down, where the sound files' conversion
// keeps it more than 100 dB down. sox makes the tone; the image's level is measured at its frequency.
TEST_F(PlayableMovieTest, APlayedToneAtAnotherRateLeavesNoImage)
{
    const fs::path tone = folder / "high.wav";
    ShellOutput("sox -n -r 44100 -c 2 -b 24 " + Quoted(tone.string()) + " synth 1.5 sine 21000 vol 0.5");
    const fs::path heard = Played(tone, "heard-high.wav");
    ASSERT_FALSE(heard.empty());
    // The level of 23.1 kHz in a Hann window of what was heard, in dB of full scale.
    const std::string image =
        ShellOutput("python3 -c " +
                    Quoted("import wave,sys,struct,math\n"
                           "w=wave.open(sys.argv[1]);r=w.getframerate();c=w.getnchannels()\n"
                           "d=w.readframes(w.getnframes());s=struct.unpack('<%dh'%(len(d)//2),d)[0::c]\n"
                           "s=s[r//5:r//5+32768];n=len(s);k=2*math.cos(2*math.pi*23100/r);a=b=0.0\n"
                           "for i,x in enumerate(s):\n"
                           " a,b=x*(0.5-0.5*math.cos(2*math.pi*i/(n-1)))+k*a-b,a\n"
                           "print(r,10*math.log10(max(a*a+b*b-k*a*b,1e-30))-20*math.log10(n*8192))") +
                    " " + Quoted(heard.string()));
    int rate = 0;
    double decibels = 0;
    ASSERT_EQ(std::sscanf(image.c_str(), "%d %lf", &rate, &decibels), 2) << image;
    EXPECT_EQ(rate, 48000);
    EXPECT_LT(decibels, -100.0) << "the image of the tone at 23.1 kHz";
}

// A sound whose header claims more than its data holds plays what the data holds and ends there: a
// FLAC file of 1.5 s whose STREAMINFO claims 2^36 - 1 samples, one cut off at half its bytes, and an Ogg
// Vorbis file whose last granule says 2^40. The
// movie is done, and the sound sink holds what ffmpeg decodes of the file, not a silence that never ends.
TEST_F(PlayableMovieTest, ASoundEndsWhereItsDataEndsWhateverItsHeaderClaims)
{
    const fs::path source = folder / "tone.wav";
    ShellOutput("sox -n -r 48000 -c 2 -b 16 " + Quoted(source.string()) + " synth 1.5 sine 500 gain -6");
    const fs::path lying = folder / "lying.flac";
    const fs::path cut = folder / "cut.flac";
    ShellOutput("flac -s -f -o " + Quoted(lying.string()) + " " + Quoted(source.string()));
    ShellOutput("cp " + Quoted(lying.string()) + " " + Quoted(cut.string()) +
                " && truncate -s $(($(stat -c %s " + Quoted(cut.string()) + ") / 2)) " +
                Quoted(cut.string()));
    // The total samples are the low 36 bits of STREAMINFO's bytes 13 to 17 (after "fLaC" and the block
    // header): set them all.
    ShellOutput("python3 -c " +
                Quoted("import sys\n"
                       "d=bytearray(open(sys.argv[1],'rb').read());o=8+13\n"
                       "d[o]|=0x0F\n"
                       "for i in range(1,5): d[o+i]=0xFF\n"
                       "open(sys.argv[1],'wb').write(d)") +
                " " + Quoted(lying.string()));
    // An Ogg Vorbis file whose last page claims 2^40 samples, its checksum made again.
    const fs::path granule = folder / "granule.ogg";
    ShellOutput("oggenc -Q -o " + Quoted(granule.string()) + " " + Quoted(source.string()));
    ShellOutput("python3 -c " +
                Quoted("import sys,struct\n"
                       "d=bytearray(open(sys.argv[1],'rb').read());o=d.rfind(b'OggS')\n"
                       "d[o+6:o+14]=struct.pack('<Q',1<<40);d[o+22:o+26]=b'\\0'*4\n"
                       "n=d[o+26];e=o+27+n+sum(d[o+27:o+27+n])\n"
                       "c=0\n"
                       "for b in d[o:e]:\n"
                       " c^=b<<24\n"
                       " for _ in range(8): c=((c<<1)^0x04C11DB7 if c&0x80000000 else c<<1)&0xFFFFFFFF\n"
                       "d[o+22:o+26]=struct.pack('<I',c)\n"
                       "open(sys.argv[1],'wb').write(d)") +
                " " + Quoted(granule.string()));
    for (const fs::path& file : {lying, cut, granule}) {
        SCOPED_TRACE(file.filename().string());
        // What ffmpeg decodes of it.
        const double seconds = std::stod(ShellOutput("ffmpeg -v quiet -i " + Quoted(file.string()) +
                                                     " -f s16le -ac 2 -ar 48000 - | wc -c")) /
                               (48000.0 * 4);
        ASSERT_GT(seconds, 0.2);
        std::unique_ptr<PlayableMovie> movie;
        ASSERT_EQ(PlayableMovie::OpenSoundWithPicture(file.string(), QImage(), 0, 0, movie), kNoErr);
        const fs::path heard = folder / (file.stem().string() + "-heard.wav");
        movie->SetSoundSink(MakeWaveFileSoundSink(heard.string()));
        movie->Play();
        ASSERT_TRUE(WaitFor([&] { return movie->IsDone(); }));
        EXPECT_NEAR(double(movie->Duration()) / kMovieTicksPerSecond, seconds, 0.1);
        movie.reset();
        const double played = std::stod(ShellOutput("soxi -D " + Quoted(heard.string())));
        EXPECT_NEAR(played, seconds, 0.25);
    }
}
