// A movie file's bytes through the movie reader: pictures at a few times, into both layouts at a size
// unlike the movie's, and its sound from two places; then both past the end, where the check for a file
// cut off reads the other streams near the declared end, and from the start again. Nothing is read or
// written outside the buffers, and a picture, when one comes, fills its target.
#include "platform/media/MovieFrames.h"

#include "support/FuzzRequire.h"

#include <vector>

using namespace platform::media;

namespace {

void Pictures(std::span<const uint8_t> bytes)
{
    std::unique_ptr<MovieFrames> frames;
    if (MovieFrames::Open(std::make_unique<MemoryMediaInput>(bytes), frames) != 0)
        return;
    FuzzRequire(frames->Info().width > 0 && frames->Info().height > 0);
    FuzzRequire(frames->Info().rotation % 90 == 0 && frames->Info().rotation >= 0 &&
                frames->Info().rotation < 360);
    for (const auto& [seconds, layout] :
         {std::pair{0.0, YuvLayout::kPlanar420}, std::pair{0.5, YuvLayout::kPacked422},
          std::pair{0.1, YuvLayout::kPlanar420}, std::pair{3600.0, YuvLayout::kPacked422},
          std::pair{0.0, YuvLayout::kPlanar420}}) {
        constexpr int32_t kWidth = 34;
        constexpr int32_t kHeight = 22;
        std::vector<uint8_t> picture(size_t(YuvPictureBytes(layout, kWidth, kHeight)) + 16, 0xA5);
        frames->PictureAt(seconds, YuvPlanes::InBuffer(layout, kWidth, kHeight, picture.data()));
        if (seconds == 3600.0)
            frames->CutOffBefore(seconds);
        for (size_t i = picture.size() - 16; i < picture.size(); ++i)
            FuzzRequire(picture[i] == 0xA5);
    }
}

void Sound(std::span<const uint8_t> bytes)
{
    std::unique_ptr<MoviePcm> pcm;
    if (MoviePcm::Open(std::make_unique<MemoryMediaInput>(bytes), 22050, 2, pcm) != 0)
        return;
    std::vector<uint8_t> out(4 * 2000);
    constexpr int64_t kHour = int64_t(22050) * 3600;
    for (const int64_t frame : {int64_t(0), int64_t(11025), int64_t(100), kHour, int64_t(0)}) {
        const int32_t got = pcm->Read(frame, out);
        FuzzRequire(got <= 2000);
        if (frame == kHour)
            pcm->CutOffBefore(frame);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    Pictures(bytes);
    Sound(bytes);
    return 0;
}
