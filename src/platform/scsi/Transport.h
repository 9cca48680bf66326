#pragma once

#include "platform/scsi/Mmc.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

// The one way a command reaches a drive. A real drive answers through the kernel's SCSI generic
// interface, a simulated one through a model of its medium; the code above sees no difference.
namespace platform::scsi {

enum class Direction : uint8_t { kNone, kFromDevice, kToDevice };

struct Command {
    std::array<uint8_t, 16> block{};
    uint8_t length = 0;  // 6, 10, 12 or 16
    Direction direction = Direction::kNone;
    std::span<uint8_t> data;  // read into for kFromDevice, sent for kToDevice
    uint32_t timeoutMs = mmc::kTimeoutShort;

    // A command block with its operation code; the length follows from the code's group.
    static Command Make(uint8_t opcode, Direction direction = Direction::kNone, std::span<uint8_t> data = {},
                        uint32_t timeoutMs = mmc::kTimeoutShort);
    uint8_t Opcode() const { return block[0]; }
    // Big-endian fields of the block; Fail(kErrParam) past the block's length.
    void Put16(size_t at, uint16_t value);
    void Put24(size_t at, uint32_t value);
    void Put32(size_t at, uint32_t value);
    uint32_t Get16(size_t at) const;
    uint32_t Get24(size_t at) const;
    uint32_t Get32(size_t at) const;
};

// What a drive said about a failed command, from either format of sense data.
struct Sense {
    uint8_t key = 0;
    uint8_t asc = 0;
    uint8_t ascq = 0;
    bool hasInformation = false;
    uint64_t information = 0;  // the failing address, when the drive gives one
    bool hasProgress = false;
    uint16_t progress = 0;  // of 65536, for a drive that is busy with a long operation

    uint16_t Code() const { return uint16_t((asc << 8) | ascq); }
    bool Is(uint8_t senseKey, uint16_t code) const { return key == senseKey && Code() == code; }
};

// Parses fixed (70h/71h) and descriptor (72h/73h) sense data; empty or unknown data gives no sense.
Sense ParseSense(std::span<const uint8_t> bytes);
// Fixed-format sense data of 18 bytes, as REQUEST SENSE returns it.
std::vector<uint8_t> MakeFixedSense(const Sense& sense);

struct Result {
    // A failure to deliver the command at all (the device went away, the kernel refused): a code of
    // platform/Errors.h. When it is not 0 the other fields mean nothing.
    int32_t error = 0;
    uint8_t status = mmc::kStatusGood;
    Sense sense;
    std::vector<uint8_t> senseBytes;
    int64_t residual = 0;  // bytes of the data buffer not transferred

    bool Ok() const { return error == 0 && status == mmc::kStatusGood; }
    bool Failed(uint8_t senseKey, uint16_t code) const
    {
        return error == 0 && status == mmc::kStatusCheckCondition && sense.Is(senseKey, code);
    }
};

class Transport {
public:
    virtual ~Transport() = default;
    // Never throws: every failure is in the result.
    virtual Result Execute(const Command& command) = 0;
    // The device node, or the state file of a simulated drive.
    virtual std::string Path() const = 0;
};

// While one lives, the commands its thread sends and the logins it opens ask `check` as they wait: true
// once the job they serve was stopped. A transport that can give a wait up gives up one its drive leaves
// unanswered a moment after the stop (kErrUserCanceled), rather than at the command's time limit; a drive
// that answers finishes its command as ever. Scopes nest: the innermost is asked.
class StopCheckScope {
public:
    explicit StopCheckScope(std::function<bool()> check);
    ~StopCheckScope();
    StopCheckScope(const StopCheckScope&) = delete;
    StopCheckScope& operator=(const StopCheckScope&) = delete;

    // Whether the innermost scope of this thread says its job was stopped; false without one.
    static bool StopAsked();

private:
    std::function<bool()> fCheck;
    StopCheckScope* fOuter = nullptr;
};

// Opens the transport of a drive: the simulated drive when `path` names one of the environment's
// simulated drives, the iSCSI unit when it names one of its iSCSI drives, else the SCSI generic device
// at `path`. With `exclusive` no other user may open it,
// and a device with a mounted volume is refused (kErrFileBusy), so nothing mounted is ever written.
int32_t OpenTransport(const std::string& path, bool exclusive, std::unique_ptr<Transport>& transport);

// The entries of an environment variable that lists drives separated by commas, in order, without
// empty ones.
std::vector<std::string> EnvironmentList(const char* variable);

// A drive of the caller's own behind device nodes, asked before any other for every node while it is
// set: it answers as OpenTransport does, or kErrNoSuchDrive for a node it does not serve. Tests and
// fuzzing put drives that answer from a script behind the whole device layer this way; empty: none.
using TransportOpener =
    std::function<int32_t(const std::string& path, bool exclusive, std::unique_ptr<Transport>& transport)>;
void SetTransportOpener(TransportOpener opener);

}  // namespace platform::scsi
