// The demuxer over program streams that another multiplexer made, and over damaged ones.
#include "MPEGFixtures.h"

#include "media/convert/mpeg/MPEGErrors.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

namespace {

// Elementary streams made with ffmpeg are multiplexed, by ffmpeg or by Multiplex, and split again
// by Demultiplex into a CollectingOutput, which keeps the bytes under their stream id. Intact
// streams must give back what went in, byte for byte. Damaged ones are held against a count of the
// packets that survive a cut, or against the split of the undamaged stream.
struct OtherCase {
    const char* name;
    // Encoder options, placed after the source, so -s scales the common 704x576 picture to the
    // size of the case.
    const char* video;
    const char* audio;
    // The ffmpeg muxer that builds the program stream, given to -f.
    const char* format;
};

constexpr OtherCase kOtherCases[] = {
    {"DVD", "-s 720x576 -r 25 -c:v mpeg2video -b:v 5000k -g 12 -f mpeg2video", "-c:a ac3 -b:a 192k -f ac3",
     "vob"},
    {"VCD", "-s 352x288 -r 25 -c:v mpeg1video -b:v 1150k -g 15 -f mpeg1video", "-c:a mp2 -b:a 224k -f mp2",
     "mpeg"},
    {"SVCD", "-s 480x576 -r 25 -c:v mpeg2video -b:v 2200k -g 15 -f mpeg2video", "-c:a mp2 -b:a 192k -f mp2",
     "svcd"},
};

class OtherProgramStreams : public testing::TestWithParam<OtherCase> {};

}  // namespace

TEST_P(OtherProgramStreams, SplitIntoTheStreamsThatWentIn)
{
    const OtherCase& c = GetParam();
    TempFolder folder;
    const auto video = MakeWithFFmpeg(folder / "v.es", GrainyVideoSource("704x576", "25", 3) + " " + c.video);
    const auto audio = MakeWithFFmpeg(folder / "a.es", ToneSource(48000, 2, 3) + " " + c.audio);
    // Stream copy keeps the encoded bytes as they are, which is what lets the split be compared
    // with the two inputs exactly.
    const auto stream = MakeWithFFmpeg(folder / "ps.mpg", "-i " + Quoted((folder / "v.es").string()) +
                                                              " -i " + Quoted((folder / "a.es").string()) +
                                                              " -map 0 -map 1 -c copy -f " + c.format);
    CollectingOutput split;
    ASSERT_EQ(Demultiplex(stream, split), 0);
    EXPECT_TRUE(split.streams[0xE0] == video) << split.streams[0xE0].size() << " against " << video.size();
    // The sound is collected under 0xC0 in every case, the AC-3 one included.
    EXPECT_TRUE(split.streams[0xC0] == audio) << split.streams[0xC0].size() << " against " << audio.size();
    // Blocks begin at sequence headers.
    EXPECT_GT(split.blocks[0xE0], 1);
}

INSTANTIATE_TEST_SUITE_P(Tools, OtherProgramStreams, testing::ValuesIn(kOtherCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A program stream cut off inside a packet still gives everything before the cut.
TEST(ProgramStreamDemuxer, ATruncatedStreamKeepsWhatCameBeforeTheCut)
{
    TempFolder folder;
    const auto video =
        MakeWithFFmpeg(folder / "v.m2v",
                       GrainyVideoSource("720x576", "25", 3) +
                           " -c:v mpeg2video -b:v 6000k -maxrate 8000k -bufsize 1835k -g 75 -f mpeg2video");
    const auto audio =
        MakeWithFFmpeg(folder / "a.mp2", ToneSource(48000, 2, 3) + " -c:a mp2 -b:a 192k -f mp2");
    MuxSetup setup;
    setup.audio = AudioKind::kMPEG;
    const MuxResult mux = Multiplex(setup, video, audio);
    ASSERT_EQ(mux.result, 0);
    // One GOP: without the flush at the cut, nothing of the video would come out.
    std::vector<uint8_t> cut(mux.stream.begin(),
                             mux.stream.begin() + std::ptrdiff_t(mux.stream.size() * 2 / 3 + 1000));
    size_t whole = 0;
    size_t wholeAudio = 0;
    // The expected sizes come from walking the packets separately: a payload counts only if it
    // ends at or before the cut, so the packet that the cut goes through adds nothing.
    for (const PESPacket& p : WalkPackets(cut)) {
        if (p.payloadSize > 0 && p.payload + p.payloadSize <= int64_t(cut.size())) {
            if (p.streamId == 0xE0)
                whole += size_t(p.payloadSize);
            if (p.streamId == 0xC0)
                wholeAudio += size_t(p.payloadSize);
        }
    }
    CollectingOutput split;
    // The cut is reported as an error, yet the output collected up to then must still be there.
    EXPECT_EQ(Demultiplex(cut, split), kErrEndOfFile);
    const auto& back = split.streams[0xE0];
    // The size has to be settled first, because std::equal below reads as many bytes from the
    // original as came back.
    ASSERT_EQ(back.size(), whole);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), video.begin()));
    // The audio ends at its last whole frame.
    const auto& sound = split.streams[0xC0];
    // At 192 kbit/s and 48 kHz an MPEG Layer II frame takes 144 * 192000 / 48000 = 576 bytes. The
    // division rounds down to whole frames: 1500 bytes of payload would give 1152.
    EXPECT_EQ(sound.size(), wholeAudio / 576 * 576);
    EXPECT_TRUE(std::equal(sound.begin(), sound.end(), audio.begin()));
}

TEST(ProgramStreamDemuxer, TheSelectorPicksTheAudioStream)
{
    TempFolder folder;
    const auto video = MakeWithFFmpeg(folder / "v.m2v", GrainyVideoSource("352x288", "25", 2) +
                                                            " -c:v mpeg2video -g 12 -f mpeg2video");
    const auto low =
        MakeWithFFmpeg(folder / "low.mp2", ToneSource(48000, 2, 2) + " -c:a mp2 -b:a 128k -f mp2");
    const auto high =
        MakeWithFFmpeg(folder / "high.mp2", ToneSource(48000, 1, 2) + " -c:a mp2 -b:a 64k -f mp2");
    // The order of the maps decides the ids: the 128k stereo sound comes first and gets 0xC0, the
    // 64k mono one gets 0xC1.
    const auto stream = MakeWithFFmpeg(
        folder / "ps.mpg",
        "-i " + Quoted((folder / "v.m2v").string()) + " -i " + Quoted((folder / "low.mp2").string()) +
            " -i " + Quoted((folder / "high.mp2").string()) + " -map 0 -map 1 -map 2 -c copy -f vob");
    struct Case {
        unsigned char selector;
        const std::vector<uint8_t>* expected;
    };
    // Selector 0 takes the first audio stream, the same one that 0xC0 names.
    for (const Case& c : {Case{0, &low}, Case{0xC0, &low}, Case{0xC1, &high}}) {
        CollectingOutput split;
        ASSERT_EQ(Demultiplex(stream, split, c.selector), 0);
        // The chosen sound is collected under 0xC0 even when the selector was 0xC1.
        EXPECT_TRUE(split.streams[0xC0] == *c.expected) << int(c.selector);
        EXPECT_TRUE(split.streams[0xE0] == video);
    }
}

// Bytes between packs, as a damaged stream has them, are stepped over up to the next pack, whatever part
// of a start code's prefix they end in; a prefix cut off at the stream's end is no code.
TEST(ProgramStreamDemuxer, BytesBetweenPacksAreSteppedOverToTheNextPack)
{
    TempFolder folder;
    const auto stream = MakeWithFFmpeg(folder / "ps.vob",
                                       GrainyVideoSource("352x288", "25", 2) + " " + ToneSource(48000, 2, 2) +
                                           " -c:v mpeg2video -g 12 -c:a mp2 -b:a 128k -f vob");
    CollectingOutput whole;
    ASSERT_EQ(Demultiplex(stream, whole), 0);
    // Empty streams would make the comparisons below hold without showing anything.
    ASSERT_FALSE(whole.streams[0xE0].empty() || whole.streams[0xC0].empty());
    const std::vector<uint8_t> kJunk[] = {
        {0x00}, {0x00, 0x00}, {0x00, 0x00, 0x00, 0x00, 0x00}, {0xFF, 0x00, 0x00}, {0x47}, {0x00, 0xFF, 0x00}};
    std::vector<uint8_t> damaged;
    size_t packs = 0;
    for (size_t i = 0; i < stream.size(); ++i) {
        // Looks for the pack start code 00 00 01 BA; the length test comes first so that the look
        // ahead stays inside the stream.
        if (i + 4 <= stream.size() && stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1 &&
            stream[i + 3] == 0xBA) {
            // The patterns take turns: pack 0 gets the first, pack 6 the first again. Those ending
            // in zeros run into the pack's own prefix, so 00 00 before a pack reads 00 00 00 00 01
            // BA, and the code has to be found behind the surplus zeros.
            const std::vector<uint8_t>& junk = kJunk[packs++ % std::size(kJunk)];
            damaged.insert(damaged.end(), junk.begin(), junk.end());
        }
        damaged.push_back(stream[i]);
    }
    // With more packs than patterns, each pattern has been used at least once.
    ASSERT_GT(packs, std::size(kJunk));
    // The tails are no tail, a whole prefix without its code byte, and two shorter beginnings of
    // one. Unlike a cut inside a packet, these must end with result 0 and leave both streams
    // unchanged.
    for (const std::vector<uint8_t>& tail :
         {std::vector<uint8_t>{}, {0x00, 0x00, 0x01}, {0x00, 0x00}, {0x00}}) {
        std::vector<uint8_t> input = damaged;
        input.insert(input.end(), tail.begin(), tail.end());
        CollectingOutput split;
        ASSERT_EQ(Demultiplex(input, split), 0) << tail.size();
        EXPECT_TRUE(split.streams[0xE0] == whole.streams[0xE0]) << tail.size();
        EXPECT_TRUE(split.streams[0xC0] == whole.streams[0xC0]) << tail.size();
    }
}
