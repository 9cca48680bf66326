/*
 * Reads source frames into a buffer, runs them through a converter and hands out the result in the
 * socket's own sample type. MakeConverterAndBuffer picks the route for the current source; with no
 * converter, Read forwards straight to the source. It runs again whenever ChangeSoundSource swaps
 * the source, because both converter and buffer depend on the source's type.
 */
#include "audio/pipeline/CSoundConverterInputSocket.h"

#include "core/LException.h"
#include "platform/Errors.h"

CSoundConverterInputSocket::CSoundConverterInputSocket(const TRackPtr<CSoundPullSocket>& source,
                                                       const CSampleType& type,
                                                       const TRackPtr<CSampleFunnel::Filter>& filter,
                                                       int32_t bufferFrames)
    : CSoundPullSocket(
          CSoundTraits(type, source ? source->GetChannels() : 0, source ? source->GetSampleRate() : 0)),
      fBufferFrames(bufferFrames), fSource(source), fFilter(filter)
{
    if (!fSource || bufferFrames < 1)
        LException::Throw(kErrParam);
    MakeConverterAndBuffer();
}

void CSoundConverterInputSocket::MakeConverterAndBuffer()
{
    fBuffer = {};
    if (fSource->GetSampleType() == GetSampleType() && !fFilter) {
        fConverter.reset();
        return;
    }
    fConverter = MakeAnyConverter(fSource->GetSampleType(), GetSampleType(), fSource->GetChannels(), fFilter);
    // Without a funnel the frames would pass unconverted into a buffer sized for another type.
    if (!fConverter) {
        // With equal types the source's frames already fit the caller's buffer, so they may pass
        // through as they are.
        if (fSource->GetSampleType() != GetSampleType())
            LException::Throw(kErrParam);
        return;
    }
    fBuffer.resize(size_t(fBufferFrames) * size_t(fSource->GetFrameSize()));
}

int32_t CSoundConverterInputSocket::Read(void* buffer, int32_t frames, int64_t position)
{
    if (!fConverter)
        return fSource->ReadBounded(buffer, frames, position);
    if (frames <= 0)
        return 0;
    int32_t remaining = frames;
    int64_t cursor = position;
    auto* output = static_cast<uint8_t*>(buffer);
    const int channels = fSource->GetChannels();
    while (remaining > 0) {
        const int32_t chunk = std::min(fBufferFrames, remaining);
        const int32_t got = fSource->ReadBounded(fBuffer.data(), chunk, cursor);
        // The funnel counts samples, not frames: 1000 stereo frames are 2000 samples.
        fConverter->FunnelBuffer(output, fBuffer.data(), got * channels);
        if (cursor != kCurrentPosition)
            cursor += got;
        // Output advances by this socket's frame size, which can differ from the source's: 16-bit
        // stereo takes 4 bytes in, float stereo 8 bytes out.
        output += int64_t(got) * GetFrameSize();
        remaining -= got;
        if (got < chunk)
            break;
    }
    return frames - remaining;
}

bool CSoundConverterInputSocket::ChangeSoundSource(const TRackPtr<CSoundPullSocket>& source)
{
    if (!source || source->GetChannels() != GetChannels() || source->GetSampleRate() != GetSampleRate())
        return false;
    TRackPtr<CSoundPullSocket> previous = std::exchange(fSource, source);
    try {
        MakeConverterAndBuffer();
    } catch (...) {
        // A failed rebuild has already emptied the buffer, so converter and buffer are made again
        // for the restored source before the exception goes on.
        fSource = previous;
        MakeConverterAndBuffer();
        throw;
    }
    return true;
}
