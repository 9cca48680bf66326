#pragma once

// AC-3 (A/52) encoding through the system's codec library. Each encoder holds a codec state of its own,
// so that streams encoded at the same time on several threads do not share one.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace platform::media {

// The codec library's context, frame and packet of one stream.
struct Ac3CodecState;

class Ac3Encoder {
public:
    static constexpr int kFrameSamples = 1536;

    // Whether this system's codec library can encode AC-3 at all.
    static bool IsAvailable();

    // One, two or six channels (5.1, in the library's order of that layout: left, right, centre, low
    // frequencies, left and right surround) at `rate` Hz and `kilobitsPerSecond`. A setting the codec refuses
    // (a rate that A/52 lacks, a bit rate out of its table): -50. No codec: kErrUnimplemented.
    Ac3Encoder(int rate, int channels, int kilobitsPerSecond);
    ~Ac3Encoder();
    Ac3Encoder(const Ac3Encoder&) = delete;
    Ac3Encoder& operator=(const Ac3Encoder&) = delete;

    // Encodes one block of kFrameSamples frames of interleaved samples (nominal range -1..1) into one
    // A/52 sync frame, in standard byte order. A failure of the codec throws its error.
    std::vector<uint8_t> EncodeBlock(const double* interleaved);

    int Channels() const { return fChannels; }

private:
    std::unique_ptr<Ac3CodecState> fState;
    int fChannels = 0;
};

}  // namespace platform::media

namespace platform::media {

// The channels a decoded AC-3 frame may carry, in the order the program stores them.
enum class Ac3Channel { kLeft, kCentre, kRight, kLeftSurround, kRightSurround, kSurround, kLfe, kOther };

// AC-3 decoding through the system's codec library, one codec state per decoder. Frames must come in
// stream order; a gap is told with Reset, so that the next frame starts afresh.
class Ac3Decoder {
public:
    static bool IsAvailable();

    // `downmixChannels`: 1 or 2 to have the codec mix down to mono or stereo, 0 for the stream's own
    // channels. `dynamicRange`: how much of the stream's dynamic-range control is applied, 0 to 1.
    Ac3Decoder(int downmixChannels, double dynamicRange);
    ~Ac3Decoder();
    Ac3Decoder(const Ac3Decoder&) = delete;
    Ac3Decoder& operator=(const Ac3Decoder&) = delete;

    // Decodes one sync frame (standard byte order) into 1,536 samples a channel, `planes[c]` for the
    // channel `Channels()[c]`. False when the frame does not decode.
    bool DecodeFrame(std::span<const uint8_t> frame);
    const std::vector<Ac3Channel>& Channels() const { return fChannels; }
    const std::vector<std::vector<float>>& Planes() const { return fPlanes; }
    void Reset();

private:
    std::unique_ptr<Ac3CodecState> fState;
    int fDownmixChannels = 0;
    double fDynamicRange = 1.0;
    bool fFresh = true;  // nothing given to the codec since it was opened
    std::vector<Ac3Channel> fChannels;
    std::vector<std::vector<float>> fPlanes;
};

}  // namespace platform::media
