#pragma once

#include <atomic>
#include <cstdint>

// Turns float samples of nominal range -1..1 into 16-bit samples, with dither noise from a linear
// congruential generator and a history of the last three quantisation errors. One quantizer serves one
// channel of one stream: its generator and errors carry from call to call.
class KRVFQuantizer {
public:
    // Whether dither is added; the dithered-audio preference sets it.
    static inline std::atomic<bool> sDitheringActive{true};

    KRVFQuantizer();
    // A generator started from the channel alone: the same samples always get the same noise, so a
    // file made twice from one source is the same file, while the channels' noise stays apart.
    explicit KRVFQuantizer(uint32_t channel);

    // One sample with noise shaping.
    int16_t Dither(double x);
    // `count` samples, taking every inStride-th float and writing every outStride-th 16-bit sample, in
    // native byte order, or with the two bytes of each result exchanged.
    void DitherBuffer(int16_t* out, const float* in, int count, int inStride, int outStride);
    void DitherBufferSwapped(int16_t* out, const float* in, int count, int inStride, int outStride);
    // One sample as DitherBuffer quantises it: dithered without shaping while dithering is active,
    // plainly otherwise.
    int16_t QuantiseForBuffer(double v);
    // A 16-bit sample rescaled by `gain` and quantised again.
    int16_t ProcessSampleToSample(int16_t sample, double gain);

    // Without dither: clipped to full scale, negative values scaled by 32,768 and the others by 32,767,
    // truncated toward zero.
    static int16_t Plain(double v);

private:
    int16_t Quantise(double v, uint32_t addend, double shaping);
    template <bool Swapped>
    void Buffer(int16_t* out, const float* in, int count, int inStride, int outStride);

    int32_t fSeed = 0;
    double fErrors[3] = {};  // newest first
};
