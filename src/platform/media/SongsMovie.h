#pragma once

// Writes songs one after another into one movie: each song's page (a still picture) shown over its
// sound and then over the pause that follows it, as one QuickTime movie of lossless pictures and
// linear-PCM sound, for the disc formats that play a music folder as one movie.

#include <QImage>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::media {

struct SongsMoviePart {
    QImage page;
    std::string sound;       // any file the media libraries read the sound of
    int64_t pauseTicks = 0;  // silence after the song, 90 kHz ticks
};

struct SongsMovieFormat {
    int32_t sampleRate = 44100;  // the movie's sound, 16-bit stereo; songs at other rates are resampled
    int32_t pixelAspectWidth = 1;
    int32_t pixelAspectHeight = 1;
};

// Told after each song; false asks the writer to stop (it then answers kErrUserCanceled).
using SongsMovieProgress = std::function<bool(int32_t songsDone)>;

// Replaces what is at `path` only once the movie is whole; a failure or a cancel leaves nothing. 0,
// kErrParam for no parts, an empty page or a bad format, kErrNoSound (-208) for a song without sound,
// or the writer's failure as an OS code.
int32_t WriteSongsMovie(const std::string& path, const std::vector<SongsMoviePart>& parts,
                        const SongsMovieFormat& format, const SongsMovieProgress& progress);

}  // namespace platform::media
