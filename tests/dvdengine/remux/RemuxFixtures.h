#pragma once

#include "dvdengine/remux/Pack.h"

#include <cstdint>
#include <filesystem>
#include <vector>

// A DVD program stream made by ffmpeg: PAL MPEG-2 video with AC-3 audio, cut into 2,048-byte packs.
std::vector<uint8_t> MakeDvdStream(const std::filesystem::path& folder, double seconds = 3);

inline dvdengine::remux::MutablePack PackAt(std::vector<uint8_t>& stream, size_t index)
{
    return dvdengine::remux::MutablePack(stream.data() + index * dvdengine::remux::kPackSize,
                                         dvdengine::remux::kPackSize);
}
