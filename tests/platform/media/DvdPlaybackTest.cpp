// The playback service on generated discs, judged by ffmpeg's own decode of the same video: the pictures
// it shows, where chapter skips land, which sound it decodes, its sub-pictures and the menu's buttons.
#include "platform/media/DvdPlayback.h"
#include "platform/media/SoundSink.h"

#include "support/CoreApplication.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/dvd/TestDisc.h"

#include <gmock/gmock.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cmath>
#include <fstream>
#include <mutex>
#include <sstream>

namespace fs = std::filesystem;
using namespace platform::media;

namespace {

// Two titles of two chapters, two languages with subtitles, and a menu with a button per title.
const fs::path& Disc()
{
    TestDiscOptions options;
    options.titles = 2;
    options.seconds = 3;
    options.chapters = 2;
    options.languages = 2;
    options.subtitles = true;
    options.menu = true;
    return TestDisc(options);
}

fs::path VideoTS()
{
    return Disc() / "VIDEO_TS";
}

// Runs the event loop until `done` holds or ten seconds pass.
template <typename Done>
bool WaitFor(Done&& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    return true;
}

void Settle(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    WaitFor([&] { return timer.elapsed() > milliseconds; });
}

// The first `count` pictures of the file as ffmpeg decodes them.
std::vector<QImage> FfmpegFrames(const fs::path& vob, int count)
{
    const std::string raw =
        ShellOutput("ffmpeg -v error -i " + Quoted(vob.string()) + " -map 0:v:0 -frames:v " +
                    std::to_string(count) + " -f rawvideo -pix_fmt bgra -");
    const size_t frameBytes = 720 * 576 * 4;
    std::vector<QImage> frames;
    for (size_t at = 0; at + frameBytes <= raw.size(); at += frameBytes) {
        QImage frame(720, 576, QImage::Format_RGB32);
        for (int y = 0; y < 576; ++y)
            memcpy(frame.scanLine(y), raw.data() + at + size_t(y) * 720 * 4, 720 * 4);
        frames.push_back(frame);
    }
    return frames;
}

// The mean difference of the colour channels.
double Difference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 255;
    double total = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            total +=
                std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return total / (3.0 * a.width() * a.height());
}

int ClosestFrame(const QImage& picture, const std::vector<QImage>& frames, double& difference)
{
    int best = -1;
    difference = 255;
    for (size_t n = 0; n < frames.size(); ++n)
        if (const double d = Difference(picture, frames[n]); d < difference)
            difference = d, best = int(n);
    return best;
}

int ChangedPixels(const QImage& a, const QImage& b)
{
    int changed = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            changed += qGray(a.pixel(x, y)) != qGray(b.pixel(x, y)) ? 1 : 0;
    return changed;
}

// The first picture shown after `after` pictures.
QImage NextPicture(DvdPlayback& playback, int64_t after)
{
    EXPECT_TRUE(WaitFor([&] { return playback.PictureCount() > after; }));
    return playback.CurrentPicture();
}

// The second chapter's unit begins with its key picture (`key`) and the pictures decoded after it but
// shown before it, which ffprobe lists as B pictures just before it: the first of those is returned.
int FirstPictureOfUnitAt(int key)
{
    std::vector<std::string> types;
    std::istringstream listed(
        ShellOutput("ffprobe -v error -select_streams v:0 -show_entries frame=pict_type "
                    "-of csv=p=0 " +
                    Quoted((VideoTS() / "VTS_01_1.VOB").string())));
    for (std::string line; std::getline(listed, line);)
        if (!line.empty())
            types.push_back(line.substr(0, line.find(',')));  // some builds add an empty field
    EXPECT_GT(types.size(), size_t(key));
    if (types.size() <= size_t(key))
        return key;
    EXPECT_EQ(types[size_t(key)], "I");
    int first = key;
    while (first > 0 && types[size_t(first - 1)] == "B")
        --first;
    return first;
}

// Waits until a picture tap has taken `picture`, which it sets under `taken`.
bool WaitForTaken(std::mutex& taken, const QImage& picture)
{
    return WaitFor([&] {
        std::lock_guard guard(taken);
        return !picture.isNull();
    });
}

class DvdPlaybackTest : public testing::Test {
protected:
    void SetUp() override
    {
        EnsureCoreApplication();
        ASSERT_EQ(playback.OpenMedia(VideoTS().string(), false), kNoErr);
    }

    DvdPlayback playback;
};

TEST_F(DvdPlaybackTest, ATitleStartsWithTheSamePictureAsFfmpegDecodes)
{
    const auto frames = FfmpegFrames(VideoTS() / "VTS_01_1.VOB", 1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(playback.TitleCount(), 2);
    ASSERT_EQ(playback.SetTitle(1), kNoErr);
    ASSERT_EQ(playback.Play(), kNoErr);
    const QImage first = NextPicture(playback, 0);
    EXPECT_LT(Difference(first, frames[0]), 2.0);
    EXPECT_TRUE(WaitFor([&] { return playback.Title() == 1 && playback.Chapter() == 1; }));
    EXPECT_FALSE(playback.IsOnMenu());
}

// A disc copied from a mount that lower-cases its names plays as the disc does.
TEST_F(DvdPlaybackTest, ALowerCasedCopyPlaysAsTheDiscDoes)
{
    const TempFolder temp;
    CopyLowerCased(Disc(), temp / "Holiday");
    const auto frames = FfmpegFrames(VideoTS() / "VTS_01_1.VOB", 1);
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_EQ(playback.OpenMedia((temp / "Holiday" / "video_ts").string(), false), kNoErr);
    EXPECT_EQ(playback.TitleCount(), 2);
    ASSERT_EQ(playback.SetTitle(1), kNoErr);
    ASSERT_EQ(playback.Play(), kNoErr);
    EXPECT_LT(Difference(NextPicture(playback, 0), frames[0]), 2.0);
}

TEST_F(DvdPlaybackTest, AChapterSkipLandsOnTheChaptersFirstPicture)
{
    const auto frames = FfmpegFrames(VideoTS() / "VTS_01_1.VOB", 60);
    ASSERT_EQ(playback.SetTitle(1), kNoErr);
    ASSERT_EQ(playback.Play(), kNoErr);
    NextPicture(playback, 0);
    // Every picture is seen as it is shown: a look at the current one after the chapter has changed
    // may come a picture late on a busy machine.
    std::mutex taken;
    QImage landed;
    playback.SetPictureTap([&](const QImage& picture) {
        if (playback.Chapter() != 2)
            return;
        std::lock_guard guard(taken);
        if (landed.isNull())
            landed = picture;
    });
    ASSERT_EQ(playback.NextChapter(), kNoErr);
    ASSERT_TRUE(WaitForTaken(taken, landed));
    playback.SetPictureTap({});
    // Back at once, while the second chapter is still being shown: the comparisons below take longer
    // on a busy machine than the rest of the short chapter lasts.
    ASSERT_EQ(playback.PreviousChapter(), kNoErr);
    EXPECT_TRUE(WaitFor([&] { return playback.Chapter() == 1; }));
    double difference = 0;
    const int frame = ClosestFrame(landed, frames, difference);
    EXPECT_LT(difference, 2.0);
    // The second chapter is marked at 1.5 seconds and starts on the first key picture from there.
    EXPECT_EQ(frame, 45) << difference;
}

// Reading runs ahead of the pictures shown: the chapter reported changes with the first picture of the
// new chapter, not when its data is read.
TEST_F(DvdPlaybackTest, TheChapterReportedIsThatOfThePictureShown)
{
    const auto frames = FfmpegFrames(VideoTS() / "VTS_01_1.VOB", 60);
    ASSERT_EQ(playback.SetTitle(1), kNoErr);
    std::mutex taken;
    QImage lastOfFirst, firstOfSecond;
    playback.SetPictureTap([&](const QImage& picture) {
        const int32_t chapter = playback.Chapter();
        std::lock_guard guard(taken);
        if (chapter == 1 && firstOfSecond.isNull())
            lastOfFirst = picture;
        else if (chapter == 2 && firstOfSecond.isNull())
            firstOfSecond = picture;
    });
    ASSERT_EQ(playback.Play(), kNoErr);
    ASSERT_TRUE(WaitForTaken(taken, firstOfSecond));
    playback.SetPictureTap({});
    ASSERT_FALSE(lastOfFirst.isNull());
    const int first = FirstPictureOfUnitAt(45);
    double difference = 0;
    EXPECT_EQ(ClosestFrame(lastOfFirst, frames, difference), first - 1) << difference;
    EXPECT_LT(difference, 2.0);
    EXPECT_EQ(ClosestFrame(firstOfSecond, frames, difference), first) << difference;
    EXPECT_LT(difference, 2.0);
}

// Pressed while the last picture of the first chapter is shown, when reading has already passed into the
// second, Next Chapter goes to the second chapter, which the viewer has not yet seen.
TEST_F(DvdPlaybackTest, AChapterSkipActsFromThePictureShown)
{
    const auto frames = FfmpegFrames(VideoTS() / "VTS_01_1.VOB", 60);
    const int lastOfFirst = FirstPictureOfUnitAt(45) - 1;
    ASSERT_GT(lastOfFirst, 0);
    ASSERT_EQ(playback.SetTitle(1), kNoErr);
    std::mutex taken;
    bool pressed = false;
    QImage landed;
    playback.SetPictureTap([&](const QImage& picture) {
        std::lock_guard guard(taken);
        if (!pressed) {
            // The tap holds up playback, so the press is made while this picture is the one shown.
            if (Difference(picture, frames[size_t(lastOfFirst)]) < 2.0) {
                pressed = true;
                EXPECT_EQ(playback.NextChapter(), kNoErr);
            }
        } else if (landed.isNull() && playback.Chapter() == 2 &&
                   Difference(picture, frames[size_t(lastOfFirst)]) >= 2.0)
            landed = picture;
    });
    ASSERT_EQ(playback.Play(), kNoErr);
    ASSERT_TRUE(WaitForTaken(taken, landed));
    playback.SetPictureTap({});
    EXPECT_EQ(playback.Title(), 1);
    double difference = 0;
    EXPECT_EQ(ClosestFrame(landed, frames, difference), 45) << difference;
    EXPECT_LT(difference, 2.0);
}

// The pitch of the sound by its zero crossings.
double Pitch(const std::vector<int16_t>& left, int32_t rate)
{
    int crossings = 0;
    for (size_t n = 1; n < left.size(); ++n)
        crossings += (left[n - 1] < 0) != (left[n] < 0) ? 1 : 0;
    return crossings / 2.0 / (double(left.size()) / rate);
}

TEST_F(DvdPlaybackTest, SwitchingTheAudioStreamChangesWhatIsDecoded)
{
    std::mutex lock;
    std::map<int32_t, std::vector<int16_t>> heard;
    std::map<int32_t, int32_t> rates;
    playback.SetSoundTap([&](const DvdSound& sound) {
        std::lock_guard guard(lock);
        for (size_t n = 0; n < sound.samples.size(); n += size_t(sound.channels))
            heard[sound.stream].push_back(sound.samples[n]);
        rates[sound.stream] = sound.sampleRate;
    });
    auto samplesOf = [&](int32_t stream) {
        std::lock_guard guard(lock);
        return heard[stream].size();
    };
    ASSERT_EQ(playback.SetTitle(1), kNoErr);
    ASSERT_EQ(playback.Play(), kNoErr);
    ASSERT_TRUE(WaitFor([&] { return samplesOf(0) > 24000; }));
    EXPECT_EQ(playback.AudioStreamCount(), 2);
    EXPECT_EQ(playback.AudioStream(), 0);
    ASSERT_EQ(playback.SetAudioStream(1), kNoErr);
    ASSERT_TRUE(WaitFor([&] { return samplesOf(1) > 24000; }));
    playback.SetSoundTap({});
    EXPECT_NEAR(Pitch(heard[0], rates[0]), 440, 15);
    EXPECT_NEAR(Pitch(heard[1], rates[1]), 660, 15);
    EXPECT_EQ(playback.SetAudioStream(5), kErrParam);
}

// What reaches the sound sink, written to a wave file that ffprobe and ffmpeg read back: one run at the
// disc's rate and channel count, the first stream's tone and then, after the switch, the second's.
TEST_F(DvdPlaybackTest, TheSinkHearsTheChosenAudioStreamAtItsRateAndChannels)
{
    TempFolder folder;
    const fs::path wave = folder / "heard.wav";
    playback.SetSoundSink(MakeWaveFileSoundSink(wave.string()));
    std::mutex lock;
    std::map<int32_t, size_t> decoded;
    playback.SetSoundTap([&](const DvdSound& sound) {
        std::lock_guard guard(lock);
        decoded[sound.stream] += sound.samples.size() / size_t(sound.channels);
    });
    auto decodedOf = [&](int32_t stream) {
        std::lock_guard guard(lock);
        return decoded[stream];
    };
    ASSERT_EQ(playback.SetTitle(1), kNoErr);
    ASSERT_EQ(playback.Play(), kNoErr);
    ASSERT_TRUE(WaitFor([&] { return decodedOf(0) > 30000; }));
    ASSERT_EQ(playback.SetAudioStream(1), kNoErr);
    ASSERT_TRUE(WaitFor([&] { return decodedOf(1) > 30000; }));
    ASSERT_EQ(playback.Pause(), kNoErr);
    Settle(300);  // the writes already queued to the sink's thread arrive
    playback.SetSoundTap({});
    playback.SetSoundSink(nullptr);

    EXPECT_EQ(
        ShellOutput("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels -of csv=p=0 " +
                    Quoted(wave.string())),
        "pcm_s16le,48000,2\n");
    EXPECT_FALSE(fs::exists(folder / "heard-2.wav"));
    const std::string raw = ShellOutput("ffmpeg -v error -i " + Quoted(wave.string()) + " -f s16le -ac 2 -");
    std::vector<int16_t> left;
    for (size_t at = 0; at + 4 <= raw.size(); at += 4)
        left.push_back(int16_t(uint8_t(raw[at]) | uint8_t(raw[at + 1]) << 8));
    // The decoder's first few milliseconds are nearly silent: the first tone is measured after them.
    const size_t window = 9600, settled = 4800;  // 0.2 s, 0.1 s
    ASSERT_GT(left.size(), 3 * window);
    EXPECT_NEAR(Pitch({left.begin() + settled, left.begin() + settled + window}, 48000), 440, 15);
    EXPECT_NEAR(Pitch({left.end() - window, left.end()}, 48000), 660, 15);
}

TEST_F(DvdPlaybackTest, ASubtitleStreamShowsItsSubPicture)
{
    ASSERT_EQ(playback.SetTitle(1), kNoErr);
    EXPECT_EQ(playback.SetSubtitleStream(0), kNoErr);
    ASSERT_EQ(playback.Play(), kNoErr);
    NextPicture(playback, 20);
    ASSERT_EQ(playback.Pause(), kNoErr);
    ASSERT_TRUE(WaitFor([&] { return playback.IsPaused(); }));
    QThread::msleep(100);
    const QImage withText = playback.CurrentPicture();
    const int64_t count = playback.PictureCount();
    ASSERT_EQ(playback.SetSubtitleStream(-1), kNoErr);
    const QImage without = NextPicture(playback, count);
    const int changed = ChangedPixels(withText, without);
    EXPECT_GT(changed, 100);
    EXPECT_LT(changed, 720 * 576 / 10);
    EXPECT_EQ(playback.SubtitleStreamCount(), 2);
    EXPECT_EQ(playback.SetSubtitleStream(7), kErrParam);
}

TEST_F(DvdPlaybackTest, MenuButtonsFollowKeysAndClicks)
{
    ASSERT_EQ(playback.Play(), kNoErr);
    ASSERT_TRUE(WaitFor([&] { return playback.IsOnMenu() && playback.Buttons().size() == 2; }));
    ASSERT_TRUE(WaitFor([&] { return playback.HighlightedButton() == 1; }));
    const auto buttons = playback.Buttons();
    EXPECT_EQ(buttons[0].area, QRect(QPoint(60, 140), QPoint(200, 200)));
    // The highlight is drawn once the menu stands still with its buttons' sub-picture.
    Settle(1500);
    const QImage lit = playback.CurrentPicture();
    ASSERT_EQ(playback.MenuKey(DvdMenuKey::kRight), kNoErr);
    ASSERT_TRUE(WaitFor([&] { return playback.HighlightedButton() == 2; }));
    const QImage moved = NextPicture(playback, playback.PictureCount() - 1);
    EXPECT_GT(ChangedPixels(lit.copy(buttons[0].area), moved.copy(buttons[0].area)), 100);
    ASSERT_EQ(playback.MenuKey(DvdMenuKey::kSelect), kNoErr);
    EXPECT_TRUE(WaitFor([&] { return playback.Title() == 2; }));
    EXPECT_FALSE(playback.IsOnMenu());

    // From the start again, by the mouse.
    ASSERT_EQ(playback.Stop(), kNoErr);
    ASSERT_TRUE(WaitFor([&] { return !playback.IsPlaying(); }));
    ASSERT_EQ(playback.Play(), kNoErr);
    ASSERT_TRUE(WaitFor([&] { return playback.IsOnMenu() && playback.Buttons().size() == 2; }));
    EXPECT_EQ(playback.MenuMouseOver(QPoint(10, 10)), 0);
    EXPECT_EQ(playback.MenuMouseOver(buttons[1].area.center()), 2);
    ASSERT_TRUE(WaitFor([&] { return playback.HighlightedButton() == 2; }));
    ASSERT_EQ(playback.MenuClick(buttons[1].area.center()), kNoErr);
    EXPECT_TRUE(WaitFor([&] { return playback.Title() == 2; }));
}

TEST_F(DvdPlaybackTest, ScrambledVideoStopsWithAClearError)
{
    const TempFolder temp;
    const fs::path copy = temp / "VIDEO_TS";
    fs::copy(VideoTS(), copy, fs::copy_options::recursive);
    {
        std::fstream vob(copy / "VTS_01_1.VOB", std::ios::in | std::ios::out | std::ios::binary);
        std::vector<char> block(2048);
        for (std::streamoff at = 0; vob.seekg(at).read(block.data(), 2048); at += 2048)
            if (block[14] == 0 && block[15] == 0 && block[16] == 1 && uint8_t(block[17]) == 0xe0) {
                block[20] = char(block[20] | 0x10);
                vob.seekp(at).write(block.data(), 2048);
            }
    }
    ASSERT_EQ(playback.OpenMedia(copy.string(), false), kNoErr);
    std::vector<int32_t> errors;
    QObject::connect(&playback, &DvdPlayback::PlaybackError, [&](int32_t error) { errors.push_back(error); });
    ASSERT_EQ(playback.SetTitle(1), kNoErr);
    ASSERT_EQ(playback.Play(), kNoErr);
    ASSERT_TRUE(WaitFor([&] { return !errors.empty(); }));
    EXPECT_EQ(errors[0], kErrDvdEncrypted);
    EXPECT_FALSE(playback.IsPlaying());
    EXPECT_EQ(playback.PictureCount(), 0);
}

TEST_F(DvdPlaybackTest, WhatIsNoDvdIsRefused)
{
    const TempFolder temp;
    EXPECT_EQ(playback.OpenMedia(temp.Path().string(), false), kErrNotDvdVideo);
    EXPECT_FALSE(playback.HasMedia());
    EXPECT_EQ(playback.Play(), kErrNoDvdMedia);
    EXPECT_EQ(playback.SetTitle(1), kErrNoDvdMedia);
}

}  // namespace
