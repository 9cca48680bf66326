/*
 * Drives an FWDV_Player over a real converter and checks, run by run, the samples it hands to its
 * sink. Packets go in through ReceiveDataPacket, and each call of Continue writes silence or
 * converted sound and returns the number of stereo frames. The steps share one player and its
 * clocks, so their order matters: silence before the first packet, sound once due, the fade when
 * sound runs out, then Abort.
 */
#include "videodisc/dv/FWDV_Player.h"

#include "ReplayingLayer.h"
#include "media/streams/video/DVFrameParameters.h"
#include "platform/media/SoundSink.h"
#include "support/ErrorOf.h"

#include <gmock/gmock.h>

namespace {

using namespace std::chrono_literals;

struct Written {
    std::vector<std::vector<int16_t>> runs;
};

class RecordingSink : public platform::media::SoundSink {
public:
    explicit RecordingSink(Written& written) : fWritten(written) {}
    void Write(std::span<const int16_t> samples, int32_t rate, int32_t channels) override
    {
        EXPECT_EQ(rate, 44100);
        EXPECT_EQ(channels, 2);
        fWritten.runs.emplace_back(samples.begin(), samples.end());
    }
    void Halt() override {}

private:
    // The player owns the sink but not this record, so the record must outlive the player; the
    // test declares it first for that reason.
    Written& fWritten;
};

bool AllZero(const std::vector<int16_t>& run)
{
    return std::all_of(run.begin(), run.end(), [](int16_t s) { return s == 0; });
}

TEST(FWDVPlayerTest, SilenceUntilTheSoundIsDueThenFadesAtTheJoins)
{
    const std::vector<uint8_t> tape = PALTape(4);
    QImage port(128, 96, QImage::Format_RGB32);
    FWDV_DVConverter converter(true, &port, port.rect(), 12, 32000);
    Written written;
    EXPECT_EQ(
        ErrorOf([&] { FWDV_Player(&converter, FWDV_Player::kBlitByOwner, 44000, 0ns, 0ns, nullptr, false); }),
        kErrParam);
    FWDV_Player player(&converter, FWDV_Player::kBlitByOwner, 44100, 100ms, 0ns,
                       std::make_unique<RecordingSink>(written), false);

    // Before the first packet: 200 frames of silence a callback.
    EXPECT_EQ(player.Continue(), 200);
    ASSERT_EQ(written.runs.size(), 1u);
    EXPECT_EQ(written.runs[0].size(), 400u);
    EXPECT_TRUE(AllZero(written.runs[0]));

    // The first packet fixes the clocks 0.1 s ahead: a callback plays the longest silence.
    const std::vector<uint8_t> frame = CameraFrame(tape, 0);
    ASSERT_EQ(player.ReceiveDataPacket(FWDV_Converter::AllocatePacket(frame.data(), int32_t(frame.size())),
                                       FWDV_Converter::kPacketAudioVideo),
              kNoErr);
    // At 44100 Hz a lead of 0.1 s is 4410 frames, more than one callback takes, so the run is cut
    // at 2048.
    EXPECT_EQ(player.Continue(), 2048);
    for (size_t i = 1; i < 3; ++i) {
        const std::vector<uint8_t> more = CameraFrame(tape, i);
        ASSERT_EQ(player.ReceiveDataPacket(FWDV_Converter::AllocatePacket(more.data(), int32_t(more.size())),
                                           FWDV_Converter::kPacketAudioVideo),
                  kNoErr);
    }

    // Once due, the frame's sound rises from silence.
    std::this_thread::sleep_for(150ms);
    // A PAL frame lasts 1/25 s, hence 44100 / 25 = 1764 frames; other counts are silence and are
    // polled past.
    int32_t n = 0;
    for (int tries = 0; tries < 100 && (n = player.Continue()) != 1764; ++tries)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(n, 1764);
    const std::vector<int16_t> sound = written.runs.back();
    EXPECT_FALSE(player.IsSilent());
    EXPECT_EQ(sound[0], 0);
    EXPECT_EQ(sound[1], 0);
    EXPECT_FALSE(AllZero(sound));

    // Drain what else was converted, then nothing more is: the silence starts with the sound's last 16
    // frames, reversed and fading.
    std::vector<int16_t> last = sound;
    // The call that ends this loop has already written the silence, so the sound before it must be
    // kept in `last`.
    while ((n = player.Continue()) == 1764)
        last = written.runs.back();
    EXPECT_LE(n, 2048);
    const std::vector<int16_t>& fade = written.runs.back();
    ASSERT_EQ(fade.size(), size_t(n) * 2);
    for (int k = 0; k < 16; ++k) {
        SCOPED_TRACE(k);
        // For k = 0 this is frame 1763 at full level, for k = 15 frame 1748 at 1/16.
        EXPECT_EQ(fade[size_t(k) * 2], int16_t(int32_t(last[size_t(1763 - k) * 2]) * (16 - k) / 16));
    }
    EXPECT_TRUE(std::all_of(fade.begin() + 32, fade.end(), [](int16_t s) { return s == 0; }));
    EXPECT_TRUE(player.IsSilent());

    // Drawing by the owner.
    EXPECT_GE(player.DoFrame(kNoWait), 0);

    EXPECT_EQ(player.Abort(), kNoErr);
    EXPECT_EQ(player.GetStatus(), 1);
    EXPECT_EQ(player.Abort(), kNoErr);
    // An aborted player answers 1 and leaves the packet with the caller, who must release it.
    FWDV_Converter::packet* late = FWDV_Converter::AllocatePacket(frame.data(), int32_t(frame.size()));
    EXPECT_EQ(player.ReceiveDataPacket(late, FWDV_Converter::kPacketAudioVideo), 1);
    FWDV_Converter::ReleasePacket(late);
}

}  // namespace
