// The MPEG stream parsers on small program and elementary streams built field by field, each holding the
// one structure a case is about.
#include "media/convert/probe/MPEGParsers.h"
#include "media/convert/probe/CFileBitIO.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <memory>
#include <sstream>

namespace {

using Bytes = std::vector<uint8_t>;

void Append(Bytes& to, std::initializer_list<uint8_t> bytes)
{
    to.insert(to.end(), bytes);
}
void Append(Bytes& to, const Bytes& bytes)
{
    to.insert(to.end(), bytes.begin(), bytes.end());
}

// An MPEG-2 pack header without stuffing.
Bytes Pack()
{
    return {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8};
}

Bytes SystemHeader(uint32_t rateBound, bool fixed)
{
    return {0x00,
            0x00,
            0x01,
            0xBB,
            0x00,
            0x06,
            uint8_t(0x80 | rateBound >> 15),
            uint8_t(rateBound >> 7),
            uint8_t(rateBound << 1 | 1),
            uint8_t(0x04 | (fixed ? 2 : 0)),
            0xE1,
            0xFF};
}

// A PES packet with an MPEG-2 header carrying a PTS, or none.
Bytes Packet(uint8_t streamID, const Bytes& payload, int64_t pts = -1)
{
    Bytes header = {0x80, uint8_t(pts >= 0 ? 0x80 : 0x00), uint8_t(pts >= 0 ? 5 : 0)};
    if (pts >= 0)
        Append(header, {uint8_t(0x21 | (pts >> 29 & 0x0E)), uint8_t(pts >> 22), uint8_t(pts >> 14 | 1),
                        uint8_t(pts >> 7), uint8_t(pts << 1 | 1)});
    const size_t length = header.size() + payload.size();
    Bytes packet = {0x00, 0x00, 0x01, streamID, uint8_t(length >> 8), uint8_t(length)};
    Append(packet, header);
    Append(packet, payload);
    return packet;
}

Bytes SequenceHeader(int width, int height, uint8_t aspect, uint8_t rateCode)
{
    return {0x00,
            0x00,
            0x01,
            0xB3,
            uint8_t(width >> 4),
            uint8_t(width << 4 | height >> 8),
            uint8_t(height),
            uint8_t(aspect << 4 | rateCode),
            0x1F,
            0x40,
            0x23,
            0xB8};
}

// A sequence extension with the two high bits of each side, of a stream of interlaced pictures.
Bytes SequenceExtension(uint8_t widthBits, uint8_t heightBits)
{
    return {0x00,
            0x00,
            0x01,
            0xB5,
            0x14,
            uint8_t(0x82 | widthBits >> 1),
            uint8_t(widthBits << 7 | heightBits << 5),
            0x01,
            0x00,
            0x00};
}

Bytes Filler(size_t count)
{
    return Bytes(count, 0x55);
}

struct Stream {
    Bytes bytes;
    std::unique_ptr<CFileBitIO> in;

    explicit Stream(Bytes content) : bytes(std::move(content))
    {
        in = std::make_unique<CFileBitIO>(std::make_unique<CMemoryMediaReader>(bytes));
    }
};

TEST(MPEGParsers, TheFormatTestNeedsSixteenWholeTransportPackets)
{
    for (const size_t length : {size_t(3007), size_t(3008)}) {
        Bytes bytes = Pack();
        bytes.resize(length, 0x55);
        for (size_t at = 188; at < 3008 && at < length; at += 188)
            bytes[at] = 0x47;
        bytes[0] = 0x47;
        Stream stream(bytes);
        EXPECT_EQ(GetMPEGFormat(*stream.in), length == 3008 ? kMediaMPEG2Transport : 0u) << length;
    }
    // A pack header first: an MPEG-2 extension in the first 64 KiB makes it a program stream.
    Bytes system = Pack();
    Append(system, Filler(0x10000));
    Append(system, {0x00, 0x00, 0x01, 0xB5, 0x14});
    Append(system, Filler(64));
    Stream late(system);
    EXPECT_EQ(GetMPEGFormat(*late.in), kMediaMPEG1System);
    Bytes program = Pack();
    Append(program, Packet(0xE0, SequenceHeader(720, 576, 2, 3)));
    Append(program, {0x00, 0x00, 0x01, 0xB5, 0x14});
    Append(program, Filler(64));
    Stream early(program);
    EXPECT_EQ(GetMPEGFormat(*early.in), kMediaMPEG2Program);
}

// A program stream is known by its packs even where its start is damaged or was cut inside a pack:
// packs that follow one another at one spacing from within its first bytes. No other kind of stream,
// cut or whole, has them, and neither do random bytes.
TEST(MPEGParsers, AProgramStreamIsKnownByItsPacksWhereverItsFileStarts)
{
    TempFolder folder;
    const std::string grain = "testsrc2=s=352x288:r=25:d=1,noise=alls=20:allf=t";
    // ffmpeg's plain system stream writes a pack only now and then, hundreds of KB apart: once its first
    // one is lost, none near the start tells what it is, and it is judged only whole.
    const struct {
        const char* name;
        const char* codecs;
        uint32_t format;
        bool packed;  // a pack before every packet or two
    } kinds[] = {
        {"dvd.mpg", "-target pal-dvd", kMediaMPEG2Program, true},
        {"vcd.mpg", "-target pal-vcd", kMediaMPEG1System, true},
        {"system.mpg", "-c:v mpeg1video -c:a mp2 -f mpeg", kMediaMPEG1System, false},
        {"transport.ts", "-c:v mpeg2video -c:a mp2 -f mpegts", kMediaMPEG2Transport, false},
        {"video.m2v", "-c:v mpeg2video -an -f mpeg2video", kMediaMPEG2Video, false},
        {"movie.avi", "-c:v mpeg2video -c:a mp2", 0, false},
        {"movie.mp4", "-c:v mpeg2video -c:a mp2", 0, false},
    };
    for (const auto& kind : kinds) {
        const std::string path = (folder / kind.name).string();
        ShellOutput("ffmpeg -v error -f lavfi -i " + grain + " -f lavfi -i sine=f=500:r=48000:d=1 " +
                    kind.codecs + " " + Quoted(path));
        const Bytes whole = ReadBytes(path);
        const bool program = kind.format == kMediaMPEG2Program || kind.format == kMediaMPEG1System;
        // Overwritten from the start (a damaged first pack) or cut by up to a few packs.
        for (const size_t lost :
             {size_t(0), size_t(1), size_t(13), size_t(1000), size_t(2048), size_t(7001)}) {
            for (const bool overwritten : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << kind.name << " less " << lost << (overwritten ? " overwritten" : " cut"));
                Bytes bytes = whole;
                if (overwritten) {
                    const Bytes noise = RandomBytes(lost, 5);
                    std::copy(noise.begin(), noise.end(), bytes.begin());
                } else {
                    bytes.erase(bytes.begin(), bytes.begin() + long(lost));
                }
                Stream stream(bytes);
                const uint32_t format = GetMPEGFormat(*stream.in);
                if (lost == 0 || kind.packed) {
                    EXPECT_EQ(format, kind.format);
                } else if (!program) {
                    EXPECT_NE(format, kMediaMPEG2Program);
                    EXPECT_NE(format, kMediaMPEG1System);
                }
            }
        }
    }
    for (unsigned seed = 1; seed <= 20; ++seed) {
        Stream noise(RandomBytes(0x20000, seed));
        const uint32_t format = GetMPEGFormat(*noise.in);
        EXPECT_TRUE(format != kMediaMPEG2Program && format != kMediaMPEG1System) << seed;
    }
}

TEST(MPEGParsers, TheSystemHeaderGivesTheMuxRate)
{
    Bytes bytes = Pack();
    Append(bytes, SystemHeader(25200, true));
    Append(bytes, Filler(300));
    Stream stream(bytes);
    uint8_t fixed = 0;
    EXPECT_EQ(GetMuxRateAndFixedFlag(*stream.in, fixed), 10080000);
    EXPECT_EQ(fixed, 1);
    // A marker bit that is not set: no rate.
    Bytes damaged = bytes;
    damaged[Pack().size() + 8] &= 0xFE;
    Stream broken(damaged);
    EXPECT_EQ(GetMuxRateAndFixedFlag(*broken.in, fixed), 0);
}

TEST(MPEGParsers, SequenceHeadersGiveSizeAspectAndRate)
{
    struct {
        int width, height;
        uint8_t aspect, rate;
        bool read;
        double displayAspect;
        int32_t frameRate;
    } cases[] = {
        {720, 576, 8, 3, true, 4.0 / 3.0, 25 << 16},
        {704, 480, 12, 4, true, 4.0 / 3.0, 1964114},
        {720, 576, 3, 3, true, 16.0 / 9.0, 25 << 16},
        {352, 240, 1, 1, true, 352.0 / 240.0, 1571291},
        // A side of zero is read as it stands, without a shape, for the converter to refuse.
        {720, 0, 2, 3, true, 0, 25 << 16},
        {0, 576, 8, 3, true, 0, 25 << 16},
        {720, 576, 0, 3, false, 0, 0},  // forbidden aspect code
        {720, 576, 2, 0, false, 0, 0},  // forbidden frame rate code
        {720, 576, 2, 9, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.width << "x" << c.height << " " << int(c.aspect) << "/" << int(c.rate));
        Bytes bytes = SequenceHeader(c.width, c.height, c.aspect, c.rate);
        Append(bytes, Filler(200));
        Stream stream(bytes);
        SequenceInfo info;
        ASSERT_EQ(GetSequenceInfo(*stream.in, info), c.read);
        if (c.read) {
            EXPECT_EQ(info.mWidth, c.width);
            EXPECT_NEAR(info.mDisplayAspect, c.displayAspect, 1e-9);
            EXPECT_EQ(info.mFrameRate, c.frameRate);
            EXPECT_EQ(info.mBitRate, 12800000);
            EXPECT_EQ(info.mVBVBufferSize, 119);
        }
    }
}

TEST(MPEGParsers, ASequenceHeaderCutByTheEndOfItsPacketIsPassedOver)
{
    Bytes first = Filler(20);
    Bytes cut = SequenceHeader(352, 288, 2, 3);
    cut.resize(4 + 7);  // seven bytes of the header left in the packet
    Append(first, cut);
    Bytes bytes = Pack();
    Append(bytes, Packet(0xE0, first));
    Append(bytes, Pack());
    Bytes second = SequenceHeader(720, 576, 3, 3);
    Append(second, Filler(40));
    Append(bytes, Packet(0xE0, second));
    Append(bytes, Filler(200));
    Stream stream(bytes);
    SequenceInfo info;
    ASSERT_TRUE(GetSequenceInfo(*stream.in, info));
    EXPECT_EQ(info.mWidth, 720);
}

// The shape comes from the whole size: the twelve bits of the header and the two high bits of its
// extension. A header of no width whose extension then gives one is judged by its aspect code too.
TEST(MPEGParsers, TheSequenceExtensionCompletesTheSizeTheShapeIsTakenFrom)
{
    struct {
        int width, height;
        uint8_t widthBits, heightBits, aspect;
        bool read;
        int32_t wholeWidth, wholeHeight;
        double displayAspect;
    } cases[] = {
        {16, 96, 1, 0, 3, true, 4112, 96, 16.0 / 9.0},
        {0, 576, 3, 0, 2, true, 12288, 576, 4.0 / 3.0},
        {0, 576, 3, 0, 0, false, 0, 0, 0},  // forbidden aspect code
        {720, 0, 0, 1, 1, true, 720, 4096, 720.0 / 4096.0},
        {0, 0, 0, 0, 0, true, 0, 0, 0},  // no size at all: kept as it is, for the converter to refuse
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " +" << int(c.widthBits) << "/"
                                        << int(c.heightBits) << " aspect " << int(c.aspect));
        Bytes es = SequenceHeader(c.width, c.height, c.aspect, 3);
        Append(es, SequenceExtension(c.widthBits, c.heightBits));
        Append(es, Filler(200));
        for (const bool muxed : {false, true}) {
            Bytes bytes;
            if (muxed) {
                bytes = Pack();
                Append(bytes, Packet(0xE0, es));
            } else {
                bytes = es;
            }
            Stream stream(bytes);
            SequenceInfo info;
            ASSERT_EQ(GetSequenceInfo(*stream.in, info), c.read) << muxed;
            EXPECT_EQ(info.mWidth, c.wholeWidth) << muxed;
            EXPECT_EQ(info.mHeight, c.wholeHeight) << muxed;
            EXPECT_NEAR(info.mDisplayAspect, c.displayAspect, 1e-9) << muxed;
            if (info.mWidth > 0 && info.mHeight > 0) {
                EXPECT_GT(info.mPelAspectRatio, 0) << muxed;
            }
        }
    }
}

// A packet boundary falls wherever the multiplexer filled its packet: a sequence header, its quantiser
// matrices and its extension go on in the next packet of the video, past a pack and the sound's packet
// between. Where the stream ends inside the header there is no header to read.
TEST(MPEGParsers, ASequenceHeaderSplitBetweenPacketsIsReadWhole)
{
    TempFolder folder;
    // Wider than twelve bits hold, interlaced, 16:9, both matrices loaded: every part of the header is there.
    std::ostringstream matrices;
    for (int i = 0; i < 64; ++i)
        matrices << (i ? "," : "") << 8 + i;
    const std::string path = (folder / "wide.m2v").string();
    ShellOutput("ffmpeg -v error -f lavfi -i testsrc2=s=4112x96:r=25:d=0.04,noise=alls=20:allf=t "
                "-c:v mpeg2video -flags +ildct+ilme -aspect 16:9 -intra_matrix " +
                matrices.str() + " -inter_matrix " + matrices.str() + " -f mpeg2video " + Quoted(path));
    const std::string probed = ShellOutput(
        "ffprobe -v error -show_entries stream=width,height,display_aspect_ratio -of default=nw=1 " +
        Quoted(path));
    ASSERT_EQ(probed, "width=4112\nheight=96\ndisplay_aspect_ratio=16:9\n");
    Bytes es = ReadBytes(path);
    ASSERT_GT(es.size(), size_t(1000));
    es.resize(1000);
    // The header with both matrices, and the extension after it.
    const size_t headerEnd = 12 + 2 * 64 + 10;
    ASSERT_EQ(es[headerEnd - 10 + 3], 0xB5);
    for (size_t split = 4; split <= headerEnd + 2; ++split) {
        SCOPED_TRACE(split);
        Bytes bytes = Pack();
        Append(bytes, Packet(0xE0, Bytes(es.begin(), es.begin() + long(split))));
        Bytes whole = bytes;
        Append(whole, Pack());
        Append(whole, Packet(0xC0, Filler(300), 9000));
        Append(whole, Packet(0xE0, Bytes(es.begin() + long(split), es.end())));
        Stream stream(whole);
        SequenceInfo info;
        ASSERT_TRUE(GetSequenceInfo(*stream.in, info));
        EXPECT_EQ(info.mWidth, 4112);
        EXPECT_EQ(info.mHeight, 96);
        EXPECT_NEAR(info.mDisplayAspect, 16.0 / 9.0, 1e-9);
        EXPECT_EQ(info.mHasSequenceExtension, 1);
        EXPECT_EQ(info.mProgressiveSequence, 0);
        if (split < headerEnd - 10) {
            Stream cut(bytes);  // the stream ends where the packet does
            EXPECT_FALSE(GetSequenceInfo(*cut.in, info));
        }
    }
}

TEST(MPEGParsers, TheVideoEndsWithTheLatestOfTheLastThreeTimeStamps)
{
    Bytes bytes = Pack();
    for (const int64_t pts : {100, 400, 1000, 700, 900}) {
        Append(bytes, Packet(0xE0, Filler(300), pts));
        Append(bytes, Pack());
    }
    Stream stream(bytes);
    TimeInfo time;
    ASSERT_TRUE(GetMuxedVideoTimeInfo(*stream.in, 25 << 16, time));
    EXPECT_EQ(time.mStart, 100);
    EXPECT_EQ(time.mEnd, 1000 + 3600);
    EXPECT_EQ(time.mFormat, kCodecMPEGVideo);
    // A track without a readable frame rate gets no frame added, rather than a division by zero.
    ASSERT_TRUE(GetMuxedVideoTimeInfo(*stream.in, 0, time));
    EXPECT_EQ(time.mEnd, 1000);
}

TEST(MPEGParsers, MP3HeadersAreFoundAfterTagsAndZeros)
{
    Bytes bytes;
    for (int tag = 0; tag < 2; ++tag) {
        Append(bytes, {'I', 'D', '3', 4, 0, 0, 0, 0, 0x01, 0x10});  // 144 bytes of tag data
        Append(bytes, Filler(144));
    }
    Append(bytes, Bytes(100, 0));
    for (int frame = 0; frame < 20; ++frame) {
        Append(bytes, {0xFF, 0xFB, 0xA0, 0x40});  // 160 kbit/s at 44.1 kHz: 522 bytes a frame
        Append(bytes, Filler(522 - 4));
    }
    Stream stream(bytes);
    MPEGAudioHdr header;
    uint32_t frameBytes = 0;
    ASSERT_TRUE(GetMPEGAudioHeaderFromElementaryStream(*stream.in, header, &frameBytes));
    EXPECT_EQ(header.Value(), 0xFFFBA040u);
    EXPECT_EQ(frameBytes, 522u);
    EXPECT_EQ(stream.in->GetBytePosition(), 2 * 154 + 100);
    EXPECT_EQ(GetMPEGFormat(*stream.in), kMediaMPEG1Audio);
}

TEST(MPEGParsers, AudioHeadersAreCheckedAgainstTheStandardsTables)
{
    struct {
        uint32_t header;
        uint32_t frameBytes;  // 0: refused
    } cases[] = {
        {0xFFFD8004, 417},  // MPEG-1 Layer II, 128 kbit/s, 44.1 kHz
        {0xFFFD8204, 418},  // the same, padded
        {0xFFFFE800, 672},  // MPEG-1 Layer I, 448 kbit/s, 32 kHz
        {0xFFF39000, 261},  // MPEG-2 Layer III, 80 kbit/s, 22.05 kHz
        {0xFFE39000, 522},  // MPEG-2.5 Layer III, 80 kbit/s, 11.025 kHz
        {0xFFE59000, 0},    // MPEG-2.5 has no Layer II
        {0xFFEB9000, 0},    // reserved version
        {0xFFF99000, 0},    // reserved layer
        {0xFFFD0000, 0},    // free format
        {0xFFFDF000, 0},    // bitrate index 15
        {0xFFFD9C00, 0},    // reserved sampling frequency
        {0xFFDFFFFF, 0},    // a sync bit missing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.header);
        uint32_t bytes = 99;
        EXPECT_EQ(IsValidMPEGAudioHeader(c.header, &bytes), c.frameBytes != 0);
        EXPECT_EQ(bytes, c.frameBytes);
    }
}

// Private stream 1 packets: an AC-3 packet too short to hold a frame is passed over; LPCM takes its
// parameters from the packet's own header, its sampling code read as ffmpeg reads it (2 is 44.1 kHz;
// it was taken for 48 kHz).
TEST(MPEGParsers, PrivateStreamAudioIsDescribedFromItsPacketHeaders)
{
    // 24-bit samples, sampling frequency code 2, six channels.
    Bytes lpcm = {0xA1, 0x01, 0x00, 0x04, 0x00, 0x80 | 0x20 | 0x05, 0x80};
    Append(lpcm, Filler(600));
    Bytes shortAC3 = {0x80, 0x01, 0x00, 0x01};
    Append(shortAC3, Filler(15));  // PES_packet_length less the header data length: 22
    Bytes bytes = Pack();
    Append(bytes, Packet(0xBD, shortAC3, 3000));
    Append(bytes, Pack());
    Append(bytes, Packet(0xBD, lpcm, 3000));
    Append(bytes, Filler(200));
    Stream stream(bytes);
    FileAudioInfo info;
    ASSERT_TRUE(GetMuxedPrivateAudioInfo(*stream.in, info, 0, 0));
    EXPECT_EQ(info.mFormat, kAudioLPCM);
    EXPECT_EQ(info.mStreamID, 0xA1);
    EXPECT_EQ(info.mSampleRate, 44100);
    EXPECT_EQ(info.mChannels, 6);
    EXPECT_EQ(info.mBitsPerSample, 24);
    EXPECT_EQ(info.mBitRate, 24 * 6 * 44100);
    // ffmpeg reads the same packet's header so.
    TempFolder folder;
    WriteBytes(folder / "lpcm.mpg", bytes);
    EXPECT_THAT(ShellOutput("ffprobe -v error -select_streams a -show_entries stream=sample_rate,channels "
                            "-of default=nw=1 " +
                            Quoted((folder / "lpcm.mpg").string())),
                testing::HasSubstr("sample_rate=44100\nchannels=6\n"));
    EXPECT_FALSE(GetMuxedPrivateAudioInfo(*stream.in, info, 0, 0x80));
}

TEST(MPEGParsers, TimeCodesBecomeTicks)
{
    EXPECT_EQ(HMSFToDuration({1, 0, 0, 0}, 25 << 16), 324000000);
    EXPECT_EQ(HMSFToDuration({0, 1, 2, 10}, 25 << 16), 5400000 + 180000 + 36000);
    EXPECT_EQ(HMSFToDuration({0, 0, 1, 10}, 0), 90000);  // no rate: frames count for nothing
}

}  // namespace
