#include "audio/pipeline/CBigFileSocket.h"

#include "core/LException.h"
#include "core/types/CBigFile.h"
#include "platform/Errors.h"

#include <algorithm>

namespace {

// The file calls take 32-bit byte counts.
constexpr int64_t kLargestCall = int64_t(1) << 30;

void CheckArguments(const CBigFile* file, int32_t frameSize)
{
    if (!file || frameSize < 1)
        LException::Throw(kErrParam);
}

// Moves `bytes` in calls the file can take: at `offset`, or at the mark for a negative one.
void Transfer(CBigFile& file, uint8_t* data, int64_t bytes, int64_t offset, bool write)
{
    int64_t done = 0;
    do {
        const auto piece = int32_t(std::min(bytes - done, kLargestCall));
        if (offset < 0 && write)
            file.WriteSome(data + done, piece);
        else if (offset < 0)
            file.ReadSome(data + done, piece);
        else if (write)
            file.Write(data + done, piece, offset + done);
        else
            file.Read(data + done, piece, offset + done);
        done += piece;
    } while (done < bytes);
}

}  // namespace

CBigFilePullSocket::CBigFilePullSocket(CBigFile* file, int32_t frameSize)
    : CDataPullSocket(frameSize), fFile(file)
{
    CheckArguments(file, frameSize);
}

int64_t CBigFilePullSocket::GetFrameCount() const
{
    return fFile->GetLength() / GetFrameSize();
}

int32_t CBigFilePullSocket::Read(void* buffer, int32_t frames, int64_t position)
{
    const int64_t frameSize = GetFrameSize();
    const bool sequential = position == kCurrentPosition;
    const int64_t length = fFile->GetLength();
    // Frames from the start of the read to the end of the file; negative past the end.
    const int64_t left = length - fFile->GetMark();
    const int64_t available = sequential ? (left < 0 ? -1 : left / frameSize) : length / frameSize - position;
    if (frames < 0 || available < 0 || (!sequential && position < 0))
        LException::Throw(kErrParam);
    const int64_t n = std::min<int64_t>(frames, available);
    Transfer(*fFile, static_cast<uint8_t*>(buffer), n * frameSize, sequential ? -1 : position * frameSize,
             false);
    return int32_t(n);
}

CBigFilePushSocket::CBigFilePushSocket(CBigFile* file, int32_t frameSize)
    : CDataPushSocket(frameSize), fFile(file)
{
    CheckArguments(file, frameSize);
}

int32_t CBigFilePushSocket::Write(const void* buffer, int32_t frames, int64_t position)
{
    const bool sequential = position == kCurrentPosition;
    if (frames < 0 || (!sequential && position < 0))
        LException::Throw(kErrParam);
    const int64_t frameSize = GetFrameSize();
    if (!sequential && position > INT64_MAX / frameSize)
        LException::Throw(kErrParam);
    // Only read from: the file layer takes the bytes as const.
    Transfer(*fFile, static_cast<uint8_t*>(const_cast<void*>(buffer)), frames * frameSize,
             sequential ? -1 : position * frameSize, true);
    return 0;
}
