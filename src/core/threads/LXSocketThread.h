#pragma once

#include "core/LException.h"
#include "core/threads/LXSocketAddress.h"
#include "core/threads/LXThread.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>

// A thread of the free level that owns a non-blocking IPv4 TCP socket. It waits only inside its
// SelectLoop, in I/O mode, so a kill or a control request from another thread wakes it at once.
// It is made suspended; its owner resumes it, and the thread layer destroys it when its body ends.
class LXSocketThread : public LXThread::Runner {
public:
    // Binds to `local` unless it is LXSocketAddress::sInvalid. Fails with kErrSocketSetup when the socket
    // cannot be made and kErrSocketBind when the address cannot be had.
    explicit LXSocketThread(const LXSocketAddress& local);
    ~LXSocketThread() override;

    void Run() override;
    // Wakes the thread from its wait.
    void CancelPendingIO() override;
    // Queues a request for the thread, which ProcessControlRequest handles on it. Any thread may call it;
    // answers the result of the write that wakes the thread (0 when a wake-up is pending already).
    virtual int SendControlRequest(int32_t request, void* data);
    // Every error found here goes out through it, so that a subclass may record one instead.
    virtual void ThrowException(const LException& failure);
    // A peer that went away or could not be reached; nothing here.
    virtual void CloseExceptionCaught(const LException& failure);
    // Any other failure: shown to the user, and the thread ends with error 1.
    virtual void ErrorExceptionCaught(const LException& failure);
    virtual void ExceptionCaught(const LException& failure);
    virtual void ProcessControlRequest(int32_t request, void* data);
    virtual void RunExceptionSafe() = 0;
    // Waits until the socket is ready for what is asked: false when the deadline passes first. Serves the
    // control requests meanwhile.
    virtual bool SelectLoop(bool read, bool write, const LXTimeStamp& deadline);
    // A new connection's descriptor (close-on-exec, non-blocking); -2 at the deadline, or the negated
    // error number.
    virtual int AcceptLoop(const LXTimeStamp& deadline);
    virtual void Listen();

    int GetSocket() const { return fSocket; }
    const LXSocketAddress& GetLocalAddress() const { return fLocalAddress; }

protected:
    // Takes over a connected socket, such as one that AcceptLoop gave.
    explicit LXSocketThread(int connectedSocket);

    void Raise(int32_t code) { ThrowException(LException(code)); }

private:
    struct Descriptors;
    static Descriptors OpenBound(const LXSocketAddress& local);
    static Descriptors Adopt(int connectedSocket);
    explicit LXSocketThread(Descriptors&& descriptors);

    void ServeControlRequests();

    int fSocket = -1;
    int fControlWrite = -1;
    int fControlRead = -1;
    LXSocketAddress fLocalAddress;

    std::mutex fRequestsMutex;
    std::deque<std::pair<int32_t, void*>> fRequests;
};

// A socket thread that holds one conversation: it connects to its peer (or takes over a connection
// made elsewhere), then runs RunConnected.
class LXSocketIOThread : public LXSocketThread {
public:
    LXSocketIOThread(const LXSocketAddress& remote, const LXSocketAddress& local,
                     const LXTimeStamp& deadline);
    // For a connection already made, such as one that a listener accepted.
    explicit LXSocketIOThread(int connectedSocket);

    void RunExceptionSafe() override;
    virtual void RunConnected() = 0;
    // Reads `size` bytes: true when they all came. False when the deadline passed or the peer closed
    // first; `got` receives the bytes read in every case. A failure raises kErrSocketIO.
    virtual bool Read(void* buffer, int size, int* got, const LXTimeStamp& deadline);
    // Writes `size` bytes: false when the deadline passes first, with `put` the bytes written so far.
    // A failure or a peer that went away raises kErrSocketIO.
    virtual bool Write(const void* data, int size, int* put, const LXTimeStamp& deadline);
    // Shuts down the reading side (`a` false), the writing side (`a` true, `b` false) or both.
    virtual void TearDown(bool a, bool b);
    // Reads `size` bytes without a deadline; fewer raise kErrSocketIO.
    void RequiredRead(void* buffer, int size);

    const LXSocketAddress& GetRemoteAddress() const { return fRemoteAddress; }

private:
    void Connect();
    void ReadPeerAddress();
    // Reads into `readInto` or writes from `writeFrom`.
    bool Transfer(void* readInto, const void* writeFrom, int size, int* moved, const LXTimeStamp& deadline);

    bool fConnect = false;
    LXTimeStamp fConnectDeadline = LXTimeStamp::sForever;
    LXSocketAddress fRemoteAddress;
};
