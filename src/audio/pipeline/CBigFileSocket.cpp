#include "audio/pipeline/CBigFileSocket.h"

#include "core/LException.h"
#include "core/types/CBigFile.h"
#include "platform/Errors.h"

#include <algorithm>

namespace {

// The file calls take 32-bit byte counts.
constexpr int64_t kLargestCall = int64_t(1) << 30;

void CheckFrameSize(int32_t frameSize)
{
    if (frameSize < 1)
        LException::Throw(kErrParam);
}

// Moves `bytes` in calls the file can take: at `offset`, or at the mark for a negative one.
template <class Call>
void InPieces(int64_t bytes, int64_t offset, Call call)
{
    int64_t done = 0;
    do {
        const auto piece = int32_t(std::min(bytes - done, kLargestCall));
        call(done, piece, offset < 0 ? offset : offset + done);
        done += piece;
    } while (done < bytes);
}

}  // namespace

CBigFilePullSocket::CBigFilePullSocket(CBigFile* file, int32_t frameSize)
    : CDataPullSocket(frameSize), fFile(file)
{
    CheckFrameSize(frameSize);
}

int32_t CBigFilePullSocket::GetFrameCount() const
{
    const int64_t frames = fFile->GetLength() / GetFrameSize();
    return frames > INT32_MAX ? kOpenLength : int32_t(frames);
}

int32_t CBigFilePullSocket::Read(void* buffer, int32_t frames, int32_t position)
{
    const int64_t frameSize = GetFrameSize();
    const bool sequential = position == kCurrentPosition;
    const int64_t length = fFile->GetLength();
    // Frames from the start of the read to the end of the file; negative past the end.
    const int64_t available =
        sequential ? (length - fFile->GetMark()) / frameSize : length / frameSize - position;
    if (frames < 0 || available < 0 || (!sequential && position < 0))
        LException::Throw(kErrParam);
    const int64_t n = std::min<int64_t>(frames, available);
    auto* out = static_cast<uint8_t*>(buffer);
    InPieces(n * frameSize, sequential ? -1 : position * frameSize,
             [&](int64_t done, int32_t count, int64_t offset) {
                 if (offset < 0)
                     fFile->ReadSome(out + done, count);
                 else
                     fFile->Read(out + done, count, offset);
             });
    return int32_t(n);
}

CBigFilePushSocket::CBigFilePushSocket(CBigFile* file, int32_t frameSize)
    : CDataPushSocket(frameSize), fFile(file)
{
    CheckFrameSize(frameSize);
}

int32_t CBigFilePushSocket::Write(const void* buffer, int32_t frames, int32_t position)
{
    const bool sequential = position == kCurrentPosition;
    if (frames < 0 || (!sequential && position < 0))
        LException::Throw(kErrParam);
    const int64_t frameSize = GetFrameSize();
    const auto* in = static_cast<const uint8_t*>(buffer);
    InPieces(frames * frameSize, sequential ? -1 : position * frameSize,
             [&](int64_t done, int32_t count, int64_t offset) {
                 if (offset < 0)
                     fFile->WriteSome(in + done, count);
                 else
                     fFile->Write(in + done, count, offset);
             });
    return 0;
}
