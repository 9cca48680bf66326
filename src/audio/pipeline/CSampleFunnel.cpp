/*
 * Picks the converter for a pair of sample formats and implements the dithered one from float to
 * 16 bits. Native 32-bit float to either 16-bit byte order gets KRVFFloatShortQuantizer, and other
 * pairs get a TSampleConverter made for their two traits classes.
 */
#include "audio/pipeline/CSampleFunnel.h"

#include "core/LException.h"
#include "platform/Errors.h"

#include <type_traits>

KRVFFloatShortQuantizer::KRVFFloatShortQuantizer(int channels, const TRackPtr<Filter>& filter, bool swapped)
    : CSampleFunnel(CSampleType::kFloat32, swapped ? CSampleType::kSwapped16Bit : CSampleType::k16Bit,
                    filter),
      fChannels(channels), fSwapped(swapped)
{
    // FunnelBuffer divides by fChannels, so 0 must not get past here.
    if (channels < 1)
        LException::Throw(kErrParam);
    // Each with a generator of its own, started from its channel.
    fQuantizers.reserve(size_t(channels));
    for (int c = 0; c < channels; ++c)
        fQuantizers.emplace_back(uint32_t(c));
}

void KRVFFloatShortQuantizer::FunnelBuffer(void* dst, const void* src, int count)
{
    if (count <= 0)
        return;
    if (count % fChannels != 0)
        LException::Throw(kErrParam);
    const int frames = count / fChannels;
    auto* out = static_cast<int16_t*>(dst);
    const auto* in = static_cast<const float*>(src);
    // Each channel walks the interleaved samples with a step of fChannels: with 2 channels,
    // channel 1 takes in[1], in[3], in[5].
    for (int c = 0; c < fChannels; ++c) {
        if (fSwapped)
            fQuantizers[size_t(c)].DitherBufferSwapped(out + c, in + c, frames, fChannels, fChannels);
        else
            fQuantizers[size_t(c)].DitherBuffer(out + c, in + c, frames, fChannels, fChannels);
    }
}

std::unique_ptr<CSampleFunnel> MakeAnyConverter(const CSampleType& source, const CSampleType& target,
                                                int channels, const TRackPtr<CSampleFunnel::Filter>& filter)
{
    // This test comes first, as the visits below would give these pairs a plain converter without
    // dither.
    if (source.type == CSampleType::kFloat32 &&
        (target.type == CSampleType::k16Bit || target.type == CSampleType::kSwapped16Bit))
        return std::make_unique<KRVFFloatShortQuantizer>(channels, filter,
                                                         target.type == CSampleType::kSwapped16Bit);
    std::unique_ptr<CSampleFunnel> funnel;
    // The nested visits turn two runtime ids into two types; the pointers serve only to carry the
    // type. funnel stays null unless both visits call their lambda.
    VisitSampleTraits(source, [&](auto* from) {
        VisitSampleTraits(target, [&](auto* to) {
            using From = std::remove_pointer_t<decltype(from)>;
            using To = std::remove_pointer_t<decltype(to)>;
            funnel = std::make_unique<TSampleConverter<From, To>>(filter);
        });
    });
    return funnel;
}
