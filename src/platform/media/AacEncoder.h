#pragma once

// AAC LC encoding through the codec library's own encoder, and the decoding of whole MPEG audio frames
// one at a time, for copying a recording's sound into an MP4 or AVI file. Samples are 16-bit and
// interleaved; each object serves one stream on one thread.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace platform::media {

class AacEncoder {
public:
    static constexpr int32_t kFrameSamples = 1024;

    // -50 for settings the encoder refuses, -8961 without the encoder.
    static int32_t Create(int32_t sampleRate, int32_t channels, int32_t bitRate,
                          std::unique_ptr<AacEncoder>& encoder);
    ~AacEncoder();
    AacEncoder(const AacEncoder&) = delete;
    AacEncoder& operator=(const AacEncoder&) = delete;

    // Interleaved samples of the encoder's channels; each raw AAC frame made is appended to `frames`.
    // -36 when the encoder fails.
    int32_t Encode(std::span<const int16_t> interleaved, std::vector<std::vector<uint8_t>>& frames);
    // The samples still held, then what the encoder keeps back.
    int32_t Finish(std::vector<std::vector<uint8_t>>& frames);
    // The AudioSpecificConfig the frames need.
    std::vector<uint8_t> DecoderConfig() const;
    // Whether at least a frame's samples wait to be encoded.
    bool HasCompleteFrame() const;

    struct State;

private:
    AacEncoder();
    int32_t EncodeHeld(bool all, std::vector<std::vector<uint8_t>>& frames);
    std::unique_ptr<State> fState;
};

// Whole frames of MPEG-1 or MPEG-2 audio (any layer) in, interleaved 16-bit samples out.
class MpegFrameDecoder {
public:
    static std::unique_ptr<MpegFrameDecoder> Create();  // null without a decoder
    ~MpegFrameDecoder();
    MpegFrameDecoder(const MpegFrameDecoder&) = delete;
    MpegFrameDecoder& operator=(const MpegFrameDecoder&) = delete;

    // The frame's samples appended; a damaged frame gives none. -36 when the library fails outright.
    int32_t DecodeFrame(std::span<const uint8_t> frame, std::vector<int16_t>& samples);
    int32_t Channels() const { return fChannels; }
    int32_t SampleRate() const { return fRate; }

    struct State;

private:
    MpegFrameDecoder();
    std::unique_ptr<State> fState;
    int32_t fChannels = 0;
    int32_t fRate = 0;
};

}  // namespace platform::media
