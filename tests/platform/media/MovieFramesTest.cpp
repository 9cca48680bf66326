// Pictures and sound of movies at any time, judged against what ffmpeg decodes at the same places.
#include "platform/media/MovieFrames.h"
#include "platform/media/MovieProbe.h"
#include "platform/media/StillMovie.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <QImage>

#include <cmath>

namespace fs = std::filesystem;
using namespace platform::media;

namespace {

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size() || a.empty())
        return 0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(a.size()) / sum);
}

// Grainy H.264, 4 seconds at 25 frames/s, in the container its name gives; `extra` adds output options.
fs::path MakeMovie(const TempFolder& temp, const std::string& name, const std::string& size,
                   const std::string& extra = "")
{
    const fs::path movie = temp / name;
    ShellOutput("ffmpeg -v error -y -f lavfi -i 'testsrc2=s=" + size +
                ":r=25:d=4' -vf 'noise=alls=14:allf=t+u' "
                "-c:v libx264 -preset veryfast -g 25 -pix_fmt yuv420p " +
                extra + " " + Quoted(movie) + " 2>&1");
    return movie;
}

// The picture ffmpeg shows at `seconds`, in `pixelFormat` and size, as raw bytes.
std::vector<uint8_t> FfmpegPicture(const TempFolder& temp, const fs::path& movie, double seconds,
                                   const std::string& pixelFormat, const std::string& scale = "")
{
    const fs::path raw = temp / "ffmpeg.raw";
    char time[32];
    std::snprintf(time, sizeof time, "%.3f", seconds);
    ShellOutput("ffmpeg -v error -y -ss " + std::string(time) + " -i " + Quoted(movie) +
                (scale.empty() ? "" : " -vf scale=" + scale + ":flags=bicubic") +
                " -frames:v 1 -f rawvideo -pix_fmt " + pixelFormat + " " + Quoted(raw) + " 2>&1");
    return ReadBytes(raw);
}

std::vector<uint8_t> OurPicture(MovieFrames& frames, double seconds, YuvLayout layout, int w, int h)
{
    std::vector<uint8_t> bytes(size_t(YuvPictureBytes(layout, w, h)));
    EXPECT_EQ(frames.PictureAt(seconds, YuvPlanes::InBuffer(layout, w, h, bytes.data())), 0) << seconds;
    return bytes;
}

TEST(MovieFrames, PicturesAtAnyTimeAreTheOnesFfmpegShows)
{
    TempFolder temp;
    const fs::path movie = MakeMovie(temp, "grain.mp4", "640x360");
    std::unique_ptr<MovieFrames> frames;
    ASSERT_EQ(MovieFrames::Open(movie.string(), frames), 0);
    EXPECT_EQ(frames->Info().width, 640);
    EXPECT_EQ(frames->Info().height, 360);
    EXPECT_NEAR(frames->Info().frameRate, 25, 1e-6);
    EXPECT_NEAR(frames->Info().durationSeconds, 4, 0.05);
    EXPECT_EQ(frames->Info().rotation, 0);
    // In order, then back, then far ahead: each seek lands on the same picture ffmpeg gives.
    for (const double t : {0.0, 0.04, 1.0, 2.52, 0.6, 3.96}) {
        const auto ours = OurPicture(*frames, t, YuvLayout::kPlanar420, 640, 360);
        EXPECT_GT(Psnr(ours, FfmpegPicture(temp, movie, t, "yuv420p")), 60) << "at " << t;
    }
    // Scaled into a disc picture, packed.
    const auto packed = OurPicture(*frames, 1.2, YuvLayout::kPacked422, 720, 576);
    EXPECT_GT(Psnr(packed, FfmpegPicture(temp, movie, 1.2, "uyvy422", "720:576")), 30);
    // Past the end the last picture stays.
    const auto last = OurPicture(*frames, 3.96, YuvLayout::kPlanar420, 640, 360);
    EXPECT_EQ(OurPicture(*frames, 10.0, YuvLayout::kPlanar420, 640, 360), last);
}

// Bytes in memory that count how often a read goes back.
class CountingInput : public MemoryMediaInput {
public:
    explicit CountingInput(std::span<const uint8_t> bytes, int& backwards)
        : MemoryMediaInput(bytes), fBackwards(backwards)
    {
    }
    int64_t Read(std::span<uint8_t> into) override
    {
        const int64_t got = MemoryMediaInput::Read(into);
        fPosition += std::max<int64_t>(got, 0);
        return got;
    }
    int32_t Seek(int64_t offset) override
    {
        fBackwards += offset < fPosition;
        fPosition = offset;
        return MemoryMediaInput::Seek(offset);
    }

private:
    int& fBackwards;
    int64_t fPosition = 0;
};

// A recording that begins inside a group of pictures, as one of a broadcast does: its first 0.4 s of
// packets cannot be decoded. The times before its first picture show that picture, and asking for them
// frame by frame, as an encode does, does not decode the start again at each frame.
TEST(MovieFrames, TheTimesBeforeARecordingsFirstPictureShowItWithoutSeekingAgain)
{
    TempFolder temp;
    std::vector<uint8_t> bytes = ReadBytes(MakeMovie(temp, "whole.ts", "320x240", "-bf 2"));
    ASSERT_GT(bytes.size(), 188u * 64);
    // Cut on a packet boundary part way into a group of pictures.
    const size_t cut = bytes.size() / 188 * 188 * 2 / 5 / 188 * 188;
    bytes.erase(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut));
    const fs::path recording = temp / "recording.ts";
    WriteBytes(recording, bytes);
    const double start = std::stod(ShellOutput("ffprobe -v error -select_streams v:0 -show_entries "
                                               "stream=start_time -of csv=p=0 " +
                                               Quoted(recording) + " 2>/dev/null"));
    const double first = std::stod(ShellOutput("ffprobe -v quiet -select_streams v:0 -show_entries "
                                               "frame=best_effort_timestamp_time -of csv=p=0 " +
                                               Quoted(recording) + " 2>/dev/null | head -1")) -
                         start;
    ASSERT_GT(first, 0.1) << "the recording starts with pictures that cannot be decoded";

    int backwards = 0;
    std::unique_ptr<MovieFrames> frames;
    ASSERT_EQ(MovieFrames::Open(std::make_unique<CountingInput>(bytes, backwards), frames), 0);
    const auto shown = OurPicture(*frames, first, YuvLayout::kPlanar420, 320, 240);
    const int afterOpening = backwards;
    for (double t = 0; t < first - 0.02; t += 0.04)
        EXPECT_EQ(OurPicture(*frames, t, YuvLayout::kPlanar420, 320, 240), shown) << "at " << t;
    EXPECT_LE(backwards - afterOpening, 1) << "reads that went back for the times before the first picture";
    // Later on, the picture is the one ffmpeg decodes for that time from the start (its seek into a
    // stream that begins this way lands elsewhere).
    const fs::path raw = temp / "later.raw";
    ShellOutput("ffmpeg -v error -y -i " + Quoted(recording) + " -vf \"select='gte(t," +
                std::to_string(first + 0.4) + ")'\" -frames:v 1 -f rawvideo -pix_fmt yuv420p " + Quoted(raw) +
                " 2>/dev/null");
    EXPECT_GT(Psnr(OurPicture(*frames, first + 0.4 + 0.02, YuvLayout::kPlanar420, 320, 240), ReadBytes(raw)),
              40);
}

// A song's title page: one picture held for a minute and a half, asked for at every frame as a disc
// encode does. Each answer is the picture, into tightly packed and into padded rows alike.
TEST(MovieFrames, AStillHeldForMinutesIsThePictureAtEveryTime)
{
    TempFolder temp;
    const fs::path picture = temp / "page.png";
    ShellOutput("convert -size 640x480 -seed 3 plasma:fractal +noise Gaussian " + Quoted(picture) + " 2>&1");
    const fs::path movie = temp / "page.mov";
    StillMovieFormat format;
    format.timeScale = 600;
    format.duration = 90 * 600;
    ASSERT_EQ(WriteStillMovie(movie.string(), QImage(QString::fromStdString(picture.string())), format), 0);
    std::unique_ptr<MovieFrames> frames;
    ASSERT_EQ(MovieFrames::Open(movie.string(), frames), 0);
    const auto expected = FfmpegPicture(temp, movie, 0, "uyvy422", "720:480");
    const auto first = OurPicture(*frames, 0, YuvLayout::kPacked422, 720, 480);
    EXPECT_GT(Psnr(first, expected), 30);
    for (const double t : {1 / 29.97, 2 / 29.97, 4.0, 45.0, 45.0, 89.9})
        EXPECT_EQ(OurPicture(*frames, t, YuvLayout::kPacked422, 720, 480), first) << "at " << t;
    // Rows with room after them: the kept picture goes row by row.
    std::vector<uint8_t> padded(size_t(1600) * 480, 0xEE);
    YuvPlanes into{.layout = YuvLayout::kPacked422, .width = 720, .height = 480};
    into.planes[0] = padded.data();
    into.rowBytes[0] = 1600;
    ASSERT_EQ(frames->PictureAt(60.0, into), 0);
    for (int y = 0; y < 480; ++y) {
        ASSERT_TRUE(
            std::equal(first.begin() + y * 1440, first.begin() + (y + 1) * 1440, padded.begin() + y * 1600))
            << "row " << y;
        ASSERT_EQ(padded[size_t(y) * 1600 + 1440], 0xEE) << "row " << y;
    }
    // Going back reads the start again.
    EXPECT_EQ(OurPicture(*frames, 0, YuvLayout::kPacked422, 720, 480), first);
}

// Sets the track's display matrix to a quarter turn, as a phone held upright records it.
void TurnQuarter(const fs::path& movie)
{
    std::vector<uint8_t> bytes = ReadBytes(movie);
    const uint8_t tag[] = {'t', 'k', 'h', 'd'};
    const auto at = std::search(bytes.begin(), bytes.end(), std::begin(tag), std::end(tag));
    ASSERT_NE(at, bytes.end());
    ASSERT_EQ(at[4], 0) << "version 0 track header";
    // After the tag: version and flags, times, track, reserved, duration, reserved, layer, group,
    // volume, reserved: 40 bytes, then the nine 32-bit values of the matrix.
    const uint32_t matrix[9] = {0, 0x10000, 0, 0xFFFF0000, 0, 0, 0, 0, 0x40000000};
    auto out = at + 4 + 40;
    for (const uint32_t value : matrix)
        for (int shift = 24; shift >= 0; shift -= 8)
            *out++ = uint8_t(value >> shift);
    WriteBytes(movie, bytes);
}

TEST(MovieFrames, ATurnedMovieIsGivenUpright)
{
    TempFolder temp;
    const fs::path movie = MakeMovie(temp, "turned.mp4", "320x240");
    TurnQuarter(movie);
    std::unique_ptr<MovieFrames> frames;
    ASSERT_EQ(MovieFrames::Open(movie.string(), frames), 0);
    ASSERT_TRUE(frames->Info().rotation == 90 || frames->Info().rotation == 270) << frames->Info().rotation;
    // ffmpeg turns the picture by the same matrix when it decodes.
    const auto ours = OurPicture(*frames, 1.0, YuvLayout::kPlanar420, 240, 320);
    EXPECT_GT(Psnr(ours, FfmpegPicture(temp, movie, 1.0, "yuv420p")), 40);

    // Its preview, in RGB.
    QImage picture;
    ASSERT_EQ(frames->PictureAt(2.0, picture), 0);
    ASSERT_EQ(picture.size(), QSize(240, 320));
    // ffmpeg turns the picture at its own chroma and converts it with full chroma, as a preview is.
    const std::vector<uint8_t> theirs = FfmpegPicture(
        temp, movie, 2.0, "bgra -sws_flags bicubic+accurate_rnd+full_chroma_int+full_chroma_inp");
    ASSERT_EQ(theirs.size(), size_t(240 * 320 * 4));
    std::vector<uint8_t> rgb;
    std::vector<uint8_t> reference;
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 240; ++x) {
            const QRgb pixel = picture.pixel(x, y);
            rgb.insert(rgb.end(), {uint8_t(qRed(pixel)), uint8_t(qGreen(pixel)), uint8_t(qBlue(pixel))});
            const uint8_t* bgra = theirs.data() + (size_t(y) * 240 + x) * 4;
            reference.insert(reference.end(), {bgra[2], bgra[1], bgra[0]});
        }
    EXPECT_GT(Psnr(rgb, reference), 30);
}

// A phone's photo held upright is stored on its side with an Exif orientation: it is described and shown
// as ffmpeg turns the same picture by hand, for each of the three turns.
TEST(MovieFrames, APhotoTurnedByItsHeaderIsShownUpright)
{
    TempFolder temp;
    const fs::path stored = temp / "stored.jpg";
    ShellOutput(
        "ffmpeg -v error -y -f lavfi -i 'testsrc2=s=320x240:r=1,noise=alls=10:allf=t' -frames:v 1 -q:v 2 " +
        Quoted(stored));
    const struct {
        int orientation;
        const char* turn;  // ffmpeg's filter for the same turn
        int width, height;
    } cases[] = {
        {6, "transpose=clock", 240, 320}, {3, "hflip,vflip", 320, 240}, {8, "transpose=cclock", 240, 320}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        const fs::path photo = temp / ("photo-" + std::to_string(c.orientation) + ".jpg");
        fs::copy_file(stored, photo, fs::copy_options::overwrite_existing);
        ShellOutput("exiftool -q -overwrite_original -n -Orientation=" + std::to_string(c.orientation) + " " +
                    Quoted(photo));
        PictureDescription description;
        ASSERT_EQ(ProbePicture(photo.string(), description), kNoErr);
        EXPECT_EQ(description.width, c.width);
        EXPECT_EQ(description.height, c.height);
        std::unique_ptr<MovieFrames> frames;
        ASSERT_EQ(MovieFrames::Open(photo.string(), frames), 0);
        const fs::path raw = temp / "turned.raw";
        ShellOutput("ffmpeg -v error -y -i " + Quoted(stored) + " -vf " + c.turn +
                    " -f rawvideo -pix_fmt yuv420p " + Quoted(raw));
        const auto ours = OurPicture(*frames, 0, YuvLayout::kPlanar420, c.width, c.height);
        EXPECT_GT(Psnr(ours, ReadBytes(raw)), 35);
    }
}

// A logo or a screen capture with a clear surround: what is transparent shows black, as the rest of the
// screen does, and what is half clear is half as bright, as ffmpeg lays the same picture over black. Its
// clear pixels still hold a bright red, which must not show.
TEST(MovieFrames, WhatAPictureLeavesTransparentShowsBlack)
{
    TempFolder temp;
    // A grainy picture whose left quarter is clear and red beneath, and whose next quarter is half clear.
    const std::string picture =
        "testsrc2=s=320x240:r=25:d=0.2,noise=alls=12:allf=t,format=rgba,"
        "geq=r='if(lt(X,80),255,r(X,Y))':g='if(lt(X,80),0,g(X,Y))':b='if(lt(X,80),0,b(X,Y))':"
        "a='if(lt(X,80),0,if(lt(X,160),128,255))'";
    const struct {
        const char* name;
        const char* encode;
    } cases[] = {
        {"logo.png", "-frames:v 1"},
        {"animation.mov", "-c:v qtrle -pix_fmt argb"},
        {"master.mov", "-c:v prores_ks -profile:v 4444 -pix_fmt yuva444p10le"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = temp / c.name;
        ShellOutput("ffmpeg -v error -y -f lavfi -i \"" + picture + "\" " + c.encode + " " + Quoted(file) +
                    " 2>&1");
        const fs::path raw = temp / "over-black.raw";
        ShellOutput("ffmpeg -v error -y -i " + Quoted(file) +
                    " -filter_complex 'color=black:s=320x240[under];[under][0]overlay=format=auto:shortest=1,"
                    "format=yuv420p' -frames:v 1 -f rawvideo " +
                    Quoted(raw) + " 2>&1");
        std::unique_ptr<MovieFrames> frames;
        ASSERT_EQ(MovieFrames::Open(file.string(), frames), 0);
        const auto ours = OurPicture(*frames, 0, YuvLayout::kPlanar420, 320, 240);
        EXPECT_GT(Psnr(ours, ReadBytes(raw)), 35);
        // The clear quarter's light and colour: black's, not red's.
        int brightest = 0;
        int reddest = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 80; ++x)
                brightest = std::max<int>(brightest, ours[size_t(y) * 320 + x]);
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 40; ++x)
                reddest = std::max<int>(reddest, ours[320 * 240 + 320 * 240 / 4 + size_t(y) * 160 + x]);
        EXPECT_LE(brightest, 20);
        EXPECT_LE(reddest, 132);

        // The preview in RGB is laid over black as well.
        QImage preview;
        ASSERT_EQ(frames->PictureAt(0, preview), 0);
        const QRgb clear = preview.pixel(20, 120);
        EXPECT_LE(std::max({qRed(clear), qGreen(clear), qBlue(clear)}), 8);
    }

    // A still movie made of the picture, as a slide or a song's page is made, as well.
    const fs::path still = temp / "still.mov";
    ASSERT_EQ(
        WriteStillMovie(still.string(), QImage(QString::fromStdString((temp / "logo.png").string())), {}), 0);
    const fs::path reference = temp / "logo-over-black.raw";
    ShellOutput("ffmpeg -v error -y -i " + Quoted(temp / "logo.png") +
                " -filter_complex 'color=black:s=320x240[under];[under][0]overlay=format=auto:shortest=1' "
                "-frames:v 1 -f rawvideo -pix_fmt rgb24 " +
                Quoted(reference) + " 2>&1");
    EXPECT_GT(Psnr(FfmpegPicture(temp, still, 0, "rgb24"), ReadBytes(reference)), 35);
}

TEST(MovieFrames, FieldOrderAndPixelShape)
{
    TempFolder temp;
    const fs::path movie = temp / "wide.mpg";
    ShellOutput(
        "ffmpeg -v error -f lavfi -i 'testsrc2=s=720x576:r=25:d=1' -c:v mpeg2video -flags +ildct+ilme -top 1 "
        "-aspect 16:9 -f vob " +
        Quoted(movie) + " 2>&1");
    std::unique_ptr<MovieFrames> frames;
    ASSERT_EQ(MovieFrames::Open(movie.string(), frames), 0);
    OurPicture(*frames, 0.2, YuvLayout::kPacked422, 720, 576);
    EXPECT_TRUE(frames->Info().interlaced);
    EXPECT_TRUE(frames->Info().topFieldFirst);
    EXPECT_NEAR(frames->Info().pixelAspect, 64.0 / 45, 0.01);
}

TEST(MovieFrames, DamagedMovies)
{
    TempFolder temp;
    const fs::path movie = MakeMovie(temp, "cut.mp4", "320x240", "-movflags +faststart");
    std::vector<uint8_t> bytes = ReadBytes(movie);
    bytes.resize(bytes.size() / 2);
    const fs::path cut = temp / "half.mp4";
    WriteBytes(cut, bytes);
    std::unique_ptr<MovieFrames> frames;
    ASSERT_EQ(MovieFrames::Open(cut.string(), frames), 0);
    std::vector<uint8_t> picture(size_t(YuvPictureBytes(YuvLayout::kPlanar420, 320, 240)));
    const YuvPlanes into = YuvPlanes::InBuffer(YuvLayout::kPlanar420, 320, 240, picture.data());
    EXPECT_EQ(frames->PictureAt(0.5, into), 0);
    EXPECT_EQ(frames->PictureAt(3.9, into), 0) << "past the cut, the last picture there is";
    YuvPlanes odd = into;
    odd.width = 319;
    EXPECT_EQ(frames->PictureAt(1.0, odd), -50);

    const fs::path noise = temp / "noise.mp4";
    WriteBytes(noise, RandomBytes(50000, 3));
    EXPECT_EQ(MovieFrames::Open(noise.string(), frames), kErrNotAMovie);
    const fs::path sound = temp / "sound.wav";
    ShellOutput("ffmpeg -v error -f lavfi -i sine=d=1 " + Quoted(sound));
    EXPECT_EQ(MovieFrames::Open(sound.string(), frames), kErrNoVideoStream);
}

// A picture put into a box of a larger one, as a pillarboxed movie goes into a disc picture, changes
// nothing beside the box, and the box holds what a picture of the box's size alone would. The widths are
// no whole number of 16 pixels, which the library's vector paths write past.
TEST(MovieFrames, APictureInABoxLeavesThePixelsBesideItAlone)
{
    TempFolder temp;
    // Progressive, and interlaced, whose fields are scaled apart.
    for (const auto& [name, extra] :
         {std::pair{"tall.mp4", ""},
          std::pair{"tall-fields.mkv", "-x264-params interlaced=1:tff=1 -flags +ildct+ilme -top 1"}}) {
        const fs::path movie = MakeMovie(temp, name, "360x640", extra);
        std::unique_ptr<MovieFrames> frames;
        ASSERT_EQ(MovieFrames::Open(movie.string(), frames), 0);
        EXPECT_EQ(frames->Info().interlaced, std::string(extra) != "");
        constexpr uint8_t kBeside = 0x33;
        struct Case {
            YuvLayout layout;
            int frameWidth, frameHeight, left, width;
        };
        for (const Case c :
             {Case{YuvLayout::kPlanar420, 352, 288, 102, 148},
              Case{YuvLayout::kPlanar420, 480, 576, 138, 202}, Case{YuvLayout::kPlanar420, 720, 576, 90, 540},
              Case{YuvLayout::kPacked422, 720, 576, 208, 302}}) {
            SCOPED_TRACE(testing::Message() << c.width << " of " << c.frameWidth);
            std::vector<uint8_t> bytes(size_t(YuvPictureBytes(c.layout, c.frameWidth, c.frameHeight)),
                                       kBeside);
            const YuvPlanes frame = YuvPlanes::InBuffer(c.layout, c.frameWidth, c.frameHeight, bytes.data());
            const bool planar = c.layout == YuvLayout::kPlanar420;
            YuvPlanes box = frame;
            box.width = c.width;
            box.planes[0] += planar ? c.left : c.left * 2;
            if (planar) {
                box.planes[1] += c.left / 2;
                box.planes[2] += c.left / 2;
            }
            ASSERT_EQ(frames->PictureAt(1.0, box), 0);
            const auto alone = OurPicture(*frames, 1.0, c.layout, c.width, c.frameHeight);
            const YuvPlanes aloneAt =
                YuvPlanes::InBuffer(c.layout, c.width, c.frameHeight, const_cast<uint8_t*>(alone.data()));
            int beside = 0;
            int differ = 0;
            for (int p = 0; p < (planar ? 3 : 1); ++p) {
                const int rows = p == 0 ? c.frameHeight : c.frameHeight / 2;
                const int from = p == 0 ? (planar ? c.left : c.left * 2) : c.left / 2;
                const int count = p == 0 ? (planar ? c.width : c.width * 2) : c.width / 2;
                for (int y = 0; y < rows; ++y) {
                    const uint8_t* row = frame.planes[p] + size_t(y) * frame.rowBytes[p];
                    for (int x = 0; x < frame.rowBytes[p]; ++x) {
                        const bool inside = x >= from && x < from + count;
                        if (!inside)
                            beside += row[x] != kBeside;
                        else
                            differ += row[x] !=
                                      aloneAt.planes[p][size_t(y) * aloneAt.rowBytes[p] + size_t(x - from)];
                    }
                }
            }
            EXPECT_EQ(beside, 0);
            EXPECT_EQ(differ, 0);
        }
    }
}

TEST(ScaleYuv, FieldsOfHeightsThatHoldNoWholeChromaLinesStayInsideThePicture)
{
    // 18 rows to 22: each field's 4:2:0 chroma would need half a line, so the picture is scaled whole.
    std::vector<uint8_t> source(size_t(YuvPictureBytes(YuvLayout::kPlanar420, 32, 18)), 100);
    std::vector<uint8_t> target(size_t(YuvPictureBytes(YuvLayout::kPlanar420, 32, 22)) + 64, 0xEE);
    ASSERT_EQ(ScaleYuv(YuvPlanes::InBuffer(YuvLayout::kPlanar420, 32, 18, source.data()),
                       YuvPlanes::InBuffer(YuvLayout::kPlanar420, 32, 22, target.data()), true),
              0);
    EXPECT_THAT(std::vector<uint8_t>(target.begin(), target.end() - 64), testing::Each(100));
    EXPECT_THAT(std::vector<uint8_t>(target.end() - 64, target.end()), testing::Each(0xEE));
}

// ---------------------------------------------------------------------------------------------------

std::vector<uint8_t> FfmpegPcm(const TempFolder& temp, const fs::path& file, const std::string& options)
{
    const fs::path raw = temp / "ffmpeg.pcm";
    ShellOutput("ffmpeg -v error -y -i " + Quoted(file) + " " + options + " -f s16be " + Quoted(raw) +
                " 2>&1");
    return ReadBytes(raw);
}

std::vector<uint8_t> OurPcm(MoviePcm& pcm, int64_t frame, int64_t frames, int channels)
{
    std::vector<uint8_t> bytes(size_t(frames) * 2 * channels);
    const int32_t got = pcm.Read(frame, bytes);
    EXPECT_GE(got, 0);
    bytes.resize(size_t(std::max(got, 0)) * 2 * channels);
    return bytes;
}

TEST(MoviePcm, SoundFromAnyFrameIsBigEndianAndExact)
{
    TempFolder temp;
    const fs::path wave = temp / "tone.wav";
    ShellOutput("ffmpeg -v error -f lavfi -i 'sine=frequency=500:sample_rate=48000:d=3' -f lavfi -i "
                "'anoisesrc=r=48000:a=0.1:d=3' -filter_complex '[0][1]join=inputs=2:channel_layout=stereo' " +
                Quoted(wave));
    const std::vector<uint8_t> theirs = FfmpegPcm(temp, wave, "");
    std::unique_ptr<MoviePcm> pcm;
    ASSERT_EQ(MoviePcm::Open(wave.string(), 48000, 2, pcm), 0);
    EXPECT_EQ(pcm->Frames(), 144000);
    // In order across reads, then from a later place, then back to the start.
    const auto first = OurPcm(*pcm, 0, 1000, 2);
    const auto second = OurPcm(*pcm, 1000, 47000, 2);
    EXPECT_TRUE(first == std::vector<uint8_t>(theirs.begin(), theirs.begin() + 4000));
    EXPECT_TRUE(second == std::vector<uint8_t>(theirs.begin() + 4000, theirs.begin() + 192000));
    const auto later = OurPcm(*pcm, 96000, 24000, 2);
    EXPECT_TRUE(later == std::vector<uint8_t>(theirs.begin() + 384000, theirs.begin() + 480000));
    const auto again = OurPcm(*pcm, 0, 1000, 2);
    EXPECT_TRUE(again == first);
    EXPECT_EQ(OurPcm(*pcm, 143000, 5000, 2).size(), 4000u) << "fewer frames at the end";
}

// A movie whose pictures start after its sound, as a camera's or a WMV file's do: the pictures and the
// sound are timed on the container's clock, so a flash and the beep made with it stay together.
TEST(MoviePcm, PicturesThatStartLaterKeepTheirDistanceFromTheSound)
{
    TempFolder temp;
    const fs::path movie = temp / "late-pictures.mkv";
    ShellOutput("ffmpeg -v error -y -itsoffset 0.4 -f lavfi -i \"color=c=black:s=64x36:r=25:d=3,"
                "geq=lum='if(between(T,1.0,1.035),235,16+random(1)*20)':cb=128:cr=128\" -f lavfi -i "
                "\"aevalsrc='if(between(t,1.4,1.45),0.8*sin(2*PI*1000*t),0)':s=48000:d=3.4\" "
                "-c:v libx264 -pix_fmt yuv420p -c:a aac " +
                Quoted(movie));
    const double pictureStart = std::stod(ShellOutput(
        "ffprobe -v error -select_streams v -show_entries stream=start_time -of csv=p=0 " + Quoted(movie)));
    ASSERT_GT(pictureStart, 0.35);
    std::unique_ptr<MovieFrames> frames;
    ASSERT_EQ(MovieFrames::Open(movie.string(), frames), 0);
    double flash = -1;
    for (double t = 0; t < 3 && flash < 0; t += 0.02) {
        const auto picture = OurPicture(*frames, t, YuvLayout::kPlanar420, 64, 36);
        double luma = 0;
        for (int i = 0; i < 64 * 36; ++i)
            luma += picture[size_t(i)];
        if (luma / (64 * 36) > 128)
            flash = t;
    }
    std::unique_ptr<MoviePcm> pcm;
    ASSERT_EQ(MoviePcm::Open(movie.string(), 48000, 2, pcm), 0);
    const auto sound = OurPcm(*pcm, 0, 48000 * 3, 2);
    double beep = -1;
    for (size_t i = 0; i + 1 < sound.size() && beep < 0; i += 4)
        if (std::abs(int16_t(sound[i] << 8 | sound[i + 1])) > 8000)
            beep = double(i / 4) / 48000;
    EXPECT_NEAR(beep, 1.4, 0.03);
    EXPECT_NEAR(flash, beep, 0.045) << "the pictures are " << pictureStart << " s behind the sound";
}

TEST(MoviePcm, SixChannelsMixDownWithTheCentre)
{
    TempFolder temp;
    // Dialogue only in the centre channel of a 5.1 movie sound track.
    const fs::path movie = temp / "centre.mp4";
    ShellOutput("ffmpeg -v error -f lavfi -i 'sine=frequency=300:sample_rate=48000:d=2' -af "
                "'pan=5.1|FC=c0' -c:a aac -b:a 256k " +
                Quoted(movie) + " 2>&1");
    std::unique_ptr<MoviePcm> pcm;
    ASSERT_EQ(MoviePcm::Open(movie.string(), 44100, 2, pcm), 0);
    EXPECT_EQ(pcm->SourceChannels(), 6);
    EXPECT_EQ(pcm->SourceRate(), 48000);
    const auto stereo = OurPcm(*pcm, 0, 88200, 2);
    ASSERT_GT(stereo.size(), 300000u);
    double left = 0;
    double right = 0;
    for (size_t i = 22050 * 4; i + 3 < stereo.size(); i += 4) {
        left += std::abs(int16_t(stereo[i] << 8 | stereo[i + 1]));
        right += std::abs(int16_t(stereo[i + 2] << 8 | stereo[i + 3]));
    }
    // As loud on each side as in ffmpeg's own downmix of the same track.
    const std::vector<uint8_t> theirs = FfmpegPcm(temp, movie, "-ac 2 -ar 44100");
    double reference = 0;
    for (size_t i = 22050 * 4; i + 3 < theirs.size(); i += 4)
        reference += std::abs(int16_t(theirs[i] << 8 | theirs[i + 1]));
    reference /= double(theirs.size() / 4);
    EXPECT_GT(reference, 300);
    EXPECT_NEAR(left / (stereo.size() / 4), reference, reference * 0.1) << "the centre reaches the left";
    EXPECT_NEAR(right / (stereo.size() / 4), reference, reference * 0.1) << "and the right";
}

TEST(MoviePcm, ASoundThatChangesItsChannelsMidWayReadsOn)
{
    TempFolder temp;
    // One second of mono, then one of stereo at another rate, in one Layer II stream.
    const fs::path mono = temp / "mono.mp2";
    const fs::path stereo = temp / "stereo.mp2";
    ShellOutput("ffmpeg -v error -f lavfi -i 'sine=frequency=400:sample_rate=48000:d=1' -ac 1 -b:a 96k " +
                Quoted(mono));
    ShellOutput("ffmpeg -v error -f lavfi -i 'sine=frequency=400:sample_rate=44100:d=1' -ac 2 -b:a 192k " +
                Quoted(stereo));
    std::vector<uint8_t> both = ReadBytes(mono);
    const std::vector<uint8_t> second = ReadBytes(stereo);
    both.insert(both.end(), second.begin(), second.end());
    const fs::path joined = temp / "joined.mp2";
    WriteBytes(joined, both);
    std::unique_ptr<MoviePcm> pcm;
    ASSERT_EQ(MoviePcm::Open(joined.string(), 48000, 2, pcm), 0);
    const auto sound = OurPcm(*pcm, 0, 200000, 2);
    EXPECT_NEAR(double(sound.size()) / 4, 96000, 4800) << "both seconds, each at the output rate";
}

}  // namespace
