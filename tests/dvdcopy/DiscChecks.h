#pragma once

// What outside tools say of a written VOB, shared by the copy tests.

#include "support/Shell.h"

#include <filesystem>
#include <string>

// ffmpeg's complaints (empty when clean) about decoding the video of a VOB strictly.
inline std::string DecodeErrors(const std::filesystem::path& vob)
{
    return ShellOutput("ffmpeg -v error -xerror -i " + Quoted(vob.string()) +
                       " -map 0:v -f null - 2>&1 | head -c 300");
}

// The audio streams ffprobe finds in a VOB, one codec name a line.
inline std::string AudioStreams(const std::filesystem::path& vob)
{
    return ShellOutput("ffprobe -v error -select_streams a -show_entries stream=codec_name -of csv=p=0 " +
                       Quoted(vob.string()));
}
