#pragma once

// Recordings as the recorder leaves them, made by ffmpeg from grainy moving pictures and a tone, and
// the outside tools' view of files made from them.

#include "support/Shell.h"
#include "support/streams/RecordingWriter.h"

#include <filesystem>
#include <string>

namespace recording_fixtures {

inline RecordingSpec H264WithMP2(double seconds = 4)
{
    RecordingSpec spec;
    spec.size = "320x240";
    spec.seconds = seconds;
    spec.video = "-c:v libx264 -preset ultrafast -g 15 -bf 2 -pix_fmt yuv420p -b:v 600k";
    spec.videoType = 13;
    spec.captions = false;
    return spec;
}

inline RecordingSpec MPEG4WithMP2(double seconds = 4)
{
    RecordingSpec spec;
    spec.size = "352x288";
    spec.rate = "25";
    spec.seconds = seconds;
    spec.video = "-c:v mpeg4 -q:v 6 -g 12 -bf 2";
    spec.videoType = 10;
    spec.captions = false;
    return spec;
}

// One entry of ffprobe's view of a stream, e.g. Probe(file, "v:0", "stream=codec_name").
inline std::string Probe(const std::filesystem::path& file, const std::string& stream,
                         const std::string& entries, bool countFrames = false)
{
    std::string out = ShellOutput("ffprobe -v error -select_streams " + stream +
                                  (countFrames ? " -count_frames" : "") + " -show_entries " + entries +
                                  " -of default=nw=1:nk=1 " + Quoted(file.string()) + " 2>/dev/null");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

inline int CountFrames(const std::filesystem::path& file, const std::string& stream)
{
    const std::string text = Probe(file, stream, "stream=nb_read_frames", true);
    return text.empty() ? -1 : std::stoi(text);
}

// What ffmpeg says while decoding the whole file; empty when it decodes cleanly.
inline std::string DecodeErrors(const std::filesystem::path& file)
{
    return ShellOutput("ffmpeg -v error -i " + Quoted(file.string()) + " -f null - 2>&1");
}

}  // namespace recording_fixtures
