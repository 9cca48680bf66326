// The muxer's inputs: frames cut from real encoders' streams, their time stamps, and the streams they
// refuse.
#include "MPEGFixtures.h"

#include "core/LException.h"
#include "media/convert/mpeg/CMuxerFrame.h"
#include "media/convert/mpeg/CMuxerInput.h"
#include "media/convert/mpeg/MPEGErrors.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <cmath>

namespace {

// One frame as the input described it before its bytes were taken; times and duration are in 90
// kHz ticks.
struct Frame {
    int64_t dts = 0;
    int64_t pts = 0;
    int32_t duration = 0;
    int32_t type = 0;
    int32_t size = 0;
};

// Every frame of an input, taken out whole.
std::vector<Frame> Frames(CMuxerInput& input, std::vector<uint8_t>* bytes = nullptr)
{
    std::vector<Frame> frames;
    EXPECT_EQ(input.Prepare(), 0);
    // One call has to take a whole frame, so the buffer is a megabyte, far more than a picture or
    // sound frame in these tests needs.
    std::vector<uint8_t> chunk(1 << 20);
    while (!input.IsFinished()) {
        // The getters describe the frame about to be taken, so they are read before GetNextData
        // moves the input on to the next one.
        frames.push_back({input.GetCurrentDTS(), input.GetCurrentPTS(), input.GetCurrentDuration(),
                          input.GetIPBFrameType(), input.GetFrameSize()});
        // n goes in as the room in the buffer and comes back as the number of bytes delivered;
        // only that many are kept.
        int32_t n = int32_t(chunk.size());
        input.GetNextData(chunk.data(), n);
        if (bytes)
            bytes->insert(bytes->end(), chunk.begin(), chunk.begin() + n);
    }
    return frames;
}

}  // namespace

// Soft telecine: every other picture repeats a field, and the times must still say that each picture is
// decoded no later than it is shown, in decoding order, and shown for its own length.
TEST(MuxerVideoInput, PulledDownFilmKeepsDecodingBeforePresentation)
{
    TempFolder folder;
    const auto stream = folder / "film.m2v";
    ShellOutput("ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=352x480:rate=24000/1001:duration=3,"
                "noise=alls=20:allf=t+u,format=yuv420p -f yuv4mpegpipe - | mpeg2enc -v 0 -f 3 -b 3000 -p -F "
                "1 -a 2 -o " +
                Quoted(stream.string()) + " 2>&1");
    const auto video = ReadBytes(stream);
    MemoryStream data(video, 7000);
    CMuxerInputMPEG1Video input(&data, 0xE0, 1, 224, false, true, 2048, 0);
    // The delay moves all times later by a third of a second, which leaves room to decode pictures
    // before the first one is shown.
    input.AddSCRDelay(30000);
    std::vector<uint8_t> back;
    const auto frames = Frames(input, &back);
    // Three seconds at 24000/1001 pictures a second are 71.93, which makes 72 pictures.
    ASSERT_EQ(frames.size(), 72u);
    EXPECT_TRUE(back == video);

    std::vector<int64_t> shown;
    int64_t total = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_LE(frames[i].dts, frames[i].pts) << "picture " << i;
        if (i > 0) {
            EXPECT_LT(frames[i - 1].dts, frames[i].dts) << "picture " << i;
        }
        // The repeated field is the first: its half of the frame, rounded as the field order gives.
        EXPECT_TRUE(frames[i].duration == 3003 || frames[i].duration == 4504 || frames[i].duration == 4505)
            << frames[i].duration;
        shown.push_back(frames[i].pts);
        // Two fields last 3003 ticks and three last 4504.5, hence 4504 or 4505 above. With half of
        // the pictures repeating a field the sum is 36 * 3003 + 36 * 4504.5 = 270270.
        total += frames[i].duration;
    }
    // In display order the pictures follow each other without gap or overlap.
    std::vector<size_t> order(frames.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorting indices leaves frames in decoding order while order lists the pictures as they are
    // shown.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return frames[a].pts < frames[b].pts; });
    // Each picture must start exactly where the one before it ends, with no tolerance: a single
    // tick of rounding put in the wrong place fails here.
    for (size_t k = 1; k < order.size(); ++k)
        EXPECT_EQ(frames[order[k]].pts - frames[order[k - 1]].pts, frames[order[k - 1]].duration)
            << "shown " << k;
    // 72 film frames last 3 seconds.
    EXPECT_NEAR(double(total), 3.0 * 1.001 * 90000, 2);
    // The first picture shown, which need not be the first in the stream, appears exactly at the
    // delay.
    EXPECT_EQ(frames[order[0]].pts, 30000);
}

TEST(MuxerVideoInput, StreamsWithoutASequenceHeaderAreRefused)
{
    TempFolder folder;
    // H.264 uses the same 00 00 01 prefix, but the top bit of the byte after it is always 0, so it
    // can never look like the sequence header code 0xB3.
    const auto h264 =
        MakeWithFFmpeg(folder / "v.264", GrainyVideoSource("320x240", "25", 2) + " -c:v libx264 -f h264");
    const auto random = RandomBytes(300000, 7);
    for (const auto* bytes : {&h264, &random}) {
        MemoryStream data(*bytes);
        CMuxerInputMPEG1Video input(&data, 0xE0, 1, 224, false, true, 2048, 0);
        // The refusal already comes from Prepare, before any frame is asked for.
        EXPECT_EQ(ErrorOf([&] { input.Prepare(); }), kErrNoSequenceHeader);
    }
    // Bytes before the first sequence header are passed over.
    const auto mpeg2 = MakeWithFFmpeg(folder / "v.m2v", GrainyVideoSource("320x240", "25", 2) +
                                                            " -c:v mpeg2video -g 10 -f mpeg2video");
    // Cutting 1000 bytes removes the first sequence header and leaves the rest of its GOP without
    // one. Two seconds at 25 are 50 pictures, and the 10 of that GOP are passed over, so 40
    // remain.
    std::vector<uint8_t> cut(mpeg2.begin() + 1000, mpeg2.end());
    MemoryStream data(cut);
    CMuxerInputMPEG1Video input(&data, 0xE0, 1, 224, false, true, 2048, 0);
    std::vector<uint8_t> back;
    const auto frames = Frames(input, &back);
    EXPECT_EQ(frames.size(), 40u);
    ASSERT_GE(back.size(), 4u);
    EXPECT_EQ(back[3], 0xB3);
    // Comparing backwards shows that the output is the unbroken tail of the cut stream, without
    // having to work out where its first sequence header lies.
    EXPECT_TRUE(std::equal(back.rbegin(), back.rend(), cut.rbegin()));
}

TEST(MuxerVideoInput, BadTemporalReferencesFailWhenTheGOPEnds)
{
    TempFolder folder;
    auto video = MakeWithFFmpeg(folder / "v.m2v", GrainyVideoSource("320x240", "25", 2) +
                                                      " -c:v mpeg2video -g 12 -bf 2 -f mpeg2video");
    // The third picture of the first GOP gets the first one's number.
    size_t pictures = 0;
    for (size_t i = 0; i + 5 < video.size(); ++i) {
        // The counter is raised last in the condition, so it counts only real picture start codes,
        // 00 00 01 00.
        if (video[i] == 0 && video[i + 1] == 0 && video[i + 2] == 1 && video[i + 3] == 0 && ++pictures == 3) {
            // The temporal reference is the 10 bits after the start code: this whole byte and the
            // top two bits of the next. The mask clears those two and keeps the other six, which
            // belong to the fields that follow.
            video[i + 4] = 0;
            video[i + 5] &= 0x3F;
            break;
        }
    }
    MemoryStream data(video);
    CMuxerInputMPEG1Video input(&data, 0xE0, 1, 224, false, true, 2048, 0);
    // The error is awaited from the whole walk and not from Prepare alone, because the duplicate
    // number shows only once the GOP's pictures are put in order.
    EXPECT_EQ(ErrorOf([&] { Frames(input); }), kErrBadTemporalReferences);
}

// Rounded frame lengths must not make the decoding times wander from the true ones, whichever way the
// rounding goes.
TEST(MuxerAudioInput, DecodingTimesFollowTheTrueFrameLengths)
{
    struct Case {
        const char* codec;
        int32_t rate;
        double exact;
        bool ac3;
    };
    // At 44.1 kHz an MP2 frame lasts 2351.02 ticks, which rounds down, and an AC-3 frame 3134.69,
    // which rounds up. At 48 kHz both lengths are whole.
    const Case cases[] = {
        {"-c:a mp2 -b:a 192k -f mp2", 44100, 1152 * 90000.0 / 44100, false},
        {"-c:a mp2 -b:a 192k -f mp2", 48000, 2160, false},
        {"-c:a ac3 -b:a 192k -f ac3", 44100, 1536 * 90000.0 / 44100, true},
        {"-c:a ac3 -b:a 448k -f ac3", 48000, 2880, true},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const auto audio = MakeWithFFmpeg(folder / "a.es", ToneSource(c.rate, 2, 20) + " " + c.codec);
        MemoryStream data(audio, 3000);
        // The input uses the stream through a pointer, so it is declared after it and is destroyed
        // first.
        std::unique_ptr<CMuxerInput> input;
        if (c.ac3)
            input = std::make_unique<CMuxerInputAC3Audio>(&data, 0xBD, 1, 58, 2048, 0);
        else
            input = std::make_unique<CMuxerInputMPEG1Audio>(&data, 0xC0, 0, 32, 2048, 0);
        std::vector<uint8_t> back;
        const auto frames = Frames(*input, &back);
        ASSERT_GT(frames.size(), 100u) << c.codec;
        EXPECT_TRUE(back == audio) << c.codec;
        for (size_t i = 0; i < frames.size(); ++i) {
            // The true time is worked out from the frame number, so the test adds no rounding of
            // its own. Adding a rounded 3135 for each frame would be about 175 ticks off after 20
            // seconds of AC-3.
            ASSERT_LE(std::abs(double(frames[i].dts) - double(i) * c.exact), 1.0)
                << c.codec << " frame " << i;
            // Sound frames are not reordered, so they are presented in the order and at the time
            // of decoding.
            EXPECT_EQ(frames[i].pts, frames[i].dts);
        }
    }
}

TEST(MuxerAudioInput, GarbageBeforeTheFirstFrameAndACutLastFrameAreLeftOut)
{
    TempFolder folder;
    const auto audio =
        MakeWithFFmpeg(folder / "a.mp2", ToneSource(48000, 2, 1) + " -c:a mp2 -b:a 192k -f mp2");
    // A false sync word in the garbage, then whole frames, then half a frame.
    std::vector<uint8_t> damaged{0x12, 0xFF, 0xFD, 0xF0, 0x00, 0x77};
    damaged.insert(damaged.end(), audio.begin(), audio.end());
    damaged.insert(damaged.end(), audio.begin(), audio.begin() + 300);
    MemoryStream data(damaged, 1000);
    CMuxerInputMPEG1Audio input(&data, 0xC0, 0, 32, 2048, 0);
    std::vector<uint8_t> back;
    const auto frames = Frames(input, &back);
    // At 192 kbit/s and 48 kHz each frame is 576 bytes, so the 300 bytes at the end are no whole
    // frame and must not be counted.
    EXPECT_EQ(frames.size(), audio.size() / 576);
    EXPECT_TRUE(back == audio);
}

TEST(MuxerPCMInput, OnlyLayoutsThatDVDPacketsCarryAreTaken)
{
    struct Case {
        int32_t hz;
        int32_t channels;
        int32_t bits;
        int32_t frameBytes;  // 0: refused
        int32_t packetData;
    };
    // A frame is 1/600 s: 80 samples * 2 channels * 2 bytes = 320. Packet data is the largest
    // multiple of two samples for every channel that is not above 2010, so six 16-bit channels
    // take 83 * 24 = 1992. The refused rows have a rate, sample size or channel count that DVD
    // lacks, or exceed its 6.144 Mbit/s, as 48000 * 6 * 24 = 6912000 does; eight 16-bit channels
    // reach that limit exactly.
    const Case cases[] = {
        {48000, 2, 16, 320, 2008},  {48000, 1, 24, 240, 2010}, {96000, 2, 24, 960, 2004},
        {48000, 2, 20, 400, 2010},  {48000, 6, 16, 960, 1992}, {48000, 8, 16, 1280, 1984},
        {48000, 5, 24, 1200, 2010}, {48000, 6, 24, 0, 0},      {48000, 7, 20, 0, 0},
        {48000, 9, 16, 0, 0},       {44100, 2, 16, 0, 0},      {48000, 2, 18, 0, 0},
        {48000, 0, 16, 0, 0},       {96000, 8, 16, 0, 0},
    };
    for (const Case& c : cases) {
        // The stream is empty because the layout alone decides: the constructor accepts or refuses
        // it before any sample is read.
        MemoryStream data({});
        if (c.frameBytes == 0) {
            EXPECT_EQ(ErrorOf([&] { CMuxerInputPCMAudio(&data, c.hz, c.channels, c.bits); }), kErrLPCMLayout)
                << c.hz << " " << c.channels << " " << c.bits;
            continue;
        }
        CMuxerInputPCMAudio input(&data, c.hz, c.channels, c.bits);
        EXPECT_EQ(input.GetMaxPacketDataLength(), c.packetData);
        EXPECT_EQ(CMuxerFramePCMAudio::BytesPerFrame(c.hz, c.channels, c.bits), c.frameBytes);
    }
}

TEST(MuxerPCMInput, AShortLastFrameIsPaddedWithSilence)
{
    // Three whole frames and 100 bytes. The samples are not zero, so they can be told from the
    // silence added behind them.
    std::vector<uint8_t> samples(320 * 3 + 100, 0x5A);
    MemoryStream data(samples, 77);
    CMuxerInputPCMAudio input(&data, 48000, 2, 16);
    std::vector<uint8_t> back;
    const auto frames = Frames(input, &back);
    ASSERT_EQ(frames.size(), 4u);
    // A frame lasts 90000 / 600 = 150 ticks, and the padded one starts on the same grid as the
    // others.
    EXPECT_EQ(frames[3].dts - frames[0].dts, 3 * 150);
    // The last frame is delivered at full length: 1060 bytes of samples and 220 of padding make
    // 1280.
    ASSERT_EQ(back.size(), 4u * 320);
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), back.begin()));
    EXPECT_TRUE(std::all_of(back.begin() + std::ptrdiff_t(samples.size()), back.end(),
                            [](uint8_t b) { return b == 0; }));
}
