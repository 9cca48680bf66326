#pragma once

// Sample-rate conversion of interleaved 32-bit float sound through the system's resampling library.
// Each call starts afresh, so that a stretch converts the same whatever came before it: the output of
// a stretch lines up with its input, frame 0 on frame 0.

#include <memory>

namespace platform::media {

class PcmResampler {
public:
    // Rates in frames a second; channels 1 to 64. A conversion the library refuses: -50.
    PcmResampler(int inputRate, int outputRate, int channels);
    ~PcmResampler();
    PcmResampler(const PcmResampler&) = delete;
    PcmResampler& operator=(const PcmResampler&) = delete;

    // Converts `inputFrames` frames into exactly `outputFrames` frames, silence where the library gives
    // fewer.
    void Convert(const float* input, int inputFrames, float* output, int outputFrames);
    // The input frames on each side that the filter reaches: context a stretch needs so that its edges
    // convert as in a longer stream.
    int ContextFrames() const { return fContext; }

private:
    struct State;
    std::unique_ptr<State> fState;
    int fChannels = 0;
    int fContext = 0;
};

}  // namespace platform::media
