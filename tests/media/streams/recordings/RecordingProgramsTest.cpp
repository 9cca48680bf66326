// Recordings of a broadcast multiplex converted into DVD streams: every stream taken from the one program
// the recording holds, a stream that a new program map moves followed to its end, and a stream that
// really ends early reported. ffmpeg makes the multiplexes and judges the streams: the mean luma of the
// pictures, the loudness and the length of the sound.
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/streams/RecordingWriter.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr const char* kGrain = ",noise=alls=18:allf=t+u";
// Broadcast-like: the rate bounded as a multiplexer bounds it.
constexpr const char* kVideo =
    " -c:v mpeg2video -b:v 2500k -maxrate 8000k -bufsize 1835k -g 15 -bf 2 -aspect 4:3";
constexpr const char* kMuxer = " -f mpegts -mpegts_flags +resend_headers+system_b ";

std::string Lavfi(const std::string& graph)
{
    return " -f lavfi -i " + Quoted(graph);
}

ShellResult Convert(const fs::path& in, const fs::path& out)
{
    return Shell(Quoted((ProgramFolder() / "quilvar-convert").string()) + " " + Quoted(in.string()) + " " +
                 Quoted(out.string()) + " --target dvd --ntsc 2>&1");
}

void WriteIndex(const fs::path& ts, int videoPID)
{
    fs::path index = ts;
    WriteBytes(index.replace_extension(".kavrii"), IndexOfRecording(ReadBytes(ts), videoPID));
}

// The number ffmpeg prints after `key` in its report on the stream.
double Reported(const std::string& command, const std::string& key)
{
    const std::string out = ShellOutput(command + " 2>&1");
    const size_t at = out.rfind(key);
    if (at == std::string::npos)
        return -1000;
    return std::stod(out.substr(at + key.size()));
}

double MeanLuma(const fs::path& file)
{
    return Reported(
        "ffmpeg -v error -i " + Quoted(file.string()) +
            " -map 0:v -vf signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=- -f null - |"
            " awk -F= '/YAVG/ {s += $2; n++} END {printf \"luma=%f\", s / n}'",
        "luma=");
}

double MeanVolume(const fs::path& file)
{
    return Reported("ffmpeg -nostats -i " + Quoted(file.string()) + " -map 0:a -af volumedetect -f null -",
                    "mean_volume: ");
}

// The seconds of the stream of `kind` (a or v) from its earliest packet to the end of its latest.
double StreamSeconds(const fs::path& file, const std::string& kind)
{
    return Reported("ffprobe -v error -select_streams " + kind +
                        ":0 -show_entries packet=pts_time,duration_time"
                        " -of csv=p=0 " +
                        Quoted(file.string()) +
                        " | awk -F, '$1 != \"\" && $1 != \"N/A\" {if (n++ == 0 || $1 < first) first = $1;"
                        " if ($1 + $2 > last) last = $1 + $2} END {printf \"seconds=%f\", last - first}'",
                    "seconds=");
}

// A recording of one program, grainy pictures and the sound of `sound` in `soundCodec`, with its index.
fs::path MakeRecording(const TempFolder& folder, const std::string& name, const std::string& sound,
                       const std::string& soundCodec, int seconds)
{
    const fs::path ts = folder / (name + ".ts");
    ShellOutput("ffmpeg -v error -y" + Lavfi(std::string("testsrc2=size=352x240:rate=30000/1001") + kGrain) +
                Lavfi(sound) + " -t " + std::to_string(seconds) + kVideo + " " + soundCodec + kMuxer +
                Quoted(ts.string()) + " 2>&1");
    WriteIndex(ts, 0x100);
    return ts;
}

}  // namespace

// Without an index the recording is a movie of the media library, which takes the first program too,
// though the second's sound has more channels.
TEST(RecordingPrograms, EveryStreamComesFromTheProgramTheIndexDescribesElseTheFirst)
{
    TempFolder folder;
    // Program 1 bright pictures and a stereo tone, program 2 dark pictures and six silent channels.
    const fs::path ts = folder / "multiplex.ts";
    ShellOutput("ffmpeg -v error -y" + Lavfi(std::string("testsrc2=size=352x240:rate=30000/1001") + kGrain) +
                Lavfi("sine=frequency=1000:sample_rate=48000") +
                Lavfi(std::string("color=c=black:size=352x240:rate=30000/1001") + kGrain) +
                Lavfi("anullsrc=r=48000:cl=5.1") + " -t 4 -map 0:v -map 1:a -map 2:v -map 3:a" + kVideo +
                " -c:a:0 mp2 -b:a:0 192k -ac:a:0 2 -c:a:1 ac3 -b:a:1 384k"
                " -program title=one:st=0:st=1 -program title=two:st=2:st=3" +
                kMuxer + Quoted(ts.string()) + " 2>&1");
    struct Case {
        int indexedVideoPID;  // 0 for none
        bool bright;
        bool loud;
    };
    // ffmpeg numbers the streams from 0x100 in the order they are mapped.
    for (const Case& c : {Case{0x100, true, true}, Case{0x102, false, false}, Case{0, true, true}}) {
        fs::remove(folder / "multiplex.kavrii");
        if (c.indexedVideoPID != 0)
            WriteIndex(ts, c.indexedVideoPID);
        const fs::path vob = folder / "program.vob";
        const ShellResult run = Convert(ts, vob);
        ASSERT_EQ(run.status, 0) << run.output;
        const double luma = MeanLuma(vob);
        const double volume = MeanVolume(vob);
        EXPECT_EQ(luma > 60, c.bright) << c.indexedVideoPID << " luma " << luma;
        EXPECT_EQ(volume > -40, c.loud) << c.indexedVideoPID << " volume " << volume;
        EXPECT_NEAR(StreamSeconds(vob, "v"), 4, 0.2) << c.indexedVideoPID;
        EXPECT_NEAR(StreamSeconds(vob, "a"), 4, 0.2) << c.indexedVideoPID;
    }
}

TEST(RecordingPrograms, ANewMapThatMovesTheSoundKeepsItToTheEnd)
{
    TempFolder folder;
    for (const char* sound : {"-c:a mp2 -b:a 192k -ac 2", "-c:a ac3 -b:a 192k -ac 2"}) {
        const fs::path ts = MakeRecording(folder, "moved", "sine=frequency=1000:sample_rate=48000", sound, 8);
        std::vector<uint8_t> bytes = ReadBytes(ts);
        MoveStreamWithNewMap(bytes, 0x1000, 0x101, 0x104, 0.5);
        WriteBytes(ts, bytes);
        // The outside tool reads the move as we mean it: the sound goes on under its new PID.
        EXPECT_THAT(
            ShellOutput("ffprobe -v error -show_entries stream=id -of csv=p=0 " + Quoted(ts.string())),
            testing::HasSubstr("0x104"))
            << sound;

        const fs::path vob = folder / "moved.vob";
        const ShellResult run = Convert(ts, vob);
        ASSERT_EQ(run.status, 0) << sound << run.output;
        EXPECT_NEAR(StreamSeconds(vob, "v"), 8, 0.2) << sound;
        EXPECT_NEAR(StreamSeconds(vob, "a"), 8, 0.2) << sound;
    }
}

TEST(RecordingPrograms, ASoundThatEndsEarlyIsReportedAndNothingIsWritten)
{
    TempFolder folder;
    const fs::path ts =
        MakeRecording(folder, "cut", "sine=frequency=1000:sample_rate=48000:d=3", "-c:a mp2 -b:a 192k", 8);
    const fs::path vob = folder / "cut.vob";
    const ShellResult run = Convert(ts, vob);
    EXPECT_NE(run.status, 0);
    EXPECT_THAT(run.output, testing::HasSubstr("ends long before the other"));
    EXPECT_FALSE(fs::exists(vob));
    EXPECT_EQ(SortedNames(folder.Path()), (std::vector<std::string>{"cut.kavrii", "cut.ts"}));
}
