/*
 * Runs the audio resampler, encoders and decoders as threads on sound made by ffmpeg and has sox,
 * ffprobe or a second decoder judge the result. RunThrough does the work for every test: it wires
 * a file producer, the thread under test and a collecting consumer through two queues, runs the
 * graph to its end and hands back error and bytes. The tests write those bytes to a scratch
 * folder, because the judges are command line programs that read files. PCM has no header on
 * either side, so rate, channels and sample format have to agree by hand between the ffmpeg
 * command, the thread's constructor and Measure.
 */
#include "CodecChainTesting.h"

#include "core/types/TFSSpec.h"
#include "media/convert/settings/TMediaSettings.h"
#include "media/convert/threads/CAC3AudioMediaDecoder.h"
#include "media/convert/threads/CAC3AudioMediaEncoder.h"
#include "media/convert/threads/CAudioResampleEncoder.h"
#include "media/convert/threads/CFileProducer.h"
#include "media/convert/threads/CMPEGAudioMediaDecoder.h"
#include "media/convert/threads/CMPEGAudioMediaEncoderNano.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace {

namespace fs = std::filesystem;

// Used for input and output alike, to match the s16be and s24be that ffmpeg writes and the signed
// big-endian samples that Measure tells sox to expect.
constexpr uint32_t kBigSigned = kMediaSettingsPCMFlagsSignedBigPacked;

// `in` through a file producer of `inType` -> `thread` -> consumer: the graph's error, the output in `out`.
int32_t RunThrough(const fs::path& in, MediaEncoderBufferType inType, CMediaEncoder* thread,
                   MediaEncoderBufferType outType, std::vector<uint8_t>& out)
{
    // The caller passes a thread fresh from new and does not touch it afterwards; it is added to
    // the chain here, next to the producer.
    CodecChain chain;
    const TFSSpec spec = TFSSpec::FromPOSIXPath(in.string());
    auto* source = chain.Queue(CFileProducer::kDefaultReadSize, 8, inType);
    auto* destination = chain.Queue(16384, 10, outType);
    auto* producer = chain.Add(new CFileProducer(&spec, inType, CFileProducer::kDefaultReadSize, 0, 0));
    producer->SetQueues(source);
    chain.Add(thread);
    // The thread takes from the same queue the producer fills, and the consumer takes from the one
    // the thread fills. All of this has to be connected before Run.
    thread->SetSrcQueues(source);
    thread->SetDstQueues(destination);
    chain.Collect(destination);
    const int32_t error = chain.Run();
    // Filled even when the graph failed, so callers check the error before they look at the bytes.
    out = chain.Output();
    return error;
}

// Raw big-endian PCM made by ffmpeg from a lavfi audio source.
fs::path MakePCM(const TempFolder& folder, const std::string& source, const std::string& name,
                 const std::string& format = "s16be")
{
    // The result is bare samples. Whoever reads the file must repeat the rate and channel count
    // that stand in the source expression.
    const fs::path file = folder / name;
    Ffmpeg("-f lavfi -i \"" + source + "\" -f " + format + " " + Quoted(file.string()));
    return file;
}

// Both values stay 0 when sox's report lacks the line, so a measurement that gave nothing reads as
// silence.
struct SoundStats {
    double rms = 0;
    double frequency = 0;
};

// sox's measure of one channel (from 1) of raw big-endian 16-bit PCM.
SoundStats Measure(const fs::path& raw, int32_t rate, int32_t channels, int32_t channel)
{
    // sox prints its stat report on stderr, hence the 2>&1. The remix step picks the one channel,
    // so that sound on the other side cannot hide silence on this one.
    const std::string text = ShellOutput("sox -t raw -r " + std::to_string(rate) + " -e signed -b 16 -B -c " +
                                         std::to_string(channels) + " " + Quoted(raw.string()) +
                                         " -n remix " + std::to_string(channel) + " stat 2>&1");
    SoundStats stats;
    std::smatch match;
    // The report also has an RMS line for the delta, so the pattern needs the word amplitude too.
    // sox pads its columns with a varying number of blanks.
    if (std::regex_search(text, match, std::regex("RMS\\s+amplitude:\\s+([0-9.e+-]+)")))
        stats.rms = std::stod(match[1]);
    if (std::regex_search(text, match, std::regex("Rough\\s+frequency:\\s+([0-9.e+-]+)")))
        stats.frequency = std::stod(match[1]);
    return stats;
}

// googletest builds a new fixture for each test, so tests do not share a folder. The cases inside
// one test do, and they reuse the same file names from one round to the next.
class AudioCodecThreads : public testing::Test {
protected:
    void SetUp() override { StartThreadLayer(); }
    TempFolder fFolder;
};

// 5.1 to stereo keeps every channel that carries sound: the dialogue of the centre goes to both sides,
// each surround to its side.
TEST_F(AudioCodecThreads, FiveOneMixedDownToStereoKeepsCentreAndSurrounds)
{
    struct Case {
        const char* name;
        const char* channels;  // aevalsrc's expressions, in the order of WAVE files
        bool left;
        bool right;
    };
    const std::vector<Case> cases = {
        {"centre only", "0|0|0.5*sin(2*PI*1000*t)|0|0|0", true, true},
        {"left surround only", "0|0|0|0|0.5*sin(2*PI*1000*t)|0", true, false},
        {"right front only", "0|0.5*sin(2*PI*1000*t)|0|0|0|0", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The six expressions stand for front left, front right, centre, low frequency, left
        // surround and right surround. The tone sits in one of them and the other five are silent,
        // so whatever comes out can be traced to a single input channel.
        const fs::path in =
            MakePCM(fFolder, std::string("aevalsrc=") + c.channels + ":s=48000:c=5.1:d=2", "six.raw");
        std::vector<uint8_t> out;
        ASSERT_EQ(RunThrough(in, kMediaBufferPCM,
                             new CAudioResampleEncoder(48000, 6, 16, kBigSigned, 48000, 2, 16, kBigSigned),
                             kMediaBufferPCM, out),
                  0);
        // Two seconds are 48000 * 2 * 6 * 2 = 1152000 bytes in and 384000 out. A lost or added
        // frame at either end breaks the equality.
        EXPECT_EQ(out.size(), fs::file_size(in) / 3) << "2 of 6 channels, frame for frame";
        const fs::path raw = fFolder / "stereo.raw";
        WriteBytes(raw, out);
        const SoundStats left = Measure(raw, 48000, 2, 1);
        const SoundStats right = Measure(raw, 48000, 2, 2);
        // A sine of amplitude 0.5 has an RMS of about 0.35. The limit of 0.05 therefore accepts
        // any mixing gain above roughly 0.14 as sound, without fixing the gain itself.
        EXPECT_EQ(left.rms > 0.05, c.left) << left.rms;
        EXPECT_EQ(right.rms > 0.05, c.right) << right.rms;
        if (c.left) {
            EXPECT_NEAR(left.frequency, 1000, 20);
        }
    }
}

// A tone keeps its pitch across a change of rate, and the sound its length.
TEST_F(AudioCodecThreads, ResamplingKeepsPitchAndLength)
{
    struct Case {
        const char* name;
        int32_t rate;
        int32_t channels;
        int32_t bits;
        const char* format;
        int32_t outRate;
        int32_t outChannels;
    };
    const std::vector<Case> cases = {
        {"CD stereo to 48 kHz", 44100, 2, 16, "s16be", 48000, 2},
        {"22.05 kHz mono to 48 kHz stereo", 22050, 1, 16, "s16be", 48000, 2},
        {"96 kHz 24-bit to 48 kHz 16-bit", 96000, 2, 24, "s24be", 48000, 2},
        {"48 kHz stereo to 44.1 kHz", 48000, 2, 16, "s16be", 44100, 2},
    };
    constexpr double kSeconds = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sine source is mono; aformat spreads it over the layout, so both channels of a
        // stereo input carry the same tone.
        const fs::path in =
            MakePCM(fFolder,
                    "sine=f=1000:r=" + std::to_string(c.rate) +
                        ":d=3,aformat=channel_layouts=" + (c.channels == 1 ? "mono" : "stereo"),
                    "in.raw", c.format);
        std::vector<uint8_t> out;
        ASSERT_EQ(RunThrough(in, kMediaBufferPCM,
                             new CAudioResampleEncoder(c.rate, c.channels, c.bits, kBigSigned, c.outRate,
                                                       c.outChannels, 16, kBigSigned),
                             kMediaBufferPCM, out),
                  0);
        // Exact, with no allowance for a filter's delay or tail: 3 s at 48000 Hz in 16-bit stereo
        // must give 576000 bytes, whether they came from 44100, 22050 or 96000 Hz.
        EXPECT_EQ(int64_t(out.size()), int64_t(kSeconds * c.outRate) * c.outChannels * 2);
        const fs::path raw = fFolder / "out.raw";
        WriteBytes(raw, out);
        // The input's level, as 16-bit samples.
        const fs::path level = fFolder / "level.raw";
        // Measure reads nothing but 16-bit samples, so the 24-bit input has to be converted before
        // its level can be compared.
        Ffmpeg("-f " + std::string(c.format) + " -ar " + std::to_string(c.rate) + " -ac " +
               std::to_string(c.channels) + " -i " + Quoted(in.string()) + " -f s16be " +
               Quoted(level.string()));
        // Channel 1 can stand for the whole input because its channels are alike. For the mono
        // case this also demands that both output sides get the tone at its full level.
        const double inputRms = Measure(level, c.rate, c.channels, 1).rms;
        for (int32_t channel = 1; channel <= c.outChannels; ++channel) {
            const SoundStats stats = Measure(raw, c.outRate, c.outChannels, channel);
            EXPECT_NEAR(stats.frequency, 1000, 10) << "channel " << channel;
            EXPECT_NEAR(stats.rms, inputRms, inputRms * 0.03) << "channel " << channel;
        }
    }
}

// The discs' compressed sound decodes cleanly in another decoder, in the format asked for.
TEST_F(AudioCodecThreads, EncodedSoundDecodesCleanly)
{
    struct Case {
        const char* name;
        // Held as the common type, so the loop can treat all discs alike and build either encoder
        // from it.
        TMediaSettingsAudio settings;
        bool ac3;
        const char* codec;
    };
    const std::vector<Case> cases = {
        {"Super Video CD MPEG audio with CRC", TMediaSettingsAudioSVCD(), false, "mp2"},
        {"Video CD MPEG audio", TMediaSettingsAudioVCD(), false, "mp2"},
        {"DVD MPEG audio", TMediaSettingsAudioDVD(kMediaSettingsAudioFormatMPEG, 48000, 2, 16), false, "mp2"},
        {"DVD AC-3", TMediaSettingsAudioDVD(kMediaSettingsAudioFormatAC3, 48000, 2, 16), true, "ac3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TMediaSettingsAudio& settings = c.settings;
        const fs::path in = MakePCM(fFolder,
                                    "sine=f=440:r=" + std::to_string(settings.mSampleRate) +
                                        ":d=3,aformat=channel_layouts=stereo",
                                    "in.raw");
        // The two encoder classes are unrelated branches of the conditional expression; the cast
        // gives it one common pointer type.
        CMediaEncoder* encoder = c.ac3 ? static_cast<CMediaEncoder*>(new CAC3AudioMediaEncoder(settings))
                                       : new CMPEGAudioMediaEncoderNano(settings);
        std::vector<uint8_t> out;
        ASSERT_EQ(
            RunThrough(in, kMediaBufferPCM, encoder, c.ac3 ? kMediaBufferAC3 : kMediaBufferMPEGAudio, out),
            0);
        const fs::path file = fFolder / (std::string("out.") + c.codec);
        WriteBytes(file, out);
        EXPECT_EQ(DecodeErrors(file), "");
        auto probe = ProbeStream(file, "a");
        EXPECT_EQ(probe["codec_name"], c.codec);
        EXPECT_EQ(probe["sample_rate"], std::to_string(settings.mSampleRate));
        EXPECT_EQ(probe["channels"], "2");
        const double frames = std::stod(probe["nb_read_frames"]);
        // An AC-3 frame holds 1536 samples and a Layer II frame 1152. Three seconds at 48000 Hz
        // make 125 Layer II frames, but 93.75 of AC-3, so the last frame may be padded or missing;
        // the tolerance covers about three frames.
        const double seconds = frames * (c.ac3 ? 1536 : 1152) / settings.mSampleRate;
        EXPECT_NEAR(seconds, 3, 0.1);
        if (!c.ac3) {
            // Stops the test before the header bytes below are read from a shorter output.
            ASSERT_GE(out.size(), 4u);
            EXPECT_EQ(out[0], 0xFF);
            // protection_bit 0: each frame carries a CRC.
            EXPECT_EQ((out[1] & 1) == 0, settings.mErrorProtection != 0);
        }
    }
}

// The channel count asked of the decoder may differ from the stream's, so this covers the downmix
// as well as the decoding: 5.1 to stereo and stereo to mono.
TEST_F(AudioCodecThreads, MPEGAudioAndAC3AreDecodedToPCM)
{
    struct Case {
        const char* name;
        std::string make;  // ffmpeg's output options
        bool ac3;
        int32_t channels;  // asked of the decoder
    };
    const std::vector<Case> cases = {
        {"MPEG-1 Layer II stereo", "-ac 2 -c:a mp2 -b:a 224k -f mp2", false, 2},
        {"AC-3 5.1 with the tone in the centre, to stereo", "-af \"pan=5.1|c2=c0\" -c:a ac3 -b:a 384k -f ac3",
         true, 2},
        {"AC-3 stereo to mono", "-ac 2 -c:a ac3 -f ac3", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The extension tells ffmpeg nothing, which is why every entry in the table names its
        // container with -f.
        const fs::path in = fFolder / "in.coded";
        Ffmpeg("-f lavfi -i \"sine=f=1000:r=48000:d=2\" " + c.make + " " + Quoted(in.string()));
        CMediaEncoder* decoder =
            c.ac3 ? static_cast<CMediaEncoder*>(new CAC3AudioMediaDecoder(48000, c.channels))
                  : new CMPEGAudioMediaDecoder(48000, c.channels);
        std::vector<uint8_t> out;
        ASSERT_EQ(
            RunThrough(in, c.ac3 ? kMediaBufferAC3 : kMediaBufferMPEGAudio, decoder, kMediaBufferPCM, out),
            0);
        // Two seconds are 384000 bytes in stereo and 192000 in mono. Coded sound comes in whole
        // frames, so the length is not exact.
        const double seconds = double(out.size()) / (48000.0 * 2 * c.channels);
        EXPECT_NEAR(seconds, 2, 0.1);
        const fs::path raw = fFolder / "out.raw";
        WriteBytes(raw, out);
        for (int32_t channel = 1; channel <= c.channels; ++channel) {
            const SoundStats stats = Measure(raw, 48000, c.channels, channel);
            EXPECT_NEAR(stats.frequency, 1000, 20) << "channel " << channel;
            // ffmpeg's sine has an amplitude of 1/8, an RMS of about 0.09. The limit leaves room
            // for downmix gain, yet fails a side that the centre tone did not reach.
            EXPECT_GT(stats.rms, 0.02) << "channel " << channel;
        }
    }
}

}  // namespace
