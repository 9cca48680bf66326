/*
 * Checks SplitDV, which turns a captured DV tape, under its own name, into a movie with a video
 * and an audio track for each run of one sound format. Capture joins three parts made by ffmpeg
 * into one file and lists their sizes as runs. The tests read the result back through ffprobe, or
 * compare the bytes when the run list is refused. The parts stay in the tape's folder, which is
 * why the entry counts start from four.
 */
#include "videodisc/dv/SplitDV.h"

#include "platform/Errors.h"
#include "support/ErrorOf.h"
#include "support/PlantedLinks.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

constexpr size_t kNTSCFrame = 120000;

// A camcorder's tape of `seconds`, as ffmpeg writes DV (16-bit sound at 48 kHz).
std::vector<uint8_t> Tape(const TempFolder& folder, double seconds, int tone)
{
    // The tone also names the file, so the parts of one capture need different tones or they
    // overwrite each other.
    const auto file = folder / ("part-" + std::to_string(tone) + ".dv");
    ShellOutput(
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=720x480:rate=30000/1001,noise=alls=18:allf=t -f "
        "lavfi -i sine=frequency=" +
        std::to_string(tone) + ":sample_rate=48000 -t " + std::to_string(seconds) +
        " -c:v dvvideo -pix_fmt yuv411p -c:a pcm_s16le -ac 2 -f dv " + Quoted(file.string()));
    return ReadBytes(file);
}

// Rewrites every frame's sound source packs as a camera recording 12-bit sound at 32 kHz writes them.
void MakeTwelveBit(std::vector<uint8_t>& tape)
{
    // The low six bits become 0x11, sampling code 2 for 32 kHz above quantisation code 1 for 12
    // bits, so 0xC0 turns into 0xD1. The labels change, the samples do not.
    for (size_t at = 0; at + 80 <= tape.size(); at += 80)
        if (tape[at] >> 5 == 3 && tape[at + 3] == 0x50)
            tape[at + 7] = uint8_t((tape[at + 7] & 0xC0) | 2 << 3 | 1);
}

void Write(const fs::path& file, const std::vector<uint8_t>& bytes)
{
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// ffprobe's view of the streams: "type,rate,start,frames" per line.
std::vector<std::string> Streams(const fs::path& file)
{
    // JSON with defaults gives a fixed column order even where ffprobe leaves a field out; a video
    // stream has no sample rate and prints a dash.
    std::istringstream lines(
        ShellOutput("ffprobe -v error -count_frames -show_entries "
                    "stream=codec_type,sample_rate,start_time,nb_read_frames "
                    "-of json " +
                    Quoted(file.string()) +
                    " | python3 -c \"import json,sys; [print(s['codec_type'], s.get('sample_rate', '-'), "
                    "s.get('start_time', '0'), s.get('nb_read_frames', '0'), sep=',') for s in "
                    "json.load(sys.stdin)['streams']]\""));
    std::vector<std::string> streams;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            streams.push_back(line);
    return streams;
}

struct Capture {
    TempFolder folder;
    fs::path file = folder / "Tape 1.dv";
    std::vector<uint8_t> bytes;
    std::vector<SVideoSegment> segments;

    Capture()
    {
        // 12-bit, then 16-bit, then 12-bit sound; the capture ended in the middle of a frame.
        std::vector<uint8_t> first = Tape(folder, 1.0, 330), second = Tape(folder, 0.5, 440),
                             third = Tape(folder, 0.7, 550);
        MakeTwelveBit(first);
        MakeTwelveBit(third);
        // The tail is added before the sizes are taken, so the third run includes its 5000 extra
        // bytes and the runs add up to the file.
        third.resize(third.size() + 5000, 0x1F);
        for (const std::vector<uint8_t>* part : {&first, &second, &third})
            bytes.insert(bytes.end(), part->begin(), part->end());
        segments = {{int64_t(first.size()), 12}, {int64_t(second.size()), 16}, {int64_t(third.size()), 12}};
        Write(file, bytes);
    }
};

}  // namespace

TEST(SplitDV, EachRunOfOneSoundFormatGetsItsOwnTracksOneAfterTheOther)
{
    Capture capture;
    TFSSpec tape = TFSSpec::FromPOSIXPath(capture.file.string());
    SplitDV(tape, capture.segments);

    const std::vector<std::string> streams = Streams(capture.file);
    ASSERT_EQ(streams.size(), 6u) << ShellOutput("ffprobe -v error -show_streams " +
                                                 Quoted(capture.file.string()));
    // Gives one column of a stream's line, or an empty string if it is missing. Streams alternate,
    // so run k has its video at 2k and its audio at 2k + 1.
    const auto field = [&](size_t stream, int index) {
        std::vector<std::string> parts;
        std::istringstream line(streams[stream]);
        for (std::string part; std::getline(line, part, ',');)
            parts.push_back(part);
        return index < int(parts.size()) ? parts[size_t(index)] : std::string();
    };
    // Whole frames of each run (the partial frame at the end is gone), 29.97 a second.
    int64_t frames[3] = {};
    double starts[3] = {};
    for (size_t k = 0; k < 3; ++k) {
        // Integer division drops the partial frame. If the first run has 30 frames, the second
        // starts at 30 * 1001 / 30000 = 1.001 seconds.
        frames[k] = capture.segments[k].size / int64_t(kNTSCFrame);
        if (k > 0)
            starts[k] = starts[k - 1] + double(frames[k - 1]) * 1001 / 30000.0;
    }
    // Guards the fixture: without a partial frame at the end the test would not show that it is
    // dropped.
    EXPECT_NE(capture.segments[2].size % int64_t(kNTSCFrame), 0);
    const char* rates[] = {"32000", "48000", "32000"};
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(field(2 * k, 0), "video");
        EXPECT_EQ(field(2 * k + 1, 0), "audio");
        EXPECT_EQ(field(2 * k + 1, 1), rates[k]);
        // 0.02 seconds is less than one frame of 0.033, so a track placed a frame off is noticed;
        // the sound is allowed more.
        EXPECT_NEAR(std::stod(field(2 * k, 2)), starts[k], 0.02);
        EXPECT_NEAR(std::stod(field(2 * k + 1, 2)), starts[k], 0.05);
        EXPECT_EQ(std::stoll(field(2 * k, 3)), frames[k]);
    }
    // Nothing is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(capture.folder.Path()), fs::directory_iterator()), 4);
}

TEST(SplitDV, ARunListThatDoesNotFitLeavesTheFileAsItWas)
{
    Capture capture;
    TFSSpec tape = TFSSpec::FromPOSIXPath(capture.file.string());
    struct Case {
        const char* name;
        std::vector<SVideoSegment> segments;
        int32_t error;
    };
    const int64_t first = capture.segments[0].size, second = capture.segments[1].size,
                  third = capture.segments[2].size;
    // The lists with runs fail for different reasons: an unsupported sample size, a size that
    // disagrees with the sound packs MakeTwelveBit wrote, and a last run one frame longer than the
    // file holds.
    const Case cases[] = {
        {"no runs", {}, kErrParam},
        {"20-bit sound", {{first, 12}, {second, 20}, {third, 12}}, kErrParam},
        {"a 16-bit run that records 32 kHz", {{first, 16}, {second + third, 16}}, kErrParam},
        {"past the end", {{first, 12}, {second, 16}, {third + int64_t(kNTSCFrame), 12}}, kErrParam},
    };
    for (const Case& c : cases) {
        std::vector<SVideoSegment> segments = c.segments;
        EXPECT_EQ(ErrorOf([&] { SplitDV(tape, segments); }), c.error) << c.name;
        EXPECT_EQ(ReadBytes(capture.file), capture.bytes) << c.name;
        EXPECT_EQ(std::distance(fs::directory_iterator(capture.folder.Path()), fs::directory_iterator()), 4)
            << c.name;
    }
}

// The new movie is written beside the tape under a name nobody could plant: links at the names a
// writer might use there (the fixed ".split" name among them) are never followed, whether the run list
// fits or not, and ffprobe finds the finished movie's six tracks.
TEST(SplitDV, LinksPlantedBesideTheTapeAreNeverWrittenThrough)
{
    Capture capture;
    const PlantedLinks planted(capture.folder.Path(), capture.file.filename().string());
    TFSSpec tape = TFSSpec::FromPOSIXPath(capture.file.string());
    std::vector<SVideoSegment> unfit = {{capture.segments[0].size, 16}};
    // The refused list goes first, while the tape still has its captured bytes to compare with;
    // the accepted one replaces them.
    EXPECT_EQ(ErrorOf([&] { SplitDV(tape, unfit); }), kErrParam);
    EXPECT_TRUE(planted.Untouched());
    EXPECT_EQ(ReadBytes(capture.file), capture.bytes);
    SplitDV(tape, capture.segments);
    EXPECT_TRUE(planted.Untouched());
    EXPECT_EQ(Streams(capture.file).size(), 6u);
    // The links count as entries too: the total holds if they are still there and no temporary
    // file is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(capture.folder.Path()), fs::directory_iterator()),
              ptrdiff_t(4 + planted.Names().size()));
}
