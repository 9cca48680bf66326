#include "platform/media/PcmResampler.h"

#include "platform/Errors.h"
#include "platform/Failure.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>

namespace platform::media {

struct PcmResampler::State {
    SwrContext* context = nullptr;
    ~State() { swr_free(&context); }
};

PcmResampler::PcmResampler(int inputRate, int outputRate, int channels)
    : fState(std::make_unique<State>()), fChannels(channels)
{
    if (inputRate < 1 || outputRate < 1 || channels < 1 || channels > 64)
        Fail(kErrParam);
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    const int made = swr_alloc_set_opts2(&fState->context, &layout, AV_SAMPLE_FMT_FLT, outputRate, &layout,
                                         AV_SAMPLE_FMT_FLT, inputRate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    if (made < 0 || !fState->context || swr_init(fState->context) < 0)
        Fail(kErrParam);
    // The library's filter is 32 taps long at the lower rate; twice its reach is plenty of context.
    fContext = 2 * 32 * std::max(1, (inputRate + outputRate - 1) / outputRate);
}

PcmResampler::~PcmResampler() = default;

void PcmResampler::Convert(const float* input, int inputFrames, float* output, int outputFrames)
{
    SwrContext* const context = fState->context;
    if (swr_init(context) < 0)
        Fail(kErrParam);
    const auto* in = reinterpret_cast<const uint8_t*>(input);
    auto* out = reinterpret_cast<uint8_t*>(output);
    int done = swr_convert(context, &out, outputFrames, &in, inputFrames);
    if (done < 0)
        Fail(kErrIO);
    if (done < outputFrames) {
        uint8_t* rest = reinterpret_cast<uint8_t*>(output + int64_t(done) * fChannels);
        const int flushed = swr_convert(context, &rest, outputFrames - done, nullptr, 0);
        if (flushed > 0)
            done += flushed;
    }
    std::fill(output + int64_t(done) * fChannels, output + int64_t(outputFrames) * fChannels, 0.0f);
}

}  // namespace platform::media
