// Movies written to MP4 files, judged by ffprobe: a separate sound file joins the picture, a stretch
// starts at 0, and whatever cannot be written or is stopped leaves no file behind.
#include "platform/media/MovieExport.h"

#include "platform/Errors.h"
#include "platform/media/MediaFile.h"
#include "platform/media/VideoCodec.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace platform::media;

namespace {

std::string Probe(const fs::path& file, const std::string& entries)
{
    return ShellOutput("ffprobe -v error -show_entries " + entries + " -of csv=p=0 " + Quoted(file.string()));
}

TEST(MovieExportTest, APictureWithASeparateSoundFileBecomesOneFile)
{
    const TempFolder folder;
    ShellOutput(
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=480x270:rate=24,noise=alls=20:allf=t -t 3 -c:v mpeg4 " +
        Quoted((folder / "picture.avi").string()));
    ShellOutput("ffmpeg -v error -y -f lavfi -i anoisesrc=sample_rate=32000:amplitude=0.2 -ac 1 -t 3.5 " +
                Quoted((folder / "voice.wav").string()));
    MovieExportSettings settings;
    settings.startTime90000 = 90000;
    const fs::path target = folder / "joined.mp4";
    ASSERT_EQ(ExportMovie((folder / "picture.avi").string(), (folder / "voice.wav").string(), target.string(),
                          settings, {}),
              kNoErr);
    EXPECT_EQ(Probe(target, "stream=codec_type"), "video\naudio\n");
    EXPECT_THAT(Probe(target, "stream=sample_rate,channels"), ::testing::HasSubstr("48000,2"));
    EXPECT_NEAR(std::stod(Probe(target, "format=duration")), 2.0, 0.1);
}

TEST(MovieExportTest, RefusalsLeaveNoFile)
{
    const TempFolder folder;
    WriteText(folder / "notes.mp4", "not a movie at all");
    ShellOutput("ffmpeg -v error -y -f lavfi -i anoisesrc=sample_rate=44100 -t 1 " +
                Quoted((folder / "song.wav").string()));
    struct Case {
        const char* source;
        int32_t error;
    };
    for (const Case& c : {Case{"notes.mp4", kErrNotAMovie}, Case{"song.wav", kErrNoVideoStream},
                          Case{"missing.mp4", kErrFileNotFound}}) {
        SCOPED_TRACE(c.source);
        const fs::path target = folder / "out.mp4";
        EXPECT_EQ(ExportMovie((folder / c.source).string(), {}, target.string(), {}, {}), c.error);
        EXPECT_FALSE(fs::exists(target));
    }
    EXPECT_EQ(ExportMovie((folder / "song.wav").string(), {}, (folder / "song.wav").string(), {}, {}),
              kErrParam);
}

// A stretch late in a movie without an index is decoded from the movie's start with nothing to count:
// a stop asked for meanwhile ends the export there. The movie comes through a pipe, so what the export
// read is what could be fed to it.
TEST(MovieExportTest, AStopBeforeTheStretchStartsEndsTheExportBeforeTheMovieIsRead)
{
    const TempFolder folder;
    const fs::path movie = folder / "long.ts";
    ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=size=352x288:rate=25,noise=alls=20:allf=t -t 40 "
                "-c:v mpeg2video -b:v 3M -f mpegts " +
                Quoted(movie.string()));
    const uint64_t size = fs::file_size(movie);
    const fs::path pipe = folder / "feed.ts";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The export's end closes the pipe: the feeder is then told so, not killed.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    std::atomic<uint64_t> fed = 0;
    std::thread feeder([&] {
        const int out = ::open(pipe.c_str(), O_WRONLY);
        std::ifstream in(movie, std::ios::binary);
        std::vector<char> buffer(65536);
        while (out >= 0 && (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0)) {
            const char* at = buffer.data();
            for (auto left = size_t(in.gcount()); left > 0;) {
                const ssize_t n = ::write(out, at, left);
                if (n <= 0) {
                    ::close(out);
                    return;
                }
                fed += uint64_t(n);
                at += n;
                left -= size_t(n);
            }
        }
        if (out >= 0)
            ::close(out);
    });
    MovieExportSettings settings;
    settings.startTime90000 = 32 * 90000;
    settings.endTime90000 = 36 * 90000;
    int asked = 0;
    const fs::path target = folder / "stretch.mp4";
    const int32_t result =
        ExportMovie(pipe.string(), {}, target.string(), settings, [&](double) { return ++asked < 3; });
    // Should the export not have opened the pipe, the feeder still finds a reader and ends.
    if (const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK); reader >= 0)
        ::close(reader);
    feeder.join();
    std::signal(SIGPIPE, previous);
    EXPECT_EQ(result, kErrUserCanceled);
    EXPECT_EQ(asked, 3);
    EXPECT_LT(fed.load(), size / 2) << "of " << size << " bytes";
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), {}), 2) << "only the movie and the pipe";
}

}  // namespace
