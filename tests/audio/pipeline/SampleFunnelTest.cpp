// Funnels between sample formats: the factory's choice for each pair, every one of the 576 pairs on
// values across the scale, the 16-bit pairs that scale by powers of two or exchange bytes, and the
// dithering funnel from float to 16 bits.
#include "audio/pipeline/CSampleFunnel.h"

#include "core/LException.h"
#include "platform/Errors.h"
#include "support/ErrorOf.h"

#include <gmock/gmock.h>

#include <cmath>
#include <type_traits>
#include <vector>

namespace {

const TRackPtr<CSampleFunnel::Filter> kNoFilter;

class Halving : public CSampleFunnel::Filter {
public:
    double FilterSample(double value) override
    {
        ++calls;
        return value / 2;
    }
    int calls = 0;
};

// The step of a format's scale: how far apart two neighbouring values lie, normalised.
double Step(CSampleType type)
{
    switch (type.GetSize()) {
    case 1: return 2.0 / 255;
    case 2: return 2.0 / 65535;
    default: return 2.0 / 16777215;
    }
}

}  // namespace

TEST(SampleFunnel, TheFactoryPicksTheFunnelOfEachPair)
{
    EXPECT_NE(dynamic_cast<KRVFFloatShortQuantizer*>(
                  MakeAnyConverter(CSampleType::kFloat32, CSampleType::k16Bit, 2, kNoFilter).get()),
              nullptr);
    const auto swapped = MakeAnyConverter(CSampleType::kFloat32, CSampleType::kSwapped16Bit, 1, kNoFilter);
    ASSERT_NE(swapped, nullptr);
    EXPECT_EQ(swapped->GetTargetType(), CSampleType::kSwapped16Bit);
    for (const auto& [from, to] : {std::pair<int, int>{0, 2}, {2, 0}, {25, 2}, {2, 25}, {-1, 2}})
        EXPECT_EQ(MakeAnyConverter(CSampleType::Type(from), CSampleType::Type(to), 1, kNoFilter), nullptr)
            << from << " " << to;

    // Floats come through a float funnel exactly.
    const std::vector<float> floats{-1.0f, 0.1f, 1.5f, -0.0f, 3e-9f};
    std::vector<float> out(floats.size());
    MakeAnyConverter(CSampleType::kFloat32, CSampleType::kFloat32, 1, kNoFilter)
        ->FunnelBuffer(out.data(), floats.data(), int(floats.size()));
    EXPECT_EQ(out, floats);
}

// Every ordered pair of formats carries values across the scale to within the coarser format's step,
// and a count of 0 or less writes nothing.
TEST(SampleFunnel, EveryPairCarriesTheScale)
{
    const double values[] = {-1.0, -0.75, -0.5, -0.001, 0.0, 0.3, 0.5, 0.999, 1.0};
    constexpr int kCount = int(std::size(values));
    int pairs = 0;
    for (int from = 1; from <= CSampleType::kLastType; ++from) {
        for (int to = 1; to <= CSampleType::kLastType; ++to) {
            const CSampleType source{CSampleType::Type(from)}, target{CSampleType::Type(to)};
            const auto funnel = MakeAnyConverter(source, target, 1, kNoFilter);
            ASSERT_NE(funnel, nullptr) << source.GetName() << " to " << target.GetName();
            std::vector<uint8_t> in(size_t(kCount * source.GetSize())),
                out(size_t(kCount * target.GetSize()));
            VisitSampleTraits(source, [&](auto* traits) {
                using From = std::remove_pointer_t<decltype(traits)>;
                auto* samples = reinterpret_cast<typename From::StorageType*>(in.data());
                for (int i = 0; i < kCount; ++i)
                    samples[i] = From::FromDouble(values[i]);
            });
            std::vector<uint8_t> untouched(out.size(), 0x5A);
            out = untouched;
            funnel->FunnelBuffer(out.data(), in.data(), 0);
            funnel->FunnelBuffer(out.data(), in.data(), -3);
            EXPECT_EQ(out, untouched);
            funnel->FunnelBuffer(out.data(), in.data(), kCount);
            // Each of the two truncations may take up to a step off.
            const double tolerance = 2.01 * std::max(Step(source), Step(target)) + 1.0 / 32768;
            VisitSampleTraits(target, [&](auto* traits) {
                using To = std::remove_pointer_t<decltype(traits)>;
                const auto* samples = reinterpret_cast<const typename To::StorageType*>(out.data());
                for (int i = 0; i < kCount; ++i)
                    EXPECT_NEAR(To::ToDouble(samples[i]), values[i], tolerance)
                        << source.GetName() << " to " << target.GetName();
            });
            ++pairs;
        }
    }
    EXPECT_EQ(pairs, 576);
}

TEST(SampleFunnel, SixteenBitPairsScaleByPowersOfTwoAndExchangeBytes)
{
    std::vector<int16_t> all(65536);
    for (int i = 0; i < 65536; ++i)
        all[size_t(i)] = int16_t(i - 32768);
    std::vector<float> floats(all.size());
    MakeAnyConverter(CSampleType::k16Bit, CSampleType::kFloat32, 1, kNoFilter)
        ->FunnelBuffer(floats.data(), all.data(), int(all.size()));
    EXPECT_EQ(floats.front(), -1.0f);
    EXPECT_EQ(floats.back(), float(32767.0 / 32768));

    std::vector<uint16_t> swapped(all.size()), back(all.size());
    MakeAnyConverter(CSampleType::k16Bit, CSampleType::kSwapped16Bit, 1, kNoFilter)
        ->FunnelBuffer(swapped.data(), all.data(), int(all.size()));
    for (size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(swapped[i], uint16_t(uint16_t(all[i]) << 8 | uint16_t(all[i]) >> 8)) << all[i];
    MakeAnyConverter(CSampleType::kSwapped16Bit, CSampleType::k16Bit, 1, kNoFilter)
        ->FunnelBuffer(back.data(), swapped.data(), int(all.size()));
    EXPECT_EQ(std::memcmp(back.data(), all.data(), all.size() * 2), 0);

    // Through the double, 16 to 16 bits is not exact: truncation moves 160 values one step.
    std::vector<int16_t> same(all.size());
    MakeAnyConverter(CSampleType::k16Bit, CSampleType::k16Bit, 1, kNoFilter)
        ->FunnelBuffer(same.data(), all.data(), int(all.size()));
    int moved = 0;
    for (size_t i = 0; i < all.size(); ++i)
        moved += same[i] != all[i];
    EXPECT_EQ(moved, 160);

    // A filter sees each sample once, on its normalised value.
    TRackPtr<Halving> halving(new Halving);
    const int16_t loud[] = {-32768, 16384, 32767};
    int16_t quiet[3] = {};
    MakeAnyConverter(CSampleType::k16Bit, CSampleType::kSwapped16Bit, 1, halving)
        ->FunnelBuffer(quiet, loud, 3);
    EXPECT_EQ(halving->calls, 3);
    EXPECT_EQ(int16_t(uint16_t(uint16_t(quiet[0]) << 8 | uint16_t(quiet[0]) >> 8)), -16383);
    float scaled[3] = {};
    MakeAnyConverter(CSampleType::k16Bit, CSampleType::kFloat32, 1, halving)->FunnelBuffer(scaled, loud, 3);
    EXPECT_EQ(scaled[1], 0.25f);
}

TEST(SampleFunnel, TheDitheringFunnelWorksFrameByFrameOnWholeFrames)
{
    auto funnel = MakeAnyConverter(CSampleType::kFloat32, CSampleType::k16Bit, 2, kNoFilter);
    const std::vector<float> in{0.5f, -0.5f, 0.25f, -0.25f, 1.0f, -1.0f, 2.0f, -2.0f};
    std::vector<int16_t> out(8, 77);
    EXPECT_EQ(ErrorOf([&] { funnel->FunnelBuffer(out.data(), in.data(), 7); }), kErrParam);
    EXPECT_EQ(out, std::vector<int16_t>(8, 77));
    funnel->FunnelBuffer(out.data(), in.data(), 8);
    // Dither moves a sample by a step or two at most; full scale and beyond clip.
    for (size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(out[i], in[i] * 32767.0, 3.0) << i;
    EXPECT_EQ(out[6], 32767);
    EXPECT_EQ(out[7], -32768);

    // Without dither: negative values scale by 32,768, the others by 32,767, truncated.
    KRVFQuantizer::sDitheringActive = false;
    funnel->FunnelBuffer(out.data(), in.data(), 8);
    KRVFQuantizer::sDitheringActive = true;
    EXPECT_EQ(out, (std::vector<int16_t>{16383, -16384, 8191, -8192, 32767, -32768, 32767, -32768}));

    // The swapped funnel writes the same values the other way round.
    auto swapped = MakeAnyConverter(CSampleType::kFloat32, CSampleType::kSwapped16Bit, 2, kNoFilter);
    KRVFQuantizer::sDitheringActive = false;
    swapped->FunnelBuffer(out.data(), in.data(), 8);
    KRVFQuantizer::sDitheringActive = true;
    EXPECT_EQ(uint16_t(out[0]), uint16_t(16383 << 8 | 16383 >> 8));
}
