// MP3 encoding one frame at a time, judged by ffprobe and ffmpeg's decoder.
#include "media/convert/codecs/CMP3Encoder.h"

#include "media/convert/codecs/DivXWrapper.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <cmath>

namespace fs = std::filesystem;

namespace {

TEST(CMP3Encoder, SettingsOutsideLayerIIIAreRefused)
{
    CMP3Encoder encoder;
    ASSERT_TRUE(CMP3Encoder::IsAvailable());
    // Each refused call changes one argument of the accepted call below: a second rate unlike the
    // first, three channels, a bit rate between two table entries, one above Layer III's top of
    // 320,000, and a first rate of 0.
    EXPECT_EQ(encoder.Init(44100, 22050, 128000, 2, 2, false, false), -50);
    EXPECT_EQ(encoder.Init(44100, 44100, 128000, 3, 2, false, false), -50);
    EXPECT_EQ(encoder.Init(44100, 44100, 128500, 2, 2, false, false), -50);
    EXPECT_EQ(encoder.Init(44100, 44100, 384000, 2, 2, false, false), -50);
    EXPECT_EQ(encoder.Init(0, 44100, 128000, 2, 2, false, false), -50);
    // The same object accepts good settings after five refusals, so a failed Init must leave the
    // encoder ready for another.
    EXPECT_EQ(encoder.Init(44100, 44100, 128000, 2, 2, false, false), 0);
    uint8_t out[CMP3Encoder::kOutputBufferSize];
    EXPECT_EQ(encoder.EncodeFrame(nullptr, nullptr), 0) << "no place for the bytes";
    encoder.Close();
    // EncodeFrame takes no length, so the array must hold a whole frame of interleaved samples for
    // the channels given to Init.
    const int16_t silence[2 * CMP3Encoder::kSamplesPerFrame] = {};
    EXPECT_EQ(encoder.EncodeFrame(silence, out), 0) << "a closed encoder makes nothing";
}

TEST(CMP3Encoder, ClosestBitRatesAndFrameHeaders)
{
    // 36,000 lies midway between 32,000 and 40,000, and 288,000 midway between 256,000 and
    // 320,000; both ties go to the lower rate. Requests beyond either end of the table get its end
    // value.
    const std::pair<int32_t, int32_t> rates[] = {{36000, 32000},   {1000000, 320000}, {10000, 32000},
                                                 {130000, 128000}, {300000, 320000},  {288000, 256000}};
    for (const auto& [asked, closest] : rates)
        EXPECT_EQ(CMP3Encoder::GetClosestMP3Bitrate(asked), closest) << asked;

    // A frame is 144 x 128,000 / 44,100 = 417.9 bytes, cut to 417, and the padding bit adds one.
    // At 48,000 it is exactly 384. A CRC lies inside the frame, so it leaves the length alone.
    const std::tuple<uint32_t, bool, int32_t> headers[] = {
        {0xFFFB9000, true, 417},  // 128 kbit/s, 44.1 kHz
        {0xFFFB9200, true, 418},  // padded
        {0xFFFA9000, true, 417},  // with CRC
        {0xFFFB9400, true, 384},  // 48 kHz
        {0xFFF39000, false, 0},   // MPEG-2
        {0xFFFD9000, false, 0},   // Layer II
        {0xFFFBF000, false, 0},   // bad bit rate
        {0xFFFB9C00, false, 0},   // reserved sample rate
    };
    for (const auto& [header, valid, length] : headers) {
        // Starts at a length no frame can have, so a valid header whose length was not written
        // fails the comparison.
        int32_t frameLength = -1;
        EXPECT_EQ(CMP3Encoder::IsValidMP3Sync(header, frameLength), valid) << std::hex << header;
        if (valid) {
            EXPECT_EQ(frameLength, length) << std::hex << header;
        }
    }
}

// Encodes `seconds` of a tone frame by frame and writes what came out.
fs::path EncodeTone(const TempFolder& temp, bool floats, bool wholeFrames, int channels,
                    std::vector<int32_t>& results)
{
    CMP3Encoder encoder;
    EXPECT_EQ(encoder.Init(44100, 44100, 128000, channels, 2, false, wholeFrames), 0);
    std::vector<uint8_t> stream;
    uint8_t out[CMP3Encoder::kOutputBufferSize];
    std::vector<int16_t> pcm(size_t(CMP3Encoder::kSamplesPerFrame) * channels);
    std::vector<float> pcmFloat(pcm.size());
    constexpr int kFrames = 80;
    // The four extra rounds pass null in place of samples, which drains what the encoder still
    // holds after the last real frame.
    for (int f = 0; f < kFrames + 4; ++f) {
        for (int i = 0; i < CMP3Encoder::kSamplesPerFrame; ++i) {
            // Time runs on from frame to frame, so the tone has no jump where two frames meet.
            const double t = double(f * CMP3Encoder::kSamplesPerFrame + i) / 44100;
            for (int c = 0; c < channels; ++c) {
                const double v = 0.4 * std::sin(2 * M_PI * (c ? 660 : 440) * t);
                pcm[size_t(i) * channels + c] = int16_t(v * 32767);
                pcmFloat[size_t(i) * channels + c] = float(v);
            }
        }
        const bool flush = f >= kFrames;
        const int32_t n = floats ? encoder.EncodeFrameFloat(flush ? nullptr : pcmFloat.data(), out)
                                 : encoder.EncodeFrame(flush ? nullptr : pcm.data(), out);
        results.push_back(n);
        // A negative result would put the end of the range before its start, so it adds nothing
        // here; the results list still keeps it.
        stream.insert(stream.end(), out, out + std::max(n, 0));
    }
    const fs::path file = temp / (std::string(floats ? "float" : "int") + std::to_string(channels) + ".mp3");
    WriteBytes(file, stream);
    return file;
}

TEST(CMP3Encoder, WholeFramesComeOneAtATime)
{
    TempFolder temp;
    std::vector<int32_t> results;
    const fs::path file = EncodeTone(temp, false, true, 2, results);
    EXPECT_EQ(results.front(), 0) << "the encoder's delay: the first call gives no whole frame";
    // At 128 kbit/s and 44.1 kHz the frames mix 417 and 418 bytes to average 417.96. Any other
    // count would be part of a frame or several at once.
    for (const int32_t n : results)
        EXPECT_TRUE(n == 0 || n == 417 || n == 418) << n;
    const std::string probe = ShellOutput(
        "ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,bit_rate -of csv=p=0 " +
        Quoted(file));
    EXPECT_EQ(probe, "mp3,44100,2,128000\n");
    EXPECT_EQ(Shell("ffmpeg -v error -i " + Quoted(file) + " -f null - 2>&1").output, "");
}

TEST(CMP3Encoder, FloatMonoReachesBothChannels)
{
    TempFolder temp;
    std::vector<int32_t> results;
    const fs::path file = EncodeTone(temp, true, false, 1, results);
    // astats prints one RMS line for each channel before the overall one, so the first two values
    // found are left and right.
    const std::string stats = ShellOutput("ffmpeg -nostats -v info -i " + Quoted(file) +
                                          " -af 'astats=measure_perchannel=RMS_level' -f null - 2>&1");
    // Two channels, each with the tone's level (0.4 peak is about -11 dB RMS).
    std::vector<double> levels;
    for (size_t at = stats.find("RMS level dB:"); at != std::string::npos;
         at = stats.find("RMS level dB:", at + 1))
        levels.push_back(std::stod(stats.substr(at + 13)));
    ASSERT_GE(levels.size(), 2u) << stats;
    EXPECT_NEAR(levels[0], -11, 1.5);
    EXPECT_NEAR(levels[1], -11, 1.5);
}

TEST(DivXWrapper, AnswersThatTheClosedEncoderIsMissing)
{
    // The null arguments show that the encoder call answers with its not-available code without
    // needing any parameters.
    EXPECT_FALSE(DivXWrapper::IsAvailable());
    EXPECT_EQ(DivXWrapper::DivXEncoder(nullptr, nullptr, 0), DivXWrapper::kErrDivXNotAvailable);
    EXPECT_EQ(DivXWrapper::CheckInstall(), 0);
    EXPECT_THAT(DivXWrapper::NotAvailableMessage(), testing::HasSubstr("MPEG-4"));
}

}  // namespace
