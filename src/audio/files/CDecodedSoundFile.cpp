#include "audio/files/CDecodedSoundFile.h"

#include "audio/pipeline/BlockCache.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/threads/LXThread.h"
#include "core/types/CBigFile.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

bool HasSuffixIgnoringCase(const TFSSpec& file, const char* suffix)
{
    return file.GetName().HasSuffix(TCFString(suffix));
}

void CDecodedSoundFile::MakeChunkCache()
{
    // Only emptied: the cache is made on the first read, so that a file opened only to be tested or
    // described never needs it.
    fChunkSlots.fill(-1);
    fChunkCache.reset();
    // Whole powers of two, so that chunks still tile a reader's longer stretches.
    constexpr double kChunkRate = 48000;
    constexpr int32_t kMostTimes = 16;
    int32_t times = 1;
    while (times < kMostTimes && times * kChunkRate < GetNativeMode().mSampleRate)
        times *= 2;
    fChunkFrames = kChunkFrames * times;
}

int64_t CDecodedSoundFile::FileRead(void* buffer, int64_t count)
{
    if (fFilePosition < 0 || fFilePosition > fFileLength || count <= 0)
        return 0;
    count = std::min(count, fFileLength - fFilePosition);
    if (count > 0) {
        const int32_t read = File()->ReadAvailable(buffer, int32_t(count), fFilePosition);
        // The file was cut while it is read: it ends where it ends now, and the decoder meets that end
        // as the stream's, which it tells as one that ends early.
        if (read < count)
            fFileLength = fFilePosition + read;
        count = read;
    }
    fFilePosition += count;
    return count;
}

int64_t CDecodedSoundFile::CallbackRead(void* buffer, int64_t count) noexcept
{
    try {
        return FileRead(buffer, count);
    } catch (...) {
        LogCaught();
        if (HandlingReadError() && !fReadError)
            fReadError = std::current_exception();
        return -1;
    }
}

void CDecodedSoundFile::ThrowHeldReadError()
{
    if (std::exception_ptr held = std::exchange(fReadError, nullptr))
        std::rethrow_exception(held);
}

const uint8_t* CDecodedSoundFile::LoadNativeChunk(int64_t chunk)
{
    LXThread::Yield(nullptr);
    const size_t chunkBytes = size_t(fChunkFrames) * GetNativeMode().mBytesPerFrame;
    if (!fChunkCache) {
        // Left unset: a slot is written whole before it is read, and the slots a short file never
        // uses are never touched.
        fChunkCache.reset(new (std::nothrow) uint8_t[fChunkSlots.size() * chunkBytes]);
        if (!fChunkCache)
            LException::Throw(kErrBadFileFormat);
    }
    bool held = false;
    const int slot = PickBlockSlot(fChunkSlots, chunk, held);
    uint8_t* into = fChunkCache.get() + size_t(slot) * chunkBytes;
    if (held)
        return into;
    const int64_t frames = GetNativeFrameCount();
    const int64_t first = chunk * fChunkFrames;
    if (first >= frames) {
        std::memset(into, 0, chunkBytes);
        return into;
    }
    const auto count = int32_t(std::min<int64_t>(fChunkFrames, frames - first));
    try {
        ReadUncached(first, count, into);
    } catch (...) {
        fChunkSlots[size_t(slot)] = -1;
        throw;
    }
    std::memset(into + size_t(count) * GetNativeMode().mBytesPerFrame, 0,
                size_t(fChunkFrames - count) * GetNativeMode().mBytesPerFrame);
    return into;
}

void CDecodedSoundFile::ReadNativeFrames(int64_t firstFrame, int32_t frameCount, void* destination)
{
    const uint32_t bytes = GetNativeMode().mBytesPerFrame;
    ReadNativeBytes(static_cast<char*>(destination), int32_t(int64_t(frameCount) * bytes),
                    firstFrame * bytes);
}

void CDecodedSoundFile::ReadNativeBytes(char* destination, int32_t byteCount, int64_t position)
{
    if (position < 0 || byteCount < 0)
        LException::Throw(kErrParam);
    const int64_t chunkBytes = int64_t(fChunkFrames) * GetNativeMode().mBytesPerFrame;
    CopyFromBlocks(destination, byteCount, position, chunkBytes,
                   [this](int64_t chunk) { return LoadNativeChunk(chunk); });
}
