// Peak measuring for normalisation and the stabilizer that pre-rolls a stateful source before a seek.
#include "audio/pipeline/CSoundMeasures.h"

#include "NumberedSound.h"

#include <gmock/gmock.h>

#include <vector>

namespace {

// Samples of one type in memory, as given.
template <class T>
class Samples : public CSoundPullSocket {
public:
    Samples(CSampleType type, int channels, std::vector<T> values, bool open = false)
        : CSoundPullSocket(CSoundTraits(type, channels, 48000)), fValues(std::move(values)), fOpen(open)
    {
    }
    int32_t Read(void* buffer, int32_t frames, int64_t position) override
    {
        if (position != kCurrentPosition)
            fPosition = position;
        const int64_t total = int64_t(fValues.size()) / GetChannels();
        const auto n = int32_t(std::clamp<int64_t>(total - fPosition, 0, frames));
        std::memcpy(buffer, fValues.data() + fPosition * GetChannels(), size_t(n) * GetFrameSize());
        fPosition += n;
        return n;
    }
    int64_t GetFrameCount() const override
    {
        return fOpen ? kOpenLength : int64_t(fValues.size()) / GetChannels();
    }

private:
    std::vector<T> fValues;
    bool fOpen = false;
    int64_t fPosition = 0;
};

template <class T>
double Peak(CSampleType type, std::vector<T> values, bool open = false,
            int64_t frames = CDataSocket::kOpenLength)
{
    CAmplitudeMeasurer measurer(TRackPtr<CSoundPullSocket>(new Samples<T>(type, 1, std::move(values), open)),
                                3);
    return measurer.MeasurePeakAmplitude(frames, 0);
}

}  // namespace

TEST(AmplitudeMeasurer, PeaksOfEachKindOfSource)
{
    EXPECT_EQ(Peak<int16_t>(CSampleType::k16Bit, {0, 0, 0, 0}, false, 4), 0.0);
    EXPECT_EQ(Peak<int16_t>(CSampleType::k16Bit, {5, -32768, 7, 1}, false, 4), 1.0);
    EXPECT_EQ(Peak<int16_t>(CSampleType::k16Bit, {5, 32767, 7, 1}, false, 4), 1.0);
    EXPECT_DOUBLE_EQ(Peak<int16_t>(CSampleType::k16Bit, {100, -16384, 7}, false, 3), 0.5);
    // Byte-swapped 16-bit: 0x4000 stored high byte first.
    EXPECT_DOUBLE_EQ(Peak<uint16_t>(CSampleType::kSwapped16Bit, {0x0040}, false, 1), 16384 / 32767.0);
    EXPECT_EQ(Peak<float>(CSampleType::kFloat32, {0.25f, -1.5f, 0.5f}, false, 3), 1.5);  // no clipping
    // Other types go through a conversion to float.
    EXPECT_NEAR(Peak<int8_t>(CSampleType::k8Bit, {10, -64, 3}, false, 3), 0.5, 0.01);
    EXPECT_NEAR(Peak<double>(CSampleType::kFloat64, {0.75, -0.25}, false, 2), 0.75, 1e-6);
    // An open length is measured to its end; no frames measure nothing.
    std::vector<int16_t> longer(20, 0);
    longer[17] = -8192;
    EXPECT_DOUBLE_EQ(Peak<int16_t>(CSampleType::k16Bit, longer, true), 0.25);
    EXPECT_EQ(Peak<int16_t>(CSampleType::k16Bit, {-32768}, false, 0), 0.0);
}

TEST(StabilizerSocket, ASeekPreRollsAndAContinuedReadDoesNot)
{
    TRackPtr<NumberedSound> source(new NumberedSound(1, 20000));
    TRackPtr<CStabilizerSocket> stable(new CStabilizerSocket(source, 4096));
    std::vector<int16_t> out(100);
    EXPECT_EQ(stable->Read(out.data(), 100, 0), 100);
    EXPECT_EQ(stable->Read(out.data(), 100, 100), 100);  // goes on: no pre-roll
    EXPECT_EQ(stable->Read(out.data(), 100, CDataSocket::kCurrentPosition), 100);
    EXPECT_EQ(source->fReads, (std::vector<std::pair<int32_t, int64_t>>{
                                  {100, 0}, {100, 100}, {100, CDataSocket::kCurrentPosition}}));
    source->fReads.clear();
    EXPECT_EQ(stable->Read(out.data(), 100, 10000), 100);
    EXPECT_EQ(source->fReads, (std::vector<std::pair<int32_t, int64_t>>{{4096, 5904}, {100, 10000}}));
    EXPECT_EQ(out.front(), int16_t(100000 % 65536 - (100000 % 65536 > 32767 ? 65536 : 0)));
    source->fReads.clear();
    EXPECT_EQ(stable->Read(out.data(), 100, 10100), 100);
    EXPECT_EQ(source->fReads.size(), 1u);

    // A seek nearer the start than the pre-roll reads from frame 0; the caller's buffer serves when it is
    // large enough.
    source->fReads.clear();
    std::vector<int16_t> large(5000);
    EXPECT_EQ(stable->Read(large.data(), 5000, 1000), 5000);
    EXPECT_EQ(source->fReads, (std::vector<std::pair<int32_t, int64_t>>{{1000, 0}, {5000, 1000}}));
    EXPECT_EQ(large.front(), 10000);

    // Before the first frame is silence, not frame 0 again.
    std::vector<int16_t> early(10, 9);
    EXPECT_EQ(stable->Read(early.data(), 10, -4), 10);
    EXPECT_THAT(early, testing::ElementsAre(0, 0, 0, 0, 0, 10, 20, 30, 40, 50));

    // A pre-roll that comes up short means the source ended before the position.
    TRackPtr<CStabilizerSocket> past(
        new CStabilizerSocket(TRackPtr<NumberedSound>(new NumberedSound(1, 50)), 100));
    EXPECT_EQ(past->Read(out.data(), 10, 200), 0);
}
