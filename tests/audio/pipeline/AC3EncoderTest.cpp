// The AC-3 encoder socket, judged by ffmpeg: frames gather into blocks of 1,536, the last is padded,
// the stream decodes without a word from ffmpeg, and each channel keeps its own tone.
#include "audio/pipeline/CAC3EncoderSocket.h"

#include "Recorders.h"

#include "core/LException.h"
#include "platform/Errors.h"
#include "platform/media/Ac3Codec.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <vector>

namespace {

// Interleaved tones: channel c at frequencies[c], at a third of full scale.
std::vector<double> Tones(int64_t frames, const std::vector<double>& frequencies, int rate = 48000)
{
    const size_t channels = frequencies.size();
    std::vector<double> samples(size_t(frames) * channels);
    for (int64_t f = 0; f < frames; ++f)
        for (size_t c = 0; c < channels; ++c)
            samples[size_t(f) * channels + c] =
                std::sin(2 * std::numbers::pi * frequencies[c] * double(f) / rate) / 3;
    return samples;
}

// The A/52 frames of a stream: each begins with the sync word 0x0B77.
int SyncFrames(const std::vector<uint8_t>& bytes, int frameBytes)
{
    int frames = 0;
    // The walk relies on a fixed frame size: a stream whose frames have another length misses the
    // sync words and the count drops. The bound at + 1 keeps both compared bytes in range, and an
    // empty stream counts 0.
    for (size_t at = 0; at + 1 < bytes.size(); at += size_t(frameBytes))
        frames += bytes[at] == 0x0B && bytes[at + 1] == 0x77;
    return frames;
}

// The power of one frequency in a run of samples (Goertzel).
double Power(const std::vector<float>& samples, size_t channel, size_t channels, double frequency, int rate)
{
    const double w = 2 * std::numbers::pi * frequency / rate;
    double s1 = 0, s2 = 0;
    for (size_t i = channel; i < samples.size(); i += channels) {
        // The two previous states feed back, so a tone at this frequency builds up while others do
        // not. Starting at channel and stepping by channels keeps to one channel of the
        // interleaved run.
        const double s = samples[i] + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // The squared magnitude is not divided by the number of samples, so two results compare only
    // over runs of equal length.
    return s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
}

class AC3Encoder : public testing::Test {
protected:
    void SetUp() override
    {
        if (!platform::media::Ac3Encoder::IsAvailable())
            GTEST_SKIP() << "no AC-3 encoder in the codec library";
    }
    TRackPtr<RecordingSink> fBytes{new RecordingSink(1)};
};

}  // namespace

TEST_F(AC3Encoder, BlocksOf1536FramesAndAPaddedLastOne)
{
    TRackPtr<CAC3EncoderSocket> encoder(
        new CAC3EncoderSocket(fBytes, 48000, CAC3EncoderSocket::kStereo, 192, false));
    EXPECT_EQ(encoder->GetChannels(), 2);
    EXPECT_EQ(encoder->GetSampleType(), CSampleType::kFloat64);
    // 3000 frames fill one block of 1536 and leave 1464 waiting, so a single frame comes out
    // before the end.
    const std::vector<double> samples = Tones(3000, {440, 1000});
    EXPECT_EQ(encoder->Write(samples.data(), 3000, 0), 3000);
    // 192 kbit/s at 48 kHz: frames of 768 bytes.
    EXPECT_EQ(fBytes->fBytes.size(), 768u);
    // A flush that is not the last reaches the sink but leaves the 1464 waiting frames alone;
    // padding them here would put silence in the middle of the sound.
    encoder->Flush(false);
    EXPECT_EQ(fBytes->fBytes.size(), 768u);
    EXPECT_EQ(fBytes->fFlushes, std::vector<bool>{false});
    // 3000 frames are already taken, so position 5 does not continue the stream and the write is
    // refused.
    EXPECT_EQ(ErrorOf([&] { encoder->Write(samples.data(), 10, 5); }), kErrParam);
    // The 1464 waiting frames get 72 of padding to make the second block, and the sink then sees
    // the final flush.
    encoder->Finish();
    EXPECT_EQ(fBytes->fBytes.size(), 2 * 768u);
    EXPECT_EQ(SyncFrames(fBytes->fBytes, 768), 2);
    EXPECT_EQ(fBytes->fFlushes, (std::vector<bool>{false, true}));
    encoder = nullptr;  // finished: the destructor adds nothing
    EXPECT_EQ(fBytes->fFlushes.size(), 2u);

    // A whole block at once and the same block in two writes give the same frame.
    TRackPtr<RecordingSink> whole(new RecordingSink(1)), parts(new RecordingSink(1));
    {
        TRackPtr<CAC3EncoderSocket> a(
            new CAC3EncoderSocket(whole, 48000, CAC3EncoderSocket::kStereo, 192, false));
        a->Write(samples.data(), 1536, 0);
        TRackPtr<CAC3EncoderSocket> b(
            new CAC3EncoderSocket(parts, 48000, CAC3EncoderSocket::kStereo, 192, false));
        b->Write(samples.data(), 1000, 0);
        // 1000 stereo frames are 2000 values, hence the offset. 1000 + 536 fill the block exactly,
        // so the destructors have nothing left to pad.
        b->Write(samples.data() + 2000, 536, CDataSocket::kCurrentPosition);
    }
    EXPECT_EQ(whole->fBytes, parts->fBytes);
    EXPECT_EQ(whole->fBytes.size(), 768u);

    // Dropped after 100 frames, a socket still writes its padded frame; one given nothing writes none.
    TRackPtr<RecordingSink> dropped(new RecordingSink(1)), empty(new RecordingSink(1));
    {
        TRackPtr<CAC3EncoderSocket> a(
            new CAC3EncoderSocket(dropped, 48000, CAC3EncoderSocket::kMono, 96, false));
        EXPECT_EQ(a->GetChannels(), 1);
        // A null buffer is accepted and still counts as 100 frames.
        a->Write(nullptr, 100, 0);
        TRackPtr<CAC3EncoderSocket> b(
            new CAC3EncoderSocket(empty, 48000, CAC3EncoderSocket::kMono, 96, false));
    }
    // At 96 kbit/s a frame takes 96000 * 1536 / 48000 / 8 = 384 bytes.
    EXPECT_EQ(SyncFrames(dropped->fBytes, 384), 1);
    EXPECT_TRUE(empty->fBytes.empty());
    // Even without sound the destructor sends the final flush.
    EXPECT_EQ(empty->fFlushes, std::vector<bool>{true});

    EXPECT_EQ(ErrorOf([&] {
                  CAC3EncoderSocket(TRackPtr<RecordingSink>(new RecordingSink(2)), 48000, 2, 192, false);
              }),
              kErrParam);
}

TEST_F(AC3Encoder, FfmpegDecodesTheStreamAndEachChannelKeepsItsTone)
{
    constexpr int64_t kFrames = 48000 * 3 + 77;
    TRackPtr<CAC3EncoderSocket> encoder(
        new CAC3EncoderSocket(fBytes, 48000, CAC3EncoderSocket::kStereo, 192, false));
    const std::vector<double> samples = Tones(kFrames, {440, 1000});
    // 4096 is no multiple of 1536, so blocks straddle the writes: the first write gives two blocks
    // and carries 1024 frames over. The last one brings 144077 - 35 * 4096 = 717 frames.
    for (int64_t at = 0; at < kFrames; at += 4096) {
        const auto n = int32_t(std::min<int64_t>(4096, kFrames - at));
        encoder->Write(samples.data() + at * 2, n, at);
    }
    encoder->Finish();
    TempFolder folder;
    const std::string stream = (folder / "tones.ac3").string();
    WriteBytes(stream, fBytes->fBytes);
    // ffmpeg reports on the error stream, so 2>&1 is what lets a complaint show up in the compared
    // text.
    EXPECT_EQ(ShellOutput("ffmpeg -v error -i " + Quoted(stream) + " -f null - 2>&1"), "");
    const std::string counted =
        ShellOutput("ffprobe -v error -count_frames -select_streams a:0 -show_entries "
                    "stream=nb_read_frames,channels,sample_rate -of csv=p=0 " +
                    Quoted(stream));
    // 144077 frames are 93 full blocks and 1229 frames more, which rounds up to 94. ffprobe prints
    // the fields in its own order, not in the order asked.
    EXPECT_EQ(counted, "48000,2," + std::to_string((kFrames + 1535) / 1536) + "\n");

    const std::string decoded = (folder / "tones.raw").string();
    ASSERT_EQ(Shell("ffmpeg -v error -i " + Quoted(stream) + " -f f32le -ac 2 " + Quoted(decoded)).status, 0);
    const std::vector<uint8_t> bytes = ReadBytes(decoded);
    std::vector<float> pcm(bytes.size() / 4);
    std::memcpy(pcm.data(), bytes.data(), pcm.size() * 4);
    ASSERT_GT(pcm.size(), size_t(2 * 48000));
    for (size_t channel : {0u, 1u}) {
        const double own = Power(pcm, channel, 2, channel == 0 ? 440 : 1000, 48000);
        const double other = Power(pcm, channel, 2, channel == 0 ? 1000 : 440, 48000);
        // These are powers, so a factor of 1000 means the channel's own tone stands 30 dB above
        // the other.
        EXPECT_GT(own, 1000 * other) << "channel " << channel;
    }
}
