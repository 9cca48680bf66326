#pragma once

#include "media/convert/threads/CMediaLeafThread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform::media {
class MediaInput;
}

// The common part of the producers that decode a movie: which movie, and the stretch of it to convert
// in the movie's own time units (`timeScale` of them a second). A producer opens its own reader of the
// movie when it is initialised and closes it when it is finalised or destroyed, on whatever thread that
// happens, so nothing has to be handed to another thread for disposal.
class CQTProducer : public CMediaProducer {
public:
    CQTProducer();
    ~CQTProducer() override;

    int32_t DoWork() override;
    virtual int32_t Produce() override = 0;
    virtual void SetMovie(const std::string& movie, int32_t width, int32_t height, int64_t start,
                          int64_t duration, int64_t step);
    virtual void GetDuration(int64_t& duration, int64_t& step) const;
    virtual void EnterThreadSafeMode() {}
    virtual void ExitThreadSafeMode() {}
    virtual bool IsInThreadSafeMode() const { return fThreadSafe; }

    // Makes a reader of the movie's bytes each time the movie is opened.
    using MovieInputFactory = std::function<std::unique_ptr<platform::media::MediaInput>()>;
    // Reads the movie through inputs of `factory` (a VOB set, a byte range of a file) instead of opening
    // its path; an empty factory goes back to the path.
    void SetMovieInput(MovieInputFactory factory);

    // Movie time units a second; the video producer defaults to 100 a frame of its settings, the sound
    // producer to one a sample.
    void SetTimeScale(int64_t unitsPerSecond);
    int64_t GetTimeScale() const { return fTimeScale; }
    const std::string& GetMovie() const { return fMovie; }

    // Where the producer notes, in milliseconds of the movie, the end of a file cut off short of its
    // declared length; the least of the producers' notes stays. Without one the cut fails the pass.
    void SetCutNote(std::atomic<int64_t>* note) { fCutNote = note; }

protected:
    // Notes the cut at `seconds`; false when there is no note to take it, and the cut is a failure.
    bool NoteCut(double seconds) const;

    bool fThreadSafe = false;
    std::string fMovie;
    int64_t fStart = 0;
    int64_t fDuration = 0;
    int64_t fStep = 0;
    int64_t fTimeScale = 0;
    int32_t fWidth = 0;
    int32_t fHeight = 0;
    MovieInputFactory fInputFactory;
    std::atomic<int64_t>* fCutNote = nullptr;
};
