#pragma once

// Sample-rate conversion of interleaved 32-bit float sound through the system's resampling library.
// Each call starts afresh, so that a stretch converts the same whatever came before it: the output of
// a stretch lines up with its input, frame 0 on frame 0.

#include <memory>

struct SwrContext;

namespace platform::media {

// Gives a resampling context, allocated and not yet initialised, the best filter: what every conversion
// of sound to another rate uses, whichever reader it goes through.
void UseBestResamplingFilter(SwrContext* context, int inputRate, int outputRate);

class PcmResampler {
public:
    // The library's own filter, or a longer and steeper one for sound files: flat within 0.5 dB to 20 kHz
    // of 44.1 kHz output (to 0.907 of any output's half rate) and 100 dB down above the half rate.
    enum class Quality { kStandard, kBest };
    struct Settings {
        int inputRate = 0;
        int outputRate = 0;
        int channels = 0;
        Quality quality = Quality::kStandard;
        bool operator==(const Settings&) const = default;
    };

    // Rates in frames a second; channels 1 to 64. A conversion the library refuses: -50.
    PcmResampler(int inputRate, int outputRate, int channels, Quality quality = Quality::kStandard);
    ~PcmResampler();
    PcmResampler(const PcmResampler&) = delete;
    PcmResampler& operator=(const PcmResampler&) = delete;

    // Converts `inputFrames` frames into exactly `outputFrames` frames, silence where the library gives
    // fewer.
    void Convert(const float* input, int inputFrames, float* output, int outputFrames);
    // The input frames on each side that the filter reaches: context a stretch needs so that its edges
    // convert as in a longer stream.
    int ContextFrames() const { return fContext; }

    // A stream that goes on from call to call: Restart begins it afresh, Process takes input and gives the
    // output it has ready (the filter holds back the frames its reach still needs; a null input gives
    // those at the end). Each output frame
    // depends only on the input within the filter's reach, so a stream restarted with that much input
    // before a point gives from there what a stream run from the start gives.
    void Restart();
    int Process(const float* input, int inputFrames, float* output, int outputRoom);

private:
    struct State;
    std::unique_ptr<State> fState;
    int fChannels = 0;
    int fContext = 0;
};

}  // namespace platform::media
