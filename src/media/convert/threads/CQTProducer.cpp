/*
 * Holds the movie, the stretch and the time scale that a derived producer works from, and runs its
 * Produce between the two thread-safe-mode hooks. The setters only store their values, so what
 * Initialize reads has to be set before it.
 */
#include "media/convert/threads/CQTProducer.h"

#include "platform/Log.h"
#include "platform/media/MediaFile.h"

#include <string>

CQTProducer::CQTProducer()
{
    SetThreadName("CQTProducer");
}

CQTProducer::~CQTProducer() = default;

bool CQTProducer::NoteCut(double seconds) const
{
    if (fCutNote == nullptr)
        return false;
    platform::Log(fMovie + " ends early, at " + std::to_string(seconds) + " s: converted as far as it goes");
    const auto at = int64_t(seconds * 1000);
    int64_t noted = fCutNote->load();
    // A negative note means none yet; a failed exchange reloads noted, so the test repeats against
    // the other producer's value. With 5000 noted, 4.5 s stores 4500 and 6 s changes nothing.
    while ((noted < 0 || at < noted) && !fCutNote->compare_exchange_weak(noted, at)) {
    }
    return true;
}

int32_t CQTProducer::DoWork()
{
    EnterThreadSafeMode();
    const int32_t result = Produce();
    ExitThreadSafeMode();
    return result;
}

void CQTProducer::SetMovie(const std::string& movie, int32_t width, int32_t height, int64_t start,
                           int64_t duration, int64_t step)
{
    fMovie = movie;
    fWidth = width;
    fHeight = height;
    fStart = start;
    fDuration = duration;
    fStep = step;
}

void CQTProducer::GetDuration(int64_t& duration, int64_t& step) const
{
    duration = fDuration;
    step = fStep;
}

void CQTProducer::SetTimeScale(int64_t unitsPerSecond)
{
    fTimeScale = unitsPerSecond;
}

void CQTProducer::SetMovieInput(MovieInputFactory factory)
{
    fInputFactory = std::move(factory);
}
