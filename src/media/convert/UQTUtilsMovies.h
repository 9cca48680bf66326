#pragma once

// Movies that no file holds by itself, made for playing in the editors and for exporting: a sound with
// silence before it, a sound under a picture that stays a while after the sound ends, and a picture
// saved as a one-picture movie file. Offsets are in 1/600 s, times in 90 kHz ticks.

#include "core/types/TFSSpec.h"
#include "platform/media/PlayableMovie.h"

#include <QImage>

#include <cstdint>
#include <memory>

class UQTUtilsMovies {
public:
    // 1/600 s in ticks of the 90 kHz clock.
    static constexpr int64_t kTicksPer600th = 150;

    // The sound file, `silence` after the start; null when it holds no sound that can be played.
    static std::unique_ptr<platform::media::PlayableMovie> BuildMovieFromAudioSpec(const TFSSpec& sound,
                                                                                   int32_t silence);
    // The sound with the picture file shown over it from the start to `tail` after the sound's end; null
    // when the sound or the picture cannot be read.
    static std::unique_ptr<platform::media::PlayableMovie>
    BuildMovieFromAudioSpecAndGraphicsFile(const TFSSpec& sound, const TFSSpec& picture, int32_t silence,
                                           int32_t tail);
    // A movie file of one picture lasting `duration` (a third of a second for 0), written aside and put
    // in place only when whole. kNoErr, -50 for an empty picture, or the writer's failure.
    static int32_t SaveGWorldAsMovieFile(const QImage& world, const TFSSpec& file, int64_t duration);
};
