// Program streams made by ffmpeg as an authored disc's title VOBs: each VOBU starts with a placeholder
// navigation pack, which our navigation-pack writer fills in.
#pragma once

#include "authoring/nav/UNavPack.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace authoring_test {

// What the muxer would have recorded for each VOBU of a stream with a placeholder navigation pack at
// the start of each one: sectors, clock, first video and audio times. A new cell every `vobusPerCell`
// VOBUs; the terminator's video start is one frame (of 25 or 29.97 a second) after the last picture.
std::vector<MediaInformationEntry> RecordVobus(const std::vector<uint8_t>& stream, int vobusPerCell,
                                               bool pal = true);

// Writes our navigation packs over the placeholders.
void AuthorNavPacks(const std::filesystem::path& vob, int vobusPerCell,
                    std::span<const HLInfo> highlights = {}, bool pal = true);

// A DVD program stream of `seconds` of the lavfi source `video`, at its size and rate, with AC-3 sound
// when `audio`.
void Encode(const std::filesystem::path& out, const std::string& video, int seconds, bool audio, int gop);

}  // namespace authoring_test
