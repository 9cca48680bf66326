#include "SoxFiles.h"

#include "audio/files/CMP2Decoder.h"
#include "audio/files/CMP2File.h"
#include "core/BitIO.h"
#include "core/LException.h"
#include "platform/Errors.h"
#include "support/ErrorOf.h"

#include <gmock/gmock.h>

#include <cmath>
#include <random>

namespace {

// Twenty seconds of grainy music at 48 kHz: long enough that the lowest bit rates still fill the 16 KB a
// file must have before the probe takes it.
std::filesystem::path Source(int rate, int channels)
{
    SoxFiles& sox = SoxFiles::Shared();
    const std::filesystem::path music = sox.Folder() / "music48.wav";
    if (!std::filesystem::exists(music))
        ShellOutput("sox -n -r 48000 -c 2 -b 16 " + Quoted(music.string()) +
                    " synth 20 pinknoise sine 220 remix 1,2v0.5 1v0.3,2v0.6 norm -3 2>/dev/null");
    const std::filesystem::path file =
        sox.Folder() / ("music" + std::to_string(rate) + "-" + std::to_string(channels) + ".wav");
    if (!std::filesystem::exists(file))
        ShellOutput("sox " + Quoted(music.string()) + " -r " + std::to_string(rate) + " -c " +
                    std::to_string(channels) + " " + Quoted(file.string()));
    return file;
}

struct Case {
    const char* name;
    bool twolame;  // else ffmpeg's encoder
    int rate;
    int channels;
    const char* options;
};
const Case kCases[] = {
    {"high48.mp2", false, 48000, 2, "-b:a 256k"},       // the allocations of 27 subbands
    {"high44.mp2", false, 44100, 2, "-b:a 192k"},       // of 30
    {"low48.mp2", false, 48000, 2, "-b:a 64k"},         // of 8
    {"low32.mp2", false, 32000, 2, "-b:a 64k"},         // of 12
    {"half24.mp2", false, 24000, 2, "-b:a 160k"},       // the half rates, where MPEG-1's bit rate differs
    {"half22.mp2", false, 22050, 1, "-b:a 48k"},        // one channel
    {"half16.mp2", false, 16000, 1, "-b:a 8k"},         // where the frame length differs too
    {"joint44.mp2", true, 44100, 2, "-m j -b 128"},     // intensity stereo above a bound
    {"check48.mp2", true, 48000, 2, "-m j -p -b 160"},  // check words
    {"dual32.mp2", true, 32000, 2, "-m d -p -b 192"},   // two channels coded apart
    {"vbr48.mp2", true, 48000, 2, "-v -V 5 -p"},        // bit rates that change from frame to frame
    {"mono22.mp2", true, 22050, 1, "-m m -p -b 32"},
};

std::filesystem::path Encoded(const Case& c)
{
    const std::filesystem::path file = SoxFiles::Shared().Folder() / c.name;
    if (std::filesystem::exists(file))
        return file;
    const std::string source = Quoted(Source(c.rate, c.channels).string());
    if (c.twolame)
        ShellOutput("twolame --quiet " + std::string(c.options) + " " + source + " " + Quoted(file.string()));
    else
        ShellOutput("ffmpeg -v error -y -i " + source + " " + c.options + " -c:a mp2 " +
                    Quoted(file.string()));
    return file;
}

const Case& Named(const char* name)
{
    for (const Case& c : kCases)
        if (std::string(c.name) == name)
            return c;
    throw std::runtime_error(name);
}

// What ffmpeg decodes the file to, big-endian 16-bit; `options` go before the output.
std::vector<uint8_t> FFmpegDecoded(const std::filesystem::path& file, const std::string& options)
{
    const std::filesystem::path raw = file.string() + ".ffmpeg.raw";
    ShellOutput("ffmpeg -v error -y -threads 1 -i " + Quoted(file.string()) + " " + options + " -f s16be " +
                Quoted(raw.string()));
    return ReadBytes(raw);
}

std::unique_ptr<CSoundFile> Opened(const std::filesystem::path& file, const AudioStreamBasicDescription& mode)
{
    std::unique_ptr<CSoundFile> reader = CSoundFile::OpenSoundFile(Spec(file), mode);
    EXPECT_NE(dynamic_cast<CMP2File*>(reader.get()), nullptr) << file << " went to another reader";
    return reader;
}

// The file's frames, where each begins.
std::vector<size_t> FrameStarts(const std::vector<uint8_t>& bytes)
{
    std::vector<size_t> starts;
    int32_t length = 0;
    for (size_t at = 0; at + 4 <= bytes.size(); at += size_t(length)) {
        const uint32_t word = uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
                              uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
        if (!CMP2Decoder::IsValidMP2Sync(word, length))
            break;
        starts.push_back(at);
    }
    return starts;
}

// The check word of the standard over `count` bits of `bytes` from bit `first`.
uint16_t CheckWord(const std::vector<uint8_t>& bytes, size_t first, size_t count, uint16_t crc)
{
    for (size_t bit = first; bit < first + count; ++bit) {
        const bool feedback = ((crc >> 15) ^ ((bytes[bit / 8] >> (7 - bit % 8)) & 1)) != 0;
        crc = uint16_t(crc << 1) ^ (feedback ? 0x8005 : 0);
    }
    return crc;
}

// Frames of Layer I, made here since no encoder of Layer I is at hand: a tone in the second subband
// over grainy noise that falls off towards the higher subbands, in the layout the standard gives.
struct LayerIStream {
    int version = 1;    // 0: the half rates
    int rateIndex = 0;  // 44.1, 48 or 32 kHz (halved for the half rates)
    int bitRateIndex = 14;
    int mode = 0;  // 0 stereo, 1 joint stereo, 3 single channel
    int modeExtension = 0;
    bool check = false;
    // The check word over as many bits as two channels of allocations take, as some encoders have it.
    bool checkAsTwoChannels = false;
    int frames = 200;
};

std::vector<uint8_t> LayerIFrames(const LayerIStream& s)
{
    const uint32_t header = 0xFFF00000u | uint32_t(s.version) << 19 | 3u << 17 | uint32_t(!s.check) << 16 |
                            uint32_t(s.bitRateIndex) << 12 | uint32_t(s.rateIndex) << 10 |
                            uint32_t(s.mode) << 6 | uint32_t(s.modeExtension) << 4;
    int32_t length = 0;
    EXPECT_TRUE(CMP2Decoder::IsValidMP2Sync(header, length));
    const int channels = s.mode == 3 ? 1 : 2;
    const int bound = s.mode == 1 ? 4 * (s.modeExtension + 1) : 32;
    std::mt19937 random(7);
    std::vector<uint8_t> stream;
    double phase = 0;
    for (int f = 0; f < s.frames; ++f) {
        std::vector<uint8_t> frame(size_t(length), 0);
        BitIO out(frame.data(), length);
        out.PutBits(32, header);
        if (s.check)
            out.PutBits(16, 0);
        // Bits per sample by subband: many in the lowest, none from the 14th up.
        int bits[32] = {};
        for (int sb = 0; sb < 14; ++sb)
            bits[sb] = sb == 1 ? 10 : 8 - sb / 2;
        for (int sb = 0; sb < 32; ++sb)
            for (int ch = 0; ch < (sb < bound ? channels : 1); ++ch)
                out.PutBits(4, uint32_t(bits[sb] ? bits[sb] - 1 : 0));
        const size_t sideEnd = size_t(out.GetBytePosition() * 8 + out.GetBitPosition());
        for (int sb = 0; sb < 32; ++sb)
            for (int ch = 0; ch < channels; ++ch)
                if (bits[sb])
                    out.PutBits(6, uint32_t(sb == 1 ? 5 + ch : 14 + sb + 2 * ch + int(random() % 3)));
        for (int n = 0; n < 12; ++n) {
            phase += 0.37;
            for (int sb = 0; sb < 32; ++sb)
                for (int ch = 0; ch < (sb < bound ? channels : 1); ++ch) {
                    if (!bits[sb])
                        continue;
                    const uint32_t steps = (1u << bits[sb]) - 1;
                    const double value =
                        sb == 1 ? 0.8 * std::sin(phase + ch) : (double(random() % 2001) - 1000) / 1000;
                    out.PutBits(bits[sb],
                                std::min(steps - 1, uint32_t(std::lround((value + 1) / 2 * (steps - 1)))));
                }
        }
        EXPECT_LE(out.GetBytePosition(), length) << "the frame's bits do not fit";
        if (s.check) {
            const size_t covered = s.checkAsTwoChannels ? 4 * 32 * 2 : sideEnd - 48;
            const uint16_t crc = CheckWord(frame, 48, covered, CheckWord(frame, 16, 16, 0xFFFF));
            frame[4] = uint8_t(crc >> 8);
            frame[5] = uint8_t(crc);
        }
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    return stream;
}

std::filesystem::path LayerIFile(const std::string& name, const LayerIStream& stream)
{
    const std::filesystem::path file = SoxFiles::Shared().Folder() / name;
    if (!std::filesystem::exists(file))
        WriteBytes(file, LayerIFrames(stream));
    return file;
}

int16_t SampleAt(const std::vector<uint8_t>& bytes, size_t sample)
{
    return int16_t(bytes[2 * sample] << 8 | bytes[2 * sample + 1]);
}

}  // namespace

// Both decoders round their own way: a step at most, anywhere.
TEST(MP2Files, EveryKindOfStreamDecodesAsFFmpegDecodesIt)
{
    for (const Case& c : kCases) {
        const std::filesystem::path file = Encoded(c);
        const std::vector<uint8_t> ours =
            ReadWhole(*Opened(file, CreateSoundMode(c.rate, c.channels, 16, 14)));
        const std::vector<uint8_t> theirs = FFmpegDecoded(file, "");
        EXPECT_EQ(ours.size(), theirs.size()) << c.name;
        EXPECT_LE(LargestDifference(ours, theirs), 1) << c.name;
        if (c.channels == 1) {
            const std::vector<uint8_t> both = ReadWhole(*Opened(file, CreateSoundMode(c.rate, 2, 16, 14)));
            ASSERT_EQ(both.size(), 2 * ours.size()) << c.name;
            for (size_t i = 0; i < ours.size() / 2; ++i)
                ASSERT_TRUE(SampleAt(both, 2 * i) == SampleAt(ours, i) &&
                            SampleAt(both, 2 * i + 1) == SampleAt(ours, i))
                    << c.name << " at frame " << i;
        }
    }
}

TEST(MP2Files, AsCDAudioTheyMatchFFmpegsConversion)
{
    for (const char* name : {"high48.mp2", "half22.mp2", "dual32.mp2"}) {
        const Case& c = Named(name);
        const std::filesystem::path file = Encoded(c);
        std::unique_ptr<CSoundFile> reader = Opened(file, CreateSoundMode(44100, c.channels, 16, 14));
        const std::vector<uint8_t> ours = ReadWhole(*reader);
        const std::vector<uint8_t> theirs = FFmpegDecoded(file, "-ar 44100");
        EXPECT_EQ(reader->GetOutputFrameCount(),
                  std::llround(double(reader->GetNativeFrameCount()) * 44100 / c.rate))
            << name;
        // ffmpeg's resampler may end a frame sooner or later by its own rounding.
        EXPECT_LE(std::abs(int64_t(ours.size()) - int64_t(theirs.size())), 2 * c.channels) << name;
        EXPECT_LT(DifferenceLevel(ours, theirs), -60.0) << name;
    }
}

std::vector<std::filesystem::path> SeekFiles()
{
    return {Encoded(Named("high48.mp2")), Encoded(Named("half16.mp2")), Encoded(Named("vbr48.mp2")),
            LayerIFile("layer1.mp1", {})};
}

// The frames before the one wanted are decoded first, so the filter bank is where a straight read has it:
// the same samples, to the bit.
TEST(MP2Files, ReadInRandomOrderTheyGiveWhatAStraightReadGives)
{
    for (const std::filesystem::path& file : SeekFiles()) {
        const std::vector<uint8_t> straight = ReadWhole(*Opened(file, kSoundModeCD));
        std::unique_ptr<CSoundFile> reader = Opened(file, kSoundModeCD);
        std::mt19937 random(5);
        for (int n = 0; n < 40; ++n) {
            const int64_t at = int64_t(random() % (straight.size() / 4)) * 4;
            const auto count =
                int32_t(std::min<int64_t>(4 * (1 + random() % 5000), int64_t(straight.size()) - at));
            std::vector<uint8_t> piece(static_cast<size_t>(count));
            reader->ReadCDBytes(reinterpret_cast<char*>(piece.data()), count, at);
            ASSERT_TRUE(std::equal(piece.begin(), piece.end(), straight.begin() + at))
                << file << " at " << at;
        }
    }
}

// ffmpeg checks the check words of these frames (it takes those of joint stereo only over two channels of
// allocations) and judges the decoding.
TEST(MP2Files, LayerIStreamsDecodeAsFFmpegDecodesThem)
{
    const struct {
        const char* name;
        LayerIStream stream;
        int rate;
        int channels;
    } cases[] = {
        {"stereo44.mp1", {}, 44100, 2},
        {"joint48.mp1", {.rateIndex = 1, .mode = 1, .modeExtension = 1, .check = true}, 48000, 2},
        {"joint32.mp1",
         {.rateIndex = 2, .mode = 1, .modeExtension = 2, .check = true, .checkAsTwoChannels = true},
         32000,
         2},
        {"mono32.mp1", {.rateIndex = 2, .bitRateIndex = 4, .mode = 3, .check = true}, 32000, 1},
        {"half22.mp1", {.version = 0, .rateIndex = 0, .bitRateIndex = 13, .check = true}, 22050, 2},
    };
    for (const auto& c : cases) {
        const std::filesystem::path file = LayerIFile(c.name, c.stream);
        std::unique_ptr<CSoundFile> reader = Opened(file, CreateSoundMode(c.rate, c.channels, 16, 14));
        EXPECT_EQ(reader->GetNativeFrameCount(), int64_t(c.stream.frames) * 384) << c.name;
        const std::vector<uint8_t> ours = ReadWhole(*reader);
        if (c.stream.check && (c.stream.mode != 1 || c.stream.checkAsTwoChannels)) {
            EXPECT_THAT(ShellOutput("ffmpeg -v warning -err_detect crccheck -i " + Quoted(file.string()) +
                                    " -f null - 2>&1"),
                        testing::Not(testing::HasSubstr("CRC")))
                << c.name;
        }
        const std::vector<uint8_t> theirs = FFmpegDecoded(file, "");
        EXPECT_EQ(ours.size(), theirs.size()) << c.name;
        EXPECT_LE(LargestDifference(ours, theirs), 1) << c.name;
        EXPECT_GT(DifferenceLevel(ours, std::vector<uint8_t>(ours.size())), -40.0) << c.name << " is silent";
    }
}

TEST(MP2Files, AFrameWithAWrongCheckWordIsSilenceAndTheStreamGoesOn)
{
    const std::filesystem::path file = Encoded(Named("check48.mp2"));
    std::vector<uint8_t> bytes = ReadBytes(file);
    const std::vector<size_t> starts = FrameStarts(bytes);
    ASSERT_GT(starts.size(), 40u);
    constexpr size_t kDamaged = 20;
    bytes[starts[kDamaged] + 5] ^= 0x01;
    TempFolder folder;
    WriteBytes(folder / "damaged.mp2", bytes);
    const std::vector<uint8_t> ours =
        ReadWhole(*Opened(folder / "damaged.mp2", CreateSoundMode(48000, 2, 16, 14)));
    const std::vector<uint8_t> theirs = FFmpegDecoded(file, "");
    ASSERT_EQ(ours.size(), theirs.size());
    constexpr size_t kFrameBytes = 1152 * 4;
    const auto part = [](const std::vector<uint8_t>& all, size_t from, size_t to) {
        return std::vector<uint8_t>(all.begin() + std::ptrdiff_t(from), all.begin() + std::ptrdiff_t(to));
    };
    EXPECT_LE(
        LargestDifference(part(ours, 0, kDamaged * kFrameBytes), part(theirs, 0, kDamaged * kFrameBytes)), 1);
    const std::vector<uint8_t> damaged = part(ours, kDamaged * kFrameBytes, (kDamaged + 1) * kFrameBytes);
    EXPECT_EQ(damaged, std::vector<uint8_t>(kFrameBytes));
    // The filter starts from silence after it: the next frame settles within its first 512 samples.
    const size_t settled = (kDamaged + 1) * kFrameBytes + 512 * 4;
    EXPECT_LE(LargestDifference(part(ours, settled, ours.size()), part(theirs, settled, theirs.size())), 1);
}

TEST(MP2Files, CutAndPaddedStreamsDecodeAsFFmpegDecodesThem)
{
    const std::filesystem::path file = Encoded(Named("high44.mp2"));
    const std::vector<uint8_t> bytes = ReadBytes(file);
    const std::vector<size_t> starts = FrameStarts(bytes);
    TempFolder folder;
    // Cut within a frame, whose missing bits read as zeros; zeros between two frames, passed over.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(starts[100] + 300));
    std::vector<uint8_t> gap = bytes;
    gap.insert(gap.begin() + std::ptrdiff_t(starts[50]), 3000, 0);
    for (const auto& [name, content] : {std::pair{"cut.mp2", cut}, std::pair{"gap.mp2", gap}}) {
        WriteBytes(folder / name, content);
        const std::vector<uint8_t> ours =
            ReadWhole(*Opened(folder / name, CreateSoundMode(44100, 2, 16, 14)));
        const std::vector<uint8_t> theirs = FFmpegDecoded(folder / name, "");
        EXPECT_EQ(ours.size(), theirs.size()) << name;
        EXPECT_LE(LargestDifference(ours, theirs), 1) << name;
    }
}

TEST(MP2Files, MutatedStreamsGiveSoundOrAnErrorAndReadTheSameInAnyOrder)
{
    const std::vector<uint8_t> bytes = ReadBytes(Encoded(Named("check48.mp2")));
    const std::vector<uint8_t> frames(bytes.begin(), bytes.begin() + 60000);
    TempFolder folder;
    std::mt19937 random(11);
    for (int n = 0; n < 24; ++n) {
        std::vector<uint8_t> mutated = frames;
        // Headers and side information are hit as often as samples: the damage starts near a frame's start.
        for (int hit = 0; hit < 1 + n * 4; ++hit)
            mutated[random() % mutated.size()] ^= uint8_t(1u << (random() % 8));
        const std::filesystem::path file = folder / ("mutated" + std::to_string(n) + ".mp2");
        WriteBytes(file, mutated);
        std::unique_ptr<CSoundFile> reader;
        try {
            reader = CSoundFile::OpenSoundFile(Spec(file), kSoundModeCD);
        } catch (const LException&) {
            continue;
        }
        const std::vector<uint8_t> straight = ReadWhole(*reader, 3001 * 4);
        if (!dynamic_cast<CMP2File*>(reader.get()))
            continue;
        std::vector<uint8_t> backwards(straight.size());
        for (int64_t at = int64_t(backwards.size()); at > 0;) {
            const int64_t count = std::min<int64_t>(at, 2999 * 4);
            at -= count;
            reader->ReadCDBytes(reinterpret_cast<char*>(backwards.data() + at), int32_t(count), at);
        }
        EXPECT_EQ(backwards, straight) << n;
    }
}

TEST(MP2Files, OnlyFilesThatStartWithFramesOfLayerIOrIIAreTaken)
{
    TempFolder folder;
    const std::vector<uint8_t> frames = ReadBytes(Encoded(Named("high48.mp2")));
    std::vector<uint8_t> tagged = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 10};
    tagged.insert(tagged.end(), 10, 0);
    tagged.insert(tagged.end(), frames.begin(), frames.end());
    WriteBytes(folder / "tagged.mp2", tagged);
    WriteBytes(folder / "short.mp2", std::span(frames).first(10000));
    ShellOutput("ffmpeg -v error -y -i " + Quoted(Source(44100, 2).string()) +
                " -c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0 " +
                Quoted((folder / "layer3.mp3").string()));
    ShellOutput("twolame --quiet --freeformat -b 200 " + Quoted(Source(48000, 2).string()) + " " +
                Quoted((folder / "free.mp2").string()));
    for (const char* name : {"tagged.mp2", "short.mp2", "layer3.mp3", "free.mp2"})
        EXPECT_FALSE(CMP2File::IsValidMP2File(Spec(folder / name), nullptr)) << name;

    // Too short for the probe, long enough for the reader.
    CMP2File reader(CreateSoundMode(48000, 2, 16, 14));
    reader.Initialize(Spec(folder / "short.mp2"));
    EXPECT_EQ(reader.GetNativeFrameCount(), 14 * 1152);  // 13 whole frames and a cut one
    EXPECT_TRUE(reader.ShouldPrecache());
    TCFString name, kind;
    reader.GetDescription(name, kind);
    EXPECT_EQ(kind, TCFString("MPEG1"));
    EXPECT_EQ(ErrorOf([&] { CMP2File(kSoundModeCD).Initialize(Spec(folder / "tagged.mp2")); }),
              kErrBadFileFormat);
}

// ffprobe counts the frames.
TEST(MP2Files, TheProbeDescribesTheStream)
{
    const struct {
        const char* name;
        MP2Info info;
    } cases[] = {
        {"high48.mp2", {0, 2, 2, 0, 48000, 256000, 768, 768, 1152}},
        {"half16.mp2", {1, 2, 1, 0, 16000, 8000, 72, 72, 1152}},
        {"half24.mp2", {1, 2, 2, 0, 24000, 160000, 960, 960, 1152}},
    };
    for (const auto& c : cases) {
        const std::filesystem::path file = Encoded(Named(c.name));
        MP2Info info;
        ASSERT_TRUE(CMP2File::IsValidMP2File(Spec(file), &info)) << c.name;
        EXPECT_EQ(info.lowSampleRate, c.info.lowSampleRate) << c.name;
        EXPECT_EQ(info.layer, c.info.layer) << c.name;
        EXPECT_EQ(info.channels, c.info.channels) << c.name;
        EXPECT_EQ(info.sampleRate, c.info.sampleRate) << c.name;
        EXPECT_EQ(info.bitRate, c.info.bitRate) << c.name;
        EXPECT_EQ(info.averageFrameLength, c.info.averageFrameLength) << c.name;
        EXPECT_EQ(info.frameLength, c.info.frameLength) << c.name;
        EXPECT_EQ(info.samplesPerFrame, c.info.samplesPerFrame) << c.name;
        const std::string counted =
            ShellOutput("ffprobe -v error -count_frames -show_entries stream=nb_read_frames "
                        "-of default=nw=1:nk=1 " +
                        Quoted(file.string()));
        EXPECT_EQ(info.frameCount, uint32_t(std::stoul(counted))) << c.name;
    }
}

TEST(MP2Decoder, FrameHeadersGiveTheirVersionsLengths)
{
    const struct {
        uint32_t header;
        int32_t length;  // 0: not a frame of Layer I or II
    } cases[] = {
        {0xFFFDA400, 576},  // MPEG-1 Layer II, 192 kbit/s, 48 kHz
        {0xFFFDA200, 627},  // 44.1 kHz, padded
        {0xFFF5E404, 960},  // half rates: 160 kbit/s at 24 kHz
        {0xFFF518C4, 72},   // 8 kbit/s at 16 kHz
        {0xFFFFE000, 484},  // Layer I, 448 kbit/s at 44.1 kHz
        {0xFFF7E000, 556},  // half rates, Layer I: 256 kbit/s at 22.05 kHz
        {0xFFFD0400, 0},    // free format
        {0xFFFDF400, 0},    // bit rate 15
        {0xFFFDAC00, 0},    // sample rate 3
        {0xFFFBA400, 0},    // Layer III
        {0xFFE5A400, 0},    // MPEG-2.5
        {0xFFF9A400, 0},    // no layer
    };
    for (const auto& c : cases) {
        int32_t length = 0;
        EXPECT_EQ(CMP2Decoder::IsValidMP2Sync(c.header, length), c.length != 0) << std::hex << c.header;
        EXPECT_EQ(length, c.length) << std::hex << c.header;
    }
}

TEST(MP2Decoder, FramesAreFoundAndMeasuredInABuffer)
{
    const std::vector<uint8_t> frames = ReadBytes(Encoded(Named("high44.mp2")));
    const std::vector<size_t> starts = FrameStarts(frames);
    std::vector<uint8_t> buffer(333, 0x41);
    buffer.insert(buffer.end(), frames.begin(), frames.begin() + 4000);
    int32_t length = 0;
    EXPECT_EQ(CMP2Decoder::FindMP2Sync(buffer.data(), int32_t(buffer.size()), length), 333);
    EXPECT_EQ(length, int32_t(starts[1]));
    EXPECT_EQ(CMP2Decoder::GetMP2ChunkLength(frames.data(), 4000), int32_t(starts[1]));
    MP2Info info;
    EXPECT_EQ(CMP2Decoder::ParseMP2(frames.data(), 4000, info), 0);
    EXPECT_EQ(info.sampleRate, 44100u);
    EXPECT_EQ(CMP2Decoder::ParseMP2(buffer.data(), 4000, info), kErrParam);
    EXPECT_EQ(CMP2Decoder::FindMP2Sync(buffer.data(), 300, length), -1);
}

// A frame at full scale in every subband overshoots; both outputs hold it to their range.
TEST(MP2Decoder, AFullScaleFrameIsClipped)
{
    std::vector<uint8_t> frame(484, 0);
    BitIO out(frame.data(), int64_t(frame.size()));
    out.PutBits(32, 0xFFFFE0C0);  // Layer I, 448 kbit/s, 44.1 kHz, one channel
    for (int sb = 0; sb < 32; ++sb)
        out.PutBits(4, 3);
    for (int sb = 0; sb < 32; ++sb)
        out.PutBits(6, 0);
    for (int n = 0; n < 12; ++n)
        for (int sb = 0; sb < 32; ++sb)
            out.PutBits(4, (n + sb) % 2 ? 14 : 0);
    // Decoded into samples of each kind by a decoder of its own: the lowest and highest of the frame.
    const auto range = [&frame](auto sample, int bytes) {
        CMP2Decoder decoder;
        std::vector<decltype(sample)> samples(2 * CMP2Decoder::kMaxFrames);
        EXPECT_EQ(decoder.DecodeFrame(frame.data(), int32_t(frame.size()), bytes == 4, samples.data()),
                  768 * bytes);
        const auto [low, high] = std::minmax_element(samples.begin(), samples.begin() + 768);
        return std::pair{*low, *high};
    };
    EXPECT_EQ(range(0.0f, 4), std::pair(-1.0f, 1.0f));
    EXPECT_EQ(range(int16_t(0), 2), std::pair(int16_t(-32768), int16_t(32767)));
    // A header that is not one of Layer I or II: a Layer II frame's worth of silence.
    frame[1] = 0xFB;
    CMP2Decoder decoder;
    std::vector<int16_t> shorts(2 * CMP2Decoder::kMaxFrames, 1);
    EXPECT_EQ(decoder.DecodeFrame(frame.data(), int32_t(frame.size()), false, shorts.data()), 1152 * 4);
    EXPECT_EQ(std::count(shorts.begin(), shorts.end(), 0), 2 * 1152);
}
