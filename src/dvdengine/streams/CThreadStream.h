#pragma once

#include "core/threads/LXTimeStamp.h"
#include "dvdengine/Com.h"

#include <memory>

namespace dvdengine {

// Reads another stream ahead of its consumer on a thread of its own, into a bounded queue of 16 KiB
// pieces (the reader pauses at 100 queued pieces and resumes below 30). The reader thread has ended
// before a seek moves the source and before the source is released.
class CThreadStream : public TComObject<IStream, IID_IStream> {
public:
    // Holds a reference to the source and starts reading at its current place.
    explicit CThreadStream(IStream* source);

    // `Read` waits until the count is complete or the source has ended; a short read gives the source's
    // own failure when it failed (a read error is never the end of the data), else S_FALSE. A `Seek` to
    // the consumer's position keeps what is queued; any other stops the reader, seeks the source and
    // starts a new reader; origins other than 0, 1, 2 give E_INVALIDARG. Positions are the stream's
    // own, from its start, whatever the source reports of its seeks. The rest goes to the source with
    // the reader stopped, since the reader thread is the only one that touches the source while it
    // runs, and with the source put back at the consumer's position. A source that cannot be put back
    // there would hand the next reader the wrong bytes: the stream is lost, and reads and those
    // operations fail with the source's refusal (E_FAIL for a refusal that is no failure) until a seek
    // succeeds.
    DVDENGINE_ISTREAM_OPERATIONS;

    // The pieces of the read-ahead and the marks of the queue, in pieces.
    static constexpr ULONG kPieceSize = 16384;
    static constexpr size_t kHighMark = 100;
    static constexpr size_t kLowMark = 30;
    // The longest the reader waits at a time while the queue is full; a take below the low mark wakes
    // it at once.
    static constexpr LXDuration kPause = LXDuration::Milliseconds(100);
    // The longest a consumer that found the queue empty waits for the reader to get ahead.
    static constexpr LXDuration kCatchUp = LXDuration::Milliseconds(5);

protected:
    // Stops and joins the reader before the source goes.
    ~CThreadStream() override;

private:
    class ReadAhead;

    void StartReader();
    void StopReader();
    // Puts the source at `position`, the consumer's from then on; false when the source refuses, and
    // the stream is lost until a seek succeeds.
    bool MoveSourceTo(uint64_t position);
    // The same, and reads ahead from there.
    void RestartAt(uint64_t position);
    // Runs `operation(moved)` on the source with the reader stopped and the source at the consumer's
    // position; an operation that moves the source (a write, a copy) sets `moved` to the bytes it moved
    // it by, and the consumer moves with it. Then the reader reads ahead again from there.
    template <class Operation>
    HRESULT Paused(Operation&& operation);

    IStream* fSource = nullptr;
    std::unique_ptr<ReadAhead> fReader;
    uint64_t fPosition = 0;
    uint64_t fSourceSize = 0x7FFFFFFFFFFFFFFF;
    bool fSized = false;
    // S_OK, or what the source answered when it could not be put back at the consumer's position.
    HRESULT fLost = S_OK;
};

}  // namespace dvdengine
