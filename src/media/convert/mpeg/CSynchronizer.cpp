/*
 * Keeps a mux clock and a real clock for two streams and reports how far they have moved apart
 * since synchronizing began. Callers set or advance the clocks, call StartSynchronizing once both
 * hold their starting values, then read GetDriftTime, which is positive when real time is ahead.
 */
#include "media/convert/mpeg/CSynchronizer.h"

CSynchronizer::CSynchronizer(LXSharedQueue* first, LXSharedQueue* second)
    : fFirstQueue(first), fSecondQueue(second)
{
}

CSynchronizer::~CSynchronizer() = default;

CSynchronizer::Stream* CSynchronizer::At(int32_t index)
{
    return index >= 0 && index < kStreams ? &fStreams[size_t(index)] : nullptr;
}

const CSynchronizer::Stream* CSynchronizer::At(int32_t index) const
{
    return index >= 0 && index < kStreams ? &fStreams[size_t(index)] : nullptr;
}

void CSynchronizer::SetMuxTime(int32_t index, Int64 t)
{
    if (Stream* s = At(index))
        s->muxTime = t;
}

void CSynchronizer::AddMuxTime(int32_t index, Int64 d)
{
    if (Stream* s = At(index))
        s->muxTime += d;
}

void CSynchronizer::SetRealTime(int32_t index, Int64 t)
{
    if (Stream* s = At(index)) {
        // Taken before realTime is overwritten, so lastDrift holds the drift as it stood at the
        // previous report.
        s->lastDrift = GetDriftTime(index);
        s->realTime = t;
    }
}

void CSynchronizer::AddRealTime(int32_t index, Int64 d)
{
    if (Stream* s = At(index))
        s->realTime += d;
}

void CSynchronizer::StartSynchronizing(int32_t index)
{
    if (Stream* s = At(index)) {
        // GetDriftTime subtracts startDrift, so it is zeroed first to get the raw difference: real
        // 5000 and mux 4200 store 800, and the drift then reads 0.
        s->startDrift = 0;
        s->startDrift = GetDriftTime(index);
        s->synchronizing = true;
    }
}

bool CSynchronizer::DoSynchronizing(int32_t index) const
{
    const Stream* s = At(index);
    return s && s->synchronizing;
}

Int64 CSynchronizer::GetMuxTime(int32_t index) const
{
    const Stream* s = At(index);
    return s ? s->muxTime : 0;
}

Int64 CSynchronizer::GetRealTime(int32_t index) const
{
    const Stream* s = At(index);
    return s ? s->realTime : 0;
}

Int64 CSynchronizer::GetDriftTime(int32_t index) const
{
    const Stream* s = At(index);
    return s ? s->realTime - s->muxTime - s->startDrift : 0;
}
