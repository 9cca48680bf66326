#pragma once

// Movies that no file holds by itself, made for playing in the editors: a sound with silence before
// it, and a sound under a picture that stays a while after the sound ends. Offsets are in 1/600 s.

#include "core/types/TFSSpec.h"
#include "platform/media/PlayableMovie.h"

#include <cstdint>
#include <memory>

namespace GeneratedMovies {

// 1/600 s in ticks of the 90 kHz clock.
constexpr int64_t kTicksPer600th = 150;

// The sound file, `silence` after the start; null when it holds no sound that can be played.
std::unique_ptr<platform::media::PlayableMovie> BuildMovieFromAudioSpec(const TFSSpec& sound,
                                                                        int32_t silence);
// The sound with the picture file shown over it from the start to `tail` after the sound's end; null
// when the sound or the picture cannot be read.
std::unique_ptr<platform::media::PlayableMovie> BuildMovieFromAudioSpecAndGraphicsFile(const TFSSpec& sound,
                                                                                       const TFSSpec& picture,
                                                                                       int32_t silence,
                                                                                       int32_t tail);

}  // namespace GeneratedMovies
