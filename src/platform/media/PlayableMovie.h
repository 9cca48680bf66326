#pragma once

// A movie that a window plays: a movie file, a sound file with a picture over it, or a row of such
// pieces with pauses between them. Times are ticks of the 90 kHz clock from the start. The pictures and
// the sound are decoded on a thread of the movie's own; the owner's calls only note what is wanted and
// read what that thread last published, so they never wait on decoding. The sound goes to a sound sink
// (at first the default one, MakeDefaultSoundSink); PictureChanged arrives on the owner's thread.

#include <QImage>
#include <QObject>
#include <QSize>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::media {

class SoundSink;

constexpr int64_t kMovieTicksPerSecond = 90000;
// Ticks of one frame at 25 and at 29.97 frames a second.
constexpr int32_t kPalFrameTicks = 3600;
constexpr int32_t kNtscFrameTicks = 3003;

// One piece of a composed movie. With a movie file the piece shows its pictures and plays its sound;
// with a sound file it shows `picture` (black when null) while the sound plays.
struct MoviePiece {
    std::string path;
    bool isSound = false;
    QImage picture;
    int64_t leadTicks = 0;  // silence before the piece, the picture already showing
    int64_t tailTicks = 0;  // the picture stays on this long after the piece's end
    // A sound's length where the caller has measured it from its data; 0 takes what its file says. A
    // header that claims more than the data holds then moves no later piece from its place.
    int64_t lengthTicks = 0;
};

class PlayableMovie : public QObject {
    Q_OBJECT

public:
    // kErrNotAMovie, kErrNoSound, or the open error of the first piece that fails, whose index goes to
    // `failedPiece`; kErrParam for no pieces.
    static int32_t Open(std::vector<MoviePiece> pieces, std::unique_ptr<PlayableMovie>& movie,
                        size_t* failedPiece = nullptr);
    static int32_t OpenMovieFile(const std::string& path, std::unique_ptr<PlayableMovie>& movie);
    static int32_t OpenSoundWithPicture(const std::string& sound, const QImage& picture, int64_t leadTicks,
                                        int64_t tailTicks, std::unique_ptr<PlayableMovie>& movie);
    ~PlayableMovie() override;

    // As the pieces declared it, until the last piece's sound is found to end sooner.
    int64_t Duration() const;
    // Where each piece's own pictures or sound begin (after its lead).
    const std::vector<int64_t>& PieceStarts() const { return fPieceStarts; }
    // 2500 for a movie of 25 (or 50) frames a second, 30000 for other movies, the sound's rate for
    // pieces of sound only.
    int32_t TimeScale() const { return fTimeScale; }
    bool IsPal() const { return fTimeScale == 2500; }
    int32_t FrameDuration() const { return IsPal() ? kPalFrameTicks : kNtscFrameTicks; }
    // The picture's size as it is shown (square pixels, upright).
    QSize NaturalSize() const { return fNaturalSize; }

    // At a rate above 0 (1 normal speed; sound is heard at normal speed only). From the end it starts
    // again at the beginning.
    void Play(double rate = 1.0);
    void Pause();
    bool IsPlaying() const;
    double Rate() const;
    // Playback stops by itself at the end.
    bool IsDone() const;
    // Clamped to the movie; the picture follows shortly.
    void Seek(int64_t ticks);
    int64_t CurrentTime() const;

    // The picture last decoded, null before the first. With `waitMs`, waits that long at most for the
    // picture of the current time when it is not there yet.
    QImage CurrentPicture(int32_t waitMs = 0) const;
    // The time of that picture.
    int64_t CurrentPictureTime() const;

    void SetSoundSink(std::unique_ptr<SoundSink> sink);

    struct Engine;

Q_SIGNALS:
    void PictureChanged();

private:
    PlayableMovie();

    std::unique_ptr<Engine> fEngine;
    std::vector<int64_t> fPieceStarts;
    int32_t fTimeScale = 30000;
    QSize fNaturalSize;
};

}  // namespace platform::media
