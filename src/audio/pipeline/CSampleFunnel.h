#pragma once

#include "audio/items/KRVFQuantizer.h"
#include "audio/pipeline/CSampleType.h"
#include "audio/pipeline/SampleTraits.h"
#include "core/types/CRack.h"

#include <cstdint>
#include <memory>
#include <vector>

// Converts buffers of samples from one format into another, sample by sample through a normalised
// double. Counts count samples, not frames: interleaved channels are frames times channels.
class CSampleFunnel {
public:
    // A transform of each sample's normalised value between the two conversions.
    class Filter : public virtual CRack {
    public:
        virtual double FilterSample(double value) = 0;
    };

    CSampleFunnel(const CSampleType& source, const CSampleType& target, const TRackPtr<Filter>& filter)
        : fSourceType(source), fTargetType(target), fFilter(filter)
    {
    }
    virtual ~CSampleFunnel() = default;
    CSampleFunnel(const CSampleFunnel&) = delete;
    CSampleFunnel& operator=(const CSampleFunnel&) = delete;

    // Converts `count` samples of `src` into `dst`; a count of 0 or less converts nothing.
    virtual void FunnelBuffer(void* dst, const void* src, int count) = 0;

    const CSampleType& GetSourceType() const { return fSourceType; }
    const CSampleType& GetTargetType() const { return fTargetType; }

private:
    CSampleType fSourceType;
    CSampleType fTargetType;

protected:
    TRackPtr<Filter> fFilter;
};

// The funnel of one ordered pair of formats, given by their traits classes.
template <class From, class To>
class TSampleConverter final : public CSampleFunnel {
public:
    using Source = typename From::StorageType;
    using Target = typename To::StorageType;

    explicit TSampleConverter(const TRackPtr<Filter>& filter) : CSampleFunnel(From::kType, To::kType, filter)
    {
    }

    void FunnelBuffer(void* dst, const void* src, int count) override
    {
        const TRackPtr<Filter> filter = fFilter;  // alive for the whole conversion
        ConvertBuffer(static_cast<Target*>(dst), static_cast<const Source*>(src), count, filter);
    }

    static void ConvertBuffer(Target* dst, const Source* src, int count, const TRackPtr<Filter>& filter)
    {
        if (count <= 0)
            return;
        Filter* const each = filter.Get();
        if constexpr (kSixteenBitPair) {
            ConvertSixteenBit(dst, src, count, each);
        } else if (each) {
            for (int i = 0; i < count; ++i)
                dst[i] = To::FromDouble(each->FilterSample(From::ToDouble(src[i])));
        } else {
            for (int i = 0; i < count; ++i)
                dst[i] = To::FromDouble(From::ToDouble(src[i]));
        }
    }

private:
    static constexpr bool kSixteenBitSource =
        From::kType == CSampleType::k16Bit || From::kType == CSampleType::kSwapped16Bit;
    // The pairs of 16-bit samples with float or with each other, which scale by a power of two and
    // exchange bytes without a filter.
    static constexpr bool kSixteenBitTarget =
        To::kType == CSampleType::k16Bit || To::kType == CSampleType::kSwapped16Bit;
    static constexpr bool kSixteenBitPair =
        kSixteenBitSource &&
        (To::kType == CSampleType::kFloat32 || (kSixteenBitTarget && To::kType != From::kType));

    static int16_t SixteenBitValue(const Source& sample) { return int16_t(sampletraits::Load(sample)); }

    static void ConvertSixteenBit(Target* dst, const Source* src, int count, Filter* filter)
    {
        for (int i = 0; i < count; ++i) {
            const int16_t v = SixteenBitValue(src[i]);
            if constexpr (To::kType == CSampleType::kFloat32) {
                const double y = v / 32768.0;
                dst[i] = float(filter ? filter->FilterSample(y) : y);
            } else if (!filter) {
                dst[i] = sampletraits::Store<Target>(v);  // the bytes exchanged, bit for bit
            } else {
                const double y = filter->FilterSample(v / 32768.0) * 32767.0;
                dst[i] = sampletraits::Store<Target>(
                    int64_t(std::clamp(std::isnan(y) ? 0.0 : y, -32768.0, 32767.0)));
            }
        }
    }
};

// Float samples to 16-bit ones with dither, one quantizer per interleaved channel, native or swapped.
class KRVFFloatShortQuantizer final : public CSampleFunnel {
public:
    KRVFFloatShortQuantizer(int channels, const TRackPtr<Filter>& filter, bool swapped);

    // Throws -50, writing nothing, when `count` is not a whole number of frames.
    void FunnelBuffer(void* dst, const void* src, int count) override;

private:
    std::vector<KRVFQuantizer> fQuantizers;
    int fChannels = 1;
    bool fSwapped = false;
};

// The funnel from `source` to `target` of `channels` interleaved channels, or null for a format outside
// 1 to 24. The caller owns it.
std::unique_ptr<CSampleFunnel> MakeAnyConverter(const CSampleType& source, const CSampleType& target,
                                                int channels, const TRackPtr<CSampleFunnel::Filter>& filter);
