#pragma once

#include "audio/pipeline/CDataSocket.h"

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

// A source over bytes in memory that remembers every read it was asked for (frames, position).
class RecordingSource : public CDataPullSocket {
public:
    RecordingSource(int32_t frameSize, std::vector<uint8_t> bytes, bool openLength = false);

    int32_t Read(void* buffer, int32_t frames, int64_t position) override;
    int64_t GetFrameCount() const override;

    std::vector<std::pair<int32_t, int64_t>> fReads;
    std::atomic<int32_t> fReadCount{0};  // for other threads to watch
    mutable int fCountQueries = 0;
    // A read that reaches past frame fFailAtFrame throws fFailure, when that is not 0.
    int32_t fFailAtFrame = -1;
    int32_t fFailure = 0;

private:
    std::vector<uint8_t> fBytes;
    bool fOpen = false;
    int64_t fPosition = 0;
};

// A sink that keeps what it is given, where it is given it.
class RecordingSink : public CDataPushSocket {
public:
    explicit RecordingSink(int32_t frameSize) : CDataPushSocket(frameSize) {}

    int32_t Write(const void* buffer, int32_t frames, int64_t position) override;
    void Flush(bool final) override { fFlushes.push_back(final); }

    std::vector<uint8_t> fBytes;
    std::vector<std::pair<int32_t, int64_t>> fWrites;
    std::vector<bool> fFlushes;
};

// Frames 0, 1, 2, ... of `frameSize` bytes, each byte its frame's number.
std::vector<uint8_t> NumberedFrames(int32_t frames, int32_t frameSize);
