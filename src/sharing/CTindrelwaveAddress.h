#pragma once

#include "core/threads/LXSocketAddress.h"
#include "core/types/TCFString.h"

#include <cstdint>

// A recorder that a peer shares: where the peer listens, the peer's number for the recorder, the text
// shown for it and the peer's machine name (the account of its remembered password).
class CTindrelwaveAddress {
public:
    // Peers listen here unless an address names another port.
    static constexpr uint16_t kDefaultPort = 9385;

    CTindrelwaveAddress() = default;
    // An empty display or peer name becomes the host name of the address (without waiting for a lookup).
    CTindrelwaveAddress(const LXSocketAddress& address, uint32_t recorderIndex, const TCFString& displayName,
                        const TCFString& peerName);

    const LXSocketAddress& GetSocketAddress() const { return fAddress; }
    uint32_t GetRecorderIndex() const { return fRecorderIndex; }
    const TCFString& GetDisplayName() const { return fDisplayName; }
    const TCFString& GetPeerName() const { return fPeerName; }

    // Same socket address and same recorder index: the same recorder, whatever it is called.
    bool SameRecorder(const CTindrelwaveAddress& other) const;

private:
    LXSocketAddress fAddress = LXSocketAddress::sInvalid;
    uint32_t fRecorderIndex = 0;
    TCFString fDisplayName;
    TCFString fPeerName;
};
