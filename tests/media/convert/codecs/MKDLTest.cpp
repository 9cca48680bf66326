// The codec adapter, judged from outside: grainy footage that ffmpeg makes goes in through the read
// callbacks, and ffprobe, ffmpeg's psnr filter and its CRC-checking decoder judge what comes out.
#include "media/convert/codecs/MKDL.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <cmath>
#include <cstring>
#include <map>
#include <sstream>

namespace fs = std::filesystem;
using testing::ElementsAre;

namespace {

// EncodeRun::Read returns this once the footage runs out, and the decoders are expected to return
// it for input with no bytes at all.
constexpr int32_t kEndOfStream = -39;

// Grainy moving footage as raw planar 4:2:0, `frames` pictures of w x h.
std::vector<uint8_t> GrainyFootage(const TempFolder& temp, int w, int h, int frames, const std::string& rate,
                                   const std::string& pattern = "testsrc2")
{
    // The name holds only the size, and the quality check of the video targets rebuilds it to find
    // this file again. A second call with the same size in the same folder overwrites the first
    // footage.
    const fs::path raw = temp / ("footage-" + std::to_string(w) + "x" + std::to_string(h) + ".yuv");
    ShellOutput("ffmpeg -v error -y -f lavfi -i '" + pattern + "=s=" + std::to_string(w) + "x" +
                std::to_string(h) + ":r=" + rate +
                "' -vf 'noise=alls=18:allf=t+u,format=yuv420p' -frames:v " + std::to_string(frames) +
                " -f rawvideo " + Quoted(raw) + " 2>&1");
    return ReadBytes(raw);
}

// What ffprobe says of the first video stream, by key.
std::map<std::string, std::string> ProbeVideo(const fs::path& file)
{
    std::istringstream lines(ShellOutput(
        "ffprobe -v error -select_streams v:0 -show_entries "
        "stream=codec_name,profile,level,width,height,display_aspect_ratio,r_frame_rate,field_order "
        "-of default=nw=1 " +
        Quoted(file)));
    std::map<std::string, std::string> values;
    // Each line is split at its first "=", and lines without one are passed over. Callers read
    // with at(), so a key ffprobe did not print throws and fails the test.
    for (std::string line; std::getline(lines, line);)
        if (const auto equals = line.find('='); equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
    return values;
}

// The average PSNR of `coded` against the raw source, as ffmpeg's filter measures it.
double Psnr(const fs::path& raw, int w, int h, const std::string& rate, const fs::path& coded)
{
    // The coded file goes in as the first input of the filter and the raw source as its reference.
    // The raw file has no header, so size, pixel format and rate must match how it was made.
    const std::string log =
        ShellOutput("ffmpeg -nostats -v info -f rawvideo -pix_fmt yuv420p -s " + std::to_string(w) + "x" +
                    std::to_string(h) + " -r " + rate + " -i " + Quoted(raw) + " -i " + Quoted(coded) +
                    " -lavfi '[1:v][0:v]psnr' -f null - 2>&1");
    const auto at = log.find("average:");
    // Without a summary line the result is 0 dB, which no floor in these tests accepts for the
    // coded stream. The 8 skips "average:".
    return at == std::string::npos ? 0 : std::stod(log.substr(at + 8));
}

// The caller side of an encode: frames from memory, stream bytes into memory.
struct EncodeRun {
    // Borrowed, not copied: the footage must outlive the run, because Read hands out pointers into
    // it.
    const std::vector<uint8_t>* footage = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    bool packed = false;  // hand the encoder 2vuy pictures instead of planes
    std::vector<uint8_t> packedFrame;
    // When empty, Read leaves the record's repeat flag as the encoder set it.
    std::function<bool(int32_t)> repeatFirstField;
    std::vector<uint8_t> stream;
    int32_t failWriteAfter = -1;  // the write that reports an error, or -1

    static EncodeRun Over(const std::vector<uint8_t>& footage, int32_t width, int32_t height)
    {
        EncodeRun run;
        run.footage = &footage;
        run.width = width;
        run.height = height;
        return run;
    }

    // Serves one picture for each call from the footage in memory. The owner pointer in the
    // parameters leads back to the run, since the callback is a plain static function.
    static int32_t Read(MKDL::Params* params, MKDLReadFrameCallbackData* record)
    {
        auto& run = *static_cast<EncodeRun*>(params->mOwner);
        const size_t frameBytes = size_t(run.width) * run.height * 3 / 2;
        // Frame numbers count from 1. A 720 x 576 picture takes 622,080 bytes, so frame 3 starts
        // at 1,244,160.
        const size_t offset = size_t(record->mFrameNumber - 1) * frameBytes;
        // The whole picture must be there; a partial one at the end counts as the end of the
        // stream, so the planes can't reach past the footage.
        if (offset + frameBytes > run.footage->size())
            return kEndOfStream;
        const uint8_t* y = run.footage->data() + offset;
        const uint8_t* cb = y + size_t(run.width) * run.height;
        const uint8_t* cr = cb + size_t(run.width) * run.height / 4;
        if (run.repeatFirstField)
            record->mRepeatFirstField = run.repeatFirstField(record->mFrameNumber);
        if (!run.packed) {
            // The encoder may be pointed at the caller's own picture.
            record->mPlanes[0] = const_cast<uint8_t*>(y);
            record->mPlanes[1] = const_cast<uint8_t*>(cb);
            record->mPlanes[2] = const_cast<uint8_t*>(cr);
            return 0;
        }
        record->mMode = MKDLReadFrameCallbackData::kModePacked422;
        // The buffer belongs to the run because the record keeps only a pointer to it after the
        // return. The next read overwrites it, so a packed picture lasts until then.
        run.packedFrame.resize(size_t(run.width) * run.height * 2);
        for (int32_t row = 0; row < run.height; ++row)
            for (int32_t x = 0; x < run.width; x += 2) {
                // Two pixels share four bytes in the order Cb, Y, Cr, Y. At width 720, row 3 and x
                // 10 this writes at byte 4,340 and takes chroma sample 1 x 360 + 5 = 365. Halving
                // the row uses each chroma row for two picture rows, which turns 4:2:0 into 4:2:2.
                // The width must be even.
                uint8_t* out = run.packedFrame.data() + (size_t(row) * run.width + x) * 2;
                const size_t c = size_t(row / 2) * (run.width / 2) + x / 2;
                out[0] = cb[c];
                out[1] = y[size_t(row) * run.width + x];
                out[2] = cr[c];
                out[3] = y[size_t(row) * run.width + x + 1];
            }
        record->mPlanes[0] = run.packedFrame.data();
        return 0;
    }

    static int32_t Write(MKDL::Params* params, const void* bytes, int32_t length)
    {
        auto& run = *static_cast<EncodeRun*>(params->mOwner);
        // Counts down the writes that still succeed: with 1 the first is stored and the second
        // returns the error. The default of -1 meets neither condition, so no write fails.
        if (run.failWriteAfter == 0)
            return -34;
        if (run.failWriteAfter > 0)
            --run.failWriteAfter;
        run.stream.insert(run.stream.end(), static_cast<const uint8_t*>(bytes),
                          static_cast<const uint8_t*>(bytes) + length);
        return length;
    }
};

// A disc's video settings, as the encoder thread fills them; interlaced pictures are top field first.
void FillVideo(MKDL::Params& p, EncodeRun* owner, bool mpeg2, int32_t w, int32_t h, int32_t rate,
               int32_t bitRate, int32_t vbvUnits, bool interlaced = false)
{
    p.mKind = MKDL::kVideoEncoder;
    p.mOwner = owner;
    p.mReadProc = &EncodeRun::Read;
    p.mWriteProc = &EncodeRun::Write;
    p.mIsMPEG2 = mpeg2;
    p.mWidth = w;
    p.mHeight = h;
    p.mFrameRate = rate;
    // These are the MPEG codes for the frame rate: 3 is 25 frames a second and 4 is 30000/1001.
    // Any rate but 25000 is taken for the latter.
    p.mFrameRateIndex = rate == 25000 ? 3 : 4;
    // The code depends on the standard. MPEG-2 codes the shape of the picture, where 2 is 4:3.
    // MPEG-1 codes the shape of a pixel, which differs between the 625-line and 525-line systems:
    // 8 and 12.
    p.mAspectIndex = mpeg2 ? 2 : (rate == 25000 ? 8 : 12);
    // Counted in units of 16,384 bits, or 2,048 bytes, as in the sequence header: 112 units are
    // 229,376 bytes.
    p.mVBVUnits = vbvUnits;
    // Either length is about 0.6 seconds: 15 frames at 25 a second, 18 at 29.97.
    p.mGOPSize = rate == 25000 ? 15 : 18;
    // Every third picture is an anchor, which leaves two B pictures between anchors, the same as
    // "-bf 2" in the ffmpeg reference encode.
    p.mAnchorDistance = 3;
    p.mBitRateMax = bitRate;
    p.mProgressive = !interlaced;
    p.mTopFieldFirst = interlaced;
    p.mThreads = 4;
}

// Finalize runs after a failure too, so whatever Initialize set up is released on each path. The
// first error wins: Finalize's own result counts only when the steps before it gave 0.
int32_t RunAll(MKDL::Params& params)
{
    int32_t result = MKDL_Initialize(&params);
    if (result == 0)
        result = MKDL_DoWork(&params);
    const int32_t finalized = MKDL_Finalize(&params);
    return result != 0 ? result : finalized;
}

TEST(MKDL, AnUnknownKindIsRefusedByEveryEntryPoint)
{
    MKDL::Params params;
    params.mKind = 7;
    EXPECT_EQ(MKDL_Initialize(&params), -1);
    EXPECT_EQ(MKDL_DoWork(&params), -1);
    EXPECT_EQ(MKDL_Finalize(&params), -1);
    // A fresh record names a valid kind, so the -1 below comes from the missing Initialize and not
    // from the kind.
    params = MKDL::Params();
    EXPECT_EQ(params.mKind, MKDL::kVideoEncoder) << "a fresh record is all zeros";
    EXPECT_EQ(MKDL_DoWork(&params), -1) << "no work before Initialize";
}

TEST(MKDL, VideoPlansFollowTheFormatSizeAndRates)
{
    // The fields up to vbv are the input; preset and those after it are the plan expected from
    // them.
    struct Case {
        bool mpeg2;
        int32_t width, height, rate;
        int32_t variable, max, average, minimum, still, vbv;
        int32_t preset;
        bool pal;
        int32_t planAverage, planMinimum, planVbv;
    };
    // At a constant rate the average and the minimum both become the maximum. At a variable rate
    // an average of 0 becomes the maximum, and 9,000,000 is held to the 8,000,000 ceiling. A
    // minimum of 7,000,000 is held to an average of 6,000,000. A buffer of 230 units comes down to
    // 112. With a still count, the average and the minimum are 0 whatever average was asked for.
    const Case cases[] = {
        {true, 720, 576, 25000, 0, 6000000, 0, 0, 0, 112, 4, true, 6000000, 6000000, 112},
        {true, 704, 576, 25000, 0, 6000000, 0, 0, 0, 112, 2, true, 6000000, 6000000, 112},
        {true, 480, 480, 29970, 0, 2520000, 0, 0, 0, 112, 3, false, 2520000, 2520000, 112},
        {false, 352, 240, 29970, 0, 1150000, 0, 0, 0, 20, 1, false, 1150000, 1150000, 20},
        {false, 352, 576, 25000, 0, 1150000, 0, 0, 0, 20, 0, true, 1150000, 1150000, 20},
        {true, 720, 576, 25000, 1, 8000000, 0, 0, 0, 230, 4, true, 8000000, 0, 112},
        {true, 720, 576, 25000, 1, 8000000, 6000000, 0, 0, 112, 4, true, 6000000, 0, 112},
        {true, 720, 576, 25000, 1, 8000000, 6000000, 7000000, 0, 112, 4, true, 6000000, 6000000, 112},
        {true, 720, 576, 25000, 1, 8000000, 9000000, 7000000, 0, 112, 4, true, 8000000, 7000000, 112},
        {true, 720, 480, 29970, 1, 8000000, 6000000, 0, 1, 112, 4, false, 0, 0, 112},
    };
    for (const Case& c : cases) {
        // A new record for each row, so nothing carries over. PlanVideo works from the settings
        // alone, with no Initialize before it.
        MKDL::Params p;
        p.mIsMPEG2 = c.mpeg2;
        p.mWidth = c.width;
        p.mHeight = c.height;
        p.mFrameRate = c.rate;
        p.mVariableBitRate = c.variable;
        p.mBitRateMax = c.max;
        p.mBitRateAverage = c.average;
        p.mBitRateMin = c.minimum;
        p.mStillCount = c.still;
        p.mVBVUnits = c.vbv;
        const MKDL::VideoPlan plan = MKDL::PlanVideo(p);
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " max " +
                     std::to_string(c.max));
        EXPECT_EQ(plan.preset, c.preset);
        EXPECT_EQ(plan.pal, c.pal);
        EXPECT_EQ(plan.constantBitRate, c.variable == 0);
        EXPECT_EQ(plan.bitRate, c.max);
        EXPECT_EQ(plan.averageBitRate, c.planAverage);
        EXPECT_EQ(plan.minBitRate, c.planMinimum);
        EXPECT_EQ(plan.vbvUnits, c.planVbv);
    }
}

TEST(MKDL, ASequenceHeaderWithoutItsBitRateGetsTheMaximum)
{
    // 720 x 576, 4:3, 25 frames/s, bit_rate_value 0, marker, VBV 112.
    std::vector<uint8_t> header = {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x02, 0x40,
                                   0x23, 0x00, 0x00, 0x23, 0x80, 0x00};
    MKDL::PatchSequenceBitRate(header, 8000000);
    // Bytes 8 to 11 hold the 18-bit rate followed by 14 other bits. The rate counts units of 400
    // bits/s, so 8,000,000 becomes 20,000. In the low part, 0x2380 is the marker bit 0x2000 plus
    // the buffer size 112 shifted left by 3.
    const uint32_t word =
        uint32_t(header[8]) << 24 | uint32_t(header[9]) << 16 | uint32_t(header[10]) << 8 | header[11];
    EXPECT_EQ(word >> 14, 20000u);
    EXPECT_EQ(word & 0x3FFF, 0x2380u) << "the marker bit and the VBV size stay";

    // Patches the same header again with another rate. Only a rate of 0 counts as absent, so
    // nothing may change this time.
    const std::vector<uint8_t> withRate = header;
    MKDL::PatchSequenceBitRate(header, 1000000);
    EXPECT_EQ(header, withRate) << "a header that has a rate keeps it";
}

TEST(MKDL, AudioBitRatesAreIndexedByLayer)
{
    MKDL::Params p;
    // The index is the one a frame header carries: 224,000 in Layer II is 11, which the Layer II
    // test below reads back from the stream. 0 means not found: 225,000 is in no table, 384,000 is
    // above Layer III's top rate, and there is no fourth layer.
    const std::tuple<int32_t, int32_t, int32_t> cases[] = {{2, 224000, 11}, {2, 384000, 14}, {3, 128000, 9},
                                                           {1, 448000, 14}, {2, 225000, 0},  {3, 384000, 0},
                                                           {4, 128000, 0}};
    for (const auto& [layer, rate, index] : cases) {
        p.mLayer = layer;
        p.mBitRate = rate;
        EXPECT_EQ(MKDL::GetAudioDataRateIndex(p), index) << "layer " << layer << " at " << rate;
    }
}

// ---------------------------------------------------------------------------------------------------
// Video encoding

struct VideoTarget {
    // One disc format with what to expect of it. The rate is held twice, as thousandths for the
    // encoder (29970) and as ffmpeg's exact fraction in rateText (30000/1001); the two must name
    // the same rate.
    const char* name;
    bool mpeg2;
    int32_t width, height, rate;
    const char* rateText;
    int32_t bitRate, vbvUnits;
    bool progressive, packed;
    const char* codec;
    double aspect;
    // An absolute floor in decibels, beside the comparison with ffmpeg's encoder, so a poor
    // reference can't let a poor stream through.
    double minimumPsnr;
    int32_t aspectCode = 0;  // 0: the disc's usual 4:3
};

class MKDLVideoTarget : public testing::TestWithParam<VideoTarget> {};

TEST_P(MKDLVideoTarget, MakesAStreamThatFfprobeAgreesWith)
{
    const VideoTarget& t = GetParam();
    TempFolder temp;
    constexpr int kFrames = 50;
    const std::vector<uint8_t> footage = GrainyFootage(temp, t.width, t.height, kFrames, t.rateText);
    // Confirms that ffmpeg made all 50 pictures; with fewer, the frame count and the bit rate
    // below would be wrong for reasons outside the encoder.
    ASSERT_EQ(footage.size(), size_t(t.width) * t.height * 3 / 2 * kFrames);

    EncodeRun run = EncodeRun::Over(footage, t.width, t.height);
    run.packed = t.packed;
    MKDL::Params params;
    FillVideo(params, &run, t.mpeg2, t.width, t.height, t.rate, t.bitRate, t.vbvUnits, !t.progressive);
    // MPEG-2 targets run at a variable rate and MPEG-1 at a constant one, which is why only MPEG-1
    // has a lower bound on its bit rate further down.
    params.mVariableBitRate = t.mpeg2;
    if (t.aspectCode)
        params.mAspectIndex = t.aspectCode;
    ASSERT_EQ(RunAll(params), 0);
    const fs::path coded = temp / (std::string(t.name) + (t.mpeg2 ? ".m2v" : ".m1v"));
    WriteBytes(coded, run.stream);

    const auto probe = ProbeVideo(coded);
    EXPECT_EQ(probe.at("codec_name"), t.codec);
    EXPECT_EQ(probe.at("width"), std::to_string(t.width));
    EXPECT_EQ(probe.at("height"), std::to_string(t.height));
    const std::string aspect = probe.at("display_aspect_ratio");
    const auto colon = aspect.find(':');
    ASSERT_NE(colon, std::string::npos) << aspect;
    // Compares the ratio as a number, so the test holds whichever whole numbers ffprobe uses to
    // write the same shape.
    EXPECT_NEAR(std::stod(aspect.substr(0, colon)) / std::stod(aspect.substr(colon + 1)), t.aspect, 0.01)
        << aspect;
    // The stream opens with its sequence header: four bytes of start code, three of width and
    // height, then a byte with the aspect code in its high half and the frame rate code in its low
    // half.
    EXPECT_EQ(run.stream[7] >> 4, params.mAspectIndex) << "the sequence header's aspect code";
    EXPECT_EQ(probe.at("r_frame_rate"), t.rate == 25000 ? "25/1" : "30000/1001");
    if (t.mpeg2) {
        EXPECT_EQ(probe.at("profile"), "Main");
        EXPECT_EQ(probe.at("level"), "8") << "main level";
    }
    if (!t.progressive) {
        EXPECT_EQ(probe.at("field_order"), "tt");
    }
    // A Super Video CD's pictures carry room for the scan offsets its authoring fills in.
    const uint8_t scanOffsets[] = {0x00, 0x00, 0x01, 0xB2, 0x10, 0x0E};
    // Searches the whole stream for a user data start code followed by the two bytes that open the
    // scan offsets. They must be present in the 480-wide MPEG-2 target and absent from all the
    // others.
    const bool hasScanOffsets = std::search(run.stream.begin(), run.stream.end(), std::begin(scanOffsets),
                                            std::end(scanOffsets)) != run.stream.end();
    EXPECT_EQ(hasScanOffsets, t.mpeg2 && t.width == 480);
    // With -count_frames ffprobe decodes the stream and counts the pictures it gets, so pictures
    // left inside the encoder at the end would show as a lower number.
    const std::string frames = ShellOutput("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                           "stream=nb_read_frames -of csv=p=0 " +
                                           Quoted(coded));
    EXPECT_EQ(std::stoi(frames), kFrames) << "every picture is coded and drained";
    EXPECT_EQ(Shell("ffmpeg -v error -i " + Quoted(coded) + " -f null - 2>&1").output, "");

    // The stream keeps to its rate (CBR) or its ceiling (VBR), within what one GOP of grain can sway.
    const double seconds = kFrames / (t.rate / 1000.0);
    // At 25 frames a second the 50 pictures last 2 seconds, so an 8,000,000 target may reach 2 x
    // 8,000,000 x 1.15 = 18,400,000 bits, or 2,300,000 bytes.
    const double bitsPerSecond = run.stream.size() * 8 / seconds;
    EXPECT_LT(bitsPerSecond, t.bitRate * 1.15);
    if (!t.mpeg2) {
        EXPECT_GT(bitsPerSecond, t.bitRate * 0.85);
    }

    // Quality: no worse than ffmpeg's own encoder given the same rates, GOP and buffer.
    const fs::path raw =
        temp / ("footage-" + std::to_string(t.width) + "x" + std::to_string(t.height) + ".yuv");
    const fs::path reference = temp / (std::string(t.name) + "-reference.mpg");
    const std::string size = std::to_string(t.width) + "x" + std::to_string(t.height);
    // The reference gets the same limits: the buffer goes from units to bits (112 x 16,384 =
    // 1,835,008), and -minrate is added only for the constant-rate MPEG-1 targets. Interlaced
    // targets also get ffmpeg's field coding options with the top field first, so both encoders
    // face the same task.
    ShellOutput("ffmpeg -v error -f rawvideo -pix_fmt yuv420p -s " + size + " -r " + t.rateText + " -i " +
                Quoted(raw) + " -c:v " + t.codec + " -b:v " + std::to_string(t.bitRate) + " -maxrate " +
                std::to_string(t.bitRate) + (t.mpeg2 ? "" : " -minrate " + std::to_string(t.bitRate)) +
                " -bufsize " + std::to_string(t.vbvUnits * 16384) + " -g " + std::to_string(params.mGOPSize) +
                " -bf 2" + (t.progressive ? "" : " -flags +ildct+ilme -top 1") + " -f " +
                (t.mpeg2 ? "mpeg2video " : "mpeg1video ") + Quoted(reference) + " 2>&1");
    const double theirs = Psnr(raw, t.width, t.height, t.rateText, reference);
    const double ours = Psnr(raw, t.width, t.height, t.rateText, coded);
    // Allows 1 dB below ffmpeg's result, both measured against the same raw footage.
    EXPECT_GT(ours, theirs - 1.0) << "ffmpeg's " << theirs << " dB";
    EXPECT_GT(ours, t.minimumPsnr);
}

INSTANTIATE_TEST_SUITE_P(Targets, MKDLVideoTarget,
                         testing::Values(VideoTarget{"PalDvd", true, 720, 576, 25000, "25", 8000000, 112,
                                                     false, false, "mpeg2video", 4.0 / 3, 20},
                                         VideoTarget{"PalDvdWide", true, 720, 576, 25000, "25", 6000000, 112,
                                                     false, false, "mpeg2video", 16.0 / 9, 20, 3},
                                         VideoTarget{"NtscDvdPacked", true, 720, 480, 29970, "30000/1001",
                                                     6000000, 112, true, true, "mpeg2video", 4.0 / 3, 20},
                                         VideoTarget{"NtscSvcd", true, 480, 480, 29970, "30000/1001", 2500000,
                                                     112, false, false, "mpeg2video", 4.0 / 3, 20},
                                         VideoTarget{"NtscVcd", false, 352, 240, 29970, "30000/1001", 1150000,
                                                     20, true, false, "mpeg1video", 4.0 / 3, 18},
                                         VideoTarget{"PalVcd", false, 352, 288, 25000, "25", 1150000, 20,
                                                     true, false, "mpeg1video", 4.0 / 3, 18}),
                         [](const testing::TestParamInfo<VideoTarget>& info) {
                             // The name becomes part of the test's name, where GoogleTest takes
                             // only letters, digits and underscores, and each must be unique
                             // within the suite.
                             return std::string(info.param.name);
                         });

TEST(MKDL, TheSameFootageAndSettingsGiveTheSameBytes)
{
    TempFolder temp;
    const std::vector<uint8_t> footage = GrainyFootage(temp, 720, 576, 30, "25", "mandelbrot");
    std::vector<uint8_t> streams[2];
    // Each encode gets its own run and its own parameters over the same footage, so a difference
    // can only come from the encoder.
    for (auto& stream : streams) {
        EncodeRun run = EncodeRun::Over(footage, 720, 576);
        MKDL::Params params;
        FillVideo(params, &run, true, 720, 576, 25000, 8000000, 112, true);
        params.mVariableBitRate = 1;
        params.mBitRateAverage = 5000000;
        // Replaces the 4 threads that FillVideo sets. The bytes must come out equal with this
        // value as well.
        params.mThreads = 0;
        ASSERT_EQ(RunAll(params), 0);
        stream = std::move(run.stream);
    }
    // Keeps two empty or very short streams from passing as equal.
    ASSERT_GT(streams[0].size(), 100000u);
    EXPECT_TRUE(streams[0] == streams[1])
        << "two encodes differ: a second pass could not reuse the first's layout";
}

// The closed_gop flag of each GOP header in a stream.
std::vector<bool> ClosedGops(const std::vector<uint8_t>& stream)
{
    std::vector<bool> closed;
    // After the four-byte start code comes a 25-bit time code, which fills bytes 4 to 6 and the
    // top bit of byte 7. The next bit, 0x40, is closed_gop.
    for (size_t i = 0; i + 8 < stream.size(); ++i)
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1 && stream[i + 3] == 0xB8)
            closed.push_back((stream[i + 7] & 0x40) != 0);
    return closed;
}

TEST(MKDL, AStillFitsTheDecoderBufferWhole)
{
    TempFolder temp;
    // A noisy picture is the hardest to fit: at the finest quantiser it is several times the buffer.
    const std::vector<uint8_t> footage = GrainyFootage(temp, 720, 576, 1, "25");
    // The two buffers hold 229,376 and 81,920 bytes. The same picture has to fit both, so the
    // encoder must coarsen it further for the smaller one.
    for (const int32_t vbvUnits : {112, 40}) {
        EncodeRun run = EncodeRun::Over(footage, 720, 576);
        MKDL::Params params;
        FillVideo(params, &run, true, 720, 576, 25000, 8000000, vbvUnits);
        // A GOP of one picture with no anchor distance leaves a single intra picture, which is
        // what a still needs. These lines must follow FillVideo, which would set them back to the
        // moving-video values.
        params.mGOPSize = 1;
        params.mAnchorDistance = 0;
        params.mVariableBitRate = 1;
        params.mStillCount = 1;
        ASSERT_EQ(RunAll(params), 0);
        SCOPED_TRACE(vbvUnits);
        EXPECT_LE(run.stream.size(), size_t(vbvUnits) * 2048);
        // The next line steps back four bytes from the end, so a shorter stream has to stop the
        // test here.
        ASSERT_GE(run.stream.size(), 4u);
        // These four bytes are the MPEG sequence end code, so the still's stream is closed off and
        // not merely cut short.
        EXPECT_THAT(std::vector<uint8_t>(run.stream.end() - 4, run.stream.end()), ElementsAre(0, 0, 1, 0xB7));
        const fs::path coded = temp / "still.m2v";
        WriteBytes(coded, run.stream);
        EXPECT_EQ(
            std::stoi(ShellOutput("ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of "
                                  "csv=p=0 " +
                                  Quoted(coded))),
            1);
    }
}

TEST(MKDL, ACallbackErrorStopsTheEncodeWithItsCode)
{
    TempFolder temp;
    const std::vector<uint8_t> footage = GrainyFootage(temp, 352, 288, 20, "25");
    EncodeRun run = EncodeRun::Over(footage, 352, 288);
    // The first write is accepted and the second returns -34, so the error arrives in the middle
    // of the encode. RunAll must report that code and not a result that Finalize gives afterwards.
    run.failWriteAfter = 1;
    MKDL::Params params;
    FillVideo(params, &run, false, 352, 288, 25000, 1150000, 20);
    EXPECT_EQ(RunAll(params), -34);
}

// ---------------------------------------------------------------------------------------------------
// Audio encoding

struct AudioRun {
    std::vector<uint8_t> pcm;  // big-endian, as the queues carry it
    size_t position = 0;
    // The size of each request in order, so that a test can check how much sound the encoder asks
    // for at a time.
    std::vector<int32_t> asked;
    std::vector<uint8_t> stream;

    // Counts in 16-bit values, not bytes, and returns how many it copied. A short count or 0 marks
    // the end of the sound, unlike the video callback, which returns an error code there.
    static int32_t Read(MKDL::Params* params, void* buffer, int32_t samples)
    {
        auto& run = *static_cast<AudioRun*>(params->mOwner);
        run.asked.push_back(samples);
        const size_t bytes = std::min(size_t(samples) * 2, run.pcm.size() - run.position);
        if (bytes > 0)
            std::memcpy(buffer, run.pcm.data() + run.position, bytes);
        run.position += bytes;
        return int32_t(bytes / 2);
    }
    static int32_t Write(MKDL::Params* params, const void* bytes, int32_t length)
    {
        auto& run = *static_cast<AudioRun*>(params->mOwner);
        run.stream.insert(run.stream.end(), static_cast<const uint8_t*>(bytes),
                          static_cast<const uint8_t*>(bytes) + length);
        return length;
    }
};

std::vector<uint8_t> TonePcm(const TempFolder& temp, int rate, int channels, double seconds)
{
    const fs::path raw = temp / "tone.pcm";
    // Mixes a 440 Hz tone with quiet noise, so the coder has more than one frequency to spend bits
    // on. The s16be output matches the byte order in which AudioRun serves its samples.
    ShellOutput("ffmpeg -v error -y -f lavfi -i 'sine=frequency=440:sample_rate=" + std::to_string(rate) +
                ",volume=0.5' -f lavfi -i 'anoisesrc=a=0.05:r=" + std::to_string(rate) +
                "' -filter_complex amix -ac " + std::to_string(channels) + " -t " + std::to_string(seconds) +
                " -f s16be " + Quoted(raw) + " 2>&1");
    return ReadBytes(raw);
}

AudioRun EncodeAudio(std::vector<uint8_t> pcm, int32_t layer, int32_t rate, int32_t channels, int32_t bitRate,
                     bool crc)
{
    AudioRun run;
    run.pcm = std::move(pcm);
    // The parameters point at the local run, which is sound because RunAll finishes with Finalize
    // before the run is returned and nothing uses the pointer after that.
    MKDL::Params params;
    params.mKind = MKDL::kAudioEncoder;
    params.mOwner = &run;
    params.mReadProc = &AudioRun::Read;
    params.mWriteProc = &AudioRun::Write;
    params.mLayer = layer;
    params.mSampleRate = rate;
    params.mChannels = channels;
    params.mBitRate = bitRate;
    params.mErrorProtection = crc;
    EXPECT_EQ(RunAll(params), 0);
    return run;
}

// The four header bytes of every frame of a Layer II stream, walked by frame length, with where each
// frame starts.
std::vector<uint32_t> Mp2Headers(const std::vector<uint8_t>& stream, std::vector<size_t>* starts = nullptr)
{
    // Indexed by the header's 4-bit rate code, in kbit/s, and the next table by the 2-bit sample
    // rate code. The first entry only holds the place of code 0, which the loop turns away.
    static constexpr int kRates[] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
    static constexpr int kSampleRates[] = {44100, 48000, 32000};
    std::vector<uint32_t> headers;
    for (size_t at = 0; at + 4 <= stream.size();) {
        const uint32_t h = uint32_t(stream[at]) << 24 | uint32_t(stream[at + 1]) << 16 |
                           uint32_t(stream[at + 2]) << 8 | stream[at + 3];
        // Stops at the first header that isn't plausible. The tests for rate code 15 and sample
        // rate code 3 also keep the lookups below within their tables, and a rate of 0 would give
        // no proper length to step by. Broken streams show up as a list that is too short.
        if ((h >> 20) != 0xFFF || ((h >> 12) & 0xF) == 0 || ((h >> 12) & 0xF) == 15 || ((h >> 10) & 3) == 3)
            break;
        headers.push_back(h);
        if (starts)
            starts->push_back(at);
        // Steps to the next header. For 224 kbit/s at 44,100 Hz the length is 144,000 x 224 /
        // 44,100 = 731 after rounding down, plus one byte when the padding bit is set.
        at += size_t(144000 * kRates[(h >> 12) & 0xF] / kSampleRates[(h >> 10) & 3] + ((h >> 9) & 1));
    }
    return headers;
}

TEST(MKDL, LayerIIWithCrcIsWhatASuperVideoCdNeeds)
{
    TempFolder temp;
    AudioRun run = EncodeAudio(TonePcm(temp, 44100, 2, 3.0), 2, 44100, 2, 224000, true);
    // Kept for the damage test at the end, which needs the start of frame 50. In a frame with a
    // CRC, four header bytes and two CRC bytes come first, so the bit allocations begin at offset
    // 6.
    std::vector<size_t> starts;
    const std::vector<uint32_t> headers = Mp2Headers(run.stream, &starts);
    // Three seconds at 1,152 samples a frame make about 115 frames. Fewer than this means the walk
    // lost its place, and it also makes frame 50 exist for the check below.
    ASSERT_GT(headers.size(), 100u);
    for (const uint32_t h : headers) {
        ASSERT_EQ((h >> 17) & 3, 2u) << "Layer II";
        ASSERT_EQ((h >> 16) & 1, 0u) << "protection_bit 0: a CRC follows the header";
        ASSERT_EQ((h >> 12) & 0xF, 11u) << "224 kbit/s";
    }
    const fs::path coded = temp / "crc.mp2";
    WriteBytes(coded, run.stream);
    EXPECT_EQ(Shell("ffmpeg -v error -err_detect crccheck -i " + Quoted(coded) + " -f null - 2>&1").output,
              "");
    EXPECT_EQ(
        ShellOutput(
            "ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,bit_rate -of csv=p=0 " +
            Quoted(coded)),
        "mp2,44100,2,224000\n");
    const double seconds =
        std::stod(ShellOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 " + Quoted(coded)));
    // A frame lasts about 26 ms, so the tolerance allows for two frames of delay and padding.
    EXPECT_NEAR(seconds, 3.0, 0.06);

    // The judge is real: a flipped bit among a frame's bit allocations, which the CRC covers, fails it.
    run.stream[starts[50] + 6] ^= 0x10;
    WriteBytes(coded, run.stream);
    EXPECT_NE(Shell("ffmpeg -v error -err_detect crccheck -i " + Quoted(coded) + " -f null - 2>&1").output,
              "");
}

// Our video and sound, multiplexed by ffmpeg for each disc, as the disc authoring tools take them.
TEST(MKDL, DiscStreamsPassTheAuthoringTools)
{
    struct Disc {
        const char* mux;  // ffmpeg's options that make the disc's multiplex
        bool mpeg2;
        int32_t width, height, bitRate, vbvUnits, gop, sampleRate;
        bool crc;
        const char* author;  // the command that takes the multiplexed track in the folder
    };
    for (const Disc& disc :
         {Disc{"-target pal-vcd", false, 352, 288, 1150000, 20, 12, 44100, false,
               "vcdimager -t vcd2 --cue-file=disc.cue --bin-file=disc.bin track.mpg"},
          Disc{"-target pal-svcd", true, 480, 576, 2500000, 112, 12, 44100, true,
               "vcdimager -t svcd --cue-file=disc.cue --bin-file=disc.bin track.mpg"},
          Disc{"-f dvd -muxrate 10080000 -packetsize 2048", true, 720, 576, 6000000, 112, 15, 48000, false,
               "export VIDEO_FORMAT=PAL && dvdauthor -o disc -t track.mpg && dvdauthor -o disc -T && lsdvd "
               "-x disc"}}) {
        SCOPED_TRACE(disc.mux);
        TempFolder temp;
        const std::vector<uint8_t> footage = GrainyFootage(temp, disc.width, disc.height, 75, "25");
        EncodeRun video = EncodeRun::Over(footage, disc.width, disc.height);
        MKDL::Params params;
        // The MPEG-2 discs get interlaced pictures and the MPEG-1 disc progressive ones. The GOP
        // length set after this call replaces the 15 that FillVideo chooses for 25 frames a
        // second.
        FillVideo(params, &video, disc.mpeg2, disc.width, disc.height, 25000, disc.bitRate, disc.vbvUnits,
                  disc.mpeg2);
        params.mGOPSize = disc.gop;
        ASSERT_EQ(RunAll(params), 0);
        // Three seconds of sound match the 75 pictures at 25 a second, so neither stream runs out
        // well before the other in the multiplex.
        const AudioRun sound =
            EncodeAudio(TonePcm(temp, disc.sampleRate, 2, 3.0), 2, disc.sampleRate, 2, 224000, disc.crc);
        WriteBytes(temp / "video.mpv", video.stream);
        WriteBytes(temp / "sound.mp2", sound.stream);
        // "-c copy" only multiplexes, so the authoring tool sees the bytes our encoders made and
        // not a second encode by ffmpeg.
        ShellOutput("cd " + Quoted(temp.Path().string()) +
                    " && ffmpeg -v error -f mpegvideo -r 25 -i video.mpv -f mp3 -i sound.mp2 -c copy " +
                    disc.mux + " track.mpg 2>&1");
        // The parentheses put the whole author command under one redirection, so messages of every
        // step in a chain reach the output. That text is searched below because a tool can warn
        // and still exit with 0.
        const ShellResult made =
            Shell("cd " + Quoted(temp.Path().string()) + " && (" + disc.author + ") 2>&1");
        EXPECT_EQ(made.status, 0) << made.output;
        EXPECT_THAT(made.output, testing::Not(testing::HasSubstr("ERR")));
        EXPECT_THAT(made.output, testing::Not(testing::HasSubstr("WARN")));
    }
}

TEST(MKDL, MonoSoundIsEncodedOnBothSides)
{
    TempFolder temp;
    const AudioRun run = EncodeAudio(TonePcm(temp, 44100, 1, 2.0), 2, 44100, 1, 224000, false);
    // 2 x 44,100 samples of one channel. The request counts single values, so the channel count
    // must go into it for the round to last two seconds.
    EXPECT_EQ(run.asked.front(), 88200) << "two seconds of mono a round";
    const fs::path coded = temp / "mono.mp2";
    WriteBytes(coded, run.stream);
    EXPECT_EQ(ShellOutput("ffprobe -v error -show_entries stream=channels -of csv=p=0 " + Quoted(coded)),
              "2\n");
    // Both decoded channels carry the tone: their difference is near silence.
    const std::string stats =
        ShellOutput("ffmpeg -nostats -v info -i " + Quoted(coded) +
                    " -af 'pan=mono|c0=c0-c1,astats=measure_overall=RMS_level' -f null - 2>&1");
    const auto at = stats.find("RMS level dB:");
    ASSERT_NE(at, std::string::npos) << stats;
    EXPECT_LT(std::stod(stats.substr(at + 13)), -45.0) << "the tone itself is near -9 dB";
}

// Left-channel samples of a decoded little-endian stereo stream.
std::vector<int> LeftSamples(const fs::path& raw)
{
    const std::vector<uint8_t> bytes = ReadBytes(raw);
    std::vector<int> left;
    // Each step covers one stereo pair of four bytes and takes the first two, low byte first. The
    // cast to 16 signed bits restores the sign: FF FF becomes -1. An incomplete pair at the end is
    // left out.
    for (size_t i = 0; i + 3 < bytes.size(); i += 4)
        left.push_back(int16_t(uint16_t(bytes[i] | bytes[i + 1] << 8)));
    return left;
}

// Signal to noise of a decoded stream against its source, in decibels, at the coder's delay: the
// shift within one frame that leaves the least noise over a stretch, then over the whole sound.
double SoundSnr(const std::vector<int>& source, const std::vector<int>& decoded)
{
    // Starts a tenth of a second in at 44,100 Hz, past the coder's start, and uses 4,000 samples
    // to find the delay, which keeps the search over a whole frame of shifts short.
    const size_t from = 4410, stretch = 4000;
    // Sums the squared differences between the source and the decoded sound shifted by the delay.
    // It stops where the decoded sound ends, so a large shift can't read past it.
    auto noise = [&](size_t delay, size_t begin, size_t end) {
        double sum = 0;
        for (size_t i = begin; i < end && i + delay < decoded.size(); ++i)
            sum += double(source[i] - decoded[i + delay]) * double(source[i] - decoded[i + delay]);
        return sum;
    };
    size_t delay = 0;
    // Tries each shift within one frame of 1,152 samples. The strict comparison keeps the smallest
    // shift when two are equal.
    for (size_t d = 1; d < 1152; ++d)
        if (noise(d, from, from + stretch) < noise(delay, from, from + stretch))
            delay = d;
    // Leaves out the last frame, where the coder's padding would count as noise. The subtraction
    // is unsigned, so both sounds must be longer than a frame plus the delay; the caller checks
    // for three seconds first.
    const size_t end = std::min(source.size(), decoded.size() - delay) - 1152;
    double power = 0;
    for (size_t i = from; i < end; ++i)
        power += double(source[i]) * double(source[i]);
    // Ten times the logarithm of signal power over noise power: a signal with 100 times the power
    // of the noise gives 20 dB.
    return 10 * std::log10(power / noise(delay, from, end));
}

// The disc sound's hearing model is a cheap one, but the sound keeps no more noise than ffmpeg's own
// Layer II encoder leaves in music-like sound (pink noise and a tone, made by sox) at the same rate.
TEST(MKDL, LayerIISoundKeepsNoMoreNoiseThanFfmpegsOwn)
{
    TempFolder temp;
    const fs::path source = temp / "music.raw";
    // Makes two unlike channels from one noise and one tone: the left has full noise with half the
    // tone, the right 0.3 of the noise with 0.6 of the tone. "-B" writes the high byte first,
    // which is what the encoder's read callback supplies.
    ShellOutput("sox -n -r 44100 -c 2 -b 16 -e signed -B " + Quoted(source) +
                " synth 4 pinknoise sine 220 remix 1,2v0.5 1v0.3,2v0.6 norm -3 2>&1");
    const AudioRun run = EncodeAudio(ReadBytes(source), 2, 44100, 2, 224000, true);
    const fs::path ours = temp / "ours.mp2";
    WriteBytes(ours, run.stream);
    const fs::path theirs = temp / "theirs.mp2";
    ShellOutput("ffmpeg -v error -f s16be -ar 44100 -ac 2 -i " + Quoted(source) + " -c:a mp2 -b:a 224k " +
                Quoted(theirs));
    std::map<std::string, std::vector<int>> left;
    for (const auto& [name, file] : {std::pair{"source", source}, {"ours", ours}, {"theirs", theirs}}) {
        const fs::path raw = temp / (std::string(name) + ".s16le");
        // Only the source is raw and needs its format spelled out; the two coded files describe
        // themselves. Making one side a std::string compares the text and not two pointers.
        const std::string input = name == std::string("source") ? "-f s16be -ar 44100 -ac 2 " : "";
        ShellOutput("ffmpeg -v error " + input + "-i " + Quoted(file) + " -f s16le -ac 2 " + Quoted(raw));
        left[name] = LeftSamples(raw);
        // SoundSnr indexes the source from a fixed offset and needs more than a frame of both
        // sounds, so a failed decode has to stop here.
        ASSERT_GT(left[name].size(), 44100u * 3) << name;
    }
    const double ourSnr = SoundSnr(left["source"], left["ours"]);
    const double theirSnr = SoundSnr(left["source"], left["theirs"]);
    EXPECT_GT(theirSnr, 10.0) << "the judge aligned the streams";
    EXPECT_GE(ourSnr, theirSnr) << "ours " << ourSnr << " dB, ffmpeg's " << theirSnr << " dB";
}

TEST(MKDL, LayerIIIGoesThroughTheMp3Library)
{
    TempFolder temp;
    // Uses the same callbacks and entry points as the Layer II tests; the layer number alone sends
    // the sound to the other coder.
    const AudioRun run = EncodeAudio(TonePcm(temp, 48000, 2, 2.0), 3, 48000, 2, 192000, false);
    const fs::path coded = temp / "tone.mp3";
    WriteBytes(coded, run.stream);
    EXPECT_EQ(
        ShellOutput("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels -of csv=p=0 " +
                    Quoted(coded)),
        "mp3,48000,2\n");
}

TEST(MKDL, AudioSettingsOutsideTheTablesAreRefused)
{
    AudioRun run;
    MKDL::Params params;
    params.mKind = MKDL::kAudioEncoder;
    params.mOwner = &run;
    params.mReadProc = &AudioRun::Read;
    params.mWriteProc = &AudioRun::Write;
    params.mSampleRate = 44100;
    params.mChannels = 2;
    for (const auto& [layer, rate] : {std::pair{2, 225000}, std::pair{1, 384000}, std::pair{2, 0}}) {
        params.mLayer = layer;
        params.mBitRate = rate;
        // Refused in Initialize, before any sound is read. The Finalize after each failure leaves
        // the record ready for the next row.
        EXPECT_EQ(MKDL_Initialize(&params), -50) << layer << " " << rate;
        MKDL_Finalize(&params);
    }
}

// ---------------------------------------------------------------------------------------------------
// Decoding

struct DecodeRun {
    // Collects what a decoder hands out. The lists for luma, packing, blanks, types and repeats
    // grow together, so one index means the same picture in all of them; the planar bytes are
    // added only for planar pictures.
    std::vector<uint8_t> input;
    size_t position = 0;
    std::vector<std::vector<uint8_t>> lumas;  // each picture's luma, rows packed
    std::vector<uint8_t> planar;              // the planar pictures whole: luma, Cb, Cr, one after another
    std::vector<bool> packed;
    std::vector<bool> blank;
    std::vector<int32_t> types;
    std::vector<bool> repeats;
    std::vector<uint8_t> samples;
    int32_t rate = 0;
    int32_t channels = 0;

    static int32_t Read(MKDL::Params* params, void* buffer, int32_t count)
    {
        auto& run = *static_cast<DecodeRun*>(params->mOwner);
        // Pieces of odd sizes, as a queue hands them over.
        const size_t n = std::min({size_t(count), run.input.size() - run.position, size_t(7777)});
        if (n > 0)
            std::memcpy(buffer, run.input.data() + run.position, n);
        run.position += n;
        return int32_t(n);
    }
    static int32_t Picture(MKDL::Params* params, const MKDLWriteFrameCallbackData* record)
    {
        auto& run = *static_cast<DecodeRun*>(params->mOwner);
        // Copies the rows without their stride, so pictures compare equal whatever padding the
        // decoder's buffers have.
        std::vector<uint8_t> luma(size_t(record->mWidth) * record->mHeight);
        for (int32_t y = 0; y < record->mHeight; ++y)
            for (int32_t x = 0; x < record->mWidth; ++x)
                luma[size_t(y) * record->mWidth + x] =
                    record->mPacked ? record->mPlanes[0][size_t(y) * record->mStride + 2 * x + 1]
                                    : record->mPlanes[0][size_t(y) * record->mStride + x];
        if (!record->mPacked) {
            run.planar.insert(run.planar.end(), luma.begin(), luma.end());
            const size_t chroma = size_t(record->mWidth / 2) * (record->mHeight / 2);
            // Copies each chroma plane as one run, which takes its rows to be width / 2 bytes long
            // with nothing between them.
            for (int p = 1; p <= 2; ++p)
                run.planar.insert(run.planar.end(), record->mPlanes[p], record->mPlanes[p] + chroma);
        }
        // The buffer is moved away here, so the planar copy above has to come first.
        run.lumas.push_back(std::move(luma));
        run.packed.push_back(record->mPacked == 1);
        run.blank.push_back(record->mBlank != 0);
        run.types.push_back(record->mPictureType);
        run.repeats.push_back(record->mRepeatFirstField != 0);
        // 3 is MPEG-2's value for a whole frame, so the decoder must hand over frames even where
        // the stream codes them as fields.
        EXPECT_EQ(record->mPictureStructure, 3);
        return 0;
    }
    static int32_t Samples(MKDL::Params* params, int32_t rate, int32_t channels, const void* samples,
                           int32_t bytes)
    {
        auto& run = *static_cast<DecodeRun*>(params->mOwner);
        run.rate = rate;
        run.channels = channels;
        run.samples.insert(run.samples.end(), static_cast<const uint8_t*>(samples),
                           static_cast<const uint8_t*>(samples) + bytes);
        return bytes;
    }
};

int32_t DecodeVideo(DecodeRun& run, bool packedCallback, bool keyOnly = false, bool blend = false)
{
    MKDL::Params params;
    params.mKind = MKDL::kVideoDecoder;
    params.mOwner = &run;
    params.mReadProc = &DecodeRun::Read;
    // The planar callback is set in every case. When both are present the pictures come packed,
    // and with the planar one alone they come planar, as the test of both forms checks.
    if (packedCallback)
        params.mWriteProc = &DecodeRun::Picture;
    params.mPlanarWriteProc = &DecodeRun::Picture;
    params.mKeyPicturesOnly = keyOnly;
    params.mBlendFields = blend;
    return RunAll(params);
}

// An MPEG-2 elementary stream with open GOPs (ffmpeg's default), 12 pictures a GOP, two B between anchors.
fs::path OpenGopStream(const TempFolder& temp, int frames)
{
    const fs::path stream = temp / "open.m2v";
    ShellOutput(
        "ffmpeg -v error -y -f lavfi -i 'testsrc2=s=720x576:r=25' -vf 'noise=alls=12:allf=t' -frames:v " +
        std::to_string(frames) + " -c:v mpeg2video -b:v 6M -g 12 -bf 2 -f mpeg2video " + Quoted(stream) +
        " 2>&1");
    return stream;
}

size_t PictureStartCodes(const std::vector<uint8_t>& stream)
{
    size_t count = 0;
    // Counts the bytes 00 00 01 00, the start code of a picture. Each true comparison adds 1.
    for (size_t i = 0; i + 3 < stream.size(); ++i)
        count += stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1 && stream[i + 3] == 0;
    return count;
}

TEST(MKDL, DecodedPicturesArePackedAndMatchFfmpegsDecode)
{
    TempFolder temp;
    const fs::path stream = OpenGopStream(temp, 30);
    const fs::path raw = temp / "decoded.yuv";
    ShellOutput("ffmpeg -v error -i " + Quoted(stream) + " -f rawvideo -pix_fmt yuv420p " + Quoted(raw));
    const std::vector<uint8_t> decoded = ReadBytes(raw);
    std::vector<uint8_t> expected;
    // 720 x 576 is 414,720 bytes of luma. Each picture in ffmpeg's file is one and a half times
    // that, so the loop takes the luma and steps over the chroma.
    constexpr size_t kLuma = 720 * 576;
    for (size_t at = 0; at + kLuma * 3 / 2 <= decoded.size(); at += kLuma * 3 / 2)
        expected.insert(expected.end(), decoded.begin() + int64_t(at), decoded.begin() + int64_t(at + kLuma));

    for (const bool packedCallback : {true, false}) {
        DecodeRun run;
        run.input = ReadBytes(stream);
        ASSERT_EQ(DecodeVideo(run, packedCallback), 0);
        SCOPED_TRACE(packedCallback ? "packed" : "planar");
        // The count is checked before the bytes, so a missing picture at the end is told apart
        // from a wrong one.
        ASSERT_EQ(run.lumas.size(), 30u) << "the pictures the decoder held are drained at the end";
        EXPECT_THAT(run.packed, testing::Each(packedCallback));
        std::vector<uint8_t> all;
        for (const auto& luma : run.lumas)
            all.insert(all.end(), luma.begin(), luma.end());
        EXPECT_TRUE(all == expected) << "the luma of every picture is ffmpeg's, in display order";
    }
}

// Planar pictures carry the stream's own chroma, to the byte, whether its pictures are frames or pairs
// of fields; those of a 4:2:2 stream come near what ffmpeg's scaler makes of them.
TEST(MKDL, PlanarPicturesKeepTheStreamsChroma)
{
    TempFolder temp;
    struct Case {
        const char* name;
        const char* options;
        const char* pixels;
        bool exact;
    };
    for (const Case& c : {Case{"progressive", "", "yuv420p", true},
                          Case{"interlaced", "-flags +ilme+ildct -top 1", "yuv420p", true},
                          Case{"chroma422", "", "yuv422p", false}}) {
        SCOPED_TRACE(c.name);
        const fs::path stream = temp / (std::string(c.name) + ".m2v");
        ShellOutput("ffmpeg -v error -y -f lavfi -i 'testsrc2=s=720x576:r=25' -vf "
                    "'noise=alls=16:allf=t+u,format=" +
                    std::string(c.pixels) + "' -frames:v 10 -c:v mpeg2video -b:v 8M " + c.options +
                    " -f mpeg2video " + Quoted(stream) + " 2>&1");
        const fs::path raw = temp / (std::string(c.name) + ".yuv");
        ShellOutput("ffmpeg -v error -i " + Quoted(stream) + " -f rawvideo -pix_fmt yuv420p " + Quoted(raw));
        const std::vector<uint8_t> theirs = ReadBytes(raw);
        DecodeRun run;
        run.input = ReadBytes(stream);
        ASSERT_EQ(DecodeVideo(run, false), 0);
        // Must hold before the byte comparison, which indexes both by the same position.
        ASSERT_EQ(run.planar.size(), theirs.size());
        if (c.exact) {
            EXPECT_TRUE(run.planar == theirs);
            continue;
        }
        // Chroma of a 4:2:2 stream has to lose half its rows, and two scalers may round that
        // differently, so the mean difference over all bytes may come to less than one step.
        int64_t difference = 0;
        for (size_t i = 0; i < theirs.size(); ++i)
            difference += std::abs(int(run.planar[i]) - int(theirs[i]));
        EXPECT_LT(double(difference) / double(theirs.size()), 1.0);
    }
}

TEST(MKDL, AnOpenGopsWithheldLeadingPicturesBecomeBlanks)
{
    TempFolder temp;
    const std::vector<uint8_t> whole = ReadBytes(OpenGopStream(temp, 48));
    // Cut at the second sequence header: its GOP's first B pictures lean on a picture before the cut.
    size_t second = 0;
    // Starts at byte 4 to pass the header that opens the file, so the first match is the second
    // header. Cutting there keeps a sequence header at the front, without which the decoder could
    // not start.
    for (size_t i = 4, seen = 0; i + 3 < whole.size(); ++i)
        if (whole[i] == 0 && whole[i + 1] == 0 && whole[i + 2] == 1 && whole[i + 3] == 0xB3 && ++seen == 1) {
            second = i;
            break;
        }
    ASSERT_GT(second, 0u);
    DecodeRun run;
    run.input.assign(whole.begin() + int64_t(second), whole.end());
    ASSERT_EQ(DecodeVideo(run, true), 0);
    // Blanks are counted like any other picture. If the withheld ones were dropped instead, the
    // video would run two frames ahead of its sound.
    EXPECT_EQ(run.lumas.size(), PictureStartCodes(run.input))
        << "one picture out for each coded, so sync holds";
    ASSERT_GE(run.blank.size(), 3u);
    EXPECT_THAT(std::vector<bool>(run.blank.begin(), run.blank.begin() + 3), ElementsAre(true, true, false));
    EXPECT_THAT(run.lumas[0], testing::Each(0)) << "a blank is all zeros, which the decoder thread replaces";
    EXPECT_EQ(std::count(run.blank.begin(), run.blank.end(), true), 2);
}

TEST(MKDL, KeyPicturesOnlyAndFieldBlending)
{
    TempFolder temp;
    const fs::path stream = OpenGopStream(temp, 36);
    DecodeRun keys;
    keys.input = ReadBytes(stream);
    ASSERT_EQ(DecodeVideo(keys, true, true), 0);
    const std::string types =
        ShellOutput("ffprobe -v error -show_entries frame=pict_type -of csv=p=0 " + Quoted(stream));
    // ffprobe gives one letter for each frame, so counting "I" gives the number of intra pictures.
    // Type 1 below is MPEG's code for the same thing.
    EXPECT_EQ(keys.lumas.size(), size_t(std::count(types.begin(), types.end(), 'I')));
    EXPECT_THAT(keys.types, testing::Each(1));

    DecodeRun plain;
    DecodeRun blended;
    plain.input = blended.input = ReadBytes(stream);
    ASSERT_EQ(DecodeVideo(plain, true), 0);
    ASSERT_EQ(DecodeVideo(blended, true, false, true), 0);
    // The blend changes the content of pictures but not their number, so index 5 is the same
    // picture in both runs.
    ASSERT_EQ(plain.lumas.size(), blended.lumas.size());
    const auto& a = plain.lumas[5];
    const auto& b = blended.lumas[5];
    // Each row takes half of itself and a quarter of each row beside it, of the other field; the first
    // and last rows take their one neighbour for both.
    for (const int row : {0, 2, 3, 300, 575})
        for (const int x : {0, 17, 719}) {
            // The added 2 rounds to nearest. With 10 above, 20 in the row and 40 below, the result
            // is (10 + 40 + 40 + 2) / 4 = 23.
            const size_t at = size_t(row) * 720 + x;
            const int up = row > 0 ? a[at - 720] : a[at + 720];
            const int down = row < 575 ? a[at + 720] : a[at - 720];
            EXPECT_EQ(b[at], (up + 2 * a[at] + down + 2) / 4) << row << "," << x;
        }
}

TEST(MKDL, ClosedGopsAndRepeatedFieldsAreCarriedThroughEncodeAndDecode)
{
    TempFolder temp;
    const std::vector<uint8_t> footage = GrainyFootage(temp, 720, 480, 40, "24000/1001");
    EncodeRun film = EncodeRun::Over(footage, 720, 480);
    // 3:2 pull-down: every other film frame shows its first field once more.
    film.repeatFirstField = [](int32_t frame) { return frame % 2 == 0; };
    MKDL::Params params;
    FillVideo(params, &film, true, 720, 480, 29970, 6000000, 112, true);
    params.mClosedGOP = 1;
    ASSERT_EQ(RunAll(params), 0);
    EXPECT_THAT(ClosedGops(film.stream), testing::Each(true));
    const fs::path file = temp / "pulldown.m2v";
    WriteBytes(file, film.stream);
    std::string theirs;
    // Keeps only the digits 0 and 1, so the line ends and separators of ffprobe's output drop out
    // and one character stands for each picture.
    for (const char c :
         ShellOutput("ffprobe -v error -show_entries frame=repeat_pict -of csv=p=0 " + Quoted(file)))
        if (c == '0' || c == '1')
            theirs += c;
    EXPECT_EQ(std::count(theirs.begin(), theirs.end(), '1'), 20) << theirs;
    EXPECT_EQ(std::count(theirs.begin(), theirs.end(), '0'), 20);

    DecodeRun run;
    run.input = film.stream;
    ASSERT_EQ(DecodeVideo(run, true), 0);
    std::string ours;
    for (const bool repeat : run.repeats)
        ours += repeat ? '1' : '0';
    EXPECT_EQ(ours, theirs) << "the decoder hands each picture's flag on, in display order";
}

TEST(MKDL, BadVideoInputGivesTheDecodersCodes)
{
    DecodeRun empty;
    // Input with no bytes reports the end of the stream, while input that has bytes but no
    // sequence header, as below, reports -1. A caller can tell the two apart.
    EXPECT_EQ(DecodeVideo(empty, true), kEndOfStream);
    DecodeRun noise;
    // The loop that follows turns each chance 00 00 01 into 00 00 02, so the noise holds no start
    // code at all, and the result can't depend on what the random bytes happen to spell.
    noise.input = RandomBytes(300000, 7);
    for (size_t i = 0; i + 3 < noise.input.size(); ++i)
        if (noise.input[i] == 0 && noise.input[i + 1] == 0 && noise.input[i + 2] == 1)
            noise.input[i + 2] = 2;
    EXPECT_EQ(DecodeVideo(noise, true), -1) << "no sequence header";
    EXPECT_TRUE(noise.lumas.empty());

    // A stream cut in the middle of a picture still gives the pictures before the cut.
    TempFolder temp;
    DecodeRun cut;
    cut.input = ReadBytes(OpenGopStream(temp, 24));
    // Keeps the first two thirds of the bytes, wherever that falls in the coded data.
    cut.input.resize(cut.input.size() * 2 / 3);
    const fs::path cutFile = temp / "cut.m2v";
    WriteBytes(cutFile, cut.input);
    EXPECT_EQ(DecodeVideo(cut, true), 0);
    const std::string theirs =
        ShellOutput("ffprobe -v error -count_frames -show_entries stream=nb_read_frames "
                    "-of csv=p=0 " +
                    Quoted(cutFile) + " 2>/dev/null");
    // ffprobe may drop a damaged last picture that our decoder still hands out, so more pictures
    // than it counts are accepted and fewer are not.
    EXPECT_GE(cut.lumas.size(), size_t(std::stoi(theirs)));
    EXPECT_GT(cut.lumas.size(), 3u);
}

TEST(MKDL, MpegAudioDecodesToBigEndianSamplesOfTheStream)
{
    TempFolder temp;
    const fs::path coded = temp / "tone.mp2";
    ShellOutput(
        "ffmpeg -v error -f lavfi -i 'sine=frequency=1000:sample_rate=48000' -t 2 -ac 2 -c:a mp2 -b:a 192k " +
        Quoted(coded));
    const fs::path decoded = temp / "tone.s16be";
    ShellOutput("ffmpeg -v error -i " + Quoted(coded) + " -f s16be " + Quoted(decoded));
    const std::vector<uint8_t> expected = ReadBytes(decoded);

    DecodeRun run;
    run.input = ReadBytes(coded);
    MKDL::Params params;
    params.mKind = MKDL::kAudioDecoder;
    params.mOwner = &run;
    params.mReadProc = &DecodeRun::Read;
    params.mWriteProc = &DecodeRun::Samples;
    ASSERT_EQ(RunAll(params), 0);
    EXPECT_EQ(run.rate, 48000);
    EXPECT_EQ(run.channels, 2);
    // Both decodes must be equally long, since the loop reads them side by side at the same
    // offsets.
    ASSERT_EQ(run.samples.size(), expected.size());
    int worst = 0;
    for (size_t i = 0; i + 1 < expected.size(); i += 2) {
        // The high byte comes first, and the cast to 16 signed bits restores the sign: FF FE
        // becomes -2.
        const int ours = int16_t(run.samples[i] << 8 | run.samples[i + 1]);
        const int theirs = int16_t(expected[i] << 8 | expected[i + 1]);
        worst = std::max(worst, std::abs(ours - theirs));
    }
    // Two decoders can round differently, so each sample may be off by up to 2 steps out of
    // 32,768.
    EXPECT_LE(worst, 2);

    DecodeRun empty;
    // Runs the same parameter record a second time with only the owner changed, so Finalize must
    // leave it fit for another Initialize.
    params.mOwner = &empty;
    EXPECT_EQ(RunAll(params), kEndOfStream);
}

}  // namespace
