#include "audio/pipeline/CBlockAlignmentSocket.h"

#include "core/LException.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cstring>
#include <new>

CBlockAlignmentSocket::CBlockAlignmentSocket(const TRackPtr<CDataPullSocket>& source, int32_t framesPerBlock)
    : CDataPullSocket(source ? source->GetFrameSize() : 0), fSource(source), fFramesPerBlock(framesPerBlock)
{
    const int64_t bytes = int64_t(framesPerBlock) * GetFrameSize();
    if (!source || framesPerBlock < 1 || GetFrameSize() < 1 || bytes > INT32_MAX)
        LException::Throw(kErrParam);
    fCache.reset(new (std::nothrow) uint8_t[size_t(bytes)]);
    if (!fCache)
        LException::Throw(kErrNilPointer);
}

int32_t CBlockAlignmentSocket::ReadSource(void* buffer, int32_t frames, int64_t position)
{
    const int32_t delivered = fSource->Read(buffer, frames, position);
    if (delivered < 0 || delivered > frames)
        LException::Throw(kErrParam);
    return delivered;
}

int32_t CBlockAlignmentSocket::Read(void* buffer, int32_t frames, int64_t position)
{
    const int64_t start = position == kCurrentPosition ? fPosition : position;
    if (start < 0 || frames < 0 || start > INT64_MAX - frames)
        LException::Throw(kErrParam);
    const int64_t end = start + frames;
    const int64_t frameSize = GetFrameSize();
    const int32_t block = fFramesPerBlock;
    auto* out = static_cast<uint8_t*>(buffer);
    auto at = [&](int64_t frame) { return out + (frame - start) * frameSize; };
    int64_t cursor = start;
    bool sourceEnded = false;
    while (cursor < end) {
        if (fCachedStart <= cursor && cursor < fCachedEnd) {
            const int64_t n = std::min(fCachedEnd - cursor, end - cursor);
            std::memcpy(at(cursor), fCache.get() + (cursor - fCachedStart) * frameSize,
                        size_t(n * frameSize));
            cursor += n;
        }
        if (sourceEnded)
            break;
        const int64_t blocks = (end - cursor) / block;
        if (cursor % block == 0 && blocks > 0) {
            const auto asked = int32_t(blocks * block);
            const int32_t delivered = ReadSource(at(cursor), asked, cursor);
            cursor += delivered;
            if (delivered < asked)
                break;
        }
        if (cursor >= end)
            break;
        const int64_t blockStart = cursor - cursor % block;
        const int32_t delivered = ReadSource(fCache.get(), block, blockStart);
        fCachedStart = blockStart;
        fCachedEnd = std::min(blockStart, INT64_MAX - delivered) + delivered;
        sourceEnded = delivered < block;
    }
    fPosition = cursor;
    return int32_t(cursor - start);
}
