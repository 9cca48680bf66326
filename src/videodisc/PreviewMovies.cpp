// The movies the editors play for songs and music folders: the sound under the default audio picture.

#include "media/convert/UQTUtilsMovies.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/Errors.h"
#include "platform/media/StillMovie.h"
#include "videodisc/VeskoMediaAssetMusicFolder.h"
#include "videodisc/VeskoMediaAssetSoundFile.h"

#include <QImage>
#include <QString>

#include <algorithm>

using platform::media::MoviePiece;
using platform::media::PlayableMovie;

namespace {

// Gives a null image when there is no standard picture or it cannot be loaded; only a loaded one
// is made opaque.
QImage DefaultAudioPicture()
{
    const CFileInfo* standard = GetDefaultAudioImageInfo();
    if (!standard)
        return {};
    const QImage picture(QString::fromStdString(standard->GetFSSpec().GetPOSIXPath()));
    return picture.isNull() ? picture : platform::media::OpaquePicture(picture);
}

// Fills the path, picture and length but no pauses, which the callers set. False, with the piece
// untouched, when the song has no file information.
bool SongPiece(const VeskoMediaAssetSoundFile& song, const QImage& picture, MoviePiece& piece)
{
    const CFileInfo* sound = song.GetAudioFileInfo();
    if (!sound)
        return false;
    piece.path = sound->GetFSSpec().GetPOSIXPath();
    piece.isSound = true;
    piece.picture = picture;
    // The length the song's list shows and its disc's cell takes, read from its data.
    piece.lengthTicks = sound->GetDuration() * platform::media::kMovieTicksPerSecond / kTicksPerSecond;
    return true;
}

}  // namespace

std::unique_ptr<PlayableMovie> VeskoMediaAssetSoundFile::BuildPreviewMovie(int32_t extra,
                                                                           int64_t* duration) const
{
    // Zeroed before anything can fail, so a null result always comes with a duration of 0.
    if (duration)
        *duration = 0;
    MoviePiece piece;
    if (extra < 0 || !SongPiece(*this, DefaultAudioPicture(), piece))
        return nullptr;
    // `extra` is a count of 600ths of a second, widened to 64 bits before it is multiplied; it
    // lengthens the piece past the end of the song.
    piece.tailTicks = int64_t(extra) * UQTUtilsMovies::kTicksPer600th;
    std::unique_ptr<PlayableMovie> movie;
    if (PlayableMovie::Open({piece}, movie) != kNoErr)
        return nullptr;
    if (duration)
        *duration = movie->Duration();
    return movie;
}

std::unique_ptr<PlayableMovie> VeskoMediaAssetMusicFolder::BuildPreviewMovie(MusicFolderTimeSpec* times) const
{
    if (times)
        *times = MusicFolderTimeSpec();
    // A negative setting counts as no pause.
    const int64_t pause = int64_t(std::max(0, fSecondsBetweenSongs)) * kTicksPerSecond;
    const QImage picture = DefaultAudioPicture();
    std::vector<MoviePiece> pieces;
    // The cap also bounds how many start times are copied into `times` at the end.
    const int32_t songs = std::min(GetNumberOfItems(), kMaxSongs);
    for (int32_t position = 1; position <= songs; ++position) {
        const VeskoMediaAssetSoundFile* song = GetNthSong(position);
        MoviePiece piece;
        if (!song || !SongPiece(*song, picture, piece))
            continue;
        // Tests the pieces gathered, not the position, so that when the first song is skipped the
        // next one still starts without a pause.
        piece.leadTicks = pieces.empty() ? 0 : pause;
        pieces.push_back(std::move(piece));
    }
    if (pieces.empty())
        return nullptr;
    // The preview is built as far as it goes: a song that cannot be played ends it.
    std::unique_ptr<PlayableMovie> movie;
    for (;;) {
        // Set on every pass, because after a cut a different piece is last and has no closing
        // pause yet.
        pieces.back().tailTicks = pause;
        size_t failed = 0;
        if (PlayableMovie::Open(pieces, movie, &failed) == kNoErr)
            break;
        // With no piece before the failing one there is nothing to play. An index outside the list
        // would not shorten it, and the loop could then repeat without end.
        if (failed == 0 || failed >= pieces.size())
            return nullptr;
        // Keeps the pieces before the failing one: if piece 3 of 5 (counted from 0) fails, pieces
        // 0 to 2 are tried again. Each retry is shorter, so the loop ends.
        pieces.resize(failed);
    }
    if (times) {
        const std::vector<int64_t>& starts = movie->PieceStarts();
        times->count = int32_t(starts.size());
        std::copy(starts.begin(), starts.end(), times->times.begin());
        // The entry after the last start holds the movie's whole duration, so each song's span can
        // be read as the difference of two neighbours; `count` leaves this entry out. With three
        // starts, entries 0 to 2 are the starts and entry 3 is the end.
        times->times[size_t(times->count)] = movie->Duration();
    }
    return movie;
}
