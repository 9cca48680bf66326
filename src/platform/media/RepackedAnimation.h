#pragma once

// An animated picture that the movie library cannot decode (an animated WebP), read frame by frame by the
// picture reader, with each frame's own delay, and laid out in memory as an animated PNG, which the
// library decodes: every frame whole and opaque, so that what plays is what the picture reader shows.

#include "platform/media/MediaFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::media {

class RepackedAnimation : public MediaInput {
public:
    // The movie library's name for the container the bytes are in.
    static constexpr const char* kFormat = "apng";

    // Whether the file at `path` holds an animation that only the picture reader decodes.
    static bool Needed(const std::string& path);
    // The file's frames, as many as decode (a file cut short gives those before the cut); kErrNotAMovie
    // when none does, kErrNotEnoughMemory.
    static int32_t Open(const std::string& path, std::unique_ptr<RepackedAnimation>& made);

    int64_t Read(std::span<uint8_t> into) override { return fInput.Read(into); }
    int32_t Seek(int64_t offset) override { return fInput.Seek(offset); }
    int64_t Length() const override { return fInput.Length(); }

private:
    explicit RepackedAnimation(std::vector<uint8_t> bytes) : fBytes(std::move(bytes)), fInput(fBytes) {}

    std::vector<uint8_t> fBytes;
    MemoryMediaInput fInput;
};

}  // namespace platform::media
