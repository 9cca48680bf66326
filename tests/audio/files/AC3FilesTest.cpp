/*
 * Checks AC-3 reading against ffmpeg, which both encodes the test streams and decodes them again
 * as the reference. The streams are opened through CSoundFile, read whole or in pieces, and
 * compared as 16-bit stereo samples. Recognition and header parsing are tested on CAC3File
 * directly, with altered copies of a stream and hand-made headers. Every test hangs on the
 * fixture, so without a system decoder even the header checks are skipped.
 */
#include "SoxFiles.h"

#include "audio/files/CAC3File.h"
#include "core/types/UFSSpec.h"
#include "platform/media/Ac3Codec.h"

#include <gmock/gmock.h>

#include <random>

namespace {

// The grainy source encoded by ffmpeg's AC-3 encoder.
std::filesystem::path Encoded(const std::string& name, const std::string& options)
{
    return SoxFiles::Shared().Encoded(name, options + " -c:a ac3 -f ac3");
}

// What ffmpeg's decoder gives, down-mixed by the decoder itself, with its noise made repeatable.
std::vector<uint8_t> FFmpegDecode(const std::filesystem::path& file)
{
    const std::filesystem::path raw = file.string() + ".raw";
    // The output is big-endian to match the sound mode the reader is opened with; another byte
    // order would make the comparison meaningless.
    ShellOutput("ffmpeg -v error -y -threads 1 -cons_noisegen 1 -downmix stereo -i " + Quoted(file.string()) +
                " -f s16be " + Quoted(raw.string()));
    return ReadBytes(raw);
}

class AC3Files : public testing::Test {
protected:
    void SetUp() override
    {
        if (!platform::media::Ac3Decoder::IsAvailable())
            GTEST_SKIP() << "this system's codec library has no AC-3 decoder";
    }
};

TEST_F(AC3Files, StreamsDecodeAsFFmpegDecodesThemInEitherByteOrder)
{
    const struct {
        const char* name;
        const char* options;
        int rate;
        const char* kind;
    } cases[] = {
        {"s48.ac3", "-ar 48000 -b:a 192k", 48000, "Dolby Digital 2/0"},
        {"s44.ac3", "-b:a 160k", 44100, "Dolby Digital 2/0"},  // frames of alternating lengths
        {"six.ac3", "-ar 48000 -ac 6 -b:a 448k", 48000, "Dolby Digital 3/2 + LFE"},
    };
    for (const auto& c : cases) {
        const std::filesystem::path file = Encoded(c.name, c.options);
        // The mode has the stream's own rate, so no rate conversion enters the comparison. It asks
        // for two channels even of the six-channel stream, whose kind must still name the stored
        // layout.
        const AudioStreamBasicDescription mode = CreateSoundMode(c.rate, 2, 16, 14);
        const std::unique_ptr<CSoundFile> reader = CSoundFile::OpenSoundFile(Spec(file), mode);
        const std::vector<uint8_t> ours = ReadWhole(*reader);
        EXPECT_LE(LargestDifference(ours, FFmpegDecode(file)), 1) << c.name;
        TCFString name, kind;
        reader->GetDescription(name, kind);
        EXPECT_EQ(kind.Ref().toStdString(), c.kind);

        std::vector<uint8_t> swapped = ReadBytes(file);
        // Swapping each pair of bytes turns the sync 0B 77 into 77 0B. The result must equal the
        // first reading exactly, without the tolerance allowed against ffmpeg.
        for (size_t i = 0; i + 1 < swapped.size(); i += 2)
            std::swap(swapped[i], swapped[i + 1]);
        const std::filesystem::path other = file.string() + ".swapped.AC3";
        WriteBytes(other, swapped);
        EXPECT_TRUE(ReadWhole(*CSoundFile::OpenSoundFile(Spec(other), mode)) == ours) << c.name;
    }
}

TEST_F(AC3Files, ASeekGivesWhatAStraightReadGives)
{
    const std::filesystem::path file = Encoded("s48.ac3", "-ar 48000 -b:a 192k");
    const std::vector<uint8_t> straight = ReadWhole(*CSoundFile::OpenSoundFile(Spec(file), kSoundModeCD));
    // One reader serves all the jumps, so state left by one read would show in the next. AC-3
    // blocks overlap their neighbours, so a decoder started at the wrong place gives wrong first
    // samples.
    std::unique_ptr<CSoundFile> reader = CSoundFile::OpenSoundFile(Spec(file), kSoundModeCD);
    std::mt19937 random(3);
    for (int n = 0; n < 30; ++n) {
        // Offsets and lengths are multiples of 4 bytes, one stereo frame of 16 bits. A read takes
        // 1 to 5000 frames, cut at the end of the sound, and so may span several AC-3 frames of
        // 1536 samples.
        const int64_t at = int64_t(random() % (straight.size() / 4)) * 4;
        const auto count =
            int32_t(std::min<int64_t>(4 * (1 + random() % 5000), int64_t(straight.size()) - at));
        std::vector<uint8_t> piece(static_cast<size_t>(count));
        reader->ReadCDBytes(reinterpret_cast<char*>(piece.data()), count, at);
        ASSERT_TRUE(std::equal(piece.begin(), piece.end(), straight.begin() + at)) << at;
    }
}

TEST_F(AC3Files, RecognisedByNameOrTypeAndByTheirFirstFrame)
{
    TempFolder folder;
    const std::vector<uint8_t> stream = ReadBytes(Encoded("s48.ac3", "-ar 48000 -b:a 192k"));
    AC3Info info;
    // By type code alone.
    WriteBytes(folder / "typed", stream);
    UFSSpec::SetCreatorAndType(Spec(folder / "typed"), TypeCode("test"), TypeCode("AC-3"));
    EXPECT_TRUE(CAC3File::IsValidAC3File(Spec(folder / "typed"), &info));
    EXPECT_EQ(info.sampleRate, 48000u);
    EXPECT_EQ(info.channels, 2);
    // An AC-3 frame of 1536 samples lasts 32 ms at 48 kHz, which at 192 kbit/s is 768 bytes.
    EXPECT_EQ(info.frameCount, int32_t(stream.size() / 768));
    // A sync farther than 20 words in is not found.
    std::vector<uint8_t> late(42, 0);
    // The 42 zero bytes are 21 words, one more than the search allows, so the file is refused in
    // spite of its name.
    late.insert(late.end(), stream.begin(), stream.end());
    WriteBytes(folder / "late.ac3", late);
    EXPECT_FALSE(CAC3File::IsValidAC3File(Spec(folder / "late.ac3"), &info));
    WriteBytes(folder / "plain", stream);
    // The same valid stream, but with neither the extension nor the type code: content alone is
    // not enough.
    EXPECT_FALSE(CAC3File::IsValidAC3File(Spec(folder / "plain"), &info));
    // Frame lengths of 44.1 kHz streams: 32 kbit/s with the low bit set, then without.
    AC3Info header;
    // At 32 kbit/s a frame would need about 139.3 bytes, which is no whole number of 16-bit words.
    // Streams therefore mix frames of 69 and 70 words, and the low bit of the fifth byte selects
    // the longer, 140 bytes instead of 138.
    const uint8_t odd[] = {0x0B, 0x77, 0, 0, 0x41, 0x40, 0x40, 0};
    ASSERT_EQ(CAC3File::ParseAc3(odd, sizeof odd, header), 0);
    EXPECT_EQ(header.frameLength, 140u);
    const uint8_t even[] = {0x0B, 0x77, 0, 0, 0x40, 0x40, 0x40, 0};
    ASSERT_EQ(CAC3File::ParseAc3(even, sizeof even, header), 0);
    EXPECT_EQ(header.frameLength, 138u);
}

}  // namespace
