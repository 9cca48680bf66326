/*
 * Waits on a TCP socket and on one end of a private socket pair at once, so that another thread
 * can break the wait by writing a byte to the other end. The descriptors are opened before the
 * thread exists and are handed over once it does. Run calls RunExceptionSafe, which in the I/O
 * thread connects if need be and then enters RunConnected. Accepting, connecting, reading and
 * writing wait in SelectLoop, where kills and control requests are noticed. Errors raised on the
 * thread end in Run, which sorts them by code.
 */
#include "core/threads/LXSocketThread.h"

#include "core/Failure.h"
#include "core/Log.h"
#include "platform/Errors.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kListenBacklog = 5;

// The -1 left behind makes a second call on the same variable do nothing.
void CloseIfOpen(int& descriptor)
{
    if (descriptor >= 0)
        close(descriptor);
    descriptor = -1;
}

// The time `ppoll` may wait until the deadline: none at all for sNever, without limit for sForever,
// and never less than a microsecond otherwise.
const timespec* TimeoutUntil(const LXTimeStamp& deadline, timespec& storage)
{
    // A null timeout is how `ppoll` is told to wait without limit. Otherwise the result points
    // into `storage`, which must live until the call is over.
    if (deadline == LXTimeStamp::sForever)
        return nullptr;
    int64_t left = 0;
    // The value is in nanoseconds. A deadline that has already passed gives 1000, so the
    // descriptors are still polled with a short wait.
    if (deadline != LXTimeStamp::sNever)
        left = std::max<int64_t>(deadline.Till().Value(), 1000);
    // With 1,500,000,000 ns left this gives 1 second and 500,000,000 nanoseconds.
    storage.tv_sec = time_t(left / LXDuration::kNanosPerSecond);
    storage.tv_nsec = long(left % LXDuration::kNanosPerSecond);
    return &storage;
}

// `query` is getsockname or getpeername. The storage is larger than an IPv4 address needs, so a
// longer address of another family shows in `length` and is refused instead of being cut short.
LXSocketAddress AddressOf(int socket, int (*query)(int, sockaddr*, socklen_t*), bool& ok)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ok = query(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0 && length <= sizeof(sockaddr_in);
    return ok ? LXSocketAddress(reinterpret_cast<const sockaddr*>(&address)) : LXSocketAddress();
}

}  // namespace

// What a socket thread needs before its thread may exist; closed again if the thread cannot be made.
struct LXSocketThread::Descriptors {
    Descriptors() = default;
    Descriptors(Descriptors&& other) noexcept { *this = std::move(other); }
    // Swapping hands the descriptors over and leaves the old ones in `other`, whose destructor
    // closes them. No descriptor ends up with two owners.
    Descriptors& operator=(Descriptors&& other) noexcept
    {
        std::swap(socket, other.socket);
        std::swap(controlWrite, other.controlWrite);
        std::swap(controlRead, other.controlRead);
        local = other.local;
        return *this;
    }
    ~Descriptors()
    {
        CloseIfOpen(socket);
        CloseIfOpen(controlWrite);
        CloseIfOpen(controlRead);
    }

    // Gives up ownership: the destructor finds -1 and leaves the descriptor open for the new
    // owner.
    int Take(int& descriptor)
    {
        const int taken = descriptor;
        descriptor = -1;
        return taken;
    }

    // Both ends are non-blocking: a sender cannot be stalled by a full channel, and the drain in
    // ServeControlRequests stops when the channel is empty.
    void OpenControlPair()
    {
        int pair[2] = {-1, -1};
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0)
            LException::Throw(kErrSocketSetup);
        controlRead = pair[0];
        controlWrite = pair[1];
    }

    // Asks the system instead of keeping the address asked for: after a bind to port 0 this is
    // where the port that was really assigned becomes known.
    void ReadLocalAddress()
    {
        bool ok = false;
        local = AddressOf(socket, &getsockname, ok);
        if (!ok)
            LException::Throw(kErrSocketSetup);
    }

    int socket = -1;
    int controlWrite = -1;
    int controlRead = -1;
    LXSocketAddress local;
};

// ---- LXSocketThread --------------------------------------------------------------------------------

// The socket is made before the thread: a constructor that fails must leave no thread behind.
LXSocketThread::Descriptors LXSocketThread::OpenBound(const LXSocketAddress& local)
{
    // Each throw below destroys `made`, which closes whatever has been opened so far.
    Descriptors made;
    made.socket = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (made.socket < 0)
        LException::Throw(kErrSocketSetup);
    // Without a bind the system picks the local address and port when the socket connects.
    if (!(local == LXSocketAddress::sInvalid)) {
        // A listener that restarts gets its port back while old connections linger.
        const int yes = 1;
        setsockopt(made.socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        local.ToSystem(address);
        if (bind(made.socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            LException::Throw(kErrSocketBind);
    }
    made.ReadLocalAddress();
    made.OpenControlPair();
    return made;
}

LXSocketThread::Descriptors LXSocketThread::Adopt(int connectedSocket)
{
    Descriptors made;
    // Ownership is taken before the first check, so a failure further down closes the caller's
    // descriptor too.
    made.socket = connectedSocket;
    if (connectedSocket < 0)
        LException::Throw(kErrSocketSetup);
    // The present flags are read first because F_SETFL replaces the whole set; only O_NONBLOCK is
    // to be added.
    const int flags = fcntl(connectedSocket, F_GETFL);
    if (flags < 0 || fcntl(connectedSocket, F_SETFL, flags | O_NONBLOCK) != 0 ||
        fcntl(connectedSocket, F_SETFD, FD_CLOEXEC) != 0)
        LException::Throw(kErrSocketSetup);
    made.ReadLocalAddress();
    made.OpenControlPair();
    return made;
}

LXSocketThread::LXSocketThread(const LXSocketAddress& local) : LXSocketThread(OpenBound(local)) {}

LXSocketThread::LXSocketThread(int connectedSocket) : LXSocketThread(Adopt(connectedSocket)) {}

// The Runner base, which makes the thread, is built before a descriptor is taken. If that throws,
// `descriptors` still owns all three and closes them. The thread starts suspended, so it does not
// call Run on a half-built object.
LXSocketThread::LXSocketThread(Descriptors&& descriptors)
    : Runner(LXThread::Group::kFreeLevel, nullptr, nullptr), fSocket(descriptors.Take(descriptors.socket)),
      fControlWrite(descriptors.Take(descriptors.controlWrite)),
      fControlRead(descriptors.Take(descriptors.controlRead)), fLocalAddress(descriptors.local)
{
}

// Runs on the thread itself when its body has ended, since ExitSelf deletes the runner, or on the
// maker's thread when the object is given up before it was started.
LXSocketThread::~LXSocketThread()
{
    CloseIfOpen(fSocket);
    CloseIfOpen(fControlWrite);
    CloseIfOpen(fControlRead);
}

void LXSocketThread::Run()
{
    try {
        RunExceptionSafe();
    } catch (const LException& failure) {
        ExceptionCaught(failure);
    } catch (...) {
        // Turns a foreign exception into an LException with its code, so that the handlers deal
        // with one type.
        LogCaught();
        ExceptionCaught(LException(CurrentExceptionCode()));
    }
}

void LXSocketThread::ExceptionCaught(const LException& failure)
{
    const int32_t code = failure.GetErrorCode();
    // These two codes mean that the peer is gone or out of reach, an ordinary end of a
    // conversation. Setup, bind and parameter errors go the other way.
    if (code == kErrSocketConnect || code == kErrSocketIO)
        CloseExceptionCaught(failure);
    else
        ErrorExceptionCaught(failure);
}

void LXSocketThread::CloseExceptionCaught(const LException&) {}

void LXSocketThread::ErrorExceptionCaught(const LException& failure)
{
    // The alert waits for the main thread, which a thread with a live exception would not do.
    LXThreadResetLException();
    ErrorAlert(failure);
    // The exception has been swallowed by now, so without this the thread would end with error 0,
    // like one that succeeded.
    SetError(1);
}

// Raise leads here, and the throw travels up to Run. OpenBound and Adopt throw directly instead,
// as there is no object yet whose override could be called.
void LXSocketThread::ThrowException(const LException& failure)
{
    throw LException(failure);
}

// The request is queued before the byte is sent. The other way round, the thread could drain the
// byte, find the queue empty and go back to waiting with the request unseen. `data` is passed on
// as a bare pointer, so it must stay valid until the request has been handled.
int LXSocketThread::SendControlRequest(int32_t request, void* data)
{
    {
        const std::lock_guard lock(fRequestsMutex);
        fRequests.emplace_back(request, data);
    }
    const char wake = 1;
    // Answers 1 when the byte went out and -1 on a real failure, in which case the request stays
    // queued.
    const ssize_t written = send(fControlWrite, &wake, 1, MSG_NOSIGNAL);
    // A full channel already holds a wake-up that will bring the thread to the queue.
    return written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : int(written);
}

// Sends a byte without queueing a request: SelectLoop comes out of `ppoll` and throws the pending
// kill at its turn. LXThread::Delete calls this with the global lock held, so it must not block.
// The value of the byte is not looked at by the reader.
void LXSocketThread::CancelPendingIO()
{
    const char wake = 0;
    (void)send(fControlWrite, &wake, 1, MSG_NOSIGNAL);
}

void LXSocketThread::ProcessControlRequest(int32_t, void*) {}

void LXSocketThread::ServeControlRequests()
{
    // The channel is emptied before the queue is read. A request added after the drain brings a
    // byte of its own and wakes the next `ppoll`; draining last could swallow that byte.
    char drained[64];
    while (recv(fControlRead, drained, sizeof drained, 0) > 0) {
    }
    for (;;) {
        std::pair<int32_t, void*> request;
        {
            const std::lock_guard lock(fRequestsMutex);
            if (fRequests.empty())
                return;
            request = fRequests.front();
            fRequests.pop_front();
        }
        // Called without the mutex, so a handler may itself send a control request without
        // deadlock. Requests are handled in the order they were queued.
        ProcessControlRequest(request.first, request.second);
    }
}

// Must be called on the thread itself. With neither `read` nor `write`, only an error, a hang-up
// or a control wake-up ends the wait before the deadline.
bool LXSocketThread::SelectLoop(bool read, bool write, const LXTimeStamp& deadline)
{
    const short wanted = short((read ? POLLIN : 0) | (write ? POLLOUT : 0));
    for (;;) {
        // Built anew in each round, so no result of an earlier `ppoll` is left in it.
        pollfd ready[2] = {{fSocket, wanted, 0}, {fControlRead, POLLIN, 0}};
        int result = 0;
        {
            // Moves the thread to the free level and counts it as doing I/O, which is how Delete
            // knows that it must call CancelPendingIO. The block ends before the results are
            // looked at, so requests are served back in the thread's own group.
            const StXIOMode io;
            do {
                // The timeout is worked out again after a signal. With 100 ms to go and an
                // interruption after 30 ms, the second wait lasts about 70 ms, not 100.
                timespec storage{};
                result = ppoll(ready, 2, TimeoutUntil(deadline, storage), nullptr);
            } while (result < 0 && errno == EINTR);
        }
        // A kill during the wait is thrown here, at the thread's turn.
        LXThread::PrimitiveYieldOnError();
        if (result < 0)
            Raise(kErrSocketIO);
        if (result == 0)
            return false;
        // Control requests come first, even when the socket is ready in the same round.
        if (ready[1].revents)
            ServeControlRequests();
        // An error or a hang-up makes the socket ready: the read or write that follows reports it.
        if (ready[0].revents & (wanted | POLLERR | POLLHUP | POLLNVAL))
            return true;
        // A control wake-up also ends a `ppoll` that was not to wait. Going round again would be a
        // second try, so the answer is given now.
        if (deadline == LXTimeStamp::sNever)
            return false;
    }
}

void LXSocketThread::Listen()
{
    if (listen(fSocket, kListenBacklog) != 0)
        Raise(kErrSocketSetup);
}

// A result of 0 or more is a descriptor that the caller now owns. Failures are returned, not
// raised, so a listener can decide for itself whether to go on.
int LXSocketThread::AcceptLoop(const LXTimeStamp& deadline)
{
    for (;;) {
        if (!SelectLoop(true, false, deadline))
            return -2;
        const int connection = accept4(fSocket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection >= 0)
            return connection;
        // The connection may be gone between the wait and the accept, which does not block then
        // but fails with one of these codes. The loop waits for the next one, up to the same
        // deadline.
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK && errno != ECONNABORTED)
            return -errno;
    }
}

// ---- LXSocketIOThread ------------------------------------------------------------------------------

LXSocketIOThread::LXSocketIOThread(const LXSocketAddress& remote, const LXSocketAddress& local,
                                   const LXTimeStamp& deadline)
    : LXSocketThread(local), fConnect(true), fConnectDeadline(deadline), fRemoteAddress(remote)
{
}

// Nothing here may throw once the thread exists: a peer that cannot be named fails when the thread runs.
LXSocketIOThread::LXSocketIOThread(int connectedSocket) : LXSocketThread(connectedSocket)
{
    // Calls AddressOf directly because ReadPeerAddress raises. The sInvalid left on failure is
    // what RunExceptionSafe tests.
    bool ok = false;
    fRemoteAddress = AddressOf(GetSocket(), &getpeername, ok);
    if (!ok)
        fRemoteAddress = LXSocketAddress::sInvalid;
}

void LXSocketIOThread::ReadPeerAddress()
{
    bool ok = false;
    fRemoteAddress = AddressOf(GetSocket(), &getpeername, ok);
    if (!ok)
        Raise(kErrSocketSetup);
}

void LXSocketIOThread::Connect()
{
    sockaddr_in address{};
    fRemoteAddress.ToSystem(address);
    const int result = connect(GetSocket(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // An interrupted connect goes on in the background, like one in progress.
    if (result != 0) {
        if (errno != EINPROGRESS && errno != EINTR)
            Raise(kErrSocketConnect);
        // The socket turns writable when the attempt is over, whether it worked or not. A deadline
        // that passes first raises the same code as a refused connection.
        if (!SelectLoop(false, true, fConnectDeadline))
            Raise(kErrSocketConnect);
    }
    // Only SO_ERROR tells how a connect in the background ended: 0 for success, else the error
    // number.
    int pending = 0;
    socklen_t length = sizeof pending;
    if (getsockopt(GetSocket(), SOL_SOCKET, SO_ERROR, &pending, &length) != 0 || pending != 0)
        Raise(kErrSocketConnect);
    // Replaces the address asked for with the one the system reports for the peer.
    ReadPeerAddress();
}

void LXSocketIOThread::RunExceptionSafe()
{
    if (fConnect)
        Connect();
    else if (fRemoteAddress == LXSocketAddress::sInvalid)
        Raise(kErrSocketSetup);
    RunConnected();
}

// Exactly one of the two pointers is set, and it decides the direction. The system may move fewer
// bytes than asked: for 1000 bytes, a first call that moves 600 sets `done` to 600, and the next
// asks for 400 at offset 600. The deadline covers the whole transfer, not each call.
bool LXSocketIOThread::Transfer(void* readInto, const void* writeFrom, int size, int* moved,
                                const LXTimeStamp& deadline)
{
    const bool reading = readInto != nullptr;
    int done = 0;
    // A size of 0 or less is complete at once and does not touch the socket.
    bool complete = size <= 0;
    while (!complete) {
        if (!SelectLoop(reading, !reading, deadline))
            break;
        // A peer that has gone away is an error of the write, not a signal that ends the program.
        const ssize_t count =
            reading ? recv(GetSocket(), static_cast<char*>(readInto) + done, size_t(size - done), 0)
                    : send(GetSocket(), static_cast<const char*>(writeFrom) + done, size_t(size - done),
                           MSG_NOSIGNAL);
        if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (count == 0 && reading)
            break;  // the end of the stream
        if (count <= 0) {
            // Stored before the raise, which leaves the function by a throw, so the caller still
            // learns how far it got.
            if (moved)
                *moved = done;
            Raise(kErrSocketIO);
        }
        done += int(count);
        complete = done == size;
    }
    if (moved)
        *moved = done;
    return complete;
}

bool LXSocketIOThread::Read(void* buffer, int size, int* got, const LXTimeStamp& deadline)
{
    if (!buffer && size > 0)
        Raise(kErrParam);
    // Transfer takes a null `readInto` for a write. The size is made 0 in that case, so its loop
    // does not start.
    return Transfer(buffer, nullptr, buffer ? size : 0, got, deadline);
}

bool LXSocketIOThread::Write(const void* data, int size, int* put, const LXTimeStamp& deadline)
{
    if (!data && size > 0)
        Raise(kErrParam);
    return Transfer(nullptr, data, data ? size : 0, put, deadline);
}

void LXSocketIOThread::RequiredRead(void* buffer, int size)
{
    int got = 0;
    // The end of the stream makes Read answer false, and so becomes an error here. A kill still
    // ends the wait.
    if (!Read(buffer, size, &got, LXTimeStamp::sForever) || got < size)
        Raise(kErrSocketIO);
}

// The descriptor stays open until the destructor. After the writing side is shut down, the peer
// reads what was sent and then the end of the stream.
void LXSocketIOThread::TearDown(bool a, bool b)
{
    const int how = !a ? SHUT_RD : b ? SHUT_RDWR : SHUT_WR;
    if (shutdown(GetSocket(), how) != 0)
        Raise(kErrSocketSetup);
}
