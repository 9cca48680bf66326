#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

// The decoder configuration (extradata) of a movie's first video stream, as ffprobe reports it.
std::vector<uint8_t> ProbedExtradata(const std::filesystem::path& movie);
