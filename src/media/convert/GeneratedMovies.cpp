/*
 * Makes the movies by passing a sound's path, a picture and two gaps to PlayableMovie; both
 * builders end in SoundUnder, and unusable input comes back as null.
 */
#include "media/convert/GeneratedMovies.h"

#include "platform/Errors.h"

#include <QImage>
#include <QString>

namespace GeneratedMovies {

using platform::media::PlayableMovie;

namespace {

std::unique_ptr<PlayableMovie> SoundUnder(const TFSSpec& sound, const QImage& picture, int32_t silence,
                                          int32_t tail)
{
    if (!sound.IsValid() || silence < 0 || tail < 0)
        return nullptr;
    // kTicksPer600th is 64 bits wide, so the products below cannot overflow 32 bits: a silence of
    // 600 becomes 600 * 150 = 90000 ticks, one second.
    std::unique_ptr<PlayableMovie> movie;
    if (PlayableMovie::OpenSoundWithPicture(sound.GetPOSIXPath(), picture, silence * kTicksPer600th,
                                            tail * kTicksPer600th, movie) != kNoErr)
        return nullptr;
    return movie;
}

}  // namespace

std::unique_ptr<PlayableMovie> BuildMovieFromAudioSpec(const TFSSpec& sound, int32_t silence)
{
    // A null image stands for no picture, and without one there is no tail.
    return SoundUnder(sound, QImage(), silence, 0);
}

std::unique_ptr<PlayableMovie> BuildMovieFromAudioSpecAndGraphicsFile(const TFSSpec& sound,
                                                                      const TFSSpec& picture, int32_t silence,
                                                                      int32_t tail)
{
    if (!picture.IsValid())
        return nullptr;
    const QImage image(QString::fromStdString(picture.GetPOSIXPath()));
    // QImage reports a file it cannot read or decode as a null image, which SoundUnder would take
    // for a sound without picture.
    if (image.isNull())
        return nullptr;
    return SoundUnder(sound, image.convertToFormat(QImage::Format_RGB32), silence, tail);
}

}  // namespace GeneratedMovies
