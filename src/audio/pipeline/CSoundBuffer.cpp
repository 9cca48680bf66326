/*
 * Holds one block of frames in memory and serves it as a pull socket. The constructor fixes its
 * size and contents. Read fills whatever lies before frame 0 with silence and leaves the rest to
 * ReadBlockFrames, along with the stored read position.
 */
#include "audio/pipeline/CSoundBuffer.h"

#include "audio/pipeline/BufferQueue.h"
#include "core/LException.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cstring>
#include <new>

CSoundBuffer::CSoundBuffer(const CSoundTraits& traits, int32_t frames, const void* data, bool noClear)
    : CSoundPullSocket(traits), fFrameCount(frames)
{
    const int64_t bytes = int64_t(GetFrameSize()) * frames;
    if (frames < 0 || bytes > INT32_MAX)
        LException::Throw(kErrParam);
    // At least one byte is allocated, so a marker of no frames still has a non-null data pointer.
    fData.reset(new (std::nothrow) uint8_t[size_t(std::max<int64_t>(bytes, 1))]);
    if (!fData)
        LException::Throw(kErrNilPointer);
    if (data && bytes > 0)
        std::memcpy(fData.get(), data, size_t(bytes));
    else if (!data && !noClear)
        GetSampleType().FillWithSilence(fData.get(), int64_t(frames) * GetChannels());
}

TRackPtr<CSoundBuffer> CSoundBuffer::MakeErrorMarker(const CSoundTraits& traits, int32_t error)
{
    TRackPtr<CSoundBuffer> marker(new CSoundBuffer(traits, 0, nullptr, false));
    // An error of 0 would read as the plain end marker, so kErrAssertion takes its place.
    marker->fError = error != 0 ? error : kErrAssertion;
    return marker;
}

int32_t CSoundBuffer::Read(void* buffer, int32_t frames, int64_t position)
{
    if (frames < 0)
        LException::Throw(kErrParam);
    int64_t at = position == kCurrentPosition ? fReadPosition : position;
    int32_t silent = 0;
    if (at < 0) {
        // A read of 10 frames at -3 gives 3 silent frames, then asks for 7 from frame 0.
        silent = int32_t(std::min<int64_t>(-at, frames));
        GetSampleType().FillWithSilence(buffer, int64_t(silent) * GetChannels());
        at += silent;
    }
    auto* rest = static_cast<uint8_t*>(buffer) + int64_t(silent) * GetFrameSize();
    return silent + ReadBlockFrames(fData.get(), fFrameCount, GetFrameSize(), fReadPosition, rest,
                                    frames - silent, at);
}
