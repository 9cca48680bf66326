#include "videodisc/dv/FWDV_Converter.h"

#include "ReplayingLayer.h"
#include "media/streams/video/DVFrameParameters.h"
#include "support/ErrorOf.h"

#include <gmock/gmock.h>

namespace {

// Rewrites the frame's sound source packs: sampling code and sample size code, valid or not.
void SetSound(std::vector<uint8_t>& frame, uint8_t smp, uint8_t qu)
{
    for (size_t at = 0; at + 80 <= frame.size(); at += 80)
        if (frame[at] >> 5 == 3 && frame[at + 3] == 0x50)
            frame[at + 7] = uint8_t((frame[at + 7] & 0xC0) | smp << 3 | qu);
}

FWDV_Converter::packet* Packet(const std::vector<uint8_t>& frame)
{
    return FWDV_Converter::AllocatePacket(frame.data(), int32_t(frame.size()));
}

TEST(FWDVConverterTest, RatesTheSoundConversionTakes)
{
    EXPECT_EQ(FWDV_Converter::RateToCode(22050), 0x56220000u);
    EXPECT_EQ(FWDV_Converter::RateToCode(44000), 0u);
    EXPECT_EQ(FWDV_Converter::RateToCode(48000), 48000u << 16);
    QImage port(128, 96, QImage::Format_RGB32);
    EXPECT_EQ(ErrorOf([&] { FWDV_DVConverter(true, &port, port.rect(), 16, 44000); }), kErrParam);
}

TEST(FWDVConverterTest, LateFramesAreSkippedOnlyWhileEnoughWaitBehindThem)
{
    const std::vector<uint8_t> tape = PALTape(8);
    QImage port(128, 96, QImage::Format_RGB32);
    port.fill(Qt::black);
    FWDV_DVConverter converter(true, &port, port.rect(), 16, 48000);
    for (size_t i = 0; i < 4; ++i) {
        FWDV_Converter::packet* p = Packet(CameraFrame(tape, i));
        ASSERT_EQ(converter.EnqueueDataPacket(p, FWDV_Converter::kPacketAudioVideo), kNoErr);
    }
    // The clock stands below the picture due: the first frame is passed over, the second drawn.
    EXPECT_EQ(converter.DequeueVideoFrame(0.0, 0.1, 3, kNoWait), 1);
    EXPECT_NEAR(converter.GetVideoClock(), 0.08, 1e-9);
    // With the clock past the frame due, the next frame is drawn at once.
    EXPECT_EQ(converter.DequeueVideoFrame(0.0, 0.0, 3, kNoWait), 1);
    EXPECT_NEAR(converter.GetVideoClock(), 0.12, 1e-9);
    EXPECT_EQ(converter.DequeueVideoFrame(0.0, 1.0, 3, kNoWait), 1);
    EXPECT_EQ(converter.DequeueVideoFrame(0.0, 1.0, 3, kNoWait), 0);  // nothing left
    // The picture of the camera is in the port: the test pattern is no black.
    const QColor middle = port.pixelColor(64, 48);
    EXPECT_GT(middle.red() + middle.green() + middle.blue(), 60);

    // The sound of those frames comes as buffers of one PAL frame's worth at 44.1 kHz.
    FWDV_Converter::audioBuf* buffer = nullptr;
    int32_t frames = 0;
    for (int tries = 0; tries < 200 && frames == 0; ++tries)
        frames = converter.DequeueAudioBuffer(
            buffer, 0.0, 0.0, 2, std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
    ASSERT_EQ(frames, 1764);
    ASSERT_NE(buffer, nullptr);
    EXPECT_TRUE(
        std::any_of(buffer->samples.begin(), buffer->samples.end(), [](int16_t s) { return s != 0; }));
    FWDV_Converter::DisposeAudioBuffer(buffer);
    EXPECT_NEAR(converter.GetAudioClock(), 0.04, 1e-9);
    EXPECT_NEAR(converter.ResetClocks(false), 0.16 - 0.04, 1e-9);
    EXPECT_NEAR(converter.GetAudioClock(), 0.0, 1e-9);
}

TEST(FWDVConverterTest, TheDVKindReadsEachFramesSoundFormat)
{
    const std::vector<uint8_t> tape = PALTape(4);
    QImage port(128, 96, QImage::Format_RGB32);
    FWDV_DVConverter converter(true, &port, QRect(0, 0, 64, 48), 12, 32000);
    std::vector<uint8_t> frame = CameraFrame(tape, 0);
    for (const auto kind :
         {FWDV_Converter::PacketKind(0), FWDV_Converter::PacketKind(4), FWDV_Converter::kPacketAudio}) {
        FWDV_Converter::packet* p = Packet(frame);
        EXPECT_EQ(converter.EnqueueDataPacket(p, kind), kErrParam);
        FWDV_Converter::ReleasePacket(p);  // the caller kept it
    }
    // Before any frame was taken a bad sound pack refuses the frame; afterwards it is read leniently.
    std::vector<uint8_t> bad = frame;
    SetSound(bad, 3, 0);
    FWDV_Converter::packet* refused = Packet(bad);
    EXPECT_EQ(converter.EnqueueDataPacket(refused, FWDV_Converter::kPacketAudioVideo), kDVFormatErr);
    FWDV_Converter::ReleasePacket(refused);

    ASSERT_EQ(converter.EnqueueDataPacket(Packet(frame), FWDV_Converter::kPacketAudioVideo), kNoErr);
    EXPECT_EQ(converter.GetSampleSize(), 16);  // the frame's 16-bit 48 kHz sound reopened the conversion
    EXPECT_EQ(converter.GetSampleRate(), 48000);
    std::vector<uint8_t> changed = CameraFrame(tape, 1);
    SetSound(changed, 2, 1);
    FWDV_Converter::packet* lenient = Packet(changed);
    ASSERT_EQ(converter.EnqueueDataPacket(lenient, FWDV_Converter::kPacketAudioVideo), kNoErr);
    EXPECT_EQ(converter.GetSampleSize(), 12);
    EXPECT_EQ(converter.GetSampleRate(), 32000);
    EXPECT_EQ(converter.Flush(), kNoErr);
}

}  // namespace
