#include "audio/sources/CCDSegmentReader.h"

#include "audio/sources/CAudioExtractor.h"
#include "audio/sources/UCDDriverPool.h"
#include "core/LException.h"
#include "platform/Errors.h"

#include <algorithm>

void CCDSegmentReader::SetSegment(const TDriver& driver, int32_t start, int32_t end)
{
    fDriver = driver;
    fStart = start;
    fEnd = std::max(start, end);
    fPosition = -1;
}

int64_t CCDSegmentReader::GetFrameCount() const
{
    return int64_t(fEnd - fStart) * CAudioReader::kFramesPerBlock;
}

int32_t CCDSegmentReader::Read(void* buffer, int32_t frames, int64_t position)
{
    if (position < 0)
        position = std::max<int64_t>(fPosition, 0);
    if (frames < 0 || position % CAudioReader::kFramesPerBlock != 0 ||
        frames % CAudioReader::kFramesPerBlock != 0)
        LException::Throw(kErrParam);
    frames = int32_t(std::clamp<int64_t>(GetFrameCount() - position, 0, frames));
    CAudioExtractor& extractor = UCDDriverPool::GetExtractor();
    const auto lock = extractor.Hold();
    if (position != fPosition || extractor.GetGeneration() != fGeneration) {
        extractor.SetDiscSegment(fDriver, fStart, fEnd);
        extractor.SeekTo(int32_t(position));
        fPosition = position;
    }
    // A failed read leaves the extractor somewhere unknown: the next read points it again.
    fGeneration = 0;
    extractor.ReadSampleFrames(static_cast<uint8_t*>(buffer), frames);
    fPosition += frames;
    fGeneration = extractor.GetGeneration();
    return frames;
}
