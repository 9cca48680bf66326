#pragma once

#include <cstdint>

// Progress reports of the media threads. Threads call it from their own worker threads, in
// parallel: an implementation keeps what it is told in atomics or under a lock. The base does nothing.
class CMediaEncoderProgressHandler {
public:
    virtual ~CMediaEncoderProgressHandler() = default;
    virtual int32_t Initialize() { return 0; }
    virtual int32_t Finalize() { return 0; }
    virtual void EncodingStarted() {}
    virtual void EncodingFinished() {}
    // `current` out of `total`, in the unit the reporting thread works in (bytes, frames, samples).
    virtual int32_t ProgressChanged(int64_t current, int64_t total);
};
