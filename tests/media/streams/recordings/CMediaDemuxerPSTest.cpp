// Program-stream recordings through the recording demultiplexer: a second sound stream is passed over
// without breaking the pictures' GOPs, the end of the stream writes everything still held, a DVD
// stream comes out whole in each of its sound formats, and damage between packs is passed over.
#include "media/streams/recordings/CMediaDemuxerPS.h"
#include "media/convert/probe/CFileInfo.h"
#include "media/convert/threads/CMediaEncoderBufferQueues.h"

#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"
#include "support/streams/RecordingWriter.h"

#include <gmock/gmock.h>

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Drain(CMediaEncoderBufferQueues& queue)
{
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> block(65536);
    for (;;) {
        int32_t length = int32_t(block.size());
        const MediaEncoderBufferType type = queue.ReadData(block.data(), length);
        bytes.insert(bytes.end(), block.begin(), block.begin() + std::max(length, 0));
        if (type == kMediaBufferEOD)
            return bytes;
    }
}

struct Demuxed {
    int32_t result = 0;
    std::vector<uint8_t> video;
    std::vector<uint8_t> audio;
};

// `blocks` is the size of the source queue's buffers.
Demuxed Demux(const fs::path& program, int32_t blocks = 65536)
{
    const CFileInfo described(TFSSpec::FromPOSIXPath(program.string()));
    CMediaDemuxerPS demuxer(&described, &described);
    const std::vector<uint8_t> bytes = ReadBytes(program);
    CMediaEncoderBufferQueues source(blocks, int32_t(bytes.size() / size_t(blocks) + 2),
                                     kMediaBufferMPEGSystem);
    CMediaEncoderBufferQueues video(600000, 60, kMediaBufferMPEGVideo);
    CMediaEncoderBufferQueues audio(6000, 4000, kMediaBufferMPEGAudio);
    source.WriteData(bytes.data(), int32_t(bytes.size()), kMediaBufferMPEGSystem, true);
    source.WriteEOD();
    demuxer.SetSrcQueues(&source);
    demuxer.SetDstQueues(&video);
    demuxer.SetDstAudioQueues(&audio);
    Demuxed out;
    out.result = demuxer.EncodeSelf();
    video.FlushWriteBuffer();
    video.WriteEOD();
    out.video = Drain(video);
    out.audio = Drain(audio);
    return out;
}

// A grainy 352x288 picture at 25 frames a second and a 440 Hz tone, made into `file` with `options`.
void MakeRecording(const fs::path& file, const std::string& options)
{
    ShellOutput("ffmpeg -v error -f lavfi -i testsrc2=size=352x288:rate=25,noise=alls=14:allf=t+u "
                "-f lavfi -i sine=frequency=440:sample_rate=48000 " +
                options + " " + Quoted(file.string()) + " 2>&1");
}

// A DVD stream that ffmpeg made with `options`, as its bytes and as the demultiplexer gives it whole.
struct DVDRecording {
    std::vector<uint8_t> bytes;
    Demuxed clean;
};

DVDRecording MakeDVDRecording(const fs::path& file, const std::string& options)
{
    MakeRecording(file, options);
    DVDRecording made{ReadBytes(file), Demux(file)};
    EXPECT_EQ(made.bytes.size() % 2048, 0u);
    EXPECT_EQ(made.clean.result, 0);
    return made;
}

// The damaged bytes, written into `file`, give what the whole stream gave, however the source queue cuts
// them; each buffer of the queue takes a page, so the smallest cuts are few bytes, not one.
void ExpectAsWholeWhereverCut(const fs::path& file, const std::vector<uint8_t>& damaged, const Demuxed& clean)
{
    WriteBytes(file, damaged);
    for (const int32_t blocks : {5, 11, 4096, 65536}) {
        SCOPED_TRACE(blocks);
        const Demuxed out = Demux(file, blocks);
        EXPECT_EQ(out.result, 0);
        EXPECT_TRUE(out.video == clean.video);
        EXPECT_TRUE(out.audio == clean.audio);
    }
}

}  // namespace

// ffmpeg's DVD streams put every sound frame header where packets happen to end; at 640 kbit/s an AC-3
// header is cut after a few bytes within the first seconds, and the frame must still come through.
TEST(CMediaDemuxerPS, ADVDStreamComesOutWholeInEverySoundFormat)
{
    StartThreadLayer();
    TempFolder folder;
    struct Case {
        const char* name;
        const char* codec;
        const char* extract;  // how ffmpeg writes the sound as we give it
    };
    const Case cases[] = {
        {"ac3", "-c:a ac3 -b:a 640k", "-c copy -f ac3"},
        {"mp2", "-c:a mp2 -b:a 384k", "-c copy -f mp2"},
        {"lpcm", "-c:a pcm_dvd", "-f s16be"},
        // 24-bit samples come packed in groups that straddle packets, and leave plain.
        {"lpcm24", "-c:a pcm_dvd -sample_fmt s32", "-f s24be"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path program = folder / (std::string(c.name) + ".mpg");
        MakeRecording(program, "-t 5 -c:v mpeg2video -b:v 3000k -g 12 " + std::string(c.codec) +
                                   " -ar 48000 -ac 2 -f dvd -muxrate 10080k -packetsize 2048");
        const Demuxed out = Demux(program);
        ASSERT_EQ(out.result, 0);

        const fs::path pictures = folder / (std::string(c.name) + ".m2v");
        const fs::path sound = folder / (std::string(c.name) + ".sound");
        ShellOutput("ffmpeg -v error -i " + Quoted(program.string()) + " -map 0:v -c copy -f mpeg2video " +
                    Quoted(pictures.string()) + " -map 0:a " + c.extract + " " + Quoted(sound.string()) +
                    " 2>&1");
        EXPECT_TRUE(out.video == ReadBytes(pictures));
        const std::vector<uint8_t> expected = ReadBytes(sound);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(out.audio.size(), expected.size());
        EXPECT_TRUE(out.audio == expected);
    }
}

// A source that stops inside a packet was cut: it must not pass for a whole stream.
TEST(CMediaDemuxerPS, AStreamCutInsideAPacketIsAnError)
{
    StartThreadLayer();
    TempFolder folder;
    const fs::path whole = folder / "whole.mpg";
    MakeRecording(whole, "-t 2 -c:v mpeg1video -b:v 1500k -c:a mp2 -f mpeg");
    std::vector<uint8_t> bytes = ReadBytes(whole);
    ASSERT_GT(bytes.size(), 100000u);
    EXPECT_EQ(Demux(whole).result, 0);
    bytes.resize(bytes.size() * 2 / 3 + 701);
    const fs::path cut = folder / "cut.mpg";
    WriteBytes(cut, bytes);
    EXPECT_NE(Demux(cut).result, 0);
}

TEST(CMediaDemuxerPS, ASecondSoundStreamIsPassedOverAndEveryGOPIsKept)
{
    StartThreadLayer();
    TempFolder folder;
    const fs::path program = folder / "two-sounds.mpg";
    ShellOutput(
        "ffmpeg -v error -f lavfi -i testsrc2=size=720x480:rate=30000/1001,noise=alls=18:allf=t+u "
        "-f lavfi -i sine=frequency=440:sample_rate=48000 -f lavfi -i sine=frequency=880:sample_rate=48000 "
        "-t 4 -map 0 -map 1 -map 2 -c:v mpeg2video -b:v 5000k -g 15 -bf 2 -c:a mp2 -b:a 192k -f vob " +
        Quoted(program.string()) + " 2>&1");
    const CFileInfo described(TFSSpec::FromPOSIXPath(program.string()));
    ASSERT_TRUE(described.HasAudio());
    CMediaDemuxerPS demuxer(&described, &described);
    EXPECT_EQ(demuxer.GetAudioStreamID(), 0xC0);

    const Demuxed out = Demux(program);
    ASSERT_EQ(out.result, 0);

    const fs::path es = folder / "source.m2v";
    ShellOutput("ffmpeg -v error -i " + Quoted(program.string()) + " -map 0:v -c copy -f mpeg2video " +
                Quoted(es.string()) + " 2>&1");
    const size_t sourceGOPs = StartCodes(ReadBytes(es), 0xB8).size();
    const std::vector<uint8_t>& pictures = out.video;
    // All but perhaps the first, which may start before its sound; the last one too.
    EXPECT_GE(StartCodes(pictures, 0xB8).size() + 1, sourceGOPs);
    EXPECT_EQ(StartCodes(pictures, 0x00).size() % 15, StartCodes(ReadBytes(es), 0x00).size() % 15);

    // The sound is the first stream's, frame for frame.
    const fs::path first = folder / "first.mp2";
    ShellOutput("ffmpeg -v error -i " + Quoted(program.string()) + " -map 0:a:0 -c copy -f mp2 " +
                Quoted(first.string()) + " 2>&1");
    const std::vector<uint8_t>& sound = out.audio;
    const std::vector<uint8_t> expected = ReadBytes(first);
    ASSERT_GT(sound.size(), expected.size() * 8 / 10);
    EXPECT_NE(std::search(expected.begin(), expected.end(), sound.begin(), sound.begin() + 4096),
              expected.end());
}

// A recording damaged between its packs gives what the whole one gives, however its source queue cuts
// it: the junk holds 00 00 and 01 but never together, and every start code straddles some cut.
TEST(CMediaDemuxerPS, JunkBetweenPacksIsPassedOverWhereverTheSourceIsCut)
{
    StartThreadLayer();
    TempFolder folder;
    const auto [bytes, clean] =
        MakeDVDRecording(folder / "whole.mpg",
                         "-t 1 -c:v mpeg2video -b:v 1500k -c:a mp2 -f dvd -muxrate 10080k -packetsize 2048");
    ASSERT_GT(clean.video.size(), 50000u);
    ASSERT_GT(clean.audio.size(), 5000u);

    constexpr uint8_t kJunk[] = {0x00, 0x00, 0xFF, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x01};
    std::vector<uint8_t> damaged;
    for (size_t pack = 0; pack * 2048 < bytes.size(); ++pack) {
        if (pack % 5 == 1)
            for (size_t i = 0; i < pack * 37 % 3000 + 1; ++i)
                damaged.push_back(kJunk[i % std::size(kJunk)]);
        damaged.insert(damaged.end(), bytes.begin() + std::ptrdiff_t(pack * 2048),
                       bytes.begin() + std::ptrdiff_t(pack * 2048 + 2048));
    }
    ExpectAsWholeWhereverCut(folder / "junk.mpg", damaged, clean);
}

// A packet's length is a claim that the next start code bears out: one that a damaged length field says
// is longer runs on over the packs after it, or past the stream's end, and one of no length claims
// nothing. Each is read to where the next pack begins, and the stream gives what the whole one gives,
// however the source queue cuts it.
TEST(CMediaDemuxerPS, APacketWhoseLengthIsDamagedEndsWhereTheNextPackBegins)
{
    StartThreadLayer();
    TempFolder folder;
    const auto [bytes, clean] =
        MakeDVDRecording(folder / "whole.mpg", "-t 2 -c:v mpeg2video -b:v 3000k -c:a ac3 -f dvd");
    ASSERT_GT(clean.video.size(), 100000u);

    // The first packet of `id` from `from` on, by its start code.
    const auto packetAt = [&](uint8_t id, size_t from) {
        const uint8_t code[] = {0x00, 0x00, 0x01, id};
        return size_t(
            std::search(bytes.begin() + std::ptrdiff_t(from), bytes.end(), std::begin(code), std::end(code)) -
            bytes.begin());
    };
    struct Case {
        const char* name;
        size_t packet;
        uint16_t length;
    };
    const size_t lastVideo = packetAt(0xE0, bytes.size() - 6 * 2048);
    const Case cases[] = {
        {"video claiming the packs after it", packetAt(0xE0, bytes.size() / 2), 0xF000},
        {"video claiming more than the stream holds", lastVideo, 0xFFF0},
        {"video of no length", packetAt(0xE0, bytes.size() / 3), 0},
        {"sound claiming the packs after it", packetAt(0xBD, bytes.size() / 2), 0x9000},
        {"padding claiming the packs after it", packetAt(0xBE, bytes.size() / 4), 0xC000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(c.packet + 6, bytes.size());
        std::vector<uint8_t> damaged = bytes;
        damaged[c.packet + 4] = uint8_t(c.length >> 8);
        damaged[c.packet + 5] = uint8_t(c.length);
        ExpectAsWholeWhereverCut(folder / "damaged.mpg", damaged, clean);
    }
}
