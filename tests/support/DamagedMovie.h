#pragma once

#include <filesystem>

// Four seconds of grainy MP3 sound in Matroska, made by ffmpeg, with 3000 bytes of its middle overwritten
// as a damaged download's are: the media libraries tell of it, and ffmpeg reads it as far as the damage.
std::filesystem::path MakeDamagedSoundMovie(const std::filesystem::path& folder);
