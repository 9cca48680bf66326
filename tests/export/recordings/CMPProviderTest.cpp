/*
 * Writes short recordings with ffmpeg, pulls their frames out through CMPDataSource and
 * CMPProvider, and judges the result by ffprobe's own count. FramesOf is the shared path: open the
 * file, start the provider on one stream, go to the beginning and read until no frame comes. The
 * whole and the damaged recordings both go through it. The tests of refused files and of marks and
 * silent frames work on the two classes directly.
 */
#include "export/recordings/CMPProvider.h"
#include "RecordingFixtures.h"
#include "core/LException.h"
#include "export/recordings/CMPDataSource.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace recording_fixtures;
namespace fs = std::filesystem;

namespace {

struct StreamCase {
    const char* name;
    RecordingSpec spec;
    uint32_t videoCodec;
};

int FramesOf(const Recording& recording, uint32_t type, int32_t pid, int32_t* keys = nullptr)
{
    CMPDataSource source;
    EXPECT_EQ(source.InitWithFile(TFSSpec::FromPOSIXPath(recording.ts.string())), 0);
    CMPProvider provider(nullptr);
    EXPECT_EQ(provider.InitWithDataSource(&source, type, pid), 0);
    provider.Reset();
    provider.SetMark(0);
    int frames = 0;
    int32_t length = 0, kind = 0;
    // Only neighbouring stamps are compared, and only for being different: two of the fixtures use
    // B-frames, whose stamps can step back in stream order.
    int64_t pts = 0, last = -1;
    while (provider.NextFrame(length, pts, kind, false) != nullptr) {
        EXPECT_GT(length, 0);
        EXPECT_NE(pts, last) << "frame " << frames << " repeats a time stamp";
        last = pts;
        // Adds to the caller's count without clearing it, so the caller starts from zero.
        if (keys != nullptr && kind == kFrameWithHeaders)
            ++*keys;
        ++frames;
    }
    return frames;
}

}  // namespace

// Every picture of the stream comes out, the last one too, and as many sound frames as ffprobe reads.
TEST(CMPProvider, HandsOutEveryFrameThatFfprobeCounts)
{
    RecordingSpec mpeg2;
    mpeg2.size = "352x240";
    mpeg2.seconds = 3;
    mpeg2.captions = false;
    const StreamCase cases[] = {
        {"h264", H264WithMP2(3), esx::kH264Video},
        {"mpeg4", MPEG4WithMP2(3), esx::kMPEG4Video},
        {"mpeg2", mpeg2, esx::kMPEGVideo},
    };
    TempFolder folder;
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Recording recording = WriteRecording(folder.Path(), c.name, c.spec);
        int32_t keys = 0;
        // CountFrames gives -1 when ffprobe prints nothing, which no frame count here can equal,
        // so a stream ffprobe cannot find fails the test.
        EXPECT_EQ(FramesOf(recording, c.videoCodec, recording.videoPID, &keys),
                  CountFrames(recording.ts, "v:0"));
        EXPECT_GE(keys, 1);
        EXPECT_EQ(FramesOf(recording, esx::kMPEGAudio, recording.audioPID), CountFrames(recording.ts, "a:0"));
    }
}

TEST(CMPProvider, RefusesWhatIsNoTransportStream)
{
    TempFolder folder;
    const fs::path shortFile = folder.Path() / "short.ts";
    // Two whole packets of 188 bytes and 135 bytes of a third. The sync byte stands at 0 and 188
    // but not at 376.
    std::vector<uint8_t> bytes(511, 0);
    bytes[0] = 0x47;
    bytes[188] = 0x47;
    WriteBytes(shortFile, bytes);
    const fs::path unsynced = folder.Path() / "unsynced.ts";
    // Ten packets long, so length is no reason to refuse it; assign also clears the sync byte set
    // at 188 before.
    bytes.assign(188 * 10, 0);
    bytes[0] = 0x47;
    WriteBytes(unsynced, bytes);
    for (const fs::path& file : {shortFile, unsynced, folder.Path() / "missing.ts"}) {
        CMPDataSource source;
        EXPECT_EQ(source.InitWithFile(TFSSpec::FromPOSIXPath(file.string())), -50) << file;
    }
}

// A recording cut short, with packets lost and bytes flipped, still ends: frames come out in order and
// a loss of frame boundaries is an error, never a hang or a read past the data.
TEST(CMPProvider, DamagedRecordingsEndOrFailCleanly)
{
    TempFolder folder;
    const Recording recording = WriteRecording(folder.Path(), "whole", H264WithMP2(3));
    const int whole = CountFrames(recording.ts, "v:0");
    for (Damage damage :
         {Damage::kCut, Damage::kDroppedPackets, Damage::kFlippedBytes, Damage::kDroppedPicture}) {
        SCOPED_TRACE(int(damage));
        const fs::path damaged = folder.Path() / "damaged.ts";
        DamageRecording(recording.ts, damaged, damage, 0.5);
        // Only the path changes; the stream's PID is still that of the whole recording.
        Recording copy = recording;
        copy.ts = damaged;
        try {
            const int frames = FramesOf(copy, esx::kH264Video, recording.videoPID);
            // About what ffmpeg's reader finds in the same bytes: damage costs the pictures it hits.
            EXPECT_LE(frames, whole + 1);
            // If ffprobe counts 60 pictures in the damaged file, 57 pass and 56 do not.
            EXPECT_GE(frames, CountFrames(damaged, "v:0") - 3);
        } catch (const LException& failure) {
            EXPECT_EQ(failure.GetErrorCode(), -50);
        }
    }
}

TEST(CMPProvider, MarksAndRepeats)
{
    TempFolder folder;
    const Recording recording = WriteRecording(folder.Path(), "marks", H264WithMP2(1));
    CMPDataSource source;
    ASSERT_EQ(source.InitWithFile(TFSSpec::FromPOSIXPath(recording.ts.string())), 0);
    CMPProvider audio(nullptr);
    ASSERT_EQ(audio.InitWithDataSource(&source, esx::kMPEGAudio, recording.audioPID), 0);
    EXPECT_EQ(audio.SetMark(-5), 0);
    EXPECT_EQ(audio.SetMark(audio.GetLength() + 1000), audio.GetLength());
    // A mark inside a packet goes back to the packet's start: 571 becomes 564. The two marks
    // before it are held to the range from 0 to the length.
    EXPECT_EQ(audio.SetMark(188 * 3 + 7), 188 * 3);
    audio.Reset();
    audio.SetMark(0);
    int32_t length = 0, kind = 0;
    int64_t pts = 0;
    // Silence is like the last frame read: there is none before the first.
    EXPECT_EQ(audio.NextFrame(length, pts, kind, true), nullptr);
    // The refused silent frame must not move the mark, or the next read would miss the first
    // frame.
    EXPECT_EQ(audio.GetMark(), 0);
    const uint8_t* frame = audio.NextFrame(length, pts, kind, false);
    ASSERT_NE(frame, nullptr);
    // Copied, so the comparison holds even if the next call reuses the frame's memory.
    const std::vector<uint8_t> header(frame, frame + 4);
    const uint8_t* silent = audio.NextFrame(length, pts, kind, true);
    ASSERT_NE(silent, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(silent, silent + 4), header);
    // After the four header bytes all is zero: a frame of 576 bytes has 572 zeros.
    EXPECT_EQ(std::count(silent + 4, silent + length, 0), length - 4);
    CMPProvider none(nullptr);
    EXPECT_EQ(none.InitWithDataSource(nullptr, esx::kMPEGAudio, 0x101), -50);
}
