// Movies written to MP4 files, judged by ffprobe: a separate sound file joins the picture, a stretch
// starts at 0, and whatever cannot be written leaves no file behind.
#include "platform/media/MovieExport.h"

#include "platform/Errors.h"
#include "platform/media/MediaFile.h"
#include "platform/media/VideoCodec.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <filesystem>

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

}  // namespace
