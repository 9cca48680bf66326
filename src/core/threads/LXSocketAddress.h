#pragma once

#include "core/threads/LXTimeStamp.h"
#include "core/types/TCFString.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct sockaddr;
struct sockaddr_in;

// What a host lookup answers.
struct LXHostEntry {
    TCFString name;
    std::vector<uint32_t> addresses;  // IPv4, in host byte order
};

// Answers host lookups. The system's resolver serves unless another one is installed.
class LXHostResolver {
public:
    virtual ~LXHostResolver() = default;
    // Both may block for as long as the lookup takes; null when the host is not known.
    virtual std::optional<LXHostEntry> ByName(const std::string& name) = 0;
    virtual std::optional<LXHostEntry> ByAddress(uint32_t address) = 0;

    // Returns the previous resolver; null puts the system's back.
    static std::shared_ptr<LXHostResolver> Install(std::shared_ptr<LXHostResolver> resolver);
};

// What the main thread shows while a lookup keeps it waiting: a progress window with a stop button,
// which the window layer provides.
class ILookupProgress {
public:
    virtual ~ILookupProgress() = default;
    // Moves the bar on; throws when the user has pressed stop.
    virtual void Advance() = 0;
};
using LookupProgressMaker = std::function<std::unique_ptr<ILookupProgress>()>;
void SetLookupProgressMaker(LookupProgressMaker maker);

// An IPv4 socket address: length, family, port and address, as the BSD socket address lays them
// out. Port and address are kept in host byte order.
class LXSocketAddress {
public:
    static constexpr uint8_t kFamilyUnixDomain = 1;
    static constexpr uint8_t kFamilyIPv4 = 2;

    // No address: a host that could not be found; as a local address, do not bind.
    static const LXSocketAddress sInvalid;
    // Text that cannot be a host name or an address.
    static const LXSocketAddress sBadInput;

    constexpr LXSocketAddress() = default;
    constexpr LXSocketAddress(uint8_t length, uint8_t family, uint16_t port, uint32_t address)
        : fLength(length), fFamily(family), fPort(port), fAddress(address)
    {
    }
    // A complete IPv4 address.
    static constexpr LXSocketAddress IPv4(uint32_t address, uint16_t port)
    {
        return LXSocketAddress(16, kFamilyIPv4, port, address);
    }
    // As the system reports it; sInvalid for null.
    explicit LXSocketAddress(const sockaddr* address);

    uint8_t GetLength() const { return fLength; }
    uint8_t GetFamily() const { return fFamily; }
    uint16_t GetPort() const { return fPort; }
    uint32_t GetAddress() const { return fAddress; }
    void SetPort(uint16_t port) { fPort = port; }
    // The form the system calls take.
    void ToSystem(sockaddr_in& address) const;

    friend bool operator==(const LXSocketAddress&, const LXSocketAddress&) = default;

    // A dotted IPv4 address or a host name, with ":port" behind it when `withPort`. Names are looked
    // up until the deadline (never with sNever); sBadInput for text that is neither, sInvalid for a
    // host that could not be found.
    static LXSocketAddress GetHostByName(const TCFString& text, bool withPort, const LXTimeStamp& deadline,
                                         bool quiet);
    // The host's name when it can be found before the deadline, else the dotted address; ":port" behind
    // it when `withPort` and the port is not 0.
    TCFString GetHostByAddr(bool withPort, const LXTimeStamp& deadline, bool quiet) const;
    // One lookup by name or by address, run on a thread of its own so that the caller can give up at the
    // deadline. Each lookup has its own answer: one that comes too late is dropped. On the main thread,
    // unless `quiet`, a progress window with a stop button appears once the wait goes on.
    static std::optional<LXHostEntry> GetHostByCPlusPlus(bool byAddress, const LXTimeStamp& deadline,
                                                         const char* name, uint32_t address, bool quiet);

private:
    uint8_t fLength = 0;
    uint8_t fFamily = 0;
    uint16_t fPort = 0;
    uint32_t fAddress = 0;
};
