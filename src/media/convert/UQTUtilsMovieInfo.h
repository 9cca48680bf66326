#pragma once

// The basic facts of a movie before it is converted or exported (duration, stored size and pixel
// shape, frame rate, field order, sound format), the display size that shows its pixels square, and the
// small numbers the exporters need: bit rates for a picture size, frame durations in 90 kHz ticks and
// picture descriptions with their extensions.

#include "core/types/TFSSpec.h"

#include <cstdint>
#include <span>
#include <vector>

struct BasicMovieInfo {
    double duration = 0;       // seconds
    uint32_t videoFormat = 0;  // four-character code; 0 without video
    int32_t width = 0;         // as stored
    int32_t height = 0;
    double pixelAspect = 0;  // a pixel's height over its width as shown: the display width is width / this
    double frameRate = 0;    // frames a second
    bool interlaced = false;
    int32_t hasAudio = 0;  // 1 when a sound track was described
    uint32_t audioFormat = 0;
    int32_t audioSampleRate = 0;
    int32_t audioChannels = 0;
    int32_t audioBitsPerSample = 0;
};

// The field count and order of a 'fiel' extension.
struct FieldInfoImageDescriptionExtension2 {
    uint8_t fields = 1;
    uint8_t detail = 0;
};

class UQTUtilsMovieInfo {
public:
    // The facts of the movie file. -50 for an invalid spec, -43 for a missing file, -208 when
    // `requireVideo` and it has no picture, or when it is no movie.
    static int32_t GetBasicMovieInfo(const TFSSpec& movie, BasicMovieInfo& info, bool requireVideo);
    // 'MPEG', 'm1s ', 'm1v ', 'm1a ', 'm2s ', 'm2v ', 'm2a ', 'm2t '.
    static bool IsMPEGMediaFormat(uint32_t format);
    // The picture an MPEG aspect code shows for a stored size, as BasicMovieInfo's pixelAspect.
    static double PixelAspectForMPEGAspectCode(int32_t code, int32_t width, int32_t height);
    // The size an AVI file is shown at: its main header's frame size, made 4:3 for MPEG-4 video at the
    // DVD and CD sizes. -43 for a missing, short or foreign file.
    static int32_t GetBestAVIDimensions(const TFSSpec& file, int32_t& width, int32_t& height);
    // The size that shows the movie's pixels square: its height kept, the width made even. For AVI,
    // DivX and MPEG files whose facts cannot be read, the AVI header's size. Otherwise the stored size,
    // or an error code when the movie cannot be read at all.
    static int32_t GetBestMovieDimensions(const TFSSpec& movie, int32_t& width, int32_t& height);

    // The video bit rate (bit/s) of an MPEG-4 export of that picture size; 'M4VH' is the high-quality
    // preset.
    static int32_t GetM4VBitrateForDimensions(uint32_t format, int32_t width, int32_t height);
    // The closest fraction within the limits; true when it is exact.
    static bool DoubleToRational(double value, int32_t maxNumerator, int32_t maxDenominator,
                                 int32_t& numerator, int32_t& denominator);
    // 3753.75 for 23.976 frames a second, 3003 for 29.97, 1501.5 for 59.94, else 90000 / rate.
    static double GetFrameDuration90000(double frameRate);

    // A picture description (86 bytes, big-endian) for the codec and size with, in this order, a row
    // bytes extension ('rowb') when rowBytes > 0, a pixel shape one ('pasp') when aspect > 0 and a field
    // one ('fiel') when fieldCount != 0.
    static std::vector<uint8_t> CreateImageDescription(uint32_t codec, int32_t width, int32_t height,
                                                       int32_t rowBytes, double aspect, uint8_t fieldCount,
                                                       uint8_t fieldOrder);
    // The 'fiel' extension of a description; false (and 1, 0) when it has none.
    static bool GetFieldInfoFromImageDescriptionExtension(std::span<const uint8_t> description,
                                                          FieldInfoImageDescriptionExtension2& field);
    // Vertical over horizontal spacing of the 'pasp' extension; 0 when absent or invalid.
    static double GetPixelAspectRatioFromImageDescriptionExtension(std::span<const uint8_t> description);
};
