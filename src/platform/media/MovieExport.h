#pragma once

// Writes a movie, or a stretch of one, into an MP4 or AVI file: re-encoded (H.264 where the codec
// library has it, else MPEG-4 Part 2, with AAC or MP3 sound) or, for a rewrap, with its streams copied
// as they are. The file is written at the path given and is whole only when the call answers 0; on any
// failure or a cancel the partial file is removed. Runs on the caller's thread.

#include <cstdint>
#include <functional>
#include <string>

namespace platform::media {

enum class ExportContainer : int32_t { kMP4, kAVI };

struct MovieExportSettings {
    ExportContainer container = ExportContainer::kMP4;
    bool copyStreams = false;  // a rewrap: no decoding, the streams' own packets
    int32_t maxWidth = 0;      // 0 keeps the movie's size; else scaled down to fit, aspect kept
    int32_t videoBitRate = 0;  // bits a second; 0 for the encoder's quality default
    int32_t audioBitRate = 160000;
    int32_t audioStream = -1;  // which sound stream among the movie's, counted from 0; -1 the first
    bool sound = true;         // false leaves the sound out
    int64_t startTime90000 = 0;
    int64_t endTime90000 = 0;  // 0 to the end
    // A fixed picture and sound for a device: the picture size (0 keeps the movie's, fitted to maxWidth),
    // the frame rate (0 keeps the movie's; pictures are then dropped, or the gaps left for the player to
    // hold the last one), the four-character code the file names the video codec by, first character
    // highest (0 leaves the container's own) and the sound's sample rate (0 for 48 kHz).
    int32_t width = 0;
    int32_t height = 0;
    double frameRate = 0;
    uint32_t videoTag = 0;
    int32_t audioSampleRate = 0;
};

// Receives the share done, 0 to 1; false asks the export to stop (it then answers kErrUserCanceled).
using MovieExportProgress = std::function<bool(double done)>;

// `audioSource` may be empty or the movie itself; a separate sound file gives the sound instead of the
// movie's. 0, kErrNotAMovie, kErrNoVideoStream, kErrCodecMissing, kErrUserCanceled, or the file's
// error code.
int32_t ExportMovie(const std::string& source, const std::string& audioSource, const std::string& target,
                    const MovieExportSettings& settings, const MovieExportProgress& progress);

}  // namespace platform::media
