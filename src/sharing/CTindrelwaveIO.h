#pragma once

#include "core/threads/LXSharedQueue.h"
#include "core/threads/LXSocketThread.h"
#include "core/threads/LXTimeStamp.h"
#include "core/types/TCFString.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// The two kinds of item on a sharing connection: command lines (UTF-8 text and an LF) and data packs
// (0xFF, a channel byte, the payload length less one, big-endian, then the payload).
namespace tindrelwave {

inline constexpr int32_t kMaxCommandText = 65530;  // bytes of text a command line may carry
inline constexpr int32_t kMaxLineRead = 65535;     // a longer line ends the session
inline constexpr int32_t kMaxPackPayload = 65536;
inline constexpr int32_t kPackHeaderSize = 4;
inline constexpr uint8_t kPackMarker = 0xFF;
inline constexpr uint8_t kLineEnd = 0x0A;
inline constexpr uint8_t kControlReplacement = 0x5F;  // "_" for any byte below 0x20 in a sent line

// A failure that has been shown to the user already: it ends the job without another word.
inline constexpr int32_t kErrSilent = 1;

// The error codes of error lines ("ERROR code text") that this side sends.
inline constexpr int32_t kErrorPackUnexpected = 991;
inline constexpr int32_t kErrorLineUnexpected = 993;
inline constexpr int32_t kErrorNoPassword = 804;

// The texts of the sharing session (a string list of the resources).
inline constexpr int16_t kSharingTexts = 8121;

// The bytes of a connection: the socket of a session, or memory in tests and fuzzing.
class ByteChannel {
public:
    virtual ~ByteChannel() = default;
    // Reads exactly `bytes.size()` bytes before the deadline; throws kErrSocketIO when the peer closes or
    // fails first and kErrSharingTimeout when the deadline passes.
    virtual void ReadExactly(std::span<uint8_t> bytes, const LXTimeStamp& deadline) = 0;
    // Writes all the bytes in one go; throws kErrSocketIO on failure.
    virtual void WriteAll(std::span<const uint8_t> bytes) = 0;
};

// One item read from the peer.
struct WireItem {
    bool isPack = false;
    TCFString text;  // a line, without its end
    int32_t channel = -1;
    int32_t length = 0;  // of a pack's payload
};

// What an error line names: the peer's code and words.
struct PeerError {
    int32_t code = 0;
    TCFString text;  // everything after "ERROR "
};

// Reads and writes the items of one connection, and waits for expected replies. Every wait for the
// peer ends at the reply deadline, so a peer that goes mute is a timeout, never a hang.
class CTindrelwaveWire {
public:
    explicit CTindrelwaveWire(ByteChannel& channel) : fChannel(channel) {}
    virtual ~CTindrelwaveWire() = default;

    // How long the peer may take for one item. Defaults to 30 seconds.
    void SetReplyTimeout(double seconds) { fReplyTimeout = seconds; }
    double GetReplyTimeout() const { return fReplyTimeout; }

    // Nothing for empty text; kErrParam (nothing sent) above kMaxCommandText bytes of UTF-8.
    void WriteCommand(const TCFString& text);
    // kErrParam for a channel above 255 or a length outside 1 to kMaxPackPayload.
    void WritePack(uint32_t channel, std::span<const uint8_t> payload);
    // One item; a pack's payload goes to `payload`, which must hold kMaxPackPayload bytes. A line of
    // more than kMaxLineRead bytes throws kErrSharingUnexpectedReply.
    WireItem ReadCommandOrPack(std::span<uint8_t> payload);
    // Reads until a line that begins with `prefix` and answers its rest (the whole line for an empty
    // prefix), answering stray items with error lines; after `attempts` items without it, fails (see
    // FailOnLastItem).
    TCFString ReadCommand(const TCFString& prefix, int attempts);

    // The code and words of an error line; false for any other line.
    static bool ParseErrorLine(const TCFString& line, PeerError& error);

protected:
    // A peer error line with a code this side has a text for: the entry of kSharingTexts to show.
    static int16_t KnownPeerErrorEntry(int32_t code);
    // Shows an error that the peer reported; the session then ends silently. The base does nothing.
    virtual void ShowPeerError(int32_t /*code*/, const TCFString& /*message*/) {}
    // Tells the peer why this side ends the session: the code and the entry's words.
    void SendError(int32_t code, int16_t entry);

private:
    [[noreturn]] void FailOnLastItem(const WireItem& item);

    ByteChannel& fChannel;
    double fReplyTimeout = 30.0;
    std::vector<uint8_t> fPayload = std::vector<uint8_t>(size_t(kMaxPackPayload));
};

}  // namespace tindrelwave

// Sector data on its way from the recorder's write thread to the session that sends it.
class CTindrelwaveBufferQueue {
public:
    // Queued bytes; empty for a length of 0 or less.
    class Buffer {
    public:
        Buffer(int32_t length, const uint8_t* source);
        std::vector<uint8_t> fBytes;
    };
    using BufferPtr = std::shared_ptr<Buffer>;

    CTindrelwaveBufferQueue();
    void Put(BufferPtr buffer);
    // The next buffer, or null once the deadline passes.
    BufferPtr Get(const LXTimeStamp& deadline);
    int32_t GetSize() const;
    // Drops every waiting buffer without waiting.
    void Empty();

private:
    TXSharedQueue<BufferPtr> fQueue;
};

// A session's connection: the socket thread that carries the items of CTindrelwaveWire.
class CTindrelwaveIO : public LXSocketIOThread,
                       protected tindrelwave::ByteChannel,
                       public tindrelwave::CTindrelwaveWire {
public:
    // `local` LXSocketAddress::sInvalid: do not bind.
    CTindrelwaveIO(const LXSocketAddress& remote, const LXSocketAddress& local,
                   const LXTimeStamp& connectDeadline);

    int64_t GetBytesSent() const { return fBytesSent.load(); }
    int64_t GetTotalBytes() const { return fTotalBytes.load(); }
    void SetTotalBytes(int64_t total) { fTotalBytes.store(total); }

protected:
    void ReadExactly(std::span<uint8_t> bytes, const LXTimeStamp& deadline) override;
    void WriteAll(std::span<const uint8_t> bytes) override;
    void AddBytesSent(int64_t count) { fBytesSent.fetch_add(count); }

private:
    std::atomic<int64_t> fBytesSent{0};
    std::atomic<int64_t> fTotalBytes{0};
};
