#pragma once

// MPEG-1 Layer III encoding of 16-bit or float sound, one frame of 1,152 sample frames at a time, for the
// MP3 transcoder and the sound exporters. With whole-frame output every call gives at most one complete
// frame, so that a caller can place frames one by one.

#include "platform/media/AudioCodec.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class CMP3Encoder {
public:
    static constexpr int32_t kSamplesPerFrame = 1152;
    static constexpr int32_t kOutputBufferSize = 16384;

    CMP3Encoder();
    virtual ~CMP3Encoder();
    CMP3Encoder(const CMP3Encoder&) = delete;
    CMP3Encoder& operator=(const CMP3Encoder&) = delete;

    // Whether the encoder library can encode; the answer is kept for the process.
    static bool IsAvailable();
    // The MPEG-1 Layer III bit rate nearest to `bitRate` (bits a second); a tie goes to the lower.
    static int32_t GetClosestMP3Bitrate(int32_t bitRate);
    // Whether `header` (the frame's first four bytes read big-endian) starts an MPEG-1 Layer III frame;
    // its length in bytes in `frameLength`.
    static bool IsValidMP3Sync(uint32_t header, int32_t& frameLength);

    // 0, or -50 for settings out of range or a library that will not start.
    int32_t Init(int32_t inSampleRate, int32_t outSampleRate, int32_t bitRate, int32_t inChannels,
                 int32_t outChannels, bool variableBitRate, bool wholeFrames);
    // One frame of kSamplesPerFrame sample frames of the input channels (interleaved) in, MP3 bytes out
    // (at most kOutputBufferSize): the count written. Null samples flush the encoder. 0 when nothing came
    // or the encoder is not open.
    int32_t EncodeFrame(const int16_t* samples, uint8_t* out);
    // As EncodeFrame, for samples in -1..1.
    int32_t EncodeFrameFloat(const float* samples, uint8_t* out);
    virtual void Close();

private:
    template <typename Encode>
    int32_t EncodeInto(uint8_t* out, Encode encode);
    int32_t TakeWholeFrame(uint8_t* out);

    int32_t fInSampleRate = 0;
    int32_t fOutSampleRate = 0;
    int32_t fInChannels = 0;
    int32_t fOutChannels = 0;
    bool fVariableBitRate = false;
    bool fWholeFrames = false;
    int32_t fHeld = 0;  // bytes in fOutput waiting to make a whole frame
    std::unique_ptr<platform::media::LameEncoder> fLame;
    std::vector<float> fFloatPlanes;  // two planes of kSamplesPerFrame
    std::vector<uint8_t> fOutput;
};
