/*
 * Pins down the small contracts around a sound item's source: how durations count ticks, what the
 * source base class answers by default, and how a socket host divides its work. PlainSource
 * supplies the bare minimum a source must have, and FixedJointInfo plays the item that a source
 * asks for its joint record. The host takes its frames from a socket and its joint record from the
 * source behind it.
 */
#include "audio/items/CSoundItemBaseSocketHost.h"
#include "audio/items/CSoundItemSource.h"

#include <gmock/gmock.h>

#include <cstring>

namespace {

TEST(SoundItemInterfaces, DurationsCountTicksAndTruncateToFrames)
{
    const CSoundTraits cd(CSampleType::k16Bit, 2, 44100);
    EXPECT_EQ(KDuration::Frames(44100, 44100).ticks, 28224000.0);
    // A second has 28,224,000 ticks, so a frame at 44,100 Hz has 640. One tick short of a second
    // is 44,099.998 frames, and the fraction is dropped.
    EXPECT_EQ(cd.Convert(KDuration{28223999}), 44099);
    EXPECT_EQ(KDuration::Hertz(48000).ticks, 588.0);
    EXPECT_EQ(KDuration::Hertz(32000).ticks, 882.0);
    // Stored big-endian: -1 s is C1 7A EA A0 00 00 00 00.
    KDuration stored{-28224000.0};
    stored.Swap();
    uint8_t bytes[8];
    std::memcpy(bytes, &stored.ticks, 8);
    EXPECT_THAT(bytes, testing::ElementsAre(0xC1, 0x7A, 0xEA, 0xA0, 0, 0, 0, 0));
    // Swapping twice restores the value. In between, the double is only a carrier of bytes, which
    // is why the test looks at it through memcpy.
    stored.Swap();
    EXPECT_EQ(stored.ticks, -28224000.0);
}

// A source with nothing of its own: the base's answers.
class PlainSource : public CSoundItemSource {
public:
    explicit PlainSource(int rate)
        : CSoundItemSource(kAiffFileType, CSoundTraits(CSampleType::k16Bit, 2, rate))
    {
    }
    // Claims every frame without touching the buffer, so zeros found there later cannot have come
    // from this source.
    int32_t Read(void*, int32_t frames, int64_t) override { return frames; }
    int64_t GetFrameCount() const override { return 1000; }
    CSoundItemSpec GetSoundItemSpec() const override { return CSoundItemSpec(TFSSpec(), 0); }
    uint32_t GetTimeStamp() const override { return 0; }
    int64_t GetFileLength() const override { return 0; }
    void CloseSoundItemFiles() override {}
    bool ReopenSoundItemFiles() override { return false; }
};

class FixedJointInfo : public CSoundItemBase::JointInfoSource {
public:
    CSoundItemBase::JointInfo PrepareJointInfo() const override { return info; }
    CSoundItemBase::JointInfo info;
};

TEST(SoundItemInterfaces, ASourceWithoutAnItemGivesTheDefaults)
{
    TRackPtr<PlainSource> at48(new PlainSource(48000));
    TRackPtr<PlainSource> at44(new PlainSource(44100));
    EXPECT_TRUE(at48->ShouldPrecache());
    EXPECT_FALSE(at44->ShouldPrecache());
    // Starts with three entries to show that GetMarkers empties the vector even when it returns
    // false.
    std::vector<QelMarkerRec> markers(3);
    EXPECT_FALSE(at44->GetMarkers(markers));
    EXPECT_TRUE(markers.empty());

    const CSoundItemBase::JointInfo info = at44->GetJointInfo();
    for (int channel = 0; channel < KGainArray::kChannels; ++channel)
        EXPECT_EQ(info.gains[channel], 1.0) << channel;
    EXPECT_EQ(info.length.ticks, 0);
    EXPECT_EQ(info.nextOverlap.ticks, 0);
    EXPECT_EQ(info.fades.fadeInStart.ticks, -28224000.0);
    EXPECT_EQ(info.fades.fadeOutEnd.ticks, 28224000.0);
    // With an item that knows the trims, the item's record.
    FixedJointInfo item;
    // Two fields are moved off their defaults, so the comparison below fails if the source still
    // gives its own record.
    item.info.length = KDuration{1234};
    item.info.gains[1] = 0.5;
    at44->SetJointInfoSource(&item);
    EXPECT_TRUE(at44->GetJointInfo() == item.info);
}

TEST(SoundItemInterfaces, ASocketHostReadsItsSocketAndSpeaksForItsItem)
{
    TRackPtr<PlainSource> source(new PlainSource(44100));
    FixedJointInfo item;
    item.info.trimStart = KDuration{640};
    source->SetJointInfoSource(&item);
    const CSoundTraits stereo(CSampleType::k16Bit, 2, 44100);
    TRackPtr<CSoundItemBaseSocketHost> host(new CSoundItemBaseSocketHost(
        source, TRackPtr<CSoundPullSocket>(new CSilencePullSocket(stereo, 500))));
    EXPECT_EQ(host->GetFrameCount(), 500);
    // Filled with ones, so that the zeros must have been written by the read. The 200 samples are
    // 100 stereo frames.
    std::vector<int16_t> frames(200, 1);
    EXPECT_EQ(host->Read(frames.data(), 100, 0), 100);
    EXPECT_TRUE(std::all_of(frames.begin(), frames.end(), [](int16_t s) { return s == 0; }));
    EXPECT_TRUE(host->GetJointInfo() == item.info);
    // Another socket of the same format is taken; one of another rate or channel count is not.
    EXPECT_FALSE(
        host->ChangeSoundSource(new CSilencePullSocket(CSoundTraits(CSampleType::k16Bit, 2, 48000), 9)));
    EXPECT_FALSE(
        host->ChangeSoundSource(new CSilencePullSocket(CSoundTraits(CSampleType::k16Bit, 1, 44100), 9)));
    // The refused sockets had 9 frames, so a count of 500 shows that the first socket is still in
    // place.
    EXPECT_EQ(host->GetFrameCount(), 500);
    EXPECT_TRUE(host->ChangeSoundSource(new CSilencePullSocket(stereo, 9)));
    EXPECT_EQ(host->GetFrameCount(), 9);
}

}  // namespace
