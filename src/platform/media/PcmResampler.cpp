#include "platform/media/PcmResampler.h"

#include "platform/Errors.h"
#include "platform/Failure.h"
#include "platform/media/LibraryLog.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <array>

namespace platform::media {

struct PcmResampler::State {
    SwrContext* context = nullptr;
    Settings settings;
    // Set up and given nothing since: already as a restart would leave it.
    bool fresh = false;
    ~State() { swr_free(&context); }
};

namespace {

constexpr int kBestFilterSize = 144;
constexpr double kBestCutoff = 0.95;  // of the lower half rate
constexpr double kBestKaiserBeta = 10.5;

// The contexts of resamplers gone, kept by the thread that let them go: building the filter of the best
// quality is most of the work of opening a sound file at another rate than CD audio, and a context set up
// again starts afresh, as Restart and Convert rely on. Each thread keeps its own, so no lock is taken, and
// a fixed room, so that keeping one never allocates.
class SpareContexts {
public:
    ~SpareContexts()
    {
        for (size_t i = 0; i < fCount; ++i)
            swr_free(&fSpares[i].context);
        fCount = 0;
        tGone = true;
    }

    SwrContext* Take(const PcmResampler::Settings& settings)
    {
        for (size_t i = 0; i < fCount; ++i) {
            if (fSpares[i].settings == settings) {
                SwrContext* const context = fSpares[i].context;
                std::move(fSpares.begin() + int(i) + 1, fSpares.begin() + int(fCount),
                          fSpares.begin() + int(i));
                --fCount;
                return context;
            }
        }
        return nullptr;
    }

    // Takes `context` over; the oldest spare makes room.
    void Keep(const PcmResampler::Settings& settings, SwrContext*& context)
    {
        if (fCount == fSpares.size()) {
            swr_free(&fSpares[0].context);
            std::move(fSpares.begin() + 1, fSpares.end(), fSpares.begin());
            --fCount;
        }
        fSpares[fCount++] = {settings, context};
        context = nullptr;
    }

    // Whether this thread's spares are gone, as they are once it ends.
    static bool Gone() { return tGone; }

private:
    struct Spare {
        PcmResampler::Settings settings;
        SwrContext* context = nullptr;
    };
    std::array<Spare, 8> fSpares{};
    size_t fCount = 0;
    static thread_local bool tGone;
};

thread_local bool SpareContexts::tGone = false;
thread_local SpareContexts tSpares;

}  // namespace

PcmResampler::PcmResampler(int inputRate, int outputRate, int channels, Quality quality)
    : fState(std::make_unique<State>()), fChannels(channels)
{
    if (inputRate < 1 || outputRate < 1 || channels < 1 || channels > 64)
        Fail(kErrParam);
    RouteLibraryLog();
    // The best filter passes the band within 0.5 dB up to 20 kHz of 44.1 kHz output and stops 100 dB
    // of what lies above the output's half rate: a steeper and longer Kaiser window than the library's
    // own, whose wide slope folds a tone above the half rate back into the band.
    const int filterSize = quality == Quality::kBest ? kBestFilterSize : 32;
    // The filter's taps at the lower rate; twice its reach is plenty of context.
    fContext = 2 * filterSize * std::max(1, (inputRate + outputRate - 1) / outputRate);
    fState->settings = {inputRate, outputRate, channels, quality};
    fState->context = SpareContexts::Gone() ? nullptr : tSpares.Take(fState->settings);
    if (fState->context) {
        Restart();
        return;
    }
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    const int made = swr_alloc_set_opts2(&fState->context, &layout, AV_SAMPLE_FMT_FLT, outputRate, &layout,
                                         AV_SAMPLE_FMT_FLT, inputRate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    if (made < 0 || !fState->context)
        Fail(kErrParam);
    if (quality == Quality::kBest)
        UseBestResamplingFilter(fState->context, inputRate, outputRate);
    if (const int made = swr_init(fState->context); made < 0)
        Fail(made == AVERROR(ENOMEM) ? kErrNotEnoughMemory : kErrParam);
    fState->fresh = true;
}

void UseBestResamplingFilter(SwrContext* context, int inputRate, int outputRate)
{
    if (!context || inputRate < 1 || outputRate < 1)
        return;
    // Exact phases, so that an output frame is the same sum of the same inputs however the stream ran.
    av_opt_set_int(context, "filter_size", kBestFilterSize, 0);
    // The library reckons the cutoff from the output's half rate and stops it at the input's, so that
    // going up it would pass the images just above the input's half rate: it is given as a share of the
    // lower one.
    av_opt_set_double(context, "cutoff", kBestCutoff * std::min(1.0, double(inputRate) / double(outputRate)),
                      0);
    av_opt_set_double(context, "kaiser_beta", kBestKaiserBeta, 0);
    av_opt_set_int(context, "exact_rational", 1, 0);
}

PcmResampler::~PcmResampler()
{
    if (fState->context && !SpareContexts::Gone())
        tSpares.Keep(fState->settings, fState->context);
}

void PcmResampler::Convert(const float* input, int inputFrames, float* output, int outputFrames)
{
    SwrContext* const context = fState->context;
    Restart();
    fState->fresh = false;
    const auto* in = reinterpret_cast<const uint8_t*>(input);
    auto* out = reinterpret_cast<uint8_t*>(output);
    int done = swr_convert(context, &out, outputFrames, &in, inputFrames);
    if (done < 0)
        Fail(done == AVERROR(ENOMEM) ? kErrNotEnoughMemory : kErrIO);
    if (done < outputFrames) {
        uint8_t* rest = reinterpret_cast<uint8_t*>(output + int64_t(done) * fChannels);
        const int flushed = swr_convert(context, &rest, outputFrames - done, nullptr, 0);
        if (flushed > 0)
            done += flushed;
    }
    std::fill(output + int64_t(done) * fChannels, output + int64_t(outputFrames) * fChannels, 0.0f);
}

void PcmResampler::Restart()
{
    // A reader starts its stream as soon as it is made, and again at every seek: a context that has
    // converted nothing since it was set up is not set up once more.
    if (fState->fresh)
        return;
    if (const int made = swr_init(fState->context); made < 0)
        Fail(made == AVERROR(ENOMEM) ? kErrNotEnoughMemory : kErrParam);
    fState->fresh = true;
}

int PcmResampler::Process(const float* input, int inputFrames, float* output, int outputRoom)
{
    fState->fresh = false;
    const auto* in = reinterpret_cast<const uint8_t*>(input);
    auto* out = reinterpret_cast<uint8_t*>(output);
    // No input drains what the filter holds back at the end of a stream.
    const int done =
        swr_convert(fState->context, &out, outputRoom, input ? &in : nullptr, input ? inputFrames : 0);
    if (done < 0)
        Fail(done == AVERROR(ENOMEM) ? kErrNotEnoughMemory : kErrIO);
    return done;
}

}  // namespace platform::media
