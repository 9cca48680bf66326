#include "platform/media/PlayableMovie.h"

#include "platform/Errors.h"
#include "platform/media/MovieFrames.h"
#include "platform/media/SoundSink.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace platform::media {

namespace {

using Clock = std::chrono::steady_clock;

// Every piece's sound is brought to one rate and layout, so that a row of pieces is one run of sound.
constexpr int32_t kSoundRate = 48000;
constexpr int32_t kSoundChannels = 2;
// How far the sound is sent ahead of the clock, and the most sent at once.
constexpr int64_t kSoundLeadTicks = kMovieTicksPerSecond / 6;
constexpr int64_t kSoundBlockFrames = kSoundRate / 10;
// How often the decoding thread looks at the clock when nothing wakes it.
constexpr std::chrono::milliseconds kTick{10};

int64_t TicksToSoundFrames(int64_t ticks)
{
    return ticks * kSoundRate / kMovieTicksPerSecond;
}

int64_t SoundFramesToTicks(int64_t frames)
{
    return frames * kMovieTicksPerSecond / kSoundRate;
}

bool IsPalRate(double rate)
{
    return std::abs(rate - 25) < 0.5 || std::abs(rate - 50) < 0.5;
}

struct Piece {
    MoviePiece spec;
    std::unique_ptr<MovieFrames> frames;
    std::unique_ptr<MoviePcm> pcm;
    int64_t start = 0;         // where the lead begins
    int64_t contentStart = 0;  // where the pictures or the sound begin
    int64_t contentTicks = 0;
    int64_t end = 0;  // after the tail
};

int32_t OpenPiece(Piece& piece)
{
    const MoviePiece& spec = piece.spec;
    if (spec.leadTicks < 0 || spec.tailTicks < 0)
        return kErrParam;
    int32_t result = kNoErr;
    if (!spec.isSound) {
        result = MovieFrames::Open(spec.path, piece.frames);
        if (result != kNoErr)
            return result;
        const MovieVideoInfo& info = piece.frames->Info();
        double seconds = info.durationSeconds;
        if (seconds <= 0 && info.frameRate > 0)
            seconds = double(info.frameCount) / info.frameRate;
        piece.contentTicks = int64_t(std::llround(seconds * kMovieTicksPerSecond));
        // A movie without sound is shown in silence.
        if (MoviePcm::Open(spec.path, kSoundRate, kSoundChannels, piece.pcm) != kNoErr)
            piece.pcm.reset();
    } else {
        result = MoviePcm::Open(spec.path, kSoundRate, kSoundChannels, piece.pcm);
        if (result != kNoErr)
            return result;
        piece.contentTicks =
            spec.lengthTicks > 0 ? spec.lengthTicks : SoundFramesToTicks(piece.pcm->Frames());
    }
    if (piece.contentTicks <= 0 && piece.pcm)
        piece.contentTicks = SoundFramesToTicks(piece.pcm->Frames());
    return piece.contentTicks > 0 ? kNoErr : kErrNotAMovie;
}

}  // namespace

struct PlayableMovie::Engine {
    PlayableMovie* owner = nullptr;
    std::vector<Piece> pieces;  // the decoding thread's alone once it runs
    int64_t duration = 0;
    int64_t frameTicks = kNtscFrameTicks;
    QSize pictureSize;

    // What the owner asks for and what the decoding thread publishes, under `lock`.
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    bool stopping = false;
    bool playing = false;
    double rate = 1.0;
    int64_t anchor = 0;  // the time at anchorAt
    Clock::time_point anchorAt;
    uint64_t generation = 0;  // counts seeks and starts
    std::unique_ptr<SoundSink> newSink;
    bool sinkChanged = false;
    QImage picture;
    int64_t pictureTime = -1;

    // The decoding thread's own.
    std::unique_ptr<QThread> thread;
    std::unique_ptr<SoundSink> sink;
    int64_t shownFrame = -1;
    uint64_t shownGeneration = ~uint64_t(0);
    uint64_t soundGeneration = ~uint64_t(0);
    int64_t soundFrame = 0;  // the next one sent
    bool soundRunning = false;
    // Where the last piece's sound really ends, when its data ended before the length its header gave
    // (a header that lies, a file cut short); -1 while not known. The decoding thread's alone.
    int64_t dataEnd = -1;
    std::vector<int16_t> samples;
    std::vector<uint8_t> bigEndian;

    int64_t TimeLocked(Clock::time_point now) const
    {
        if (!playing)
            return anchor;
        const double elapsed = std::chrono::duration<double>(now - anchorAt).count();
        const int64_t t = anchor + int64_t(elapsed * rate * kMovieTicksPerSecond);
        return std::clamp<int64_t>(t, 0, duration);
    }

    void Run();
    void Step();
    void ShowPicture(int64_t t, uint64_t gen);
    void SendSound(int64_t t, int64_t from, uint64_t gen);
    void RenderSound(int64_t frame, int64_t count);
    const Piece* PieceAt(int64_t t) const;
};

const Piece* PlayableMovie::Engine::PieceAt(int64_t t) const
{
    for (const Piece& piece : pieces)
        if (t < piece.end)
            return &piece;
    return pieces.empty() ? nullptr : &pieces.back();
}

void PlayableMovie::Engine::Run()
{
    for (;;) {
        {
            std::unique_lock guard(lock);
            changed.wait_for(guard, kTick);
            if (stopping)
                break;
        }
        Step();
        // A device sink may want the thread's events (its stream's notices).
        QCoreApplication::processEvents();
    }
    if (sink)
        sink->Halt();
    sink.reset();
    pieces.clear();
}

void PlayableMovie::Engine::Step()
{
    int64_t t = 0;
    int64_t from = 0;  // where the clock last started
    uint64_t gen = 0;
    bool isPlaying = false;
    bool normalSpeed = false;
    bool ended = false;
    {
        const std::lock_guard guard(lock);
        if (sinkChanged) {
            if (sink)
                sink->Halt();
            sink = std::move(newSink);
            sinkChanged = false;
            soundRunning = false;
        }
        // The sound ended before its header said: the movie ends there, not after a silence without end.
        if (dataEnd >= 0 && dataEnd < duration) {
            duration = dataEnd;
            anchor = std::min(anchor, duration);
        }
        t = TimeLocked(Clock::now());
        from = anchor;
        if (playing && t >= duration) {
            playing = false;
            anchor = duration;
            ended = true;
        }
        isPlaying = playing;
        normalSpeed = std::abs(rate - 1.0) < 1e-6;
        gen = generation;
    }
    ShowPicture(t, gen);
    // The last picture came before the end, and sound alone has none: the end is told by itself.
    if (ended)
        Q_EMIT owner->PictureChanged();
    if (isPlaying && normalSpeed) {
        SendSound(t, from, gen);
    } else if (soundRunning) {
        if (sink)
            sink->Halt();
        soundRunning = false;
    }
}

void PlayableMovie::Engine::ShowPicture(int64_t t, uint64_t gen)
{
    const int64_t shown = std::min(t, std::max<int64_t>(0, duration - 1));
    const int64_t frame = shown / frameTicks;
    if (frame == shownFrame && gen == shownGeneration)
        return;
    shownFrame = frame;
    shownGeneration = gen;
    QImage image;
    if (const Piece* piece = PieceAt(shown)) {
        if (piece->frames) {
            const int64_t within =
                std::clamp<int64_t>(shown - piece->contentStart, 0, piece->contentTicks - 1);
            if (piece->frames->PictureAt(double(within) / kMovieTicksPerSecond, image) != kNoErr)
                image = QImage();
        } else {
            image = piece->spec.picture;
        }
    }
    if (image.isNull()) {
        image = QImage(pictureSize.isEmpty() ? QSize(720, 480) : pictureSize, QImage::Format_RGB32);
        image.fill(Qt::black);
    }
    {
        const std::lock_guard guard(lock);
        picture = image;
        pictureTime = shown;
    }
    changed.notify_all();
    Q_EMIT owner->PictureChanged();
}

void PlayableMovie::Engine::SendSound(int64_t t, int64_t from, uint64_t gen)
{
    if (gen != soundGeneration || !soundRunning) {
        if (sink && soundRunning)
            sink->Halt();
        soundGeneration = gen;
        // The sound starts where the clock did: by the time the thread first looks, the clock is a tick
        // or so past it, and starting there cut off the sound's first 10 ms.
        soundFrame = TicksToSoundFrames(from <= t && t - from < kSoundLeadTicks ? from : t);
        soundRunning = true;
    }
    const int64_t until = TicksToSoundFrames(std::min(duration, t + kSoundLeadTicks));
    while (soundFrame < until) {
        const int64_t count = std::min(until - soundFrame, kSoundBlockFrames);
        RenderSound(soundFrame, count);
        if (sink)
            sink->Write(samples, kSoundRate, kSoundChannels);
        soundFrame += count;
    }
}

// The sound of [frame, frame + count) into `samples`: the pieces' sound where they have some, silence
// in the leads, the tails and the gaps.
void PlayableMovie::Engine::RenderSound(int64_t frame, int64_t count)
{
    samples.assign(size_t(count * kSoundChannels), 0);
    for (Piece& piece : pieces) {
        if (!piece.pcm)
            continue;
        const int64_t first = TicksToSoundFrames(piece.contentStart);
        const int64_t last = first + TicksToSoundFrames(piece.contentTicks);
        const int64_t from = std::max(frame, first);
        const int64_t to = std::min(frame + count, last);
        if (from >= to)
            continue;
        bigEndian.resize(size_t((to - from) * kSoundChannels * 2));
        const int32_t got = piece.pcm->Read(from - first, bigEndian);
        // The data of the last piece ends here, short of its declared length: so does the movie. An
        // earlier piece's is heard as silence up to the next one, whose place is fixed.
        if (got >= 0 && got < to - from && &piece == &pieces.back())
            dataEnd = SoundFramesToTicks(from + got) + piece.spec.tailTicks;
        if (got <= 0)
            continue;
        int16_t* out = samples.data() + (from - frame) * kSoundChannels;
        const int64_t values = std::min<int64_t>(int64_t(got) * kSoundChannels, (to - from) * kSoundChannels);
        for (int64_t i = 0; i < values; ++i)
            out[i] = int16_t(uint16_t(bigEndian[size_t(2 * i)] << 8 | bigEndian[size_t(2 * i + 1)]));
    }
}

PlayableMovie::PlayableMovie() : fEngine(std::make_unique<Engine>()) {}

PlayableMovie::~PlayableMovie()
{
    if (fEngine->thread) {
        {
            const std::lock_guard guard(fEngine->lock);
            fEngine->stopping = true;
        }
        fEngine->changed.notify_all();
        fEngine->thread->wait();
    }
}

int32_t PlayableMovie::Open(std::vector<MoviePiece> pieces, std::unique_ptr<PlayableMovie>& movie,
                            size_t* failedPiece)
{
    movie.reset();
    if (pieces.empty())
        return kErrParam;
    std::unique_ptr<PlayableMovie> made(new PlayableMovie());
    Engine& engine = *made->fEngine;
    engine.owner = made.get();
    int64_t at = 0;
    bool hasMovie = false;
    bool pal = false;
    for (MoviePiece& spec : pieces) {
        Piece piece;
        piece.spec = std::move(spec);
        const int32_t result = OpenPiece(piece);
        if (result != kNoErr) {
            if (failedPiece)
                *failedPiece = engine.pieces.size();
            return result;
        }
        piece.start = at;
        piece.contentStart = at + piece.spec.leadTicks;
        piece.end = piece.contentStart + piece.contentTicks + piece.spec.tailTicks;
        at = piece.end;
        QSize size;
        if (piece.frames) {
            const MovieVideoInfo& info = piece.frames->Info();
            const int width = std::max(1, int(std::lround(info.width * info.pixelAspect)));
            const bool turned = info.rotation == 90 || info.rotation == 270;
            size = turned ? QSize(info.height, width) : QSize(width, info.height);
            if (!hasMovie)
                pal = IsPalRate(info.frameRate);
            hasMovie = true;
        } else {
            size = piece.spec.picture.size();
        }
        if (made->fNaturalSize.isEmpty())
            made->fNaturalSize = size;
        made->fPieceStarts.push_back(piece.contentStart);
        engine.pieces.push_back(std::move(piece));
    }
    engine.duration = at;
    made->fTimeScale = hasMovie ? (pal ? 2500 : 30000) : kSoundRate;
    engine.frameTicks = made->FrameDuration();
    engine.pictureSize = made->fNaturalSize;
    engine.sink = MakeDefaultSoundSink();
    engine.thread.reset(QThread::create([&engine] { engine.Run(); }));
    engine.thread->start();
    movie = std::move(made);
    return kNoErr;
}

int32_t PlayableMovie::OpenMovieFile(const std::string& path, std::unique_ptr<PlayableMovie>& movie)
{
    MoviePiece piece;
    piece.path = path;
    return Open({piece}, movie);
}

int32_t PlayableMovie::OpenSoundWithPicture(const std::string& sound, const QImage& picture,
                                            int64_t leadTicks, int64_t tailTicks,
                                            std::unique_ptr<PlayableMovie>& movie)
{
    MoviePiece piece;
    piece.path = sound;
    piece.isSound = true;
    piece.picture = picture;
    piece.leadTicks = leadTicks;
    piece.tailTicks = tailTicks;
    return Open({piece}, movie);
}

void PlayableMovie::Play(double rate)
{
    if (!(rate > 0))
        return;
    {
        const std::lock_guard guard(fEngine->lock);
        Engine& e = *fEngine;
        const Clock::time_point now = Clock::now();
        e.anchor = e.TimeLocked(now);
        if (e.anchor >= e.duration)
            e.anchor = 0;
        e.anchorAt = now;
        e.rate = rate;
        e.playing = true;
        ++e.generation;
    }
    fEngine->changed.notify_all();
}

void PlayableMovie::Pause()
{
    {
        const std::lock_guard guard(fEngine->lock);
        fEngine->anchor = fEngine->TimeLocked(Clock::now());
        fEngine->playing = false;
    }
    fEngine->changed.notify_all();
}

bool PlayableMovie::IsPlaying() const
{
    const std::lock_guard guard(fEngine->lock);
    return fEngine->playing && fEngine->TimeLocked(Clock::now()) < fEngine->duration;
}

double PlayableMovie::Rate() const
{
    return IsPlaying() ? fEngine->rate : 0.0;
}

bool PlayableMovie::IsDone() const
{
    const std::lock_guard guard(fEngine->lock);
    return fEngine->TimeLocked(Clock::now()) >= fEngine->duration;
}

int64_t PlayableMovie::Duration() const
{
    const std::lock_guard guard(fEngine->lock);
    return fEngine->duration;
}

void PlayableMovie::Seek(int64_t ticks)
{
    {
        const std::lock_guard guard(fEngine->lock);
        fEngine->anchor = std::clamp<int64_t>(ticks, 0, fEngine->duration);
        fEngine->anchorAt = Clock::now();
        ++fEngine->generation;
    }
    fEngine->changed.notify_all();
}

int64_t PlayableMovie::CurrentTime() const
{
    const std::lock_guard guard(fEngine->lock);
    return fEngine->TimeLocked(Clock::now());
}

QImage PlayableMovie::CurrentPicture(int32_t waitMs) const
{
    std::unique_lock guard(fEngine->lock);
    const Engine& e = *fEngine;
    if (waitMs > 0) {
        const auto isCurrent = [&e] {
            const int64_t t = std::min(e.TimeLocked(Clock::now()), std::max<int64_t>(0, e.duration - 1));
            return e.pictureTime >= 0 && e.pictureTime / e.frameTicks == t / e.frameTicks;
        };
        e.changed.wait_for(guard, std::chrono::milliseconds(waitMs), isCurrent);
    }
    return e.picture;
}

int64_t PlayableMovie::CurrentPictureTime() const
{
    const std::lock_guard guard(fEngine->lock);
    return fEngine->pictureTime;
}

void PlayableMovie::SetSoundSink(std::unique_ptr<SoundSink> sink)
{
    {
        const std::lock_guard guard(fEngine->lock);
        fEngine->newSink = std::move(sink);
        fEngine->sinkChanged = true;
    }
    fEngine->changed.notify_all();
}

}  // namespace platform::media
