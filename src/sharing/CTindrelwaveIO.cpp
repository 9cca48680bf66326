/*
 * Carries a session's bytes between threads and over the socket. The queue hands sector buffers to
 * the session, while ReadExactly and WriteAll turn the socket's results into the exceptions that
 * the wire code expects. One object is both the socket thread and the wire's channel.
 */
#include "sharing/CTindrelwaveIO.h"

#include "core/LException.h"
#include "platform/Errors.h"

CTindrelwaveBufferQueue::Buffer::Buffer(int32_t length, const uint8_t* source)
{
    // Returning here keeps a negative length from becoming a huge size_t below.
    if (length <= 0)
        return;
    // Without a source the buffer gets its full length in zero bytes, for the caller to fill.
    if (source)
        fBytes.assign(source, source + length);
    else
        fBytes.resize(size_t(length));
}

CTindrelwaveBufferQueue::CTindrelwaveBufferQueue() : fQueue(nullptr, true) {}

void CTindrelwaveBufferQueue::Put(BufferPtr buffer)
{
    fQueue.Put(std::move(buffer));
}

CTindrelwaveBufferQueue::BufferPtr CTindrelwaveBufferQueue::Get(const LXTimeStamp& deadline)
{
    return fQueue.Get(deadline);
}

int32_t CTindrelwaveBufferQueue::GetSize() const
{
    return fQueue.GetSize();
}

void CTindrelwaveBufferQueue::Empty()
{
    // The sNever deadline makes Get answer null at once when nothing is waiting, which ends the
    // loop.
    while (fQueue.Get(LXTimeStamp::sNever)) {
    }
}

// ByteChannel precedes the wire in the list of bases, so it is already constructed when the wire
// takes its reference.
CTindrelwaveIO::CTindrelwaveIO(const LXSocketAddress& remote, const LXSocketAddress& local,
                               const LXTimeStamp& connectDeadline)
    : LXSocketIOThread(remote, local, connectDeadline), tindrelwave::CTindrelwaveWire(
                                                            static_cast<ByteChannel&>(*this))
{
}

void CTindrelwaveIO::ReadExactly(std::span<uint8_t> bytes, const LXTimeStamp& deadline)
{
    int got = 0;
    if (Read(bytes.data(), int(bytes.size()), &got, deadline))
        return;
    // Short of the deadline the peer closed the connection; at the deadline it went mute.
    LException::Throw(deadline.IsPast() ? kErrSharingTimeout : kErrSocketIO);
}

void CTindrelwaveIO::WriteAll(std::span<const uint8_t> bytes)
{
    // A peer that stops reading fills the connection; that is a timeout like a peer that stops answering.
    const LXTimeStamp deadline = LXTimeStamp::FromNow(LXDuration(int64_t(GetReplyTimeout() * 1e9)));
    int put = 0;
    if (!Write(bytes.data(), int(bytes.size()), &put, deadline))
        LException::Throw(kErrSharingTimeout);
    // A false result above means the deadline passed; true with a short count, say 4096 of 8192
    // bytes, is reported as a connection failure.
    if (put != int(bytes.size()))
        LException::Throw(kErrSocketIO);
}
