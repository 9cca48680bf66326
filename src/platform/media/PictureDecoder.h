#pragma once

// Turns the first picture of an MPEG-1 or MPEG-2 video elementary stream into pixels. The codec behind
// it belongs to the media facade, which registers itself here; until one is registered every request
// answers that no decoder is available.

#include <cstdint>
#include <span>
#include <vector>

namespace platform::media {

// The answer while no decoder is registered.
constexpr int32_t kErrPictureDecoderNotAvailable = static_cast<int32_t>(0x80000001u);

struct DecodedPicture {
    int32_t width = 0;
    int32_t height = 0;
    // Rows from the top, 0xAARRGGBB.
    std::vector<uint32_t> pixels{};
};

class IPictureDecoder {
public:
    // `video` holds a sequence header followed by an intra-coded picture; 0 with the picture, or an
    // error code. Called from any thread.
    virtual int32_t DecodeFirstPicture(std::span<const uint8_t> video, DecodedPicture& picture) = 0;

protected:
    ~IPictureDecoder() = default;
};

// Installs the decoder (null removes it) and returns the one installed before. The decoder must stay
// alive until it is removed.
IPictureDecoder* SetPictureDecoder(IPictureDecoder* decoder);

// Through the registered decoder; kErrPictureDecoderNotAvailable without one.
int32_t DecodeFirstPicture(std::span<const uint8_t> video, DecodedPicture& picture);

// Whether `video`, an MPEG-1 or MPEG-2 elementary stream from a sequence header on (a GOP), decodes to
// at least one picture without a fault in its data: a stream cut in the middle of its last picture
// does not.
bool DecodesWithoutDamage(std::span<const uint8_t> video);

}  // namespace platform::media
