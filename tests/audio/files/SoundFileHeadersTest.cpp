// The shared WAVE and AIFF-C headers, judged by ffmpeg: a header put before samples made by sox must
// describe them as sox made them.
#include "audio/files/USoundFileHeaders.h"
#include "core/LException.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
namespace headers = USoundFileHeaders;

struct Case {
    bool aiff;
    headers::SampleShape shape;
    const char* soxEncoding;  // how sox makes the raw samples
    const char* codec;        // what ffprobe finds; without "pcm_", the raw format ffmpeg gives back
};

// The csv form with p=0 prints the bare value without a section name, so only the line end has to
// be trimmed before comparing.
std::string Probe(const fs::path& file, const char* entry)
{
    std::string text = ShellOutput(std::string("ffprobe -v error -show_entries stream=") + entry +
                                   " -of csv=p=0 " + Quoted(file.string()));
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

TEST(SoundFileHeaders, FFmpegReadsEveryShapeAsWritten)
{
    // The sox options follow each container: WAVE holds little-endian samples and unsigned bytes,
    // AIFF-C big-endian samples and signed bytes. A wrong sign or byte order in a row would make
    // the samples noise under a valid header.
    const Case cases[] = {
        {false, {44100, 2, 16, false}, "-e signed -b 16 -L", "pcm_s16le"},
        {false, {22050, 1, 8, false}, "-e unsigned -b 8", "pcm_u8"},
        {false, {48000, 2, 32, true}, "-e float -b 32 -L", "pcm_f32le"},
        {false, {32000, 2, 24, false}, "-e signed -b 24 -L", "pcm_s24le"},
        {true, {44100, 2, 16, false}, "-e signed -b 16 -B", "pcm_s16be"},
        {true, {16000, 1, 8, false}, "-e signed -b 8", "pcm_s8"},
        {true, {96000, 2, 24, false}, "-e signed -b 24 -B", "pcm_s24be"},
        {true, {48000, 2, 32, false}, "-e signed -b 32 -B", "pcm_s32be"},
        {true, {44100, 2, 32, true}, "-e float -b 32 -B", "pcm_f32be"},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codec + std::string(c.aiff ? " AIFF" : " WAVE"));
        const fs::path raw = folder / "samples.raw";
        ShellOutput("sox -n -r " + std::to_string(c.shape.rate) + " -c " + std::to_string(c.shape.channels) +
                    " " + c.soxEncoding + " -t raw " + Quoted(raw.string()) +
                    " synth 0.5 pinknoise sine 500 gain -3");
        const std::vector<uint8_t> samples = ReadBytes(raw);
        // The header stores the length of the whole file, itself included, so its size must be
        // known before it is built.
        const size_t headerSize =
            c.aiff ? headers::kAIFFHeaderSize : headers::WAVEHeaderSize(c.shape.channels, 0);
        // For the first case, half a second is 22050 frames of 4 bytes: 88200 bytes of samples and
        // 44 of header make 88244.
        const int64_t length = int64_t(headerSize + samples.size());
        std::vector<uint8_t> file =
            c.aiff ? headers::AIFFHeader(length, c.shape, {}) : headers::WAVEHeader(length, c.shape, 0);
        // If the header had another size than announced, the samples would start at the wrong
        // offset and the stored lengths would be wrong too.
        ASSERT_EQ(file.size(), headerSize);
        file.insert(file.end(), samples.begin(), samples.end());
        const fs::path made = folder / (c.aiff ? "made.aif" : "made.wav");
        WriteBytes(made, file);
        EXPECT_EQ(Probe(made, "codec_name"), c.codec);
        EXPECT_EQ(Probe(made, "sample_rate"), std::to_string(c.shape.rate));
        EXPECT_EQ(Probe(made, "channels"), std::to_string(c.shape.channels));
        // The samples come back as they went in, every frame of them.
        const fs::path back = folder / "back.raw";
        // Skipping the four characters of "pcm_" turns "pcm_s16le" into "s16le", ffmpeg's name for
        // the raw format, so no sample is converted on the way. The -y is needed because back.raw
        // is left from the round before.
        ShellOutput("ffmpeg -v error -y -i " + Quoted(made.string()) + " -f " + std::string(c.codec + 4) +
                    " " + Quoted(back.string()));
        EXPECT_EQ(ReadBytes(back), samples);
        // sox takes every integer AIFF-C it is given, and gives its samples back as they were.
        if (c.aiff && !c.shape.isFloat) {
            const ShellResult read =
                Shell("sox " + Quoted(made.string()) + " -t raw -B " + Quoted(back.string()) + " 2>&1");
            // Until sox writes it, back.raw still holds ffmpeg's equal copy, so the comparison
            // below proves something about sox only if sox succeeded.
            EXPECT_EQ(read.status, 0) << read.output;
            EXPECT_EQ(ReadBytes(back), samples);
        }
    }
}

TEST(SoundFileHeaders, ManyChannelsWithAMaskUseTheExtensibleForm)
{
    const headers::SampleShape six{48000, 6, 16, false};
    // 0x3F has six bits set, one for each channel. The next two lines show that both conditions
    // are needed: six channels without a mask and stereo with one keep the plain header.
    EXPECT_EQ(headers::WAVEHeaderSize(6, 0x3F), headers::kWAVEExtensibleHeaderSize);
    EXPECT_EQ(headers::WAVEHeaderSize(6, 0), headers::kWAVEHeaderSize);
    EXPECT_EQ(headers::WAVEHeaderSize(2, 0x3), headers::kWAVEHeaderSize);
    // The length is the 68-byte header and 100 frames of 12 bytes, six channels of 2 bytes each.
    const std::vector<uint8_t> header = headers::WAVEHeader(68 + 1200, six, 0x3F);
    ASSERT_EQ(header.size(), 68u);
    // The format tag is two little-endian bytes; 0xFFFE marks the extensible form, whose real
    // encoding is in the sub-format further on.
    EXPECT_EQ(header[20] | (header[21] << 8), 0xFFFE);
    EXPECT_EQ(header[40], 0x3F);
    EXPECT_EQ(header[44], 1);  // the integer sub-format
    // The tag at 60 and its four-byte size end at 68, where the samples begin.
    EXPECT_EQ(std::string(header.begin() + 60, header.begin() + 64), "data");
}

// WAVE's sizes are unsigned and reach 4 GiB; AIFF's are signed and stop at 2.
TEST(SoundFileHeaders, AFileTooLongForItsHeaderIsRefused)
{
    const headers::SampleShape cd;
    const std::vector<uint8_t> wave = headers::WAVEHeader(headers::kMaxWAVELength, cd, 0);
    // Each byte is widened to unsigned before shifting, since a byte of 0x80 or more shifted by 24
    // would not fit a signed int.
    const auto le32 = [&](size_t at) {
        return uint32_t(wave[at]) | uint32_t(wave[at + 1]) << 8 | uint32_t(wave[at + 2]) << 16 |
               uint32_t(wave[at + 3]) << 24;
    };
    // The RIFF size leaves out its own tag and size field, 8 bytes, and the data size at 40 leaves
    // out the whole 44-byte header. At the greatest length both must still fit 32 unsigned bits.
    EXPECT_EQ(le32(4), uint32_t(headers::kMaxWAVELength - 8));
    EXPECT_EQ(le32(40), uint32_t(headers::kMaxWAVELength - 44));
    // The limit itself is allowed; the loop below shows that one byte more is not.
    EXPECT_NO_THROW(headers::AIFFHeader(headers::kMaxFileLength, cd, {}));
    for (const bool aiff : {false, true}) {
        try {
            // The header is thrown away, since only the exception matters. Without one, control
            // reaches ADD_FAILURE, so a header that is quietly built fails the test.
            aiff ? headers::AIFFHeader(headers::kMaxFileLength + 1, cd, {})
                 : headers::WAVEHeader(headers::kMaxWAVELength + 1, cd, 0);
            ADD_FAILURE();
        } catch (const LException& error) {
            EXPECT_EQ(error.GetErrorCode(), headers::kErrTooLargeForHeader);
        }
    }
}

}  // namespace
