#pragma once

// Recordings as the recorder leaves them, made by ffmpeg from grainy moving pictures and a tone, and
// the outside tools' view of files made from them.

#include "support/Shell.h"
#include "support/TestFiles.h"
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

// A radio recording: sound only, a tone under noise, in a transport stream with the index a recorder
// keeps for it. `audio` holds ffmpeg's options for the sound, `muxerFlags` more flags of its
// transport-stream writer ("+system_b" gives AC-3 the broadcast form).
inline Recording WriteRadioRecording(const std::filesystem::path& folder, const std::string& name,
                                     const std::string& audio = "-c:a mp2 -b:a 192k -ar 48000 -ac 2",
                                     double seconds = 4, const std::string& muxerFlags = "")
{
    Recording r;
    r.ts = folder / (name + ".ts");
    r.index = folder / (name + ".kavrii");
    r.audioPID = 0x100;
    ShellOutput("ffmpeg -v error -y -f lavfi -i " + Quoted("sine=frequency=440:sample_rate=48000") +
                " -f lavfi -i " + Quoted("anoisesrc=a=0.05:r=48000") + " -filter_complex amix=inputs=2 -t " +
                std::to_string(seconds) + " " + audio + " -f mpegts -mpegts_flags +resend_headers" +
                muxerFlags + " " + Quoted(r.ts.string()) + " 2>&1");
    WriteBytes(r.index, IndexOfRecording(ReadBytes(r.ts), r.audioPID));
    return r;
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
