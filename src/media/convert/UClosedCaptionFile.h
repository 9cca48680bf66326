#pragma once

#include "media/convert/CClosedCaptionImporter.h"

#include <string_view>
#include <vector>

// Caption files of the Scenarist kind that sit beside a movie under its name with ".scc": a header
// line, then lines of a time code ("HH:MM:SS:FF", or with ";" before the frames for drop-frame time)
// and the line-21 byte pairs in hexadecimal that start at that frame. Times are 90 kHz ticks of
// 29.97 frames a second.
namespace UClosedCaptionFile {

inline constexpr char kHeader[] = "Scenarist_SCC V1.0";
inline constexpr char kExtension[] = ".scc";
// Bigger caption files are no caption files.
constexpr int64_t kMaxFileBytes = 16 * 1024 * 1024;

// The samples of the text in time order, each lasting one frame per byte pair; false (and no samples)
// when it is no caption file. Damaged lines are passed over.
bool Parse(std::string_view text, std::vector<ClosedCaptionSample>& samples);

}  // namespace UClosedCaptionFile
