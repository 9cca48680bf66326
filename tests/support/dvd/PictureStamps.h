#pragma once

#include <filesystem>
#include <string>

// The time stamps of a copy's video that its source does not give the same pictures, as the
// picture-stamps script beside this header judges them: a PTS and DTS belong to the first picture whose
// start code begins in the PES packet that carries them (or whose headers alone begin there, as ffmpeg's
// DVD muxer places them), and pictures are matched by their order in the stream. One line per stamp
// that is wrong, then "N stamps, M wrong".
std::string PictureStampReport(const std::filesystem::path& sourceVob, const std::filesystem::path& copyVob);
// True when the report names no wrong stamp.
bool StampsKept(const std::string& report);
