/*
 * Checks what the parser reads from raw DV frames: television system, sound format, time code and
 * picture shape. Frames encoded by ffmpeg show that another writer's output is understood, while
 * frames laid out block by block provide rare or faulty packs that an encoder would not write.
 * Three outcomes are kept apart throughout: success, too few bytes, and enough bytes without valid
 * DV. Strict and lenient parsing are compared on the same frame, which is changed between the
 * calls.
 */
#include "media/streams/video/DVFrameParameters.h"

#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

namespace {

constexpr size_t kBlock = 80;

// A frame of DIF blocks laid out by hand: each block's section type, and packs where the parser looks.
class HandFrame {
public:
    // Filling with 0xFF makes every pack slot look empty until a test sets one. The size should be
    // a whole frame, or the parser asks for more data.
    explicit HandFrame(size_t bytes) : fBytes(bytes, 0xFF)
    {
        for (size_t at = 0; at + kBlock <= bytes; at += kBlock)
            fBytes[at] = 0x1F;  // header blocks until told otherwise
    }
    // The section type sits in the top three bits of a block's first byte: type 2 gives 0x5F.
    // Returning the frame lets calls be chained. The index is not checked against the size.
    HandFrame& Block(size_t index, uint8_t section)
    {
        fBytes[index * kBlock] = uint8_t(section << 5 | 0x1F);
        return *this;
    }
    // An audio block has one pack, right behind its 3-byte identification. Setting a pack also
    // sets the section type, so no separate call to Block is needed.
    HandFrame& AudioPack(size_t block, std::array<uint8_t, 5> pack)
    {
        Block(block, 3);
        std::copy(pack.begin(), pack.end(), fBytes.begin() + long(block * kBlock + 3));
        return *this;
    }
    // Packs of 5 bytes follow each other from byte 3, so slot 1 starts at byte 8. Slots 0 to 14
    // fit into the block of 80.
    HandFrame& VAUXPack(size_t block, size_t i, std::array<uint8_t, 5> pack)
    {
        Block(block, 2);
        std::copy(pack.begin(), pack.end(), fBytes.begin() + long(block * kBlock + 3 + 5 * i));
        return *this;
    }
    // Subcode packs are 8 bytes apart because each 5-byte pack has 3 bytes of its own
    // identification before it. Slot 2 starts at 6 + 16 = 22, and slots 0 to 5 are in use.
    HandFrame& SubcodePack(size_t block, size_t i, std::array<uint8_t, 5> pack)
    {
        Block(block, 1);
        std::copy(pack.begin(), pack.end(), fBytes.begin() + long(block * kBlock + 6 + 8 * i));
        return *this;
    }
    // The span refers to the frame's own storage, so the frame must outlive it.
    std::span<const uint8_t> Bytes() const { return fBytes; }
    std::vector<uint8_t>& Vector() { return fBytes; }

private:
    std::vector<uint8_t> fBytes;
};

// AAUX source: PAL flag, SMP and QU, with the validity bits set.
std::array<uint8_t, 5> AAUXSource(bool pal, uint8_t smp, uint8_t qu)
{
    // The sampling code takes the bits from 3 up and the quantization code the lowest ones. Codes
    // 2 and 1 give 0x80 | 0x10 | 0x01 = 0x91, which the parser reports as 32000 Hz and 12 bits.
    return {0x50, 0xD8, 0x00, uint8_t(0xC0 | (pal ? 0x20 : 0)), uint8_t(0x80 | smp << 3 | qu)};
}

// disp goes into the low three bits of the third byte, bcsys into the low two bits of the fourth,
// and flags fills the six above. The default 0xF4 sets FF, FS and IL and leaves SF clear, which
// describes an ordinary interlaced picture.
std::array<uint8_t, 5> VAUXControl(uint8_t disp, uint8_t bcsys, uint8_t flags = 0xF4)
{
    return {0x61, 0xFF, uint8_t(0xC8 | disp), uint8_t((flags & 0xFC) | bcsys), 0xFF};
}

// Time code 01:02:03 frame 12 with every validity bit set.
constexpr std::array<uint8_t, 5> kTimeCode = {0x13, 0x52, 0x83, 0x82, 0xC1};
// In an audio block this pack makes the parser report the start of a recording.
constexpr std::array<uint8_t, 5> kRecordingStart = {0x51, 0x00, 0x4F, 0xA0, 0xFF};

// The time code matches kTimeCode, so both kinds of frame expect the same seconds and frame
// number. Each call overwrites the clip, but the returned bytes are independent of the file.
std::vector<uint8_t> FfmpegDV(const TempFolder& folder, const std::string& target, const std::string& size,
                              const std::string& rate, const std::string& aspect)
{
    const auto file = folder / "clip.dv";
    ShellOutput("ffmpeg -v error -y -f lavfi -i mandelbrot=size=" + size + ":rate=" + rate +
                ",noise=alls=18:allf=t -f lavfi -i anoisesrc=sample_rate=48000:amplitude=0.3 -t 0.2 -shortest"
                " -target " +
                target + " -timecode 01:02:03:12 -aspect " + aspect + " " + Quoted(file.string()));
    return ReadBytes(file);
}

TEST(DVFrameParametersTest, FramesOfAnotherWriterTellTheirSystemSoundTimeAndShape)
{
    struct Case {
        const char* target;
        const char* size;
        const char* rate;
        const char* aspect;
        int32_t pal, frameBytes, mode;
    };
    const TempFolder folder;
    for (const Case& c : {Case{"pal-dv", "720x576", "25", "16:9", 1, kDVFrameBytesPAL, kDVDisplayWide},
                          Case{"ntsc-dv", "720x480", "30000/1001", "4:3", 0, kDVFrameBytesNTSC, 0}}) {
        SCOPED_TRACE(c.target);
        std::vector<uint8_t> bytes = FfmpegDV(folder, c.target, c.size, c.rate, c.aspect);
        ASSERT_GE(bytes.size(), size_t(2 * c.frameBytes));
        // This is a view into bytes, not a copy, so the time code patched further down is seen
        // through it without building the span again.
        const auto frame = std::span(bytes).first(size_t(c.frameBytes));
        EXPECT_EQ(DVF_IsThisPAL(frame), c.pal);

        DVF_FilePars pars;
        DVF_ExtractBufferPars(pars, frame);
        EXPECT_EQ(pars.mPAL, c.pal);
        EXPECT_EQ(pars.mSampleRate, 48000);
        EXPECT_EQ(pars.mBitsPerSample, 16);
        EXPECT_EQ(pars.mDisplayMode, c.mode);
        EXPECT_EQ(pars.mInterlaced, 1);
        EXPECT_EQ(pars.mStillCamera, 0);

        // The writer leaves the colour-frame bit of its time code clear, which a strict reading refuses
        // and a lenient one passes over.
        int32_t seconds = 0, frames = 0, rate = 0, bits = 0;
        // Starting with true proves that the parser itself clears the flag.
        bool start = true;
        EXPECT_EQ(DVF_ExtractPars(frame, seconds, frames, rate, bits, true, &start, nullptr, nullptr),
                  kDVFormatErr);
        EXPECT_EQ(DVF_ExtractPars(frame, seconds, frames, rate, bits, false, &start, nullptr, nullptr),
                  kDVFormatErr);  // no valid time code anywhere in the frame
        // Section type 1 marks subcode blocks. In each of their six slots a time code pack, known
        // by its first byte 0x13, gets bit 0x40 set in the byte after it. After that even the
        // strict reading must succeed.
        for (size_t at = 0; at + kBlock <= size_t(c.frameBytes); at += kBlock) {
            if (bytes[at] >> 5 == 1)
                for (size_t i = 0; i < 6; ++i)
                    if (bytes[at + 6 + 8 * i] == 0x13)
                        bytes[at + 7 + 8 * i] |= 0x40;
        }
        int32_t recSeconds = -1, recFrames = -1;
        ASSERT_EQ(DVF_ExtractPars(frame, seconds, frames, rate, bits, true, &start, &recSeconds, &recFrames),
                  0);
        // 1 * 3600 + 2 * 60 + 3 = 3723. The frame number 12 is returned separately and not added
        // in.
        EXPECT_EQ(seconds, 3723);
        EXPECT_EQ(frames, 12);
        EXPECT_EQ(rate, 48000);
        EXPECT_EQ(bits, 16);
        EXPECT_FALSE(start);  // the writer marks no recording start
    }
}

TEST(DVFrameParametersTest, TooFewBytesAndNoDV)
{
    const TempFolder folder;
    const std::vector<uint8_t> ntsc = FfmpegDV(folder, "ntsc-dv", "720x480", "30000/1001", "4:3");
    EXPECT_EQ(DVF_IsThisPAL(std::span(ntsc).first(kDVFrameBytesNTSC)), 0);
    // 79 bytes are one short of a single block, so not even the first section type can be relied
    // on.
    EXPECT_EQ(DVF_IsThisPAL(std::span(ntsc).first(79)), kDVNotEnoughData);

    // 150000 bytes exceed a PAL frame of 144000, so the parser can conclude that this is no DV.
    // 100000 fall short of an NTSC frame of 120000, so the same zeros must be answered with a
    // request for more.
    const std::vector<uint8_t> zeros(150000, 0), fewZeros(100000, 0);
    DVF_DisplayMode mode = 0;
    DVF_FieldInfo field = 0;
    bool interlaced = false, still = false, stillField = false;
    int32_t rate = 0, bits = 0;
    EXPECT_EQ(DVF_IsThisPAL(zeros), kDVFormatErr);
    EXPECT_EQ(DVF_ExtractSoundPars(zeros, rate, bits), kDVFormatErr);
    EXPECT_EQ(DVF_GetVideoFormatInfo(zeros, mode, interlaced, still, field, stillField), kDVFormatErr);
    EXPECT_EQ(DVF_IsThisPAL(fewZeros), kDVNotEnoughData);
    EXPECT_EQ(DVF_ExtractSoundPars(fewZeros, rate, bits), kDVNotEnoughData);
    EXPECT_EQ(DVF_GetVideoFormatInfo(fewZeros, mode, interlaced, still, field, stillField), kDVNotEnoughData);
    DVF_FilePars pars;
    // This function returns no code of its own, so ErrorOf runs it and yields the error it ended
    // with.
    EXPECT_EQ(ErrorOf([&] { DVF_ExtractBufferPars(pars, zeros); }), kDVFormatErr);
    EXPECT_EQ(ErrorOf([&] { DVF_ExtractBufferPars(pars, RandomBytes(200000, 7)); }), kDVFormatErr);
}

TEST(DVFrameParametersTest, SoundPacksStrictAndLenient)
{
    // A bad sampling code first, a good source pack later.
    HandFrame frame(kDVFrameBytesNTSC);
    // Sampling code 3 is not accepted. The time code and recording start are valid, so the
    // failures below come from the sound pack alone.
    frame.SubcodePack(1, 2, kTimeCode).AudioPack(6, AAUXSource(false, 3, 0)).AudioPack(7, kRecordingStart);
    int32_t seconds = 0, frames = 0, rate = 0, bits = 0;
    bool start = false;
    EXPECT_EQ(DVF_ExtractPars(frame.Bytes(), seconds, frames, rate, bits, true, &start, nullptr, nullptr),
              kDVFormatErr);
    EXPECT_EQ(DVF_ExtractPars(frame.Bytes(), seconds, frames, rate, bits, false, &start, nullptr, nullptr),
              kDVFormatErr);  // nothing valid follows
    // The good pack lies in a later block than the bad one. Only the lenient reading goes on far
    // enough to find it.
    frame.AudioPack(20, AAUXSource(false, 2, 1));
    ASSERT_EQ(DVF_ExtractPars(frame.Bytes(), seconds, frames, rate, bits, false, &start, nullptr, nullptr),
              0);
    EXPECT_EQ(rate, 32000);
    EXPECT_EQ(bits, 12);
    EXPECT_TRUE(start);
    EXPECT_EQ(seconds, 3723);
    EXPECT_EQ(frames, 12);

    // The window functions decide by the first source pack: the bad one.
    EXPECT_EQ(DVF_ExtractSoundPars(frame.Bytes(), rate, bits), kDVFormatErr);
    EXPECT_EQ(DVF_IsThisPAL(frame.Bytes()), kDVFormatErr);
}

TEST(DVFrameParametersTest, DisplayModes)
{
    struct Case {
        const char* name;
        bool vauxSourceFirst;
        bool pal;
        uint8_t disp, bcsys;
        int32_t result, mode;
    };
    // Display code 7 is accepted only after a source pack that says 625 lines. For system 1 the
    // mode joins both codes as 1 * 8 + 1 = 9, and system 2 is refused whatever the display code.
    for (const Case& c : {Case{"wide 625", true, true, 7, 0, 0, kDVDisplayWide625},
                          Case{"same in 525", true, false, 7, 0, kDVFormatErr, 0},
                          Case{"no source pack before", false, true, 7, 0, kDVFormatErr, 0},
                          Case{"full format", true, false, 2, 0, 0, kDVDisplayWide},
                          Case{"other system", true, false, 1, 1, 0, 9},
                          Case{"reserved system", true, true, 0, 2, kDVFormatErr, 0}}) {
        SCOPED_TRACE(c.name);
        HandFrame frame(kDVFrameBytesPAL);
        // Bit 0x20 of the fourth byte marks the 625-line system: 0xE0 for PAL, 0xC0 for NTSC.
        const std::array<uint8_t, 5> source = {0x60, 0xFF, 0xFF, uint8_t(c.pal ? 0xE0 : 0xC0), 0xFF};
        // The source pack takes slot 0 and the control pack slot 1, because the parser meets them
        // in that order. Left out, slot 0 keeps its 0xFF filling and the system is unknown when
        // the control pack is read.
        if (c.vauxSourceFirst)
            frame.VAUXPack(3, 0, source);
        frame.VAUXPack(3, 1, VAUXControl(c.disp, c.bcsys, 0x48));  // FF 0, FS 1, IL 0, SF 1, SC 0
        // Each output starts with a value that differs from the expected one, so one left
        // unwritten would fail the checks.
        DVF_DisplayMode mode = -9;
        DVF_FieldInfo field = -9;
        bool interlaced = true, still = false, stillField = false;
        ASSERT_EQ(DVF_GetVideoFormatInfo(frame.Bytes(), mode, interlaced, still, field, stillField),
                  c.result);
        if (c.result == 0) {
            EXPECT_EQ(mode, c.mode);
            // FF and FS form a two-bit number: 0 and 1 give 1 here, while the default flags give 3
            // in the silent frame below.
            EXPECT_EQ(field, 1);
            EXPECT_FALSE(interlaced);
            EXPECT_TRUE(still);
            EXPECT_TRUE(stillField);
        }
    }

    // Video packs without sound: the video fields are read and the sound fields stay unknown.
    HandFrame silent(kDVFrameBytesPAL);
    silent.VAUXPack(3, 0, {0x60, 0xFF, 0xFF, 0xE0, 0xFF}).VAUXPack(3, 1, VAUXControl(2, 0));
    DVF_FilePars pars;
    // Missing sound is no error here, unlike a buffer without any usable pack.
    DVF_ExtractBufferPars(pars, silent.Bytes());
    EXPECT_EQ(pars.mPAL, 1);
    EXPECT_EQ(pars.mDisplayMode, 2);
    EXPECT_EQ(pars.mFieldInfo, 3);
    EXPECT_EQ(pars.mInterlaced, 1);
    EXPECT_EQ(pars.mStillCamera, 0);
    // -1 marks a value that was not found and must not be taken for a rate.
    EXPECT_EQ(pars.mSampleRate, -1);
    EXPECT_EQ(pars.mBitsPerSample, -1);
}

}  // namespace
