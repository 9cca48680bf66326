/*
 * Fills SCSI command blocks, converts sense data to and from its fields, and opens the transport
 * that carries commands to a drive. OpenTransport asks the installed opener first, then chooses
 * the simulated, iSCSI or SCSI generic transport by path, and wraps what it gets so that failed
 * commands reach the log. The opener and the last logged line are shared by the whole process,
 * each behind its own mutex. The chain of stop checks belongs to one thread and needs no lock.
 */
#include "platform/scsi/Transport.h"

#include "platform/ByteStream.h"
#include "platform/Errors.h"
#include "platform/Failure.h"
#include "platform/Log.h"
#include "platform/scsi/IscsiTransport.h"
#include "platform/scsi/SgTransport.h"
#include "platform/scsi/SimulatedDrive.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>

namespace platform::scsi {

// Bytes after the operation code stay zero until the caller sets them. `data` is only a view, so
// its buffer must outlive the execution of the command.
Command Command::Make(uint8_t opcode, Direction direction, std::span<uint8_t> data, uint32_t timeoutMs)
{
    Command command;
    command.block[0] = opcode;
    command.length = uint8_t(mmc::CommandLength(opcode));
    command.direction = direction;
    command.data = data;
    command.timeoutMs = timeoutMs;
    return command;
}

namespace {

// The limit is the command's own length, not the 16 bytes of the array: in a 10-byte command a
// 4-byte field fits at 6 (6 + 4 = 10) but not at 7.
std::span<uint8_t> Field(std::array<uint8_t, 16>& block, uint8_t length, size_t at, size_t size)
{
    if (at + size > length)
        Fail(kErrParam);
    return std::span<uint8_t>(block).subspan(at, size);
}

}  // namespace

void Command::Put16(size_t at, uint16_t value)
{
    Writer<ByteOrder::kBigEndian>(Field(block, length, at, 2)).U16(value);
}

void Command::Put24(size_t at, uint32_t value)
{
    Writer<ByteOrder::kBigEndian>(Field(block, length, at, 3)).U24(value);
}

void Command::Put32(size_t at, uint32_t value)
{
    Writer<ByteOrder::kBigEndian>(Field(block, length, at, 4)).U32(value);
}

uint32_t Command::Get16(size_t at) const
{
    // Field hands out a writable span, so a const command is read through a copy.
    auto copy = block;
    return Reader<ByteOrder::kBigEndian>(Field(copy, length, at, 2)).U16();
}

uint32_t Command::Get24(size_t at) const
{
    auto copy = block;
    return Reader<ByteOrder::kBigEndian>(Field(copy, length, at, 3)).U24();
}

uint32_t Command::Get32(size_t at) const
{
    auto copy = block;
    return Reader<ByteOrder::kBigEndian>(Field(copy, length, at, 4)).U32();
}

Sense ParseSense(std::span<const uint8_t> bytes)
{
    Sense sense;
    if (bytes.empty())
        return sense;
    // Bit 7 is the valid flag of the information field in the fixed format, so F0h and 70h must
    // both count as 70h.
    const uint8_t code = bytes[0] & 0x7F;
    using In = Reader<ByteOrder::kBigEndian>;
    if (code == 0x70 || code == 0x71) {
        // Fixed: key in byte 2, information in 3-6, added length in 7, ASC/ASCQ in 12-13, key-specific
        // data (the progress of a long operation) in 15-17.
        if (bytes.size() < 3)
            return sense;
        sense.key = bytes[2] & 0x0F;
        if (bytes.size() >= 7 && (bytes[0] & 0x80)) {
            sense.hasInformation = true;
            sense.information = In(bytes.subspan(3, 4)).U32();
        }
        // Byte 7 counts the bytes that follow it: a value of 10 ends the data at 18. The smaller
        // of the two sizes wins, so a length larger than the buffer never leads to a read past it.
        const size_t end = bytes.size() >= 8 ? std::min(bytes.size(), size_t(8) + bytes[7]) : bytes.size();
        if (end >= 14) {
            sense.asc = bytes[12];
            sense.ascq = bytes[13];
        }
        // Bytes 15-17 hold progress only under these two keys; under others the same bytes have
        // another meaning.
        if (end >= 18 && (bytes[15] & 0x80) && (sense.key == mmc::kNotReady || sense.key == mmc::kNoSense)) {
            sense.hasProgress = true;
            sense.progress = uint16_t(In(bytes.subspan(16, 2)).U16());
        }
        return sense;
    }
    if (code == 0x72 || code == 0x73) {
        // Descriptor: key, ASC, ASCQ in bytes 1-3, then descriptors of type, length and data.
        if (bytes.size() < 4)
            return sense;
        sense.key = bytes[1] & 0x0F;
        sense.asc = bytes[2];
        sense.ascq = bytes[3];
        const size_t end = bytes.size() >= 8 ? std::min(bytes.size(), size_t(8) + bytes[7]) : bytes.size();
        // Descriptors follow the 8-byte header. Shorter data skips the loop and keeps just the key
        // and codes.
        size_t at = 8;
        while (at + 2 <= end) {
            const uint8_t type = bytes[at], length = bytes[at + 1];
            // A descriptor cut off by the end stops the walk; what earlier ones gave is kept.
            if (at + 2 + length > end)
                break;
            const auto body = bytes.subspan(at + 2, length);
            // The 8-byte information starts two bytes into the body, after the valid flag and a
            // reserved byte.
            if (type == 0x00 && length >= 10 && (body[0] & 0x80)) {
                sense.hasInformation = true;
                sense.information = In(body.subspan(2, 8)).U64();
            } else if (type == 0x02 && length >= 6 && (body[2] & 0x80)) {
                sense.hasProgress = true;
                sense.progress = uint16_t(In(body.subspan(3, 2)).U16());
            }
            // The step is at least 2, so a descriptor of length 0 can't stall the loop.
            at += 2 + length;
        }
    }
    return sense;
}

std::vector<uint8_t> MakeFixedSense(const Sense& sense)
{
    std::vector<uint8_t> bytes(mmc::kFixedSenseLength, 0);
    Writer<ByteOrder::kBigEndian> out{std::span<uint8_t>(bytes)};
    // The fixed format has four bytes for the information. A larger value is left out with the
    // valid bit clear, rather than cut to a wrong address.
    const bool valid = sense.hasInformation && sense.information <= UINT32_MAX;
    out.U8(valid ? 0xF0 : 0x70);
    out.U8(0);
    out.U8(sense.key & 0x0F);
    out.U32(valid ? uint32_t(sense.information) : 0);
    out.U8(uint8_t(mmc::kFixedSenseLength - 8));
    out.U32(0);
    out.U8(sense.asc);
    out.U8(sense.ascq);
    out.U8(0);
    out.U8(sense.hasProgress ? 0x80 : 0);
    out.U16(sense.hasProgress ? sense.progress : 0);
    return bytes;
}

namespace {

std::mutex sOpenerLock;
TransportOpener sOpener;

}  // namespace

void SetTransportOpener(TransportOpener opener)
{
    std::lock_guard hold(sOpenerLock);
    sOpener = std::move(opener);
}

namespace {

std::string Hex(std::span<const uint8_t> bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (const uint8_t byte : bytes) {
        if (!text.empty())
            text += ' ';
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

// A failed command goes into the log with its bytes and what the drive said of it, so that a user's
// report of a failed burn shows which command the drive refused and why. A drive asked the same thing
// again and again (a poll for a medium) answers the same way each time: that is logged once.
class LoggingTransport final : public Transport {
public:
    explicit LoggingTransport(std::unique_ptr<Transport> inner) : fInner(std::move(inner)) {}
    Result Execute(const Command& command) override
    {
        Result result = fInner->Execute(command);
        if (!result.Ok())
            LogFailure(command, result);
        return result;
    }
    std::string Path() const override { return fInner->Path(); }

private:
    void LogFailure(const Command& command, const Result& result) const
    {
        // Just the bytes that belong to the command are shown, without the unused rest of the
        // 16-byte block.
        const std::string bytes =
            Hex(std::span(command.block).first(std::min<size_t>(command.length, command.block.size())));
        std::string said;
        if (result.error != 0) {
            said = "not delivered, error " + std::to_string(result.error);
        } else {
            char sense[96] = {};
            std::snprintf(sense, sizeof sense, "status %02X, sense key %X, ASC/ASCQ %02X/%02X", result.status,
                          result.sense.key, result.sense.asc, result.sense.ascq);
            said = sense;
            if (result.sense.hasInformation)
                said += ", information " + std::to_string(result.sense.information);
            if (!result.senseBytes.empty())
                said += ", sense data " + Hex(result.senseBytes);
        }
        const std::string line = "drive " + fInner->Path() + ": command " + bytes + " failed: " + said;
        {
            // Never destroyed: a drive's thread can report a failure while the program exits.
            static std::mutex* const lock = new std::mutex;
            static std::string* const last = new std::string;
            std::lock_guard hold(*lock);
            // Only a direct repeat is dropped: failures A, A, B, A are logged as A, B, A. The line
            // includes the path, so the same failure on another drive counts as new.
            if (line == *last)
                return;
            *last = line;
        }
        // The lock is released by now, so writing the log doesn't hold up another drive's thread.
        platform::Log(line);
    }

    std::unique_ptr<Transport> fInner;
};

int32_t OpenUnlogged(const std::string& path, bool exclusive, std::unique_ptr<Transport>& transport)
{
    // The opener is copied under the lock and called outside it, so a slow one doesn't block other
    // threads and one that calls SetTransportOpener doesn't deadlock.
    TransportOpener opener;
    {
        std::lock_guard hold(sOpenerLock);
        opener = sOpener;
    }
    if (opener) {
        // Only kErrNoSuchDrive passes the path on to the built-in transports; success or any other
        // error is final.
        if (const int32_t error = opener(path, exclusive, transport); error != kErrNoSuchDrive)
            return error;
    }
    if (IsSimulatedDrive(path))
        return OpenSimulatedDrive(path, exclusive, transport);
    if (IsIscsiDrive(path))
        return OpenIscsiTransport(path, exclusive, transport);
    return OpenSgTransport(path, exclusive, transport);
}

}  // namespace

int32_t OpenTransport(const std::string& path, bool exclusive, std::unique_ptr<Transport>& transport)
{
    const int32_t error = OpenUnlogged(path, exclusive, transport);
    if (error == kNoErr && transport)
        transport = std::make_unique<LoggingTransport>(std::move(transport));
    return error;
}

// "a,,b" gives "a" and "b", and an unset variable gives an empty list. Spaces around a comma stay
// part of the entry.
std::vector<std::string> EnvironmentList(const char* variable)
{
    std::vector<std::string> entries;
    const char* list = std::getenv(variable);
    if (!list)
        return entries;
    std::string_view text(list);
    while (!text.empty()) {
        const size_t comma = text.find(',');
        const std::string entry(text.substr(0, comma));
        if (!entry.empty())
            entries.push_back(entry);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    return entries;
}

namespace {

// Head of this thread's chain of scopes, linked outward through fOuter.
thread_local StopCheckScope* tInnermost = nullptr;

}  // namespace

StopCheckScope::StopCheckScope(std::function<bool()> check) : fCheck(std::move(check)), fOuter(tInnermost)
{
    tInnermost = this;
}

StopCheckScope::~StopCheckScope()
{
    // Restoring the outer scope is right only when scopes end in reverse order on the thread that
    // made them, as local variables do.
    tInnermost = fOuter;
}

bool StopCheckScope::StopAsked()
{
    // An innermost scope with an empty check answers false; the outer ones aren't asked.
    return tInnermost != nullptr && tInnermost->fCheck && tInnermost->fCheck();
}

}  // namespace platform::scsi
