#pragma once

// The picture and the sound of single DV frames (25 Mbit/s, 525/60 or 625/50) as a camera delivers
// them: the picture decoded and scaled into a part of a picture, the sound as interleaved 16-bit stereo
// at a chosen rate. One object serves one stream on one thread at a time.

#include <QImage>
#include <QRect>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace platform::media {

class DVFrameDecoder {
public:
    // kErrCodecMissing when the codec library lacks the DV decoder.
    static int32_t Create(int32_t outputSampleRate, std::unique_ptr<DVFrameDecoder>& decoder);
    ~DVFrameDecoder();
    DVFrameDecoder(const DVFrameDecoder&) = delete;
    DVFrameDecoder& operator=(const DVFrameDecoder&) = delete;

    // Draws the frame's picture into `destination` of `into` (a 32-bit picture); kErrCodecRefused for
    // bytes that are no DV frame.
    int32_t DecodePicture(std::span<const uint8_t> frame, QImage& into, QRect destination);
    // Appends the frame's sound, converted to the output rate, as left and right 16-bit samples; a frame
    // without sound appends nothing.
    int32_t DecodeSound(std::span<const uint8_t> frame, std::vector<int16_t>& samples);

    struct State;

private:
    explicit DVFrameDecoder(int32_t outputSampleRate);
    std::unique_ptr<State> fState;
    int32_t fOutputRate = 44100;
};

}  // namespace platform::media
