#pragma once

// Vorbis packets decoded to interleaved 16-bit samples in the machine's order, channels in the format's
// own order, through the system's codec library, which decodes them several times faster than the
// format's own library. The caller takes the packets out of their container; each object serves one
// stream on one thread.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace platform::media {

class VorbisDecoder {
public:
    // From the stream's three header packets (identification, comments, setup); null where the library
    // has no decoder or refuses them.
    static std::unique_ptr<VorbisDecoder> Create(std::span<const std::vector<uint8_t>> headers);
    ~VorbisDecoder();
    VorbisDecoder(const VorbisDecoder&) = delete;
    VorbisDecoder& operator=(const VorbisDecoder&) = delete;

    // Decodes one audio packet, appending its frames to `samples` as the codec makes them, of full scale
    // 1; answers how many it gave. The first packet after the start or a Restart only primes the decoder
    // and gives none, as does a damaged one.
    int32_t Decode(std::span<const uint8_t> packet, std::vector<float>& samples);
    // Forgets the packets before, as before decoding from another place in the stream.
    void Restart();
    int32_t Channels() const { return fChannels; }

    struct State;

private:
    VorbisDecoder();
    std::unique_ptr<State> fState;
    int32_t fChannels = 0;
};

}  // namespace platform::media
