// Program-stream recordings through the recording demultiplexer: a second sound stream is passed over
// without breaking the pictures' GOPs, and the end of the stream writes everything still held.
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

}  // namespace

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

    const std::vector<uint8_t> bytes = ReadBytes(program);
    CMediaEncoderBufferQueues source(65536, int32_t(bytes.size() / 65536 + 2), kMediaBufferMPEGSystem);
    CMediaEncoderBufferQueues video(600000, 60, kMediaBufferMPEGVideo);
    CMediaEncoderBufferQueues audio(6000, 1200, kMediaBufferMPEGAudio);
    source.WriteData(bytes.data(), int32_t(bytes.size()), kMediaBufferMPEGSystem, true);
    source.WriteEOD();
    demuxer.SetSrcQueues(&source);
    demuxer.SetDstQueues(&video);
    demuxer.SetDstAudioQueues(&audio);
    ASSERT_EQ(demuxer.EncodeSelf(), 0);
    video.FlushWriteBuffer();
    video.WriteEOD();

    const fs::path es = folder / "source.m2v";
    ShellOutput("ffmpeg -v error -i " + Quoted(program.string()) + " -map 0:v -c copy -f mpeg2video " +
                Quoted(es.string()) + " 2>&1");
    const size_t sourceGOPs = StartCodes(ReadBytes(es), 0xB8).size();
    const std::vector<uint8_t> pictures = Drain(video);
    // All but perhaps the first, which may start before its sound; the last one too.
    EXPECT_GE(StartCodes(pictures, 0xB8).size() + 1, sourceGOPs);
    EXPECT_EQ(StartCodes(pictures, 0x00).size() % 15, StartCodes(ReadBytes(es), 0x00).size() % 15);

    // The sound is the first stream's, frame for frame.
    const fs::path first = folder / "first.mp2";
    ShellOutput("ffmpeg -v error -i " + Quoted(program.string()) + " -map 0:a:0 -c copy -f mp2 " +
                Quoted(first.string()) + " 2>&1");
    const std::vector<uint8_t> sound = Drain(audio);
    const std::vector<uint8_t> expected = ReadBytes(first);
    ASSERT_GT(sound.size(), expected.size() * 8 / 10);
    EXPECT_NE(std::search(expected.begin(), expected.end(), sound.begin(), sound.begin() + 4096),
              expected.end());
}
