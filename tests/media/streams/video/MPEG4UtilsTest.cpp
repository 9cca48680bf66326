/*
 * Checks MPEG4Utils against streams that ffmpeg encodes on the spot and against headers put
 * together bit by bit. Encoded runs the encoder and returns the stream's bytes, ParseMPEG4 turns
 * them into an MPEG4Info, and the tests then compare that with ffprobe's answers, with the header
 * bytes HeaderAfter cuts from the same stream, or with the decoder configuration ffmpeg puts into
 * an MP4 file. Writing is tested by round trip: what was parsed is written out and must match the
 * source bytes or parse to the same values. The timing tests build their pictures with VOP and
 * look at single bits through BitsAt. The encoder-based tests need ffmpeg, and some ffprobe too,
 * on the machine.
 */
#include "media/streams/video/MPEG4Utils.h"

#include "support/ProbedExtradata.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <cmath>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Packs four characters with the first in the highest byte, so "mp4v" gives 0x6D703476. The length
// is not checked: text must hold at least four characters.
uint32_t Code(std::string_view text)
{
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint8_t(text[3]);
}

// An elementary stream of another encoder, from grainy pictures of an odd size.
std::vector<uint8_t> Encoded(const std::string& options, const std::string& size, const std::string& rate,
                             fs::path* kept = nullptr)
{
    // Both are static so that a path handed out through `kept` stays valid after the return, until
    // the program ends. The running number gives each call a new file name, which matters because
    // ffmpeg is run without -y and does not overwrite an existing file unasked.
    static int serial = 0;
    static const TempFolder folder;
    const fs::path file = folder / ("s" + std::to_string(++serial) + ".m4v");
    // The tests rely on the 12 pictures asked for here when they check mVOPCount and the last time
    // stamp.
    ShellOutput("ffmpeg -v error -f lavfi -i testsrc2=size=" + size + ":rate=" + rate +
                ",noise=alls=20:allf=t -frames:v 12 -c:v mpeg4 -q:v 8 " + options + " -f m4v " +
                Quoted(file.string()));
    if (kept)
        *kept = file;
    return ReadBytes(file);
}

// The output format drops section wrappers and keys, leaving bare values on lines of their own
// that a caller can read with >>.
std::string Probe(const fs::path& file, const std::string& entries)
{
    return ShellOutput("ffprobe -v error -select_streams v:0 -show_entries stream=" + entries +
                       " -of default=nw=1:nk=1 " + Quoted(file.string()));
}

// The bytes between the start code `code` and the next start code.
std::span<const uint8_t> HeaderAfter(const std::vector<uint8_t>& bytes, uint32_t code)
{
    // The first match wins, and the bound keeps the code's fourth byte readable. The result is a
    // view into `bytes`, so the vector must outlive it; an empty result means the code was not
    // found or nothing lies behind it.
    for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
        if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1 || (0x100u | bytes[i + 3]) != code)
            continue;
        size_t end = i + 4;
        while (end + 3 <= bytes.size() && !(bytes[end] == 0 && bytes[end + 1] == 0 && bytes[end + 2] == 1))
            ++end;
        // With the code at byte 10 and the next one at byte 40, this gives the 26 bytes from 14
        // on.
        return std::span(bytes).subspan(i + 4, end - i - 4);
    }
    return {};
}

TEST(MPEG4UtilsTest, DescribesAnotherEncodersStream)
{
    // frameTicks counts 90000 to the second: 25 pictures a second last 3600 each, and 30000/1001 a
    // second last 90000 * 1001 / 30000 = 3003. resolution is the number of time increments in a
    // second, so the NTSC rate needs 30000 where 25 is enough for PAL.
    struct Case {
        const char* name;
        std::string options, size, rate;
        uint32_t resolution;
        int32_t frameTicks;
        bool interlaced;
    };
    const Case cases[] = {
        {"NTSC film of an odd size, wide", "-aspect 16:9", "702x474", "30000/1001", 30000, 3003, false},
        {"PAL, interlaced", "-flags +ildct", "720x576", "25", 25, 3600, true},
        {"small and square", "", "176x144", "15", 15, 6000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path file;
        const std::vector<uint8_t> bytes = Encoded(c.options, c.size, c.rate, &file);
        MPEG4Info info;
        ASSERT_EQ(MPEG4Utils::ParseMPEG4(bytes, info), 0);
        EXPECT_EQ(std::to_string(info.mVOL.video_object_layer_width) + "x" +
                      std::to_string(info.mVOL.video_object_layer_height),
                  c.size);
        EXPECT_EQ(info.mVOL.vop_time_increment_resolution, c.resolution);
        EXPECT_EQ(info.mVOL.interlaced != 0, c.interlaced);
        EXPECT_EQ(info.mFrameDuration, c.frameTicks);
        EXPECT_EQ(info.mVOPCount, 12);
        // The time is that of the last picture, not the end of the stream: the first of the 12 is
        // at 0, so the NTSC case ends at 11 * 3003 = 33033.
        EXPECT_EQ(info.mTimeStamp, 11 * int64_t(c.frameTicks));
        EXPECT_TRUE(info.mFlags & MPEG4Info::kVOPParsed);

        // The display shape agrees with the other tool's.
        std::istringstream probed(Probe(file, "width,height,display_aspect_ratio"));
        int width = 0, height = 0;
        std::string aspect;
        probed >> width >> height >> aspect;
        const size_t colon = aspect.find(':');
        // Without a usable ratio, either no colon or a zero behind it, the pixels are taken as
        // square. The test for zero also keeps the division below from dividing by it.
        const double display = colon == std::string::npos || std::stoi(aspect.substr(colon + 1)) == 0
                                   ? double(width) / height
                                   : std::stod(aspect.substr(0, colon)) / std::stod(aspect.substr(colon + 1));
        // mPixelAspect is a pixel's height over its width, hence the division. 702x474 is 1.481
        // wide; shown at 16:9, or 1.778, it needs a pixel aspect of about 0.833.
        EXPECT_NEAR(double(width) / height / info.mPixelAspect, display, 0.01) << aspect;
    }
}

TEST(MPEG4UtilsTest, ReorderedPicturesStillTimeAFrame)
{
    // With B pictures the increments step backwards in coded order; a frame lasts as long either way.
    const std::vector<uint8_t> bytes = Encoded("-bf 2", "352x288", "25");
    // Two B pictures between anchors give a coded order such as 0, 3, 1, 2, with steps of +3, -2
    // and +1 frames, so no single step can be trusted to be the duration.
    MPEG4Info info;
    ASSERT_EQ(MPEG4Utils::ParseMPEG4(bytes, info), 0);
    EXPECT_EQ(info.mVOPCount, 12);
    EXPECT_EQ(info.mFrameDuration, 3600);
}

TEST(MPEG4UtilsTest, WritesTheHeadersBackAsTheyWereRead)
{
    // The 64 values run from 8 to 197, all different and within a byte, so a matrix written back
    // in the wrong scan order or with an entry missing cannot match.
    std::string matrix;
    for (int i = 0; i < 64; ++i)
        matrix += (i ? "," : "") + std::to_string(8 + i * 3);
    for (const std::string& options :
         {std::string("-aspect 16:9"), "-flags +ildct -mpeg_quant 1 -intra_matrix " + matrix,
          std::string("-data_partitioning 1")}) {
        SCOPED_TRACE(options);
        const std::vector<uint8_t> bytes = Encoded(options, "352x288", "25");
        MPEG4Info info;
        ASSERT_EQ(MPEG4Utils::ParseMPEG4(bytes, info), 0);

        // 256 bytes leave room for a layer header with a full 64-byte matrix in it.
        std::vector<uint8_t> out(256);
        BitIO io(out.data(), int64_t(out.size()));
        const int32_t written = MPEG4Utils::WriteVideoLayerInfo(io, info.mVOL);
        const std::span<const uint8_t> original = HeaderAfter(bytes, kMPEG4VideoObjectLayerStartCode);
        // Without this, a header that was not found would equal a writer that wrote nothing.
        ASSERT_FALSE(original.empty());
        // Whole bytes are compared up to the next start code, so the padding bits that fill the
        // header's last byte have to agree as well.
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + written),
                  std::vector<uint8_t>(original.begin(), original.end()));

        // This starts again at the front of the same buffer. Only the first voBytes are compared,
        // so what remains of the layer header behind them does not count.
        BitIO vo(out.data(), int64_t(out.size()));
        const int32_t voBytes = MPEG4Utils::WriteVisualObjectInfo(vo, info.mVisualObject);
        const std::span<const uint8_t> visual = HeaderAfter(bytes, kMPEG4VisualObjectStartCode);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + voBytes),
                  std::vector<uint8_t>(visual.begin(), visual.end()));
    }
}

TEST(MPEG4UtilsTest, ImageDescriptionCarriesTheLayerInItsDecoderConfiguration)
{
    const std::vector<uint8_t> bytes = Encoded("", "720x480", "30000/1001");
    MPEG4Info info;
    ASSERT_EQ(MPEG4Utils::ParseMPEG4(bytes, info), 0);
    const std::vector<uint8_t> description = MPEG4Utils::CreateImageDescription(
        info, Code("mp4v"), Code("qlvr"), "A rather long compressor name here");
    // The fixed part of the description takes 86 bytes and the atom behind it starts with 8 bytes
    // of size and type. The reads up to byte 93 below depend on this check.
    ASSERT_GT(description.size(), 86u + 8);
    auto u32 = [&](size_t at) {
        return uint32_t(description[at]) << 24 | uint32_t(description[at + 1]) << 16 |
               uint32_t(description[at + 2]) << 8 | description[at + 3];
    };
    EXPECT_EQ(u32(0), description.size());
    EXPECT_EQ(u32(4), Code("mp4v"));
    EXPECT_EQ(description[32] << 8 | description[33], 720);
    EXPECT_EQ(description[34] << 8 | description[35], 480);
    // The name given has 34 characters; its field is 32 bytes, one for the count and 31 for text.
    EXPECT_EQ(description[50], 31);  // the name, cut to 31 characters
    // The inner atom reaches exactly to the end of the description, with nothing after it.
    EXPECT_EQ(u32(86) + 86, description.size());
    EXPECT_EQ(u32(90), Code("esds"));

    // Walk the descriptors down to the decoder's configuration and read the layer back from it.
    size_t at = 98;
    // Checks the tag at `at`, reads the length behind it and leaves `at` on the first byte of the
    // descriptor's contents, not behind them, so that nested descriptors can be entered one after
    // another. The walk starts at 98: 86 plus the atom's 8-byte header and 4 bytes of version and
    // flags.
    auto descriptor = [&](uint8_t tag) {
        EXPECT_EQ(description[at], tag);
        int32_t used = 0;
        const int32_t length =
            MPEG4Utils::GetTagLength(description.data() + at + 1, int64_t(description.size() - at - 1), used);
        EXPECT_EQ(used, 4);
        at += 1 + size_t(used);
        return length;
    };
    descriptor(3);
    at += 3;  // ES_ID and flags
    descriptor(4);
    // Object type, stream type, 3 bytes of buffer size and two 4-byte bit rates make the 13 bytes
    // before the nested descriptor.
    at += 13;
    const int32_t configLength = descriptor(5);
    // Must hold before the parse below, which is given this length and no other bound.
    ASSERT_LE(at + size_t(configLength), description.size());
    MPEG4Info again;
    // The configuration carries headers but no pictures, so a layer alone is enough for the parser
    // to succeed.
    ASSERT_EQ(MPEG4Utils::ParseMPEG4(description.data() + at, configLength, again), 0);
    EXPECT_EQ(again.mVOL.video_object_layer_width, 720u);
    EXPECT_EQ(again.mVOL.vop_time_increment_resolution, 30000u);
    // The profile level is not part of the layer header, so this shows that the headers above the
    // layer were carried along.
    EXPECT_EQ(again.mProfileLevel, info.mProfileLevel);

    // An info that was never filled has no layer to describe, and the result is empty rather than
    // a description with zeros.
    EXPECT_TRUE(MPEG4Utils::CreateImageDescription(MPEG4Info(), Code("mp4v"), 0, "").empty());
}

TEST(MPEG4UtilsTest, DecoderConfigurationIsTheOneTheOtherToolBuilds)
{
    // The same pictures, once as a raw stream with its headers in line and once in an MP4 file, whose
    // decoder configuration that tool builds; bit-exact, so both carry the same headers and no version.
    static const TempFolder folder;
    for (const std::string& options :
         {std::string(""), std::string("-bf 2"), std::string("-flags +ildct -aspect 16:9"),
          std::string("-flags +qpel -mpeg_quant 1"), std::string("-data_partitioning 1")}) {
        SCOPED_TRACE(options);
        // -y is needed because each round writes over the two files of the round before. The plus
        // in an option's own -flags adds to the flags, so bitexact stays on.
        const std::string encode =
            "ffmpeg -v error -y -f lavfi -i testsrc2=size=706x478:rate=25,noise=alls=20:allf=t "
            "-frames:v 6 -c:v mpeg4 -q:v 6 -flags +bitexact -fflags +bitexact " +
            options;
        const fs::path raw = folder / "s.m4v";
        const fs::path movie = folder / "s.mp4";
        ShellOutput(encode + " -f m4v " + Quoted(raw.string()));
        ShellOutput(encode + " " + Quoted(movie.string()));

        MPEG4Info info;
        ASSERT_EQ(MPEG4Utils::ParseMPEG4(ReadBytes(raw), info), 0);
        const std::vector<uint8_t> description =
            MPEG4Utils::CreateImageDescription(info, Code("mp4v"), 0, "");
        // The decoder-specific descriptor: behind the ES descriptor's fields and the decoder
        // configuration's 13 bytes, each descriptor with a 4-byte length.
        constexpr size_t kSpecificInfo = 86 + 12 + 5 + 3 + 5 + 13;
        // The descriptor's tag sits at byte 124 and its length in the next four, so more than 129
        // bytes means there is at least one byte of contents too.
        ASSERT_GT(description.size(), kSpecificInfo + 5);
        ASSERT_EQ(description[kSpecificInfo], 5);
        int32_t used = 0;
        const int32_t length = MPEG4Utils::GetTagLength(description.data() + kSpecificInfo + 1, 4, used);
        ASSERT_EQ(used, 4);
        const auto start = description.begin() + ptrdiff_t(kSpecificInfo + 5);
        EXPECT_EQ(std::vector<uint8_t>(start, start + length), ProbedExtradata(movie));
    }
}

TEST(MPEG4UtilsTest, CodecsAreKnownInEitherCase)
{
    // Each literal needs four characters, as Code reads exactly that many. The refused ones
    // include mp4a, one letter away from mp4v, and a code of blanks.
    for (const char* code : {"xvid", "XviD", "DX50", "divx", "mp4v", "3iv2", "SEDG"})
        EXPECT_TRUE(MPEG4Utils::IsMPEG4Codec(Code(code))) << code;
    for (const char* code : {"H264", "avc1", "mp4a", "    "})
        EXPECT_FALSE(MPEG4Utils::IsMPEG4Codec(Code(code))) << code;
}

TEST(MPEG4UtilsTest, PixelAspectAndStandardFromTheLayer)
{
    // The layer below is 720x480, or 1.5 wide, so an aspect of 1.125 is 1.5 over 4:3 and 0.84375
    // is 1.5 over 16:9. Explicit pixel shapes snap to these when close: 33/40 = 0.825 is 0.01875
    // from 0.84375 and becomes it, while 11/10 stays 1.1. The standard is judged apart from the
    // shape, as codes 3 and 2 share 1.125 but differ in pal.
    struct Case {
        uint32_t info, parWidth, parHeight;
        double aspect;
        bool pal;
    };
    const Case cases[] = {
        {3, 0, 0, 1.125, false},     {5, 0, 0, 0.84375, false},
        {2, 0, 0, 1.125, true},      {15, 8, 9, 1.125, false},  // within 0.02 of 4:3
        {15, 10, 11, 1.1, false},                               // 0.025 away
        {15, 40, 33, 0.84375, true},                            // within 0.02 of 16:9
        {15, 0, 0, 1.0, false},                                 // no shape at all
        {1, 0, 0, 1.0, false},
    };
    for (const Case& c : cases) {
        MPEG4Info info;
        // Set by hand in place of a parse, to mark the layer fields below as filled.
        info.mFlags = MPEG4Info::kLayerKnown;
        info.mVOL.video_object_layer_width = 720;
        info.mVOL.video_object_layer_height = 480;
        info.mVOL.aspect_ratio_info = c.info;
        info.mVOL.par_width = c.parWidth;
        info.mVOL.par_height = c.parHeight;
        EXPECT_NEAR(MPEG4Utils::GetPixelAspectRatio(info.mVOL), c.aspect, 1e-9)
            << c.info << " " << c.parWidth;
        EXPECT_EQ(MPEG4Utils::IsPAL(info), c.pal) << c.info << " " << c.parWidth;
    }
    // Here only the visual object is known, so the standard has to come from its video format: 1
    // is PAL, 2 NTSC and 3 SECAM, which counts with PAL.
    MPEG4Info signal;
    signal.mFlags = MPEG4Info::kVisualObjectKnown;
    signal.mVisualObject.video_signal_type = 1;
    for (const auto& [format, pal] : {std::pair{1u, true}, std::pair{3u, true}, std::pair{2u, false}}) {
        signal.mVisualObject.video_format = format;
        EXPECT_EQ(MPEG4Utils::IsPAL(signal), pal) << format;
    }
}

TEST(MPEG4UtilsTest, TagLengthsAndWrapAround)
{
    // Each byte holds 7 bits of the length, and its top bit says that another follows. 300 is 2 *
    // 128 + 44, giving 0x82 0x2C, with 0x80 bytes in front to fill four.
    EXPECT_EQ(MPEG4Utils::EncodeTagLength(1), 0x80808001u);
    EXPECT_EQ(MPEG4Utils::EncodeTagLength(300), 0x8080822Cu);
    struct Case {
        std::vector<uint8_t> bytes;
        int64_t available;
        int32_t size, used;
    };
    const Case cases[] = {
        {{0x80, 0x80, 0x80, 0x01}, 4, 1, 4},
        {{0x81, 0x7F}, 2, 255, 2},
        {{0x05}, 1, 5, 1},
        {{0x81, 0x80}, 2, -1, 0},                    // still continuing at the end
        {{0x81, 0x81, 0x81, 0x81, 0x01}, 5, -1, 0},  // longer than the 4-byte form
        {{0x01}, 0, -1, 0},
    };
    for (const Case& c : cases) {
        // Starts at a value no case expects, so a failed read has to set it to 0 itself.
        int32_t used = 9;
        EXPECT_EQ(MPEG4Utils::GetTagLength(c.bytes.data(), c.available, used), c.size);
        EXPECT_EQ(used, c.used);
    }
    int32_t used = 0;
    // The lengths sit on either side of where another 7-bit group is needed, and end with the
    // largest that 28 bits can hold.
    for (const uint32_t length : {0u, 127u, 128u, 16383u, 16384u, 0x0FFFFFFFu}) {
        const uint32_t encoded = MPEG4Utils::EncodeTagLength(length);
        const uint8_t bytes[4] = {uint8_t(encoded >> 24), uint8_t(encoded >> 16), uint8_t(encoded >> 8),
                                  uint8_t(encoded)};
        EXPECT_EQ(MPEG4Utils::GetTagLength(bytes, 4, used), int32_t(length));
    }

    struct Wrap {
        int64_t difference, modulus, expected;
    };
    // A difference of more than half the modulus is taken as a wrap: -29000 + 30000 = 1000.
    // Exactly half, in either direction, is left as it is. The result is both returned and stored
    // in the argument.
    for (const Wrap w : {Wrap{-29000, 30000, 1000}, Wrap{29000, 30000, -1000}, Wrap{1001, 30000, 1001},
                         Wrap{15000, 30000, 15000}, Wrap{-15000, 30000, -15000}}) {
        int64_t value = w.difference;
        EXPECT_EQ(MPEG4Utils::GetWrapAroundDiff(value, w.modulus), w.expected);
        EXPECT_EQ(value, w.expected);
    }
}

// A VOP header: start code, coding type, `seconds` one-bits of modulo_time_base, then the rest.
std::vector<uint8_t> VOP(uint32_t codingType, int seconds, uint32_t increment, int incrementBits)
{
    // The filler's bit pattern changes when moved by two bits, so a test can tell shifted contents
    // from unshifted ones.
    std::vector<uint8_t> bytes(24, 0x5A);
    BitIO io(bytes.data(), int64_t(bytes.size()));
    io.PutUInt32(kMPEG4VOPStartCode);
    io.PutBits(2, codingType);
    for (int i = 0; i < seconds; ++i)
        io.PutBit(1);
    io.PutBit(0);
    io.PutBit(1);  // marker
    io.PutBits(incrementBits, increment);
    io.PutBit(1);  // marker
    io.PutBit(1);  // vop_coded
    return bytes;
}

uint32_t BitsAt(const std::vector<uint8_t>& bytes, int64_t bit, int count)
{
    BitIO io = BitIO::ForReading(bytes);
    io.SetBitPosition(bit);
    return io.GetBits(count);
}

TEST(MPEG4UtilsTest, PatchingTheTimeDropsTheSecondsAndKeepsTheRest)
{
    const std::vector<uint8_t> original = VOP(kVOPTypeP, 2, 777, 15);
    std::vector<uint8_t> patched = original;
    // The new time is cut to its part within the second: 61234 leaves 1234 at 30000 a second.
    // Increments up to 29999 take 15 bits, the width VOP was given.
    ASSERT_TRUE(MPEG4Utils::PatchMPEG4TimeStamp(patched.data(), int64_t(patched.size()), 30000, 61234));
    EXPECT_EQ(BitsAt(patched, 32, 2), kVOPTypeP);
    EXPECT_EQ(BitsAt(patched, 34, 1), 0u);  // no seconds left
    EXPECT_EQ(BitsAt(patched, 35, 1), 1u);
    EXPECT_EQ(BitsAt(patched, 36, 15), 61234u % 30000);
    // Everything after the increment moved two bits forward, and two zero bits came in at the end.
    const int64_t total = int64_t(original.size()) * 8;
    for (int64_t bit = 36 + 15; bit < total - 2; ++bit)
        ASSERT_EQ(BitsAt(patched, bit, 1), BitsAt(original, bit + 2, 1)) << bit;
    EXPECT_EQ(BitsAt(patched, total - 2, 2), 0u);

    // With no seconds to drop, the increment keeps its place at bit 36. At 25 a second it takes 5
    // bits, and a time of 30 leaves 5.
    std::vector<uint8_t> plain = VOP(kVOPTypeI, 0, 5, 5);
    ASSERT_TRUE(MPEG4Utils::PatchMPEG4TimeStamp(plain.data(), int64_t(plain.size()), 25, 30));
    EXPECT_EQ(BitsAt(plain, 36, 5), 5u);

    // Three refusals: four seconds bits where two were accepted above, bytes without a start code,
    // and a picture cut off before its increment.
    std::vector<uint8_t> tooMany = VOP(kVOPTypeP, 4, 1, 15);
    EXPECT_FALSE(MPEG4Utils::PatchMPEG4TimeStamp(tooMany.data(), int64_t(tooMany.size()), 30000, 1));
    std::vector<uint8_t> none(40, 0);
    EXPECT_FALSE(MPEG4Utils::PatchMPEG4TimeStamp(none.data(), int64_t(none.size()), 30000, 1));
    std::vector<uint8_t> shortVOP(original.begin(), original.begin() + 5);
    EXPECT_FALSE(MPEG4Utils::PatchMPEG4TimeStamp(shortVOP.data(), int64_t(shortVOP.size()), 30000, 1));
}

TEST(MPEG4UtilsTest, HeadersCutShortReadAsZerosWithinTheBytes)
{
    // The values run from 200 down to 137. None is zero, which would end the list early, so all 64
    // are in the header and many of the cuts below fall inside the matrix.
    std::string matrix;
    for (int i = 0; i < 64; ++i)
        matrix += (i ? "," : "") + std::to_string(200 - i);
    const std::vector<uint8_t> bytes = Encoded("-mpeg_quant 1 -inter_matrix " + matrix, "352x288", "25");
    const std::span<const uint8_t> layer = HeaderAfter(bytes, kMPEG4VideoObjectLayerStartCode);
    ASSERT_GT(layer.size(), 4u);
    // Each cut of the layer header reads only the bytes it holds.
    for (size_t cut = 0; cut < layer.size(); ++cut) {
        // A copy of exactly this length rather than a view of the whole header, so the bytes
        // beyond the cut are not there to be picked up.
        const std::vector<uint8_t> held(layer.begin(), layer.begin() + ptrdiff_t(cut));
        BitIO io = BitIO::ForReading(held);
        VOLInfo vol;
        MPEG4Utils::GetVideoLayerInfo(io, vol);
        if (cut == 0) {
            EXPECT_EQ(vol.video_object_layer_width, 0u);
        }
    }
    // A stream that ends inside the layer's start code has no layer; one that ends inside the layer has
    // one, read as far as it goes.
    const int64_t layerCode = layer.data() - bytes.data() - 4;
    // layerCode is where the start code begins, 4 bytes before the header's contents. Two bytes
    // more keep only its zeros; eight keep the code and 32 bits of the header, which end before
    // the height, so that reads as 0.
    MPEG4Info cutCode;
    EXPECT_EQ(MPEG4Utils::ParseMPEG4(bytes.data(), layerCode + 2, cutCode), kErrNoMPEG4Layer);
    MPEG4Info cutLayer;
    EXPECT_EQ(MPEG4Utils::ParseMPEG4(bytes.data(), layerCode + 8, cutLayer), 0);
    EXPECT_EQ(cutLayer.mVOL.video_object_layer_height, 0u);
    MPEG4Info none;
    EXPECT_EQ(MPEG4Utils::ParseMPEG4(nullptr, 0, none), kErrNoMPEG4Layer);
}

}  // namespace
