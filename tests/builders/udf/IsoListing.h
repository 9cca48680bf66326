#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

// The sectors of the files of an image's VIDEO_TS folder counted from VIDEO_TS.IFO, as isoinfo lists
// them through the ISO 9660 names or, with `joliet`, through the Joliet names.
std::map<std::string, int64_t> VideoTSOffsets(const std::filesystem::path& image, bool joliet);
