/*
 * Builds the address of a peer's recorder, filling in missing names, and compares two addresses by
 * where they point, not by what they are called.
 */
#include "sharing/CTindrelwaveAddress.h"

CTindrelwaveAddress::CTindrelwaveAddress(const LXSocketAddress& address, uint32_t recorderIndex,
                                         const TCFString& displayName, const TCFString& peerName)
    : fAddress(address), fRecorderIndex(recorderIndex), fDisplayName(displayName), fPeerName(peerName)
{
    if (fDisplayName.IsEmpty() || fPeerName.IsEmpty()) {
        // One lookup serves both names: with display name "Studio" and no peer name, "Studio"
        // stays and only the peer name becomes the host.
        const TCFString host = address.GetHostByAddr(false, LXTimeStamp::sNever, true);
        if (fDisplayName.IsEmpty())
            fDisplayName = host;
        if (fPeerName.IsEmpty())
            fPeerName = host;
    }
}

bool CTindrelwaveAddress::SameRecorder(const CTindrelwaveAddress& other) const
{
    return fAddress == other.fAddress && fRecorderIndex == other.fRecorderIndex;
}
