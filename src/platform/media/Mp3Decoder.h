#pragma once

// Layer III decoding through the system's MPEG audio library, fed whole frames: each frame fed gives
// one frame of samples, 16-bit or the codec's floats of full scale 1, in the machine's order, channels
// interleaved.

#include <cstdint>
#include <memory>

namespace platform::media {

class Mp3Decoder {
public:
    enum class Status { kFrameDecoded, kNeedInput, kEndOfStream, kFailed };

    enum class Samples { kShort, kFloat };
    // Null when the library cannot make a decoder.
    static std::unique_ptr<Mp3Decoder> Create(Samples samples = Samples::kShort);
    ~Mp3Decoder();
    Mp3Decoder(const Mp3Decoder&) = delete;
    Mp3Decoder& operator=(const Mp3Decoder&) = delete;

    // Takes input bytes; how many it took.
    int Fill(const uint8_t* data, int count);
    // Decodes at most one frame into `output` (room of `room` bytes) and tells the bytes it produced.
    Status DecodeFrame(uint8_t* output, int room, int& produced);
    // No more input follows: what was fed still comes out.
    void SetInputEof() { fInputEnded = true; }
    // Forgets all input and state, as before decoding from another place.
    void Reset();

private:
    struct State;
    Mp3Decoder();
    std::unique_ptr<State> fState;
    bool fInputEnded = false;
};

}  // namespace platform::media
