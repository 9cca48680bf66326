// Streams multiplexed for DVD, Super Video CD and Video CD are judged by the tools that author and play
// those discs, and split again by the demuxer into the very elementary streams that went in.
#include "MPEGFixtures.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <algorithm>

using testing::HasSubstr;

namespace {

// DVD streams are made of packs of exactly one 2048-byte sector, so a sector number times this is
// where a pack begins.
constexpr int32_t kSector = 2048;

struct DVDCase {
    const char* name;
    const char* size;
    const char* rate;
    const char* format;  // what the authoring tool is told
    AudioKind audio;
    const char* audioCodec;  // ffmpeg's arguments for the audio elementary stream
    const char* lsdvdAudio;
    bool film = false;  // 24 pictures a second shown at 29.97 by repeated fields
};

// lsdvdAudio is the word lsdvd prints, which differs from the codec's usual name: MP2 is listed as
// mpeg1. The LPCM case is written as raw big-endian samples, the byte order of DVD audio.
constexpr DVDCase kDVDCases[] = {
    {"PalAC3", "720x576", "25", "PAL", AudioKind::kAC3, "-c:a ac3 -b:a 192k -f ac3", "ac3"},
    {"NtscMP2", "720x480", "30000/1001", "NTSC", AudioKind::kMPEG, "-c:a mp2 -b:a 224k -f mp2", "mpeg1"},
    {"NtscLPCM", "720x480", "30000/1001", "NTSC", AudioKind::kLPCM, "-c:a pcm_s16be -f s16be", "lpcm"},
    {"NtscFilm", "352x480", "24000/1001", "NTSC", AudioKind::kAC3, "-c:a ac3 -b:a 192k -f ac3", "ac3", true},
};

class DVDStreams : public testing::TestWithParam<DVDCase> {};

// Film goes through mpeg2enc, whose -p option marks the 24 pictures a second for 3:2 pulldown; the
// other cases use ffmpeg's own MPEG-2 encoder. Both paths return the bare video elementary stream.
std::vector<uint8_t> DVDVideo(const TempFolder& folder, const DVDCase& c, double seconds)
{
    if (c.film) {
        const auto file = folder / "video.m2v";
        ShellOutput("ffmpeg -nostdin -v error " + GrainyVideoSource(c.size, c.rate, seconds) +
                    " -f yuv4mpegpipe - | mpeg2enc -v 0 -f 8 -p -F 1 -a 2 -o " + Quoted(file.string()) +
                    " 2>&1");
        return ReadBytes(file);
    }
    return MakeWithFFmpeg(
        folder / "video.m2v",
        GrainyVideoSource(c.size, c.rate, seconds) +
            " -c:v mpeg2video -b:v 6000k -maxrate 9000k -bufsize 1835k -g 12 -bf 2 -aspect 4:3"
            " -f mpeg2video");
}

// Sector numbers of the navigation packs: a pack header followed by the system header at byte 14.
std::vector<size_t> NavPackSectors(const std::vector<uint8_t>& stream)
{
    std::vector<size_t> sectors;
    // Only whole sectors are looked at, which also keeps the four bytes read at offset 14 inside
    // the stream.
    for (size_t s = 0; (s + 1) * kSector <= stream.size(); ++s) {
        const uint8_t* at = stream.data() + s * kSector + 14;
        if (at[0] == 0 && at[1] == 0 && at[2] == 1 && at[3] == 0xBB)
            sectors.push_back(s);
    }
    return sectors;
}

// Counts the start codes 00 00 01 followed by the given byte, each match adding 1 as a bool. Input
// shorter than four bytes gives 0.
size_t CountCodes(const std::vector<uint8_t>& bytes, uint8_t code)
{
    size_t count = 0;
    for (size_t i = 0; i + 3 < bytes.size(); ++i)
        count += bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] == code;
    return count;
}

}  // namespace

TEST_P(DVDStreams, AreAuthoredPlayedAndSplitAgain)
{
    const DVDCase& c = GetParam();
    TempFolder folder;
    const double seconds = 4;
    const auto video = DVDVideo(folder, c, seconds);
    const auto audio =
        MakeWithFFmpeg(folder / "audio.es", ToneSource(48000, 2, seconds) + " " + c.audioCodec);
    MuxSetup setup;
    setup.audio = c.audio;
    const MuxResult mux = Multiplex(setup, video, audio);
    ASSERT_EQ(mux.result, 0);
    ASSERT_EQ(mux.stream.size() % kSector, 0u);
    const auto vob = folder / "OURS.vob";
    WriteBytes(vob, mux.stream);

    // At this log level ffmpeg prints nothing but errors, so empty output means it decoded the
    // whole stream without complaint.
    EXPECT_EQ(ShellOutput("ffmpeg -nostdin -v error -i " + Quoted(vob.string()) + " -f null - 2>&1"), "");

    // dvdauthor takes the video format from this variable, so both of its runs are given it.
    const std::string env = std::string("VIDEO_FORMAT=") + c.format + " ";
    const std::string disc = (folder / "D").string();
    // The first run writes the title set; the later one with -T writes the disc's table of
    // contents, which lsdvd needs in order to open the folder. Their order matters, and so does
    // sharing the output folder.
    const ShellResult title =
        Shell(env + "dvdauthor -o " + Quoted(disc) + " -t " + Quoted(vob.string()) + " 2>&1");
    ASSERT_EQ(title.status, 0) << title.output;
    // dvdauthor can report problems and still exit with 0, so its messages are searched as well as
    // its status.
    EXPECT_THAT(title.output, testing::Not(HasSubstr("ERR:"))) << title.output;
    EXPECT_THAT(title.output, testing::Not(HasSubstr("WARN:"))) << title.output;
    const ShellResult table = Shell(env + "dvdauthor -o " + Quoted(disc) + " -T 2>&1");
    ASSERT_EQ(table.status, 0) << table.output;
    const std::string listing = ShellOutput("lsdvd -x " + Quoted(disc) + " 2>&1");
    // Four seconds of material may be listed as just under four, so either whole second is
    // accepted.
    EXPECT_THAT(listing, testing::AnyOf(HasSubstr("Length: 00:00:03."), HasSubstr("Length: 00:00:04.")))
        << listing;
    EXPECT_THAT(listing, HasSubstr(std::string("Format: ") + c.lsdvdAudio)) << listing;
    // Dropping four characters turns 720x576 into 576. This relies on widths of three digits, as
    // in every case of the table.
    EXPECT_THAT(listing, HasSubstr(std::string(c.size).substr(4))) << listing;

    // Every unit begins with its navigation pack, straight before the picture that opens the GOP.
    const auto navs = NavPackSectors(mux.stream);
    // 0xB8 is the start code of a GOP header, so the multiplexer must have made one navigation
    // pack for each GOP of the input.
    EXPECT_EQ(navs.size(), CountCodes(video, 0xB8));
    for (size_t s : navs) {
        const auto packets =
            WalkPackets(std::vector<uint8_t>(mux.stream.begin() + std::ptrdiff_t((s + 1) * kSector),
                                             mux.stream.begin() + std::ptrdiff_t((s + 2) * kSector)));
        ASSERT_FALSE(packets.empty());
        EXPECT_EQ(packets[0].streamId, 0xE0) << "sector " << s + 1;
        // The packet's payload offset counts from the start of the copied sector, so that sector's
        // position is added to find the byte in the full stream.
        const uint8_t* payload = mux.stream.data() + (s + 1) * kSector + size_t(packets[0].payload);
        // 0xB3 ends the sequence header's start code: the payload has to open with that header,
        // from which a player can begin decoding.
        EXPECT_EQ(payload[3], 0xB3) << "sector " << s + 1;
    }

    CollectingOutput split;
    ASSERT_EQ(Demultiplex(mux.stream, split), 0);
    EXPECT_TRUE(split.streams[0xE0] == video) << "video differs";
    // The demuxer's output files the audio under 0xC0 for all three kinds, including AC-3 and
    // LPCM.
    auto& back = split.streams[0xC0];
    // One 1/600 s of 48 kHz stereo 16-bit sound is 80 * 2 * 2 = 320 bytes. The size is checked
    // before the cut because resizing a shorter result would add zeros and hide missing sound at
    // the end.
    if (c.audio == AudioKind::kLPCM) {
        // The last frame is padded to a whole 1/600 s.
        ASSERT_GE(back.size(), audio.size());
        back.resize(audio.size());
    }
    EXPECT_TRUE(back == audio) << "audio differs: " << back.size() << " against " << audio.size();
}

INSTANTIATE_TEST_SUITE_P(Tools, DVDStreams, testing::ValuesIn(kDVDCases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

struct VideoCDCase {
    const char* name;
    DiscKind disc;
    const char* type;  // the image tool's disc type
    const char* video;
};

// The VCD entry has equal minimum and maximum rates and so a constant bit rate, with a buffer of
// 327680 bits or 40 KB. The SVCD entry may vary up to 2400k with a buffer of 1835008 bits or 224
// KB.
constexpr VideoCDCase kVideoCDCases[] = {
    {"VCD", DiscKind::kVCD, "vcd2",
     "-s 352x288 -r 25 -c:v mpeg1video -b:v 1150k -minrate 1150k -maxrate 1150k -bufsize 327680 -g 15 -bf 2 "
     "-f mpeg1video"},
    {"SVCD", DiscKind::kSVCD, "svcd",
     "-s 480x576 -r 25 -c:v mpeg2video -b:v 2200k -maxrate 2400k -bufsize 1835008 -g 15 -bf 2 -aspect 4:3 "
     "-f mpeg2video"},
};

class VideoCDStreams : public testing::TestWithParam<VideoCDCase> {};

}  // namespace

TEST_P(VideoCDStreams, AreAcceptedByTheImageTool)
{
    const VideoCDCase& c = GetParam();
    TempFolder folder;
    const double seconds = 4;
    // Both cases share one source picture, which the -s option scales to the disc's size. The file
    // name says m1v for both, but -f decides the format.
    const auto video =
        MakeWithFFmpeg(folder / "video.m1v", GrainyVideoSource("704x576", "25", seconds) + " " + c.video);
    // Video CD and Super Video CD sound is sampled at 44.1 kHz, not at the 48 kHz of the DVD
    // cases.
    const auto audio =
        MakeWithFFmpeg(folder / "audio.mp2", ToneSource(44100, 2, seconds) + " -c:a mp2 -b:a 224k -f mp2");
    MuxSetup setup;
    setup.disc = c.disc;
    setup.audio = AudioKind::kMPEG;
    const MuxResult mux = Multiplex(setup, video, audio);
    ASSERT_EQ(mux.result, 0);
    // 2324 bytes is the user data of a Mode 2 Form 2 CD sector, the kind that carries MPEG tracks,
    // so the stream must be a whole number of them.
    ASSERT_EQ(mux.stream.size() % 2324, 0u);
    const auto track = folder / "track.mpg";
    WriteBytes(track, mux.stream);
    EXPECT_EQ(ShellOutput("ffmpeg -nostdin -v error -i " + Quoted(track.string()) + " -f null - 2>&1"), "");
    // The command changes into the folder first, so that the track is found and the image files
    // are written there by their bare names.
    const ShellResult image = Shell("cd " + Quoted(folder.Path().string()) + " && vcdimager -t " + c.type +
                                    " -c disc.cue -b disc.bin track.mpg 2>&1");
    ASSERT_EQ(image.status, 0) << image.output;
    EXPECT_THAT(image.output, testing::Not(HasSubstr("error"))) << image.output;

    CollectingOutput split;
    ASSERT_EQ(Demultiplex(mux.stream, split), 0);
    EXPECT_TRUE(split.streams[0xE0] == video) << "video differs";
    EXPECT_TRUE(split.streams[0xC0] == audio) << "audio differs";
}

INSTANTIATE_TEST_SUITE_P(Tools, VideoCDStreams, testing::ValuesIn(kVideoCDCases),
                         [](const auto& info) { return std::string(info.param.name); });
