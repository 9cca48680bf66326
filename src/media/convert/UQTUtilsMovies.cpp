/*
 * Hands a sound, an optional picture and two gaps to PlayableMovie to make a movie for playing,
 * and writes a lone picture out as a movie file. Both builders end in SoundUnder, which checks the
 * sound and the offsets and turns 1/600 s into 90 kHz ticks. A null pointer is their only sign of
 * failure, while saving returns an error code.
 */
#include "media/convert/UQTUtilsMovies.h"

#include "platform/Errors.h"
#include "platform/media/StillMovie.h"

#include <algorithm>

#include <QString>

using platform::media::PlayableMovie;

namespace {

constexpr int64_t kTicksPerSecond = 90000;
constexpr int32_t kStillTimeScale = 600;

// A null `picture` asks for the sound alone. kTicksPer600th is 64-bit, so the products cannot
// overflow; an offset of 600 becomes 90000 ticks, one second.
std::unique_ptr<PlayableMovie> SoundUnder(const TFSSpec& sound, const QImage& picture, int32_t silence,
                                          int32_t tail)
{
    if (!sound.IsValid() || silence < 0 || tail < 0)
        return nullptr;
    std::unique_ptr<PlayableMovie> movie;
    if (PlayableMovie::OpenSoundWithPicture(sound.GetPOSIXPath(), picture,
                                            silence * UQTUtilsMovies::kTicksPer600th,
                                            tail * UQTUtilsMovies::kTicksPer600th, movie) != kNoErr)
        return nullptr;
    return movie;
}

}  // namespace

std::unique_ptr<PlayableMovie> UQTUtilsMovies::BuildMovieFromAudioSpec(const TFSSpec& sound, int32_t silence)
{
    return SoundUnder(sound, QImage(), silence, 0);
}

std::unique_ptr<PlayableMovie> UQTUtilsMovies::BuildMovieFromAudioSpecAndGraphicsFile(const TFSSpec& sound,
                                                                                      const TFSSpec& picture,
                                                                                      int32_t silence,
                                                                                      int32_t tail)
{
    if (!picture.IsValid())
        return nullptr;
    const QImage image(QString::fromStdString(picture.GetPOSIXPath()));
    if (image.isNull())
        return nullptr;
    return SoundUnder(sound, platform::media::OpaquePicture(image), silence, tail);
}

int32_t UQTUtilsMovies::SaveGWorldAsMovieFile(const QImage& world, const TFSSpec& file, int64_t duration)
{
    if (world.isNull() || !file.IsValid() || duration < 0)
        return kErrParam;
    platform::media::StillMovieFormat format;
    format.timeScale = kStillTimeScale;
    // Ticks become 1/600 s, rounded down: 3003 ticks give 20. Less than 150 ticks would give 0, so
    // the result is raised to 1. A duration of 0 takes 200 units.
    format.duration = duration == 0
                          ? kStillTimeScale / 3
                          : int32_t(std::max<int64_t>(1, duration * kStillTimeScale / kTicksPerSecond));
    return platform::media::WriteStillMovie(file.GetPOSIXPath(), world, format);
}
