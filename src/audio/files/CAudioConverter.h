#pragma once

#include "audio/files/ChannelMix.h"
#include "audio/files/SoundMode.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace platform::media {
class PcmResampler;
}

// Converts linear PCM between two modes: sample format and byte order, channels (through a channel map)
// and rate. One call converts exactly the input it is given; a reader converts each chunk on its own,
// with prime frames of its neighbours around it when the rates differ, so that any chunk converts the
// same whatever was converted before.
//
// Integer samples meet at 32 bits and are narrowed by rounding to the nearest step (a half step up), with
// full scale held; floats are taken at 2^31 to the full scale of 32 bits, rounded.
class CAudioConverter {
public:
    // Modes of 1 to 64 channels of 8, 16, 24 or 32-bit integers or 32 or 64-bit floats; -50 otherwise.
    CAudioConverter(const AudioStreamBasicDescription* input, const AudioStreamBasicDescription* output);
    ~CAudioConverter();
    CAudioConverter(const CAudioConverter&) = delete;
    CAudioConverter& operator=(const CAudioConverter&) = delete;

    // Forgets earlier input; conversions never carry state from one call to the next.
    void Reset();
    // The input frames a caller gives before and after a stretch when the rates differ: the reach of the
    // rate filter, in whole steps of the two rates so that the stretch's output lines up exactly.
    std::pair<uint32_t, uint32_t> GetPrimeInfo() const { return {fPrime, fPrime}; }
    // 0: the caller supplies the prime frames around each stretch; the only method there is.
    void SetPrimeMethod(uint32_t method);
    void SetQuality(uint32_t quality) { fQuality = quality; }
    // Float input becomes integer output rounded to the nearest step with ties to the even one, as the
    // lossy codecs' own libraries and the media tools round their float output, rather than through a
    // 32-bit step as the sound tools read float files: a lossy file's 16-bit sound is then what they give.
    void SetEvenTies(bool on) { fEvenTies = on; }
    // Entry i names the input channel that feeds output channel i; one entry per output channel.
    void SetChannelMap(const int32_t* map);
    // Each output channel mixed from the input channels instead, a row of the matrix each (-50 when its
    // sizes are not the two modes' channel counts).
    void SetMixMatrix(const ChannelMatrix& matrix);

    // Converts the whole input. `outputBytes` is the room on entry and the bytes produced on return. With
    // differing rates the input holds the prime frames around the stretch, and the stretch's own frames
    // come out.
    void ConvertBuffer(const void* input, void* output, uint32_t inputBytes, uint32_t& outputBytes);

    // A conversion across rates that goes on from call to call, for reading in order: StreamStart begins
    // it afresh with the leading prime frames still to be given; StreamConvert takes input and gives up
    // to `outputBytes` of the output it has ready (the filter holds back what its reach still needs).
    // What it gives from a point on equals ConvertBuffer of each stretch with its prime frames.
    // `passedOver` output frames after the prime frames' are dropped too: a stream may only start where a
    // native frame and an output frame fall at the same time, which can lie before the frame wanted.
    void StreamStart(int64_t passedOver = 0);
    uint32_t StreamConvert(const void* input, uint32_t inputBytes, void* output, uint32_t outputBytes);

private:
    bool fEvenTies = false;
    bool IdentityMap(uint32_t inputChannels) const;
    template <class In, class Out>
    void Route(const In* in, size_t frames, uint32_t inputChannels, Out* out) const;

    AudioStreamBasicDescription fInput;
    AudioStreamBasicDescription fOutput;
    std::vector<int32_t> fMap;
    std::vector<float> fMix;  // output x input gains, when the channels are mixed
    std::unique_ptr<platform::media::PcmResampler> fResampler;
    uint32_t fPrime = 0;
    uint32_t fQuality = 0;
    int64_t fInRate = 0;
    int64_t fOutRate = 0;
    std::vector<double> fValues;
    std::vector<double> fMapped;
    std::vector<float> fFloats;
    std::vector<float> fResampled;
    std::vector<float> fReady;  // streamed output, not yet given from fReadyStart to fReadyEnd
    size_t fReadyStart = 0;
    size_t fReadyEnd = 0;
    int64_t fToDrop = 0;  // output frames of the leading prime frames
};
