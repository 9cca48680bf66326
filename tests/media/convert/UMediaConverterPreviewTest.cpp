// Previews of MPEG files and recordings, judged against the picture that ffmpeg shows at that time.
#include "media/convert/CMPEGPreviewCache.h"
#include "media/convert/CMPEGReader.h"
#include "media/convert/UMediaConverter.h"
#include "media/convert/probe/CFileInfo.h"

#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/streams/RecordingWriter.h"

#include <gmock/gmock.h>

#include <cmath>
#include <filesystem>
#include <regex>

namespace fs = std::filesystem;

namespace {

TFSSpec Spec(const fs::path& path)
{
    // The whole path goes in as POSIX text, so the file helpers here can keep working with
    // std::filesystem paths.
    return TFSSpec::FromPOSIXPath(path.string());
}

// Slowly changing pictures with fixed grain, so that the pictures around a time look alike: a preview
// starts at the byte that the time falls on, which is near the time, not at it.
fs::path Make(const TempFolder& folder, const std::string& name, const std::string& codecs)
{
    const fs::path path = folder / name;
    // Six seconds at 25 pictures a second. The codec options stand after the input, so they apply
    // to the output, and the container follows from the name's extension unless they give -f.
    ShellOutput("ffmpeg -v error -y -f lavfi -i "
                "'mandelbrot=size=720x576:rate=25:end_pts=30000,noise=alls=12:allf=u' -t 6 " +
                codecs + " " + Quoted(path.string()));
    return path;
}

// The PSNR of our picture's brightness against ffmpeg's picture at `seconds`, scaled to our size: it
// tells the right picture from a wrong one, whatever the two make of the grain in the colour.
double PSNRAgainstFFmpeg(const TempFolder& folder, const fs::path& movie, double seconds, const QImage& ours)
{
    // PNG keeps the pixels exactly, so saving adds no error to the comparison. Both names are
    // fixed and overwritten by each call, so two comparisons must not share a folder at the same
    // time.
    const fs::path mine = folder / "ours.png";
    EXPECT_TRUE(ours.save(QString::fromStdString(mine.string())));
    const fs::path theirs = folder / "theirs.png";
    // With -ss before -i ffmpeg seeks in the input, and one picture is written. It is scaled to
    // our width and height because the psnr filter takes only pictures of equal size.
    ShellOutput("ffmpeg -v error -y -ss " + std::to_string(seconds) + " -i " + Quoted(movie.string()) +
                " -frames:v 1 -vf scale=" + std::to_string(ours.width()) + ":" +
                std::to_string(ours.height()) + ":flags=bilinear " + Quoted(theirs.string()));
    // ffmpeg writes its summary to the error stream, hence the redirection.
    const std::string report =
        ShellOutput("ffmpeg -i " + Quoted(mine.string()) + " -i " + Quoted(theirs.string()) +
                    " -lavfi '[0]format=gray[a];[1]format=gray[b];[a][b]psnr' -f null - 2>&1");
    std::smatch m;
    // Without an average in the report the answer is 0, below any limit the callers set, so a
    // failed ffmpeg run fails the test.
    if (!std::regex_search(report, m, std::regex("average:([0-9.]+|inf)")))
        return 0;
    // Identical pictures have no error and are reported as "inf", which stod would turn into
    // infinity; 100 is a plain number above the limits used.
    return m[1] == "inf" ? 100 : std::stod(m[1]);
}

TEST(UMediaConverterPreview, MPEGFilesShowThePictureAtTheTimeAsked)
{
    TempFolder folder;
    CMPEGPreviewCache::Shared().Clear();
    // With -g 1 each picture is coded on its own, so one can be decoded from wherever the reading
    // starts. The first file is a program stream, the second bare video without a container.
    const fs::path program = Make(folder, "title.mpg", "-target pal-dvd -g 1");
    const fs::path elementary = Make(folder, "clip.m2v", "-c:v mpeg2video -b:v 6000k -g 1");
    for (const fs::path& file : {program, elementary}) {
        const CFileInfo info(Spec(file));
        for (double seconds : {1.0, 4.0}) {
            // Times count in ticks of 90000 a second, so 4.0 becomes 360000. The last argument
            // tells whether the number is a time (false) or a byte position (true).
            const QImage preview =
                UMediaConverter::GetPreviewFromMPEG(Spec(file), int64_t(seconds * 90000), &info, 1, false);
            ASSERT_FALSE(preview.isNull()) << file << " at " << seconds;
            // Shown at its display aspect.
            const double aspect = info.MediaInfo().mVideo.mDisplayAspect;
            // The height stays 576 and the width follows the aspect, rounded and then made even by
            // clearing the lowest bit: 4:3 gives 768, and a width of 769 would become 768. Without
            // a known aspect the stored 720 is expected.
            EXPECT_EQ(preview.width(), aspect > 0 ? int(std::lround(576 * aspect)) & ~1 : 720) << file;
            EXPECT_EQ(preview.height(), 576);
            EXPECT_GE(PSNRAgainstFFmpeg(folder, file, seconds, preview), 30.0) << file << " at " << seconds;
        }
    }
    // A byte position works the same; a time past the end is held to it, where no picture starts.
    const CFileInfo info(Spec(elementary));
    // Byte 1000 lies near the start of the file; the time below is an hour into a movie of six
    // seconds.
    EXPECT_FALSE(UMediaConverter::GetPreviewFromMPEG(Spec(elementary), 1000, &info, 1, true).isNull());
    EXPECT_TRUE(
        UMediaConverter::GetPreviewFromMPEG(Spec(elementary), 90000LL * 3600, &info, 1, false).isNull());
}

TEST(UMediaConverterPreview, AnH264RecordingShowsItsPictureInAFourByThreeOrWideWorld)
{
    TempFolder folder;
    const fs::path recording = Make(folder, "show.ts", "-c:v libx264 -g 25 -pix_fmt yuv420p -f mpegts");
    const CFileInfo info(Spec(recording));
    const QImage preview = UMediaConverter::GetPreviewFromH264TS(Spec(recording), 2 * 90000, &info);
    ASSERT_FALSE(preview.isNull());
    EXPECT_EQ(preview.width(), 640);
    EXPECT_EQ(preview.height(), 480);
    // ffmpeg's picture is stretched to the whole 640 x 480, so bars around ours would lower the
    // PSNR: the 720 x 576 picture has to fill its world.
    EXPECT_GE(PSNRAgainstFFmpeg(folder, recording, 2.0, preview), 30.0);

    // A wide recording with square pixels gets a wide world.
    const fs::path wide = folder / "wide.ts";
    ShellOutput("ffmpeg -v error -y -f lavfi -i 'testsrc2=size=1280x720:rate=25,noise=alls=12:allf=u' -t 3 "
                "-c:v libx264 -g 25 -pix_fmt yuv420p -f mpegts " +
                Quoted(wide.string()));
    // No file info is passed here, so the shape has to be found without it: 640 * 9 / 16 = 360.
    const QImage widePreview = UMediaConverter::GetPreviewFromH264TS(Spec(wide), 90000, nullptr);
    EXPECT_EQ(widePreview.width(), 640);
    EXPECT_EQ(widePreview.height(), 360);
}

TEST(UMediaConverterPreview, MPEG4AndInterlacedH264RecordingsShowThePictureAtTheTimeAsked)
{
    TempFolder folder;
    using Preview = QImage (*)(const TFSSpec&, int64_t, const CFileInfo*);
    // The recordings are made while this table is built. The first has B pictures, which are
    // stored in another order than they are shown; the second is interlaced with the top field
    // first.
    const struct {
        fs::path recording;
        Preview preview;
    } cases[] = {
        {Make(folder, "clip.ts", "-c:v mpeg4 -q:v 4 -g 25 -bf 2 -aspect 4:3 -f mpegts"),
         &UMediaConverter::GetPreviewFromMPEG4TS},
        {Make(folder, "broadcast.ts",
              "-c:v libx264 -flags +ildct+ilme -x264-params interlaced=1:tff=1 -g 25 -pix_fmt yuv420p -f "
              "mpegts"),
         &UMediaConverter::GetPreviewFromH264TS},
    };
    for (const auto& c : cases) {
        const CFileInfo info(Spec(c.recording));
        // A key picture comes at least once in 25 pictures, so 1.5 seconds can fall between two of
        // them, where decoding has to start earlier.
        for (double seconds : {1.5, 4.0}) {
            const QImage preview = c.preview(Spec(c.recording), int64_t(seconds * 90000), &info);
            ASSERT_FALSE(preview.isNull()) << c.recording << " at " << seconds;
            EXPECT_EQ(preview.width(), 640);
            EXPECT_EQ(preview.height(), 480);
            EXPECT_GE(PSNRAgainstFFmpeg(folder, c.recording, seconds, preview), 30.0)
                << c.recording << " at " << seconds;
        }
    }
}

// The mean brightness of a picture, 0 to 255.
double MeanLuma(const QImage& picture)
{
    double sum = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            sum += qGray(picture.pixel(x, y));
    // The width is made a double before multiplying, so a large picture cannot overflow an int. An
    // empty picture would divide zero by zero, so callers check for a null picture first.
    return sum / (double(picture.width()) * picture.height());
}

// A multiplex of two programs shows the picture of the program its index describes, else of the first
// program of its association table, as its conversion takes.
TEST(UMediaConverterPreview, AMultiplexShowsThePictureOfItsOneProgram)
{
    TempFolder folder;
    CMPEGPreviewCache::Shared().Clear();
    const fs::path ts = folder / "multiplex.ts";
    // Program 1 bright, program 2 dark.
    const std::string inputs = "-f lavfi -i testsrc2=size=352x288:rate=25,noise=alls=12:allf=t -f lavfi -i "
                               "color=c=black:size=352x288:rate=25,noise=alls=12:allf=t -map 0:v -map 1:v";
    // Each program gets one of the two video streams. ffmpeg numbers the streams of a transport
    // stream from PID 0x100, so the bright one is 0x100 and the dark one 0x101.
    const std::string programs = "-program title=one:st=0 -program title=two:st=1";
    ShellOutput("ffmpeg -v error -y " + inputs + " -t 3 -c:v mpeg2video -b:v 2500k -g 12 " + programs +
                " -f mpegts " + Quoted(ts.string()));
    // The index lies beside the recording under the same name, with its own extension.
    fs::path index = ts;
    index.replace_extension(".kavrii");
    struct Case {
        int indexedVideoPID;  // 0 for none
        bool bright;
    };
    // The second case is the telling one: only the index can lead to the dark program, since the
    // first program is the bright one.
    for (const Case& c : {Case{0x100, true}, Case{0x101, false}, Case{0, true}}) {
        // Removing a file that is not there is no error, so the first round passes; the last round
        // needs the index of the round before gone.
        fs::remove(index);
        if (c.indexedVideoPID != 0)
            WriteBytes(index, IndexOfRecording(ReadBytes(ts), c.indexedVideoPID));
        // File and time are the same in each round and only the index differs, so a picture kept
        // from an earlier round must not answer for this one.
        CMPEGPreviewCache::Shared().Clear();
        const CFileInfo info(Spec(ts));
        const QImage preview = UMediaConverter::GetPreviewFromMPEG(Spec(ts), 90000, &info, 1, false);
        ASSERT_FALSE(preview.isNull()) << c.indexedVideoPID;
        EXPECT_EQ(MeanLuma(preview) > 60, c.bright) << c.indexedVideoPID << ": " << MeanLuma(preview);
    }
}

TEST(UMediaConverterPreview, ATransportStreamReadInSmallPiecesLosesNothing)
{
    TempFolder folder;
    const fs::path recording = Make(folder, "tv.ts", "-c:v mpeg2video -b:v 3000k -f mpegts");
    const CFileInfo info(Spec(recording));
    // Each call opens a new reader and reads to the end. Only the bytes that Read reports are
    // kept, as the last piece may fill just part of the buffer; zero or a negative result ends the
    // loop.
    const auto readAll = [&](size_t piece) {
        CMPEGReader reader(Spec(recording), &info);
        reader.Initialize();
        std::vector<uint8_t> all;
        std::vector<uint8_t> buffer(piece);
        for (int32_t got; (got = reader.Read(buffer)) > 0;)
            all.insert(all.end(), buffer.begin(), buffer.begin() + got);
        return all;
    };
    const std::vector<uint8_t> whole = readAll(1 << 20);
    // Guards the comparisons below, which two empty results would pass, and the look at the first
    // four bytes.
    ASSERT_GT(whole.size(), 100000u);
    // 00 00 01 B3 starts an MPEG sequence header, whereas a transport packet starts with 0x47: the
    // reader delivers bare video without the packets around it.
    EXPECT_THAT(std::vector<uint8_t>(whole.begin(), whole.begin() + 4), testing::ElementsAre(0, 0, 1, 0xB3));
    // Pieces smaller than a packet's payload, and odd ones.
    EXPECT_EQ(readAll(997), whole);
    // A transport packet carries at most 184 bytes: 997 is five times that and 77 more, 4000 is 21
    // times and 136 more. What does not fit one read has to come with the next.
    EXPECT_EQ(readAll(4000), whole);
}

TEST(UMediaConverterPreview, OnlyMPEGStartsCountAsMPEGVideo)
{
    TempFolder folder;
    // The accepted starts are a pack header, a sequence header and a video packet. An MP4 file
    // also begins with two zeros, from the size of its first box, and three bytes are too few to
    // tell.
    const std::pair<std::vector<uint8_t>, bool> cases[] = {{{0, 0, 1, 0xBA, 0x44}, true},
                                                           {{0, 0, 1, 0xB3, 0}, true},
                                                           {{0, 0, 1, 0xE0, 0}, true},
                                                           {{0, 0, 0, 0x18, 'f', 't', 'y', 'p'}, false},
                                                           {{0, 0, 1}, false},
                                                           {{}, false}};
    int n = 0;
    for (const auto& [bytes, expected] : cases) {
        // The names have no extension, so the bytes alone decide.
        const fs::path path = folder / ("f" + std::to_string(n++));
        WriteBytes(path, bytes);
        EXPECT_EQ(UMediaConverter::IsMPEGVideo(Spec(path)), expected) << path;
    }
    EXPECT_FALSE(UMediaConverter::IsMPEGVideo(Spec(folder / "missing")));
}

}  // namespace
