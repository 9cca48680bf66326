/*
 * Implements the in-memory source and sink, which log each request as they serve it, and the
 * numbered bytes that tests compare.
 */
#include "Recorders.h"

#include "core/LException.h"

#include <algorithm>
#include <cstring>

RecordingSource::RecordingSource(int32_t frameSize, std::vector<uint8_t> bytes, bool openLength)
    : CDataPullSocket(frameSize), fBytes(std::move(bytes)), fOpen(openLength)
{
}

int64_t RecordingSource::GetFrameCount() const
{
    ++fCountQueries;
    return fOpen ? kOpenLength : GetFrameSize() > 0 ? int64_t(fBytes.size()) / GetFrameSize() : 0;
}

int32_t RecordingSource::Read(void* buffer, int32_t frames, int64_t position)
{
    // Logged before the failure check, so a read that throws is remembered too.
    fReads.emplace_back(frames, position);
    ++fReadCount;
    const int64_t at = position == kCurrentPosition ? fPosition : position;
    if (fFailure != 0 && at + frames > fFailAtFrame)
        LException::Throw(fFailure);
    const int64_t total = int64_t(fBytes.size()) / GetFrameSize();
    // Past the end the negative remainder becomes 0, an empty read.
    const auto n = int32_t(std::max<int64_t>(0, std::min<int64_t>(frames, total - at)));
    std::memcpy(buffer, fBytes.data() + size_t(at) * GetFrameSize(), size_t(n) * GetFrameSize());
    // An explicit position also moves the running one, so a later kCurrentPosition read continues
    // after it.
    fPosition = at + n;
    return n;
}

int32_t RecordingSink::Write(const void* buffer, int32_t frames, int64_t position)
{
    fWrites.emplace_back(frames, position);
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    // Bytes are appended in order of arrival; the position is logged but does not place them.
    fBytes.insert(fBytes.end(), bytes, bytes + size_t(frames) * GetFrameSize());
    return frames;
}

std::vector<uint8_t> NumberedFrames(int32_t frames, int32_t frameSize)
{
    std::vector<uint8_t> bytes;
    // The number is cut to a byte, so frame 256 would look like frame 0.
    for (int32_t frame = 0; frame < frames; ++frame)
        bytes.insert(bytes.end(), size_t(frameSize), uint8_t(frame));
    return bytes;
}
