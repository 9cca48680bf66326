#pragma once

// AC-3 (A/52) encoding through the system's codec library. Each encoder holds a codec state of its own,
// so that streams encoded at the same time on several threads do not share one.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace platform::media {

class Ac3Encoder {
public:
    static constexpr int kFrameSamples = 1536;

    // Whether this system's codec library can encode AC-3 at all.
    static bool IsAvailable();

    // One or two channels at `rate` Hz and `kilobitsPerSecond`. A setting the codec refuses (a rate that
    // A/52 lacks, a bit rate out of its table): -50. No codec: kErrUnimplemented.
    Ac3Encoder(int rate, int channels, int kilobitsPerSecond);
    ~Ac3Encoder();
    Ac3Encoder(const Ac3Encoder&) = delete;
    Ac3Encoder& operator=(const Ac3Encoder&) = delete;

    // Encodes one block of kFrameSamples frames of interleaved samples (nominal range -1..1) into one
    // A/52 sync frame, in standard byte order. A failure of the codec throws its error.
    std::vector<uint8_t> EncodeBlock(const double* interleaved);

    int Channels() const { return fChannels; }

private:
    struct State;
    std::unique_ptr<State> fState;
    int fChannels = 0;
};

}  // namespace platform::media
