// The streams of ffmpeg-made recordings as the probe finds them, against what ffprobe reports of the
// same files, the description the media prober builds from them and the index, and the finders' bounds.
#include "media/streams/recordings/ESXFileInfo.h"
#include "media/convert/probe/CFileInfo.h"
#include "media/streams/recordings/ESXDemux.h"

#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/streams/RecordingWriter.h"

#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// One stream as ffprobe prints it. A field ffprobe leaves out or gives as N/A keeps its zero, so a
// sound stream has no width and a video stream no channels.
struct Probed {
    std::string codec;
    int pid = 0;
    int width = 0;
    int height = 0;
    double rate = 0;
    int channels = 0;
    int sampleRate = 0;
};

// ffprobe's view of each stream of the program map.
std::vector<Probed> FFprobe(const fs::path& file)
{
    // With nk=0 the csv writer keeps the key in front of each value, so the fields are told apart
    // by name and their order in a line does not matter.
    const std::string csv =
        ShellOutput("ffprobe -v error -show_entries "
                    "program_stream=id,codec_name,width,height,r_frame_rate,channels,sample_rate "
                    "-of csv=p=0:nk=0 " +
                    Quoted(file.string()) + " 2>/dev/null");
    std::vector<Probed> streams;
    std::istringstream lines(csv);
    for (std::string line; std::getline(lines, line);) {
        // A blank line would otherwise become a stream of zeros and shift the positions by which
        // the test picks video, sound and captions.
        if (line.empty())
            continue;
        Probed p;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, ',');) {
            // For a field without an equals sign, find gives npos: the key is the whole field, and
            // eq + 1 wraps to 0, so the value is the whole field too. Such text matches none of
            // the keys below and is passed over.
            const size_t eq = field.find('=');
            const std::string key = field.substr(0, eq);
            const std::string value = field.substr(eq + 1);
            // The id is read as hexadecimal with its prefix, so 0x100 becomes 256 and compares
            // directly with the probe's decimal PID. The frame rate comes as a fraction:
            // 30000/1001 is split at the slash and divided to about 29.97.
            if (key == "codec_name")
                p.codec = value;
            else if (key == "id")
                p.pid = std::stoi(value, nullptr, 16);
            else if (key == "width")
                p.width = std::stoi(value);
            else if (key == "height")
                p.height = std::stoi(value);
            else if (key == "sample_rate" && value != "N/A")
                p.sampleRate = std::stoi(value);
            else if (key == "channels" && value != "N/A")
                p.channels = std::stoi(value);
            else if (key == "r_frame_rate" && value.find('/') != std::string::npos)
                p.rate = std::stod(value.substr(0, value.find('/'))) /
                         std::stod(value.substr(value.find('/') + 1));
        }
        // Streams stay in the order ffprobe prints them, which the test relies on when it indexes
        // them.
        streams.push_back(p);
    }
    return streams;
}

}  // namespace

TEST(ESXFileInfo, TheStreamsOfARecordingAreThoseFFprobeReports)
{
    // The first fields and the two flags at the end shape the recording that is written; codec and
    // audioCodec are what the probe must then report for it.
    struct Case {
        std::string size, rate, video, audio;
        uint32_t videoType, audioType;
        uint32_t codec, audioCodec;
        bool privateTable;
        std::string muxerFlags;
    };
    const Case cases[] = {
        {"720x480", "30000/1001", "-c:v mpeg2video -b:v 5000k -g 15 -aspect 4:3",
         "-c:a mp2 -b:a 192k -ar 48000 -ac 2", 0, 1, esx::kMPEGVideo, esx::kMPEGAudio, true, ""},
        {"720x576", "25", "-c:v mpeg2video -b:v 5000k -g 12 -aspect 16:9",
         "-c:a ac3 -b:a 384k -ar 48000 -ac 6", 0, 6, esx::kMPEGVideo, esx::kAC3Audio, true, ""},
        {"640x352", "25", "-c:v mpeg4 -b:v 2000k -g 12", "-c:a mp2 -b:a 128k -ar 44100 -ac 1", 10, 1,
         esx::kMPEG4Video, esx::kMPEGAudio, true, ""},
        {"1440x1080", "30000/1001", "-c:v libx264 -preset veryfast -b:v 4000k -g 15 -pix_fmt yuv420p",
         "-c:a ac3 -b:a 192k -ar 48000 -ac 2", 13, 6, esx::kH264Video, esx::kAC3Audio, true, ""},
        // Without the recorder's table the program map tells the streams; AC-3 by its descriptor.
        {"720x480", "30000/1001", "-c:v mpeg2video -b:v 5000k -g 15", "-c:a mp2 -b:a 192k -ar 48000 -ac 2", 0,
         1, esx::kMPEGVideo, esx::kMPEGAudio, false, ""},
        {"720x576", "25", "-c:v mpeg2video -b:v 5000k -g 12", "-c:a ac3 -b:a 192k -ar 48000 -ac 2", 0, 6,
         esx::kMPEGVideo, esx::kAC3Audio, false, "+system_b"},
    };
    for (const Case& c : cases) {
        // Every case writes its recording under the same name, so each gets a folder of its own
        // and no side file of an earlier case lies beside it.
        TempFolder folder;
        RecordingSpec spec;
        spec.size = c.size;
        spec.rate = c.rate;
        spec.video = c.video;
        spec.audio = c.audio;
        spec.videoType = c.videoType;
        spec.audioType = c.audioType;
        // The duration expected of the description below is worked out from these 3 seconds, so
        // the two have to change together.
        spec.seconds = 3;
        spec.privateTable = c.privateTable;
        spec.muxerFlags = c.muxerFlags;
        const Recording recording = WriteRecording(folder.Path(), "show", spec);
        const auto streams = FFprobe(recording.ts);
        // Video, audio and the captions, which the probe takes from the recorder's table.
        ASSERT_EQ(streams.size(), 3u) << c.video;
        // The caption stream is in the program map in every case, also in those without the
        // recorder's table, where the probe must nevertheless report no caption PID.
        EXPECT_EQ(streams[2].pid, recording.vbiPID);
        const Probed& video = streams[0];
        const Probed& audio = streams[1];

        ESXInfo info;
        ESXFileInfo(TFSSpec::FromPOSIXPath(recording.ts.string())).GatherInfo(info, -1);
        EXPECT_EQ(info.video.codec, c.codec) << c.video;
        EXPECT_EQ(info.video.pid, video.pid) << c.video;
        EXPECT_EQ(info.video.width, video.width) << c.video;
        EXPECT_EQ(info.video.height, video.height) << c.video;
        // The margin is narrow enough to tell 29.97 from 30, which lie 0.03 apart.
        EXPECT_NEAR(info.video.frameRate, video.rate, 0.01) << c.video;
        // This stops the test when the count is wrong, as the checks after it read the first sound
        // entry.
        ASSERT_EQ(info.audioCount, 1) << c.audio;
        EXPECT_EQ(info.audio[0].codec, c.audioCodec) << c.audio;
        EXPECT_EQ(info.audio[0].pid, audio.pid) << c.audio;
        EXPECT_EQ(info.audio[0].channels, audio.channels) << c.audio;
        EXPECT_EQ(info.audio[0].sampleRate, audio.sampleRate) << c.audio;
        // Languages, the caption stream and the recorder's flag come from its table only.
        EXPECT_EQ(info.audio[0].language != 0, c.privateTable) << c.audio;
        EXPECT_EQ(info.vbiPID, c.privateTable ? recording.vbiPID : -1);
        EXPECT_EQ(info.recorderFlag, c.privateTable);

        // The same file is described a second time through the general prober, which must agree
        // with the direct probe on the PIDs.
        const CFileInfo described(TFSSpec::FromPOSIXPath(recording.ts.string()));
        EXPECT_EQ(described.GetMediaFormat(), kMediaMPEG2Transport) << c.video;
        // The duration counts 90,000 ticks a second: 3 seconds are 270,000, and anything from
        // 180,000 to 360,000 passes, a margin of one second either way.
        EXPECT_NEAR(double(described.GetDuration()), 3 * 90000.0, 90000.0) << c.video;
        EXPECT_EQ(described.GetVBIPID(), c.privateTable ? recording.vbiPID : -1);
        EXPECT_EQ(described.GetAudioPID(), audio.pid);
    }
}

// The stream is written as in the test above but with no index beside it. That alone must turn the
// description from a transport stream recording into a movie, and make IsTSFile refuse the file.
TEST(ESXFileInfo, WithoutItsIndexARecordingIsAMovieOfTheMediaLibrary)
{
    TempFolder folder;
    RecordingSpec spec;
    spec.seconds = 2;
    spec.index = false;
    const Recording recording = WriteRecording(folder.Path(), "bare", spec);
    const CFileInfo described(TFSSpec::FromPOSIXPath(recording.ts.string()));
    EXPECT_EQ(described.GetMediaFormat(), kMediaMovie);
    // Here the ticks are divided back into seconds, and the margin is a tenth of a second, tighter
    // than the whole second allowed to an indexed recording.
    EXPECT_NEAR(double(described.GetDuration()) / kTicksPerSecond, 2, 0.1);
    EXPECT_TRUE(described.HasVideo());
    FileMediaInfo info;
    EXPECT_FALSE(CFileInfo::IsTSFile(TFSSpec::FromPOSIXPath(recording.ts.string()), &info));
}

// Each finder takes a header that ends the bytes exactly and none cut a byte short, after leading bytes
// of any length: pairs of zeros without a 01 among them, as padding and damaged stretches hold.
TEST(ESXDemux, AHeaderThatEndsTheBytesIsFoundAndOneCutShortIsNot)
{
    // The header is a complete one of its kind, 4 to 12 bytes long. The find function wraps one
    // finder, returning the header's offset or -1, and checks the decoded values itself, since the
    // finders fill different info types.
    struct Case {
        const char* name;
        std::vector<uint8_t> header;
        std::function<int32_t(const uint8_t*, int32_t)> find;
    };
    const Case cases[] = {
        {"sequence header",
         {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x02, 0x40, 0x23, 0x13, 0x88, 0x00, 0x00},
         [](const uint8_t* bytes, int32_t length) {
             ESXVideoInfo info;
             const int32_t at = ESXDemux::FindSequenceHeader(bytes, length, info);
             // The decoded fields are checked only when a header is reported; for the cut bytes
             // the result is -1 and nothing is asked of the info. The other three finders are
             // checked in the same way.
             EXPECT_TRUE(at < 0 || (info.width == 720 && info.height == 576 && info.frameRate == 25));
             return at;
         }},
        {"Layer II",
         {0xFF, 0xFD, 0xC4, 0x00},
         [](const uint8_t* bytes, int32_t length) {
             ESXAudioInfo info;
             const int32_t at = ESXDemux::FindMP2Sync(bytes, length, info, false);
             EXPECT_TRUE(at < 0 || (info.sampleRate == 48000 && info.bitRate == 256000));
             return at;
         }},
        {"AC-3",
         {0x0B, 0x77, 0x00, 0x00, 0x1C, 0x40, 0x40, 0x00},
         [](const uint8_t* bytes, int32_t length) {
             ESXAudioInfo info;
             const int32_t at = ESXDemux::FindAC3Sync(bytes, length, info, false);
             EXPECT_TRUE(at < 0 || (info.sampleRate == 48000 && info.channels == 2));
             return at;
         }},
        {"ADTS",
         {0xFF, 0xF1, 0x4C, 0x80, 0x20, 0x1F, 0xFC, 0x00},
         [](const uint8_t* bytes, int32_t length) {
             ESXAudioInfo info;
             const int32_t at = ESXDemux::FindAACSync(bytes, length, info, false);
             EXPECT_TRUE(at < 0 || (info.sampleRate == 48000 && info.channels == 2));
             return at;
         }},
    };
    for (const Case& c : cases) {
        // The lengths around 16 and 32 put the header just before, on and just after a multiple of
        // 16 bytes from the start; 0 leaves nothing in front of it.
        for (const int32_t lead : {0, 1, 2, 14, 15, 16, 17, 31, 33, 100}) {
            SCOPED_TRACE(std::string(c.name) + " after " + std::to_string(lead));
            std::vector<uint8_t> bytes;
            // The pattern runs 00 00 55 00 00 55. With a lead of 14 it ends in two zeros, so the
            // sequence header's own two make four in a row before its 01, and the finder must
            // answer 14, not 12 or 13. A lead of 16 leaves one extra zero, and one of 15 ends in
            // 55.
            for (int32_t i = 0; i < lead; ++i)
                bytes.push_back(i % 3 == 2 ? 0x55 : 0x00);
            bytes.insert(bytes.end(), c.header.begin(), c.header.end());
            // An exact copy each time, so that a look past the end is one past an allocation.
            const std::vector<uint8_t> whole(bytes);
            // The leading bytes hold no header, so the only right answer is the offset where the
            // header was appended.
            EXPECT_EQ(c.find(whole.data(), int32_t(whole.size())), lead);
            // Only the last byte goes, so the start of the header is still there to be matched. A
            // finder that reports it without asking for the full length fails here: with a lead of
            // 0 the Layer II case is down to 3 bytes.
            const std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 1);
            EXPECT_EQ(c.find(cut.data(), int32_t(cut.size())), -1);
        }
    }
}
