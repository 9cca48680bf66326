#include "CodecChainTesting.h"

#include "media/convert/CMediaConverter.h"
#include "media/convert/settings/TMediaSettings.h"
#include "media/convert/threads/CMPEGVideoMediaEncoderNano.h"
#include "media/convert/threads/CQTPCMProducer.h"
#include "media/convert/threads/CQTYUVProducer.h"
#include "platform/media/MediaFile.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>

namespace {

namespace fs = std::filesystem;

constexpr int32_t kRate = 48000;

TMediaSettingsSystemDVD PALDVD()
{
    return TMediaSettingsSystemDVD(kMediaSettingsVideoStandardPAL, kMediaSettingsAudioFormatMPEG, kRate, 2,
                                   16);
}

// A phone-like movie: H.264 and AAC in MP4, of an odd size and rate, grainy, with a 1 kHz tone.
fs::path MakeMovie(const TempFolder& folder, double seconds, double soundSeconds,
                   const std::string& size = "638x358", const std::string& rate = "30")
{
    const fs::path movie = folder / "movie.mp4";
    Ffmpeg(GrainySource(size, rate) + " -f lavfi -i \"sine=f=1000:r=48000:d=" + std::to_string(soundSeconds) +
           "\" -t " + std::to_string(seconds) +
           " -c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p -c:a aac -b:a 192k " +
           Quoted(movie.string()));
    return movie;
}

double RmsOf(const fs::path& raw, int32_t channels, const std::string& trim)
{
    const std::string text = ShellOutput(
        "sox -t raw -r 48000 -e signed -b 16 -B -c " + std::to_string(channels) + " " + Quoted(raw.string()) +
        " -n remix 1-" + std::to_string(channels) + " trim " + trim + " stat 2>&1");
    std::smatch match;
    return std::regex_search(text, match, std::regex("RMS\\s+amplitude:\\s+([0-9.e+-]+)"))
               ? std::stod(match[1])
               : -1;
}

// Codes the producer's pictures with the MPEG encoder through a queue of `buffers` pictures of `type`,
// which `pictures` receives: the chain's error; the stream is the chain's output.
int32_t EncodePictures(CodecChain& chain, CQTYUVProducer* producer, const TMediaSettingsVideo& video,
                       MediaEncoderBufferType type, int32_t buffers,
                       CMediaEncoderBufferQueues** pictures = nullptr)
{
    auto* frames = chain.Queue(producer->GetBytesPerFrame(), buffers, type);
    auto* coded = chain.Queue(video.mSTDBufferSize, 10, kMediaBufferMPEGVideo);
    producer->SetQueues(frames);
    auto* encoder = chain.Add(new CMPEGVideoMediaEncoderNano(video));
    encoder->SetSrcQueues(frames);
    encoder->SetDstQueues(coded);
    chain.Collect(coded);
    if (pictures)
        *pictures = frames;
    return chain.Run();
}

class MovieProducers : public testing::Test {
protected:
    void SetUp() override { StartThreadLayer(); }
    TempFolder fFolder;
};

// The movie's pictures at the disc's rate and size: 30 to 25 frames a second over 3 seconds is 75 frames,
// in either frame layout the encoder takes.
TEST_F(MovieProducers, AMoviesPicturesBecomeADiscsVideoStream)
{
    const fs::path movie = MakeMovie(fFolder, 3, 3);
    const TMediaSettingsSystemDVD settings = PALDVD();
    const TMediaSettingsVideo& video = settings.mVideo;
    constexpr int32_t kFrames = 75;
    for (const MediaEncoderBufferType type : {kMediaBufferYUV422, kMediaBufferYUV420}) {
        SCOPED_TRACE(type == kMediaBufferYUV422 ? "packed 4:2:2" : "planar 4:2:0");
        CodecChain chain;
        auto* producer = chain.Add(new CQTYUVProducer(type, settings, nullptr));
        producer->SetMovie(movie.string(), video.mWidth, video.mHeight, 0,
                           kFrames * CQTYUVProducer::kUnitsPerFrame, CQTYUVProducer::kUnitsPerFrame);
        producer->SetInterlacedFormat(false);
        ASSERT_EQ(EncodePictures(chain, producer, video, type, 8), 0);

        const fs::path out = fFolder / "out.m2v";
        WriteBytes(out, chain.Output());
        auto probe = ProbeStream(out, "v");
        EXPECT_EQ(probe["width"], "720");
        EXPECT_EQ(probe["height"], "576");
        EXPECT_EQ(probe["r_frame_rate"], "25/1");
        EXPECT_EQ(probe["nb_read_frames"], std::to_string(kFrames));
        EXPECT_EQ(DecodeErrors(out), "");
        // Each frame shows the picture on screen at its time; grain makes the judge ffmpeg's own encode.
        const std::string fitted = "fps=25,scale=720:576";
        const fs::path theirs = fFolder / "theirs.m2v";
        FfmpegEncode(movie, fitted, video, theirs);
        const double psnr = PsnrAgainst(out, movie, fitted);
        const double theirPsnr = PsnrAgainst(theirs, movie, fitted);
        RecordProperty(std::string("PSNR ") + (type == kMediaBufferYUV422 ? "packed" : "planar"),
                       std::to_string(psnr) + " (ffmpeg " + std::to_string(theirPsnr) + ")");
        EXPECT_GT(psnr, theirPsnr - 1);
    }
}

// Sound past the movie's own is silence, however large a second of it is: eight channels of 48 kHz
// make chunks larger than any fixed block of silence.
TEST_F(MovieProducers, AMoviesSoundIsExtractedAndPaddedWithSilenceToTheRange)
{
    const fs::path movie = MakeMovie(fFolder, 3, 0.5, "320x240", "25");
    struct Case {
        const char* name;
        int32_t channels;
    };
    for (const Case& c : {Case{"stereo", 2}, Case{"eight channels", 8}}) {
        SCOPED_TRACE(c.name);
        constexpr int64_t kFrames = int64_t(2.5 * kRate);
        CodecChain chain;
        auto* producer = chain.Add(new CQTPCMProducer);
        producer->SetSoundOutput(kRate, c.channels, 16, kMediaSettingsPCMFlagsSignedBigPacked);
        producer->SetMovie(movie.string(), 0, 0, 0, kFrames, kRate);
        auto* pcm = chain.Queue(384000, 4, kMediaBufferPCM);
        producer->SetQueues(pcm);
        chain.Collect(pcm);
        ASSERT_EQ(chain.Run(), 0);
        const std::vector<uint8_t>& out = chain.Output();
        ASSERT_EQ(int64_t(out.size()), kFrames * c.channels * 2);
        const fs::path raw = fFolder / "sound.raw";
        WriteBytes(raw, out);
        EXPECT_GT(RmsOf(raw, c.channels, "0.05 0.3"), 0.005) << "the movie's tone";
        const size_t soundEnd = size_t(0.7 * kRate) * size_t(c.channels) * 2;
        EXPECT_TRUE(std::all_of(out.begin() + std::ptrdiff_t(soundEnd), out.end(), [](uint8_t b) {
            return b == 0;
        })) << "past the movie's sound only silence";
    }
}

// A movie read through an input of its bytes (as a VOB set or a byte range is) gives what its path gives.
TEST_F(MovieProducers, AMovieReadThroughAnInputGivesWhatItsFileGives)
{
    const fs::path movie = MakeMovie(fFolder, 1, 1, "320x240", "25");
    const std::vector<uint8_t> bytes = ReadBytes(movie);
    const TMediaSettingsSystemDVD settings = PALDVD();
    std::vector<std::vector<uint8_t>> outputs;
    for (const bool throughInput : {false, true}) {
        CodecChain chain;
        auto* pictures = chain.Add(new CQTYUVProducer(kMediaBufferYUV420, settings, nullptr));
        pictures->SetMovie(movie.string(), 352, 288, 0, 25 * CQTYUVProducer::kUnitsPerFrame,
                           CQTYUVProducer::kUnitsPerFrame);
        auto* sound = chain.Add(new CQTPCMProducer);
        sound->SetSoundOutput(kRate, 2, 16, kMediaSettingsPCMFlagsSignedBigPacked);
        sound->SetMovie(movie.string(), 0, 0, 0, kRate, kRate);
        if (throughInput) {
            auto input = [&bytes] { return std::make_unique<platform::media::MemoryMediaInput>(bytes); };
            pictures->SetMovieInput(input);
            sound->SetMovieInput(input);
        }
        auto* frames = chain.Queue(pictures->GetBytesPerFrame(), 4, kMediaBufferYUV420);
        auto* pcm = chain.Queue(384000, 4, kMediaBufferPCM);
        pictures->SetQueues(frames);
        sound->SetQueues(pcm);
        // One consumer takes both streams, one after the other: the sound queue holds a second whole.
        chain.Collect(frames);
        ASSERT_EQ(chain.Run(), 0);
        std::vector<uint8_t> both = chain.Output();
        for (int32_t len = 0;;) {
            std::vector<uint8_t> block(65536);
            len = int32_t(block.size());
            const MediaEncoderBufferType type = pcm->ReadData(block.data(), len);
            both.insert(both.end(), block.begin(), block.begin() + len);
            if (type == kMediaBufferEOD)
                break;
        }
        outputs.push_back(std::move(both));
    }
    EXPECT_EQ(outputs[0].size(), size_t(25 * 352 * 288 * 3 / 2 + kRate * 4));
    EXPECT_TRUE(outputs[0] == outputs[1]);
}

// Pictures laid out for the MPEG encoder are coded where they lie: the stream is the one the same
// pictures make copied, for one B picture between anchors and for two, through the queue a conversion
// uses and through one so short that the codec may hold only some of them; every buffer comes back to the
// producer, and the pictures fitted into a letterbox keep their black bars.
TEST_F(MovieProducers, PicturesLaidOutForTheEncoderMakeTheStreamCopiedOnesMake)
{
    const fs::path movie = MakeMovie(fFolder, 2, 2, "640x360", "25");
    struct Case {
        const char* name;
        TMediaSettingsSystem settings;
    };
    const std::vector<Case> cases = {
        {"DVD PAL, one B picture", PALDVD()},
        {"Video CD, two B pictures",
         TMediaSettingsSystemVCD(kMediaSettingsVideoStandardPAL, static_cast<const CFileInfo*>(nullptr))},
    };
    constexpr int32_t kFrames = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TMediaSettingsVideo& video = c.settings.mVideo;
        const Rect box = ComputeMovieBox(video.mWidth, video.mHeight, 4.0 / 3.0, 16.0 / 9.0, 640, 360);
        struct Run {
            bool encoderLayout;
            int32_t buffers;
        };
        std::vector<std::vector<uint8_t>> streams;
        for (const Run run : {Run{false, 8}, Run{true, 8}, Run{true, 4}}) {
            SCOPED_TRACE(std::string(run.encoderLayout ? "encoder layout" : "plain layout") + ", " +
                         std::to_string(run.buffers) + " buffers");
            CodecChain chain;
            auto* producer = chain.Add(new CQTYUVProducer(kMediaBufferYUV420, c.settings, nullptr));
            producer->SetMovie(movie.string(), video.mWidth, video.mHeight, 0,
                               kFrames * CQTYUVProducer::kUnitsPerFrame, CQTYUVProducer::kUnitsPerFrame);
            producer->SetInterlacedFormat(false);
            producer->SetSourceRect(box);
            producer->SetEncoderLayout(run.encoderLayout);
            CMediaEncoderBufferQueues* frames = nullptr;
            ASSERT_EQ(EncodePictures(chain, producer, video, kMediaBufferYUV420, run.buffers, &frames), 0);
            EXPECT_EQ(frames->GetFreeQueueBufferCount(), run.buffers) << "a picture's buffer was kept";
            streams.push_back(chain.Output());
        }
        EXPECT_TRUE(streams[0] == streams[1])
            << "coded in place: " << streams[1].size() << " bytes, copied " << streams[0].size();
        EXPECT_TRUE(streams[0] == streams[2]) << "through a short queue: " << streams[2].size() << " bytes";

        const fs::path out = fFolder / "out.mpv";
        WriteBytes(out, streams[1]);
        EXPECT_EQ(ProbeStream(out, "v")["nb_read_frames"], std::to_string(kFrames));
        EXPECT_EQ(DecodeErrors(out), "");
        // The bars above and below the movie are black, as ffmpeg decodes them.
        for (const int32_t top : {4, box.bottom + 4}) {
            const std::string bars =
                ShellOutput("ffprobe -v error -f lavfi -i \"movie=" + out.string() +
                            ",crop=iw:" + std::to_string(box.top - 8) + ":0:" + std::to_string(top) +
                            ",signalstats\" -show_entries "
                            "frame_tags=lavfi.signalstats.YMAX -of default=nw=1:nk=1");
            ASSERT_FALSE(bars.empty());
            std::istringstream maxima(bars);
            for (std::string line; std::getline(maxima, line);)
                EXPECT_LT(std::stoi(line), 40) << "grain in the bar from row " << top;
        }
    }
}

// A wide movie on a 4:3 disc picture is letterboxed rather than stretched: exact black bars above and
// below, and between them the movie as the outside scaler fits it into the box.
TEST_F(MovieProducers, AWideMovieIsLetterboxedInANarrowFrame)
{
    const fs::path movie = MakeMovie(fFolder, 1, 1, "640x360", "25");
    const TMediaSettingsSystemDVD settings = PALDVD();
    ASSERT_FALSE(settings.mVideo.mAspect16x9);
    const Rect box = ComputeMovieBox(720, 576, 4.0 / 3.0, 16.0 / 9.0, 640, 360);
    ASSERT_EQ(box, (Rect{72, 0, 504, 720}));
    for (const MediaEncoderBufferType type : {kMediaBufferYUV422, kMediaBufferYUV420}) {
        const bool packed = type == kMediaBufferYUV422;
        SCOPED_TRACE(packed ? "packed 4:2:2" : "planar 4:2:0");
        CQTYUVProducer pictures(type, settings, nullptr);
        pictures.SetMovie(movie.string(), 720, 576, 0, 2500, 100);
        pictures.SetSourceRect(box);
        ASSERT_EQ(pictures.Initialize(), 0);
        std::vector<uint8_t> frame(size_t(pictures.GetBytesPerFrame()), 0xEE);
        ASSERT_EQ(pictures.ProduceOneFrame(0, frame.data()), 0);

        const auto lumaAt = [&](int32_t x, int32_t y) {
            return packed ? frame[size_t(y) * 1440 + 2 * x + 1] : frame[size_t(y) * 720 + x];
        };
        const auto chromaAt = [&](int32_t x, int32_t y) {
            return packed ? frame[size_t(y) * 1440 + 4 * (x / 2)]
                          : frame[720 * 576 + size_t(y / 2) * 360 + x / 2];
        };
        int32_t notBlack = 0;
        for (const int32_t y : {0, 35, 71, 504, 540, 575})
            for (int32_t x = 0; x < 720; ++x)
                notBlack += lumaAt(x, y) != 16 || chromaAt(x, y) != 128;
        EXPECT_EQ(notBlack, 0);

        const fs::path raw = fFolder / "frame.yuv";
        const fs::path inside = fFolder / "inside.nut";
        WriteBytes(raw, frame);
        Ffmpeg(std::string("-f rawvideo -pix_fmt ") + (packed ? "uyvy422" : "yuv420p") + " -s 720x576 -i " +
               Quoted(raw.string()) + " -vf crop=720:432:0:72 -c:v rawvideo " + Quoted(inside.string()));
        EXPECT_GT(PsnrAgainst(inside, movie, "trim=end_frame=1,scale=720:432"), 30);
    }
}

TEST_F(MovieProducers, AMovieThatCannotBeReadFailsToInitialise)
{
    const fs::path movie = MakeMovie(fFolder, 2, 2, "320x240", "25");
    std::vector<uint8_t> bytes = ReadBytes(movie);
    const fs::path truncated = fFolder / "truncated.mp4";
    bytes.resize(bytes.size() / 3);
    WriteBytes(truncated, bytes);
    const fs::path text = fFolder / "notes.mp4";
    WriteText(text, "not a movie at all\n");
    const TMediaSettingsSystemDVD settings = PALDVD();
    for (const fs::path& file : {truncated, text, fFolder / "missing.mp4"}) {
        SCOPED_TRACE(file.filename().string());
        CQTYUVProducer pictures(kMediaBufferYUV422, settings, nullptr);
        pictures.SetMovie(file.string(), 720, 576, 0, 2500, 100);
        EXPECT_NE(pictures.Initialize(), 0);
        CQTPCMProducer sound;
        sound.SetSoundOutput(kRate, 2, 16, kMediaSettingsPCMFlagsSignedBigPacked);
        sound.SetMovie(file.string(), 0, 0, 0, kRate, kRate);
        EXPECT_NE(sound.Initialize(), 0);
    }
}

}  // namespace
