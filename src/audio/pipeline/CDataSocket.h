#pragma once

#include "core/types/CRack.h"

#include <cstdint>

class CDataPushSocket;

// A stream endpoint that carries frames: fixed-size groups of bytes (1 for a byte stream, sample size
// times channels for sound). Positions and frame counts of a stream are 64-bit,
// since a byte stream may pass 2 GiB; the frames of one call are bounded by memory and stay 32-bit. Sockets
// are shared through TRackPtr and take no locks: one thread drives a socket graph at a time.
class CDataSocket : public virtual CRack {
public:
    // As a frame count: a length that is known only when a read comes back short. As a position: the
    // socket's current position, right after the previous access.
    static constexpr int64_t kOpenLength = -2147483647;
    static constexpr int64_t kCurrentPosition = -2147483647;

    // Watches a transfer: told the frames of every chunk written to the sink. It stops the transfer by
    // throwing.
    class Progress {
    public:
        virtual ~Progress() = default;
        virtual void ReportFrames(int32_t frames) = 0;
    };

    explicit CDataSocket(int32_t frameSize) : fFrameSize(frameSize) {}
    CDataSocket(const CDataSocket& other) : CRack(other), fFrameSize(other.fFrameSize) {}
    ~CDataSocket() override = default;

    int32_t GetFrameSize() const { return fFrameSize; }

    // Throws an LException with the code unless it is 0.
    static void ThrowError(int32_t code);

protected:
    // For sockets whose frame follows their format.
    void SetFrameSize(int32_t frameSize) { fFrameSize = frameSize; }

private:
    int32_t fFrameSize = 0;
};

// A source: its consumer asks it for frames.
class CDataPullSocket : public CDataSocket {
public:
    explicit CDataPullSocket(int32_t frameSize) : CDataSocket(frameSize) {}
    CDataPullSocket(const CDataPullSocket& other) : CRack(other), CDataSocket(other) {}

    // Copies up to `frames` frames at `position` (or kCurrentPosition) into `buffer` and answers how many
    // it delivered; fewer than asked means that the data has ended. A failure is thrown, never reported
    // as a short read. Afterwards the current position follows the last frame delivered.
    virtual int32_t Read(void* buffer, int32_t frames, int64_t position) = 0;
    // `Read`, held to its contract: a source that claims more frames than asked, or fewer than none,
    // would have its consumer read past the buffer, and is a failed assertion.
    int32_t ReadBounded(void* buffer, int32_t frames, int64_t position);
    // The frames in all, or kOpenLength.
    virtual int64_t GetFrameCount() const = 0;

    // Copies the whole source into `sink` in chunks of `bufferBytes` (rounded up to whole frames), then
    // flushes the sink with false. A frame size that differs from the sink's, a frame size or buffer
    // size below 1, or no sink: -50 before any data moves.
    virtual void PushDataTo(const TRackPtr<CDataPushSocket>& sink, int32_t bufferBytes, Progress* progress);
    // Copies `frames` frames from `position` (or sequentially) and answers how many were moved; flushes
    // the sink with false.
    virtual int64_t PushSomeDataTo(const TRackPtr<CDataPushSocket>& sink, int64_t frames, int64_t position,
                                   int32_t bufferBytes, Progress* progress);
};

// A sink: its producer hands it frames.
class CDataPushSocket : public CDataSocket {
public:
    explicit CDataPushSocket(int32_t frameSize) : CDataSocket(frameSize) {}
    CDataPushSocket(const CDataPushSocket& other) : CRack(other), CDataSocket(other) {}

    // Takes `frames` frames from `buffer` at `position` (or kCurrentPosition). A sink that takes data
    // only in order refuses another position with -50.
    virtual int32_t Write(const void* buffer, int32_t frames, int64_t position) = 0;
    // Moves up to `frames` frames of `source` at `position` into the sink and answers how many the source
    // delivered (fewer means that its data has ended). The transfers move every chunk so: by default the
    // source reads into `scratch`, room for `frames` frames, and the sink writes that; a sink that keeps
    // what it is given has the source read straight into memory of its own, a copy less per chunk.
    virtual int32_t WriteFrom(CDataPullSocket& source, int32_t frames, int64_t position, void* scratch);
    // False at the end of every transfer; true once, at the end of the stream, when a sink that holds
    // back a partial unit completes it. Sinks over sinks pass the flag on.
    virtual void Flush(bool final);
};
