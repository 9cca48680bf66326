#include "media/convert/threads/CQTProducer.h"

#include "platform/media/MediaFile.h"

CQTProducer::CQTProducer()
{
    SetThreadName("CQTProducer");
}

CQTProducer::~CQTProducer() = default;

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
