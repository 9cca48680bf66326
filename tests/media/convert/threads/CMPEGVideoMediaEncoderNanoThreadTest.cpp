/*
 * Runs raw 4:2:2 pictures through a real graph of file producer, MPEG video encoder and collecting
 * consumer, then judges the coded stream with ffmpeg and ffprobe. Footage is generated once as a
 * lossless reference, and the raw frames fed to the encoder are derived from it, so quality can be
 * measured against the same pictures. Queues link the threads: they are made first, handed to the
 * producer and encoder, and the last one is collected before the chain runs. The pause flag is
 * shared by the whole process, so a test that sets it must also clear it.
 */
#include "CodecChainTesting.h"

#include "core/types/TFSSpec.h"
#include "media/convert/UPauseEncoder.h"
#include "media/convert/settings/TMediaSettings.h"
#include "media/convert/threads/CFileProducer.h"
#include "media/convert/threads/CMPEGVideoMediaEncoderNano.h"
#include "platform/Errors.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Grainy footage of the target's size as a lossless reference, and the same pictures as raw packed
// 4:2:2, which a file producer hands over one frame a buffer.
struct Footage {
    fs::path reference;
    fs::path raw;
    int32_t frameBytes = 0;
};

// The file names are fixed, so a second call on the same folder uses the same two paths. Finish
// with one Footage before making the next.
Footage MakeFootage(const TempFolder& folder, int32_t width, int32_t height, const std::string& rate,
                    int32_t frames, const std::string& noise = "14")
{
    Footage footage;
    footage.reference = folder / "reference.mkv";
    footage.raw = folder / "frames.uyvy";
    // Packed 4:2:2 takes two bytes a pixel: 720x576 gives 829440 bytes a frame.
    footage.frameBytes = width * height * 2;
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // The noise changes from frame to frame, which keeps motion prediction from making the
    // pictures cheap to code.
    Ffmpeg("-f lavfi -i \"testsrc2=size=" + size + ":rate=" + rate + ",noise=alls=" + noise +
           ":allf=t+u\" -frames:v " + std::to_string(frames) + " -c:v ffv1 " +
           Quoted(footage.reference.string()));
    // The raw frames come from the reference, not from a second run of the generator, so both
    // files hold the same noise.
    Ffmpeg("-i " + Quoted(footage.reference.string()) + " -pix_fmt uyvy422 -f rawvideo " +
           Quoted(footage.raw.string()));
    return footage;
}

// Raw frames -> encoder -> consumer: the graph's error, the stream in `out`.
int32_t Encode(const Footage& footage, const TMediaSettingsVideo& video, std::vector<uint8_t>& out)
{
    CodecChain chain;
    const TFSSpec spec = TFSSpec::FromPOSIXPath(footage.raw.string());
    auto* frames = chain.Queue(footage.frameBytes, 8, kMediaBufferYUV422);
    auto* coded = chain.Queue(video.mSTDBufferSize, 10, kMediaBufferMPEGVideo);
    // The read size equals the queue's buffer size. If the two differed, the encoder would no
    // longer get one whole picture in each buffer.
    auto* producer = chain.Add(new CFileProducer(&spec, kMediaBufferYUV422, footage.frameBytes, 0, 0));
    producer->SetQueues(frames);
    auto* encoder = chain.Add(new CMPEGVideoMediaEncoderNano(video));
    encoder->SetSrcQueues(frames);
    encoder->SetDstQueues(coded);
    chain.Collect(coded);
    const int32_t error = chain.Run();
    // The output is taken even when the run failed, so check the returned error before using the
    // bytes.
    out = chain.Output();
    return error;
}

class MPEGVideoEncoderChain : public testing::Test {
protected:
    void SetUp() override { StartThreadLayer(); }
    // A failed ASSERT leaves a test's body at once, possibly while the pause is on. Clearing it
    // here keeps the next test's chain from being held.
    void TearDown() override { UPauseEncoder::SetIsPaused(false); }
    TempFolder fFolder;
};

// The second pass lays out the stream that the first measured, so encoding the same frames again must
// give the same bytes.
TEST_F(MPEGVideoEncoderChain, EachDiscsStreamDecodesAsTheSourceAndEncodesTheSameTwice)
{
    struct Case {
        const char* name;
        TMediaSettingsVideo video;
        const char* codec;
    };
    const std::vector<Case> cases = {
        {"DVD PAL",
         TMediaSettingsSystemDVD(kMediaSettingsVideoStandardPAL, kMediaSettingsAudioFormatMPEG, 48000, 2, 16)
             .mVideo,
         "mpeg2video"},
        {"SVCD NTSC", TMediaSettingsSystemSVCD(kMediaSettingsVideoStandardNTSC).mVideo, "mpeg2video"},
        {"VCD PAL",
         TMediaSettingsSystemVCD(kMediaSettingsVideoStandardPAL, static_cast<const CFileInfo*>(nullptr))
             .mVideo,
         "mpeg1video"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TMediaSettingsVideo& video = c.video;
        // The setting counts thousandths of a picture a second, so 25000 becomes 25; any other
        // value here is taken as the NTSC rate.
        const std::string rate = video.mFrameRate == 25000 ? "25" : "30000/1001";
        constexpr int32_t kFrames = 40;
        const Footage footage = MakeFootage(fFolder, video.mWidth, video.mHeight, rate, kFrames);
        std::vector<uint8_t> first;
        std::vector<uint8_t> second;
        ASSERT_EQ(Encode(footage, video, first), 0);
        ASSERT_EQ(Encode(footage, video, second), 0);
        // Comparing inside EXPECT_TRUE makes a failure print the two sizes instead of dumping both
        // streams.
        EXPECT_TRUE(first == second) << "pass 2 would not match pass 1: " << first.size() << " and "
                                     << second.size() << " bytes";

        const fs::path out = fFolder / "out.mpv";
        WriteBytes(out, first);
        auto probe = ProbeStream(out, "v");
        EXPECT_EQ(probe["codec_name"], c.codec);
        EXPECT_EQ(probe["width"], std::to_string(video.mWidth));
        EXPECT_EQ(probe["height"], std::to_string(video.mHeight));
        EXPECT_EQ(probe["nb_read_frames"], std::to_string(kFrames));
        EXPECT_EQ(DecodeErrors(out), "");
        // Grain is costly to code: the judge is ffmpeg's own encoder at the same rates and buffer.
        const fs::path theirs = fFolder / "theirs.mpv";
        FfmpegEncode(footage.reference, "null", video, theirs);
        const double psnr = PsnrAgainst(out, footage.reference, "null");
        const double theirPsnr = PsnrAgainst(theirs, footage.reference, "null");
        RecordProperty(std::string("PSNR ") + c.name,
                       std::to_string(psnr) + " (ffmpeg " + std::to_string(theirPsnr) + ")");
        // An absolute floor backs up the comparison below: if ffmpeg reached only 15 dB, 14.5 dB
        // would pass that one but fails here.
        EXPECT_GT(psnr, 20);
        EXPECT_GT(psnr, theirPsnr - 1);
    }
}

// A menu or slide is one picture that the player must hold in its decoder buffer whole: a picture too
// detailed for it is encoded again, more coarsely, until it fits.
TEST_F(MPEGVideoEncoderChain, AStillPictureFitsTheDecoderBuffer)
{
    struct Case {
        const char* name;
        int32_t format;
        int32_t width;
        int32_t height;
    };
    const std::vector<Case> cases = {
        {"DVD menu", kMediaSettingsVideoFormatMPEG2, 720, 576},
        {"Video CD slide", kMediaSettingsVideoFormatMPEG1, 352, 288},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TMediaSettingsVideoStillPicture video(
            c.format, kMediaSettingsVideoStandardPAL, c.width, c.height,
            c.format == kMediaSettingsVideoFormatMPEG2 ? 8000000 : 1150000, true);
        ASSERT_EQ(video.mGOPSize, 1);
        // Heavy grain leaves a picture that the first try cannot fit.
        const Footage footage = MakeFootage(fFolder, c.width, c.height, "25", 1, "60");
        std::vector<uint8_t> stream;
        ASSERT_EQ(Encode(footage, video, stream), 0);
        RecordProperty(std::string("Still bytes ") + c.name, std::to_string(stream.size()));
        // An almost empty stream would meet the upper limit below without holding a real picture.
        EXPECT_GT(stream.size(), 1000u);
        // The whole stream counts against the buffer, headers and end code included.
        EXPECT_LE(int64_t(stream.size()), video.mVBVBufferSize);
        // The checks above let the test go on after a failure, and end() - 4 is valid only with at
        // least four bytes.
        ASSERT_GE(stream.size(), 4u);
        const uint8_t end[4] = {0, 0, 1, 0xB7};
        EXPECT_TRUE(std::equal(end, end + 4, stream.end() - 4)) << "the still does not end its sequence";
        // The search range stops before the final four bytes, so the closing code is not found and
        // any hit is an extra one.
        EXPECT_FALSE(std::search(stream.begin(), stream.end() - 4, end, end + 4) != stream.end() - 4)
            << "two sequence end codes";
        const fs::path out = fFolder / "still.mpv";
        WriteBytes(out, stream);
        EXPECT_EQ(ProbeStream(out, "v")["nb_read_frames"], "1");
        EXPECT_EQ(DecodeErrors(out), "");
    }
}

// A cut-off last frame (a truncated intermediate file) is coded padded with black; the codec never reads
// past the bytes the buffer holds.
TEST_F(MPEGVideoEncoderChain, AShortLastFrameIsPaddedNotReadPast)
{
    const TMediaSettingsVideo video =
        TMediaSettingsSystemVCD(kMediaSettingsVideoStandardPAL, static_cast<const CFileInfo*>(nullptr))
            .mVideo;
    Footage footage = MakeFootage(fFolder, video.mWidth, video.mHeight, "25", 3);
    std::vector<uint8_t> bytes = ReadBytes(footage.raw);
    // Half a frame goes: at 352x288, three frames of 202752 bytes make 608256, and 506880 remain,
    // which is two and a half frames.
    bytes.resize(bytes.size() - size_t(footage.frameBytes) / 2);
    WriteBytes(footage.raw, bytes);
    std::vector<uint8_t> stream;
    ASSERT_EQ(Encode(footage, video, stream), 0);
    const fs::path out = fFolder / "out.mpv";
    WriteBytes(out, stream);
    EXPECT_EQ(ProbeStream(out, "v")["nb_read_frames"], "3");
    EXPECT_EQ(DecodeErrors(out), "");
    // The lower half of the last picture is black.
    const std::string luma = ShellOutput("ffprobe -v error -f lavfi -i \"movie=" + out.string() +
                                         ",crop=iw:ih/4:0:ih*3/4,signalstats\" -show_entries "
                                         "frame_tags=lavfi.signalstats.YAVG -of default=nw=1:nk=1");
    // ffprobe prints one average a frame, measured over the bottom quarter, well clear of the cut
    // at half height. Starting rfind at size - 2 skips the final newline: in "90\n88\n17\n" it
    // finds index 5, and the text from index 6 gives 17. Video black is luma 16, so 24 leaves some
    // room for coding error.
    EXPECT_LT(std::stod(luma.substr(luma.rfind('\n', luma.size() - 2) + 1)), 24);
}

// The chain is built here instead of through Encode because the test needs the queues' counters
// while the threads are running.
TEST_F(MPEGVideoEncoderChain, APauseHoldsTheChainAndResumingFinishesTheStream)
{
    const TMediaSettingsVideo video =
        TMediaSettingsSystemDVD(kMediaSettingsVideoStandardPAL, kMediaSettingsAudioFormatMPEG, 48000, 2, 16)
            .mVideo;
    constexpr int32_t kFrames = 75;
    const Footage footage = MakeFootage(fFolder, video.mWidth, video.mHeight, "25", kFrames);
    CodecChain chain;
    const TFSSpec spec = TFSSpec::FromPOSIXPath(footage.raw.string());
    auto* frames = chain.Queue(footage.frameBytes, 8, kMediaBufferYUV422);
    auto* coded = chain.Queue(video.mSTDBufferSize, 10, kMediaBufferMPEGVideo);
    auto* producer = chain.Add(new CFileProducer(&spec, kMediaBufferYUV422, footage.frameBytes, 0, 0));
    producer->SetQueues(frames);
    auto* encoder = chain.Add(new CMPEGVideoMediaEncoderNano(video));
    encoder->SetSrcQueues(frames);
    encoder->SetDstQueues(coded);
    chain.Collect(coded);
    ASSERT_EQ(chain.Start(), 0);
    // Waiting for ten frames to be read makes sure the encoder is at work before the pause; 60
    // limits the wait.
    ASSERT_TRUE(ServeUntil([&] { return frames->GetTotalBytesRead() >= 10LL * footage.frameBytes; }, 60));
    UPauseEncoder::SetIsPaused(true);
    // The unit of work under way finishes; after that nothing moves.
    ServeUntil([] { return false; }, 1.0);
    const int64_t read = frames->GetTotalBytesRead();
    const int64_t written = coded->GetTotalBytesWritten();
    ServeUntil([] { return false; }, 0.5);
    EXPECT_EQ(frames->GetTotalBytesRead(), read);
    EXPECT_EQ(coded->GetTotalBytesWritten(), written);
    // Unchanged counters would also be seen after the last frame. Fewer than 75 frames read shows
    // that the pause, not the end of the input, stopped the chain.
    EXPECT_LT(read, int64_t(kFrames) * footage.frameBytes);

    // The pause must be lifted before the wait, or the held chain could not reach its end.
    UPauseEncoder::SetIsPaused(false);
    ASSERT_TRUE(chain.WaitForEnd());
    EXPECT_EQ(chain.Error(), 0);
    const fs::path out = fFolder / "out.m2v";
    WriteBytes(out, chain.Output());
    // The exact count shows that no frame was lost or coded twice across the pause.
    EXPECT_EQ(ProbeStream(out, "v")["nb_read_frames"], std::to_string(kFrames));
}

}  // namespace
