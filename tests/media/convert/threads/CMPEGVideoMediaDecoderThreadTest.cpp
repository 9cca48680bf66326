/*
 * Decodes MPEG-2 video made by ffmpeg or mpeg2enc, fits it to a DVD target and encodes it again,
 * then checks frame count, format and picture with ffprobe and PSNR. Transcode builds the whole
 * graph of producer, decoder, encoder and consumer and runs it to its end. Two tests go around it:
 * one calls the decoder's read and write steps directly, without threads, to play a codec that
 * drops pictures, and one starts the graph itself to cancel it midway. The decoder is told about
 * its input through a hand-filled Source, which has to describe the stream that the test has just
 * generated.
 */
#include "CodecChainTesting.h"

#include "core/types/TFSSpec.h"
#include "media/convert/probe/CFileInfo.h"
#include "media/convert/settings/TMediaSettings.h"
#include "media/convert/threads/CFileProducer.h"
#include "media/convert/threads/CMPEGVideoMediaDecoder.h"
#include "media/convert/threads/CMPEGVideoMediaEncoderNano.h"
#include "platform/Errors.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Frame durations in ticks of a 90 kHz clock: 90000 / 25 = 3600, and 90000 * 1001 / 30000 = 3003.
constexpr int32_t kPALFrame = 3600;
constexpr int32_t kNTSCFrame = 3003;

// The defaults describe progressive PAL at 4:3, so Source{} fits any plain 720x576 stream at 25
// frames a second. The tables fill it by position, as in {704, 576}, so the order of the fields
// matters.
struct Source {
    int32_t width = 720;
    int32_t height = 576;
    double aspect = 4.0 / 3.0;
    int32_t frameDuration = kPALFrame;
    bool interlaced = false;
};

// Stands in for a probe of the file: the decoder learns size, aspect, rate and interlacing from
// here.
FileMediaInfo InfoOf(const Source& source)
{
    FileMediaInfo info;
    info.mHasVideo = 1;
    info.mIsMPEG = 1;
    info.mVideo.mWidth = source.width;
    info.mVideo.mHeight = source.height;
    info.mVideo.mDisplayAspect = source.aspect;
    info.mVideo.mFrameDuration = source.frameDuration;
    info.mVideo.mInterlaced = source.interlaced ? 1 : 0;
    return info;
}

// An MPEG-2 elementary stream through file producer -> decoder -> DVD encoder -> consumer, written to
// `out`: the graph's error.
int32_t Transcode(const fs::path& stream, const Source& source, const TMediaSettingsSystem& settings,
                  const fs::path& out, CMediaCancelCheck* cancel = nullptr)
{
    CodecChain chain;
    const TFSSpec spec = TFSSpec::FromPOSIXPath(stream.string());
    const TMediaSettingsVideo& video = settings.mVideo;
    auto* elementary = chain.Queue(CFileProducer::kDefaultReadSize, 20, kMediaBufferMPEGVideo);
    // Sized by the target and not by the source, since pictures are already fitted when they enter
    // this queue. Packed 4:2:2 takes two bytes a pixel, so a PAL frame is 720 * 576 * 2 = 829440
    // bytes.
    auto* frames = chain.Queue(video.mWidth * video.mHeight * 2, 8, kMediaBufferYUV422);
    auto* coded = chain.Queue(video.mSTDBufferSize, 10, kMediaBufferMPEGVideo);
    auto* producer =
        chain.Add(new CFileProducer(&spec, kMediaBufferMPEGVideo, CFileProducer::kDefaultReadSize, 0, 0));
    producer->SetQueues(elementary);
    // The two durations are the source's and the target's; their ratio decides how many frames
    // come out. The target's rate is in thousandths of a frame per second: 90000000 / 25000 =
    // 3600.
    auto* decoder =
        chain.Add(new CMPEGVideoMediaDecoder(InfoOf(source), settings, nullptr, source.frameDuration,
                                             90000000 / video.mFrameRate, kMediaBufferYUV422, false));
    decoder->SetSrcQueues(elementary);
    decoder->SetDstQueues(frames);
    decoder->SetDryRun(false);
    decoder->SetDestIsWideScreen(video.mAspect16x9);
    auto* encoder = chain.Add(new CMPEGVideoMediaEncoderNano(video));
    encoder->SetSrcQueues(frames);
    encoder->SetDstQueues(coded);
    chain.Collect(coded);
    if (cancel)
        chain.SetCancelCheck(cancel);
    const int32_t error = chain.Run();
    // Written whatever the error is, so a test has to check the returned value before it judges
    // the file.
    WriteBytes(out, chain.Output());
    return error;
}

// The constructor asks for sound settings too, but no graph here carries sound; the tests vary the
// video standard alone.
TMediaSettingsSystemDVD DVD(int32_t standard)
{
    return TMediaSettingsSystemDVD(standard, kMediaSettingsAudioFormatMPEG, 48000, 2, 16);
}

class MPEGVideoDecoderChain : public testing::Test {
protected:
    void SetUp() override { StartThreadLayer(); }
    TempFolder fFolder;
};

// Each source is grainy footage; the output's frame count, size and rate are judged by ffprobe, its
// picture by ffmpeg's PSNR against the source fitted to the target the same way.
TEST_F(MPEGVideoDecoderChain, PicturesAreFittedToTheTargetAndCountedInTheTargetsRate)
{
    struct Case {
        const char* name;
        std::string size;
        std::string rate;
        double seconds;
        // Pasted into the ffmpeg command right after -aspect, so it can bring further options
        // along, as the interlaced case does.
        std::string aspect;
        Source source;
        int32_t standard;
        // Counted at the target's rate: 3 s at 25 are 75 pictures, and 75 * 6 / 5 = 90 frames in
        // NTSC.
        int32_t expectedFrames;
        // The filter null passes the source through unchanged. An empty string skips the PSNR, for
        // the case where the rate changes and output frames no longer pair with source pictures
        // one to one.
        std::string referenceFilter;  // how the source is fitted to the target, for the PSNR
    };
    // The fitted sizes follow from the shapes. 704 columns leave 16 spare, 8 on each side. A 16:9
    // picture on a 4:3 screen keeps 576 * (4/3) / (16/9) = 432 lines, with (576 - 432) / 2 = 72
    // black ones above and below.
    const std::vector<Case> cases = {
        {"PAL at PAL size", "720x576", "25", 2, "4:3", {}, kMediaSettingsVideoStandardPAL, 50, "null"},
        {"704 columns padded to 720, not scaled",
         "704x576",
         "25",
         2,
         "4:3",
         {704, 576},
         kMediaSettingsVideoStandardPAL,
         50,
         "pad=720:576:8:0:black"},
        {"16:9 letterboxed into 4:3",
         "720x576",
         "25",
         2,
         "16:9",
         {720, 576, 16.0 / 9.0},
         kMediaSettingsVideoStandardPAL,
         50,
         "scale=720:432,pad=720:576:0:72:black"},
        {"interlaced PAL keeps its fields",
         "720x576",
         "25",
         2,
         "4:3 -flags +ildct+ilme -top 1",
         {720, 576, 4.0 / 3.0, kPALFrame, true},
         kMediaSettingsVideoStandardPAL,
         50,
         "null"},
        // 25 to 29.97 frames a second: 6 output frames for every 5 pictures.
        {"25 fps into NTSC", "720x576", "25", 3, "4:3", {}, kMediaSettingsVideoStandardNTSC, 90, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path source = fFolder / "source.m2v";
        const fs::path out = fFolder / "out.m2v";
        // Two B pictures between references make the coded order differ from the display order, so
        // the decoder also has to put the pictures back in sequence.
        Ffmpeg(GrainySource(c.size, c.rate) + " -t " + std::to_string(c.seconds) +
               " -c:v mpeg2video -b:v 8M -g 12 -bf 2 -aspect " + c.aspect + " " + Quoted(source.string()));
        const TMediaSettingsSystemDVD settings = DVD(c.standard);
        ASSERT_EQ(Transcode(source, c.source, settings, out), 0);

        auto probe = ProbeStream(out, "v");
        EXPECT_EQ(probe["codec_name"], "mpeg2video");
        EXPECT_EQ(probe["width"], std::to_string(settings.mVideo.mWidth));
        EXPECT_EQ(probe["height"], std::to_string(settings.mVideo.mHeight));
        EXPECT_EQ(probe["r_frame_rate"],
                  c.standard == kMediaSettingsVideoStandardPAL ? "25/1" : "30000/1001");
        EXPECT_EQ(probe["display_aspect_ratio"], "4:3");
        EXPECT_EQ(probe["nb_read_frames"], std::to_string(c.expectedFrames));
        EXPECT_EQ(DecodeErrors(out), "");
        // Expected for progressive sources as well: the field order comes from the target's
        // settings, not from the input.
        EXPECT_EQ(probe["field_order"], settings.mVideo.mTopFieldFirst ? "tt" : "bb")
            << "a DVD is interlaced";
        if (!c.referenceFilter.empty()) {
            const double psnr = PsnrAgainst(out, source, c.referenceFilter);
            RecordProperty(std::string("PSNR ") + c.name, std::to_string(psnr));
            // Fine grain makes the comparison strict, as a picture that is shifted or scaled
            // differently no longer lines up with the reference.
            EXPECT_GT(psnr, 30) << "the picture is not the source's, fitted";
        }
    }
}

// Soft 3:2 pull-down: a 23.976 film coded with repeat-first-field on every other picture plays at 29.97,
// four pictures making five frames.
TEST_F(MPEGVideoDecoderChain, RepeatFirstFieldTurnsFourFilmPicturesIntoFiveFrames)
{
    const fs::path source = fFolder / "pulldown.m2v";
    const fs::path out = fFolder / "out.m2v";
    // A pipeline, because mpeg2enc does the coding: its -p sets the pull-down flags, and -F 1
    // declares 24000/1001 pictures a second.
    ShellOutput("ffmpeg -nostdin -v error " + GrainySource("720x480", "24000/1001") +
                " -t 2 -pix_fmt yuv420p -f yuv4mpegpipe - | mpeg2enc -v 0 -f 8 -F 1 -p -a 2 -o " +
                Quoted(source.string()));
    // Coded pictures, not the frames they are shown as. A multiple of four keeps the 5/4 below a
    // whole number: 48 pictures give 60 frames.
    const int32_t pictures = CountPictures(ReadBytes(source));
    ASSERT_EQ(pictures % 4, 0);
    // The duration is that of a shown frame at 29.97, although the film has fewer pictures. The
    // repeat flags make up the difference: 2 + 3 + 2 + 3 fields are ten, or five frames.
    Source film{720, 480, 4.0 / 3.0, kNTSCFrame, false};
    ASSERT_EQ(Transcode(source, film, DVD(kMediaSettingsVideoStandardNTSC), out), 0);
    EXPECT_EQ(ProbeStream(out, "v")["nb_read_frames"], std::to_string(pictures * 5 / 4));
    EXPECT_EQ(DecodeErrors(out), "");
}

// A stream cut at its second GOP starts with an open GOP whose leading B pictures refer to a picture
// that is not there. They still take their place in time, so the output keeps one frame for each
// coded picture (sound stays in step), and none of them is an empty picture.
TEST_F(MPEGVideoDecoderChain, AnOpenGOPAtTheStartKeepsItsLeadingPicturesPlace)
{
    const fs::path whole = fFolder / "whole.m2v";
    const fs::path cut = fFolder / "cut.m2v";
    const fs::path out = fFolder / "out.m2v";
    // The minus in front of cgop turns closed GOPs off, so the B pictures at the start of a later
    // GOP may refer back to the GOP before.
    Ffmpeg(GrainySource("720x576", "25") + " -t 2 -c:v mpeg2video -b:v 8M -g 12 -bf 2 -flags -cgop " +
           Quoted(whole.string()));
    std::vector<uint8_t> bytes = ReadBytes(whole);
    // The second sequence header starts the second GOP.
    size_t second = 0;
    // The stream's first sequence header begins at offset 0. Starting at 4 steps over its start
    // code 00 00 01 B3, so the first match is already the second header.
    for (size_t i = 4, seen = 0; i + 3 < bytes.size(); ++i)
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] == 0xB3 && ++seen == 1) {
            second = i;
            break;
        }
    // A match cannot lie below offset 4, so 0 means that no second header was found.
    ASSERT_GT(second, 0u);
    bytes.erase(bytes.begin(), bytes.begin() + std::ptrdiff_t(second));
    WriteBytes(cut, bytes);
    // Counted after the cut, so the leading B pictures are included in the number of frames
    // expected.
    const int32_t pictures = CountPictures(bytes);

    ASSERT_EQ(Transcode(cut, Source{}, DVD(kMediaSettingsVideoStandardPAL), out), 0);
    EXPECT_EQ(ProbeStream(out, "v")["nb_read_frames"], std::to_string(pictures));
    // The first frame stands for the leading pictures: it is the GOP's I picture, not black.
    const std::string luma =
        ShellOutput("ffprobe -v error -f lavfi -i \"movie=" + out.string() +
                    ",signalstats\" -read_intervals %+#1 -show_entries frame_tags=lavfi.signalstats.YAVG "
                    "-of default=nw=1:nk=1");
    // Black has a luma of 16 in video range, so an average above 40 cannot come from a blank
    // frame.
    EXPECT_GT(std::stod(luma), 40) << "the first frame is empty";
}

// The same stream, with a codec that drops the leading pictures instead of handing them over blank:
// the first picture it does hand over is written for them as well.
TEST_F(MPEGVideoDecoderChain, LeadingPicturesThatTheCodecDropsAreStoodInFor)
{
    const fs::path whole = fFolder / "whole.m2v";
    Ffmpeg(GrainySource("720x576", "25") + " -t 1 -c:v mpeg2video -b:v 8M -g 12 -bf 2 -flags -cgop " +
           Quoted(whole.string()));
    std::vector<uint8_t> bytes = ReadBytes(whole);
    size_t second = 0;
    // The same search as in the test before; here the loop ends by itself once an offset is set.
    for (size_t i = 4; i + 3 < bytes.size() && !second; ++i)
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] == 0xB3)
            second = i;
    ASSERT_GT(second, 0u);
    bytes.erase(bytes.begin(), bytes.begin() + std::ptrdiff_t(second));

    const TMediaSettingsSystemDVD settings = DVD(kMediaSettingsVideoStandardPAL);
    // There is no chain and no thread here: the test plays the producer by queueing the whole
    // stream as one buffer, followed by the end mark.
    CMediaEncoderBufferQueues source(int32_t(bytes.size()), 2, kMediaBufferMPEGVideo);
    source.WriteData(bytes.data(), int32_t(bytes.size()), kMediaBufferMPEGVideo, true);
    source.WriteEOD();
    // Nothing empties this queue during the test, so it needs room for the four frames that are
    // expected in the end.
    CMediaEncoderBufferQueues frames(720 * 576 * 2, 16, kMediaBufferYUV422);
    // Declared after the two queues it is connected to, so it is destroyed before them.
    CMPEGVideoMediaDecoder decoder(InfoOf(Source{}), settings, nullptr, kPALFrame, kPALFrame,
                                   kMediaBufferYUV422, false);
    decoder.SetSrcQueues(&source);
    decoder.SetDstQueues(&frames);
    std::vector<uint8_t> read(4096);
    // Plays the codec asking for its first input. This has to come before any picture is handed
    // over, because the leading pictures are counted from the bytes read: two, as -bf 2 asked for.
    ASSERT_EQ(decoder.DecoderRead(read.data(), int32_t(read.size())), int32_t(read.size()));
    EXPECT_EQ(decoder.GetLeadingPictures(), 2);

    // The content is a flat grey and does not matter, since the test counts frames. The record
    // below points into this memory, so it has to live until the last call.
    std::vector<uint8_t> picture(720 * 576 * 2, 0x80);
    MKDLWriteFrameCallbackData record;
    record.mWidth = 720;
    record.mHeight = 576;
    // A row of packed 4:2:2 is 720 * 2 = 1440 bytes, and one plane holds luma and chroma together.
    record.mStride = 720 * 2;
    record.mPacked = 1;
    record.mPlanes[0] = picture.data();
    // The first call queues its own frame and two more for the leading pictures, 3 in all. The
    // second adds just one, which shows that the filling in happens once.
    ASSERT_EQ(decoder.DecoderPreWrite(&record), 0);
    EXPECT_EQ(frames.GetQueueBufferCount(), 3) << "the I picture stands in for the two pictures before it";
    ASSERT_EQ(decoder.DecoderPreWrite(&record), 0);
    EXPECT_EQ(frames.GetQueueBufferCount(), 4);
}

// Builds the graph by hand, because Transcode returns only at the end, while this needs to act on
// a running graph and to look into its frames queue.
TEST_F(MPEGVideoDecoderChain, ACancelEndsEveryThreadOfTheChain)
{
    const fs::path source = fFolder / "long.m2v";
    // Twenty seconds are 500 frames, far more than the queues can hold, so plenty of work is left
    // when the cancel comes.
    Ffmpeg(GrainySource("720x576", "25") + " -t 20 -c:v mpeg2video -b:v 8M " + Quoted(source.string()));
    TestCancel cancel;
    CodecChain chain;
    const TFSSpec spec = TFSSpec::FromPOSIXPath(source.string());
    const TMediaSettingsSystemDVD settings = DVD(kMediaSettingsVideoStandardPAL);
    auto* elementary = chain.Queue(CFileProducer::kDefaultReadSize, 20, kMediaBufferMPEGVideo);
    auto* frames = chain.Queue(720 * 576 * 2, 8, kMediaBufferYUV422);
    auto* coded = chain.Queue(settings.mVideo.mSTDBufferSize, 10, kMediaBufferMPEGVideo);
    auto* producer =
        chain.Add(new CFileProducer(&spec, kMediaBufferMPEGVideo, CFileProducer::kDefaultReadSize, 0, 0));
    producer->SetQueues(elementary);
    auto* decoder = chain.Add(new CMPEGVideoMediaDecoder(InfoOf(Source{}), settings, nullptr, kPALFrame,
                                                         kPALFrame, kMediaBufferYUV422, false));
    decoder->SetSrcQueues(elementary);
    decoder->SetDstQueues(frames);
    auto* encoder = chain.Add(new CMPEGVideoMediaEncoderNano(settings.mVideo));
    encoder->SetSrcQueues(frames);
    encoder->SetDstQueues(coded);
    chain.Collect(coded);
    chain.SetCancelCheck(&cancel);
    ASSERT_EQ(chain.Start(), 0);
    // Once the consumer has taken a buffer, data has passed through every stage, so the cancel
    // meets threads that are at work and not still starting.
    ASSERT_TRUE(ServeUntil([&] { return chain.Out()->taken > 0; }, 60));
    const auto cancelled = std::chrono::steady_clock::now();
    // Read before the cancel, so frames finished in between count towards the limit of 10 below.
    // Bytes divided by the size of one frame give whole frames.
    const int64_t framesBefore = frames->GetTotalBytesWritten() / (720 * 576 * 2);
    cancel.Cancel();
    ASSERT_TRUE(chain.WaitForEnd(10));
    RecordProperty(
        "SecondsFromCancelToLastThreadEnd",
        std::to_string(std::chrono::duration<double>(std::chrono::steady_clock::now() - cancelled).count()));
    EXPECT_EQ(chain.Error(), kErrUserCanceled);
    // A cancelled graph must not look finished: the consumer may not be given the mark that ends a
    // complete stream.
    EXPECT_FALSE(chain.Out()->sawEOD);
    // Threads stop at their next take from a queue, not when one happens to wait: the decoder gets no
    // further than the frames already under way.
    EXPECT_LE(frames->GetTotalBytesWritten() / (720 * 576 * 2) - framesBefore, 10);
}

}  // namespace
