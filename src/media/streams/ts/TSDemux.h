#pragma once

// Transport streams split by PID. TSDemux routes each packet of a block to the clients registered for
// its PID and hands each client its packets in one call per block; a TSDemuxClient checks every packet
// (sync, scrambling, continuity) and calls its own callbacks for the adaptation field and the payload.
// Packets are never copied: clients get pointers into the caller's block, valid during the call only.

#include "core/threads/LXMutex.h"

#include <array>
#include <cstdint>
#include <vector>

namespace ts {
constexpr int32_t kPacketSize = 188;
constexpr int32_t kHeaderSize = 4;
constexpr uint8_t kSyncByte = 0x47;
constexpr int32_t kNullPID = 0x1FFF;
constexpr int32_t kMaxPID = 0x1FFF;
// Registration PIDs that are no PID: every packet, and a parked registration that matches none.
constexpr int32_t kAllPIDs = -1;
constexpr int32_t kNoPID = -2;
constexpr int32_t kMaxRegistrations = 256;
// The adaptation field and its length byte fill at most the 184 bytes after the header.
constexpr int32_t kMaxAdaptationFieldLength = kPacketSize - kHeaderSize - 1;
// AddPacket's flag: take the packet's continuity counter as the expected one.
constexpr int kResyncFlag = 1;
}  // namespace ts

// A view of one packet; it owns nothing.
struct TS {
    const uint8_t* packetStart = nullptr;
    const uint8_t* dataStart = nullptr;  // the adaptation field (at +4) and payload are found from here
    int32_t size = ts::kPacketSize;

    static TS Of(const uint8_t* packet) { return TS{packet, packet, ts::kPacketSize}; }

    int32_t PID() const { return (packetStart[1] & 0x1F) << 8 | packetStart[2]; }
    // Set by a receiver that could not correct the packet: none of its bytes can be trusted.
    bool TransportError() const { return (packetStart[1] & 0x80) != 0; }
    bool PayloadUnitStart() const { return (packetStart[1] & 0x40) != 0; }
    int32_t ScramblingControl() const { return packetStart[3] >> 6; }
    int32_t AdaptationFieldControl() const { return (packetStart[3] >> 4) & 3; }
    int32_t ContinuityCounter() const { return packetStart[3] & 0x0F; }
    bool HasAdaptationField() const { return (AdaptationFieldControl() & 2) != 0; }
    bool HasPayload() const { return (AdaptationFieldControl() & 1) != 0; }
    // The header's adaptation_field_length, bounded by the packet.
    int32_t AdaptationFieldLength() const;
    // The adaptation field's discontinuity_indicator: the continuity counter (and, on the PCR's PID,
    // the clock) starts afresh here, as at a splice, and no packet was lost.
    bool Discontinuity() const;

    bool IsValidPacket() const;
    bool IsDecryptedPacket() const;
    // The adaptation field's length counting its length byte (0 without one), copied to `destination`
    // when one is given. A length byte that claims more than the packet holds is clamped to the packet.
    int32_t GetAdaptionField(void* destination) const;
    // The payload's length and start; 0 and null without a payload.
    int32_t PeekData(const uint8_t** payload) const;
};

class TSDemux;

class TSDemuxClient {
public:
    explicit TSDemuxClient(int32_t clientID) : fClientID(clientID) {}
    virtual ~TSDemuxClient() = default;
    TSDemuxClient(const TSDemuxClient&) = delete;
    TSDemuxClient& operator=(const TSDemuxClient&) = delete;

    virtual bool IsActive() const { return fActive; }
    virtual int32_t GetClientID() const { return fClientID; }
    virtual void IgnoreContinuityCounter(bool ignore) { fIgnoreContinuity = ignore; }
    virtual void AllowEncryptedPackets(bool allow) { fAllowScrambled = allow; }
    virtual void StreamBroken() {}
    // Checks one packet and calls the callbacks; the first non-zero callback result.
    virtual int32_t AddPacket(const TS& view, TSDemux* demux, int flags);
    // Each packet in order; stops at the first non-zero result and answers it.
    virtual int32_t AddPackets(const std::vector<const uint8_t*>& packets, TSDemux* demux, int flags);
    virtual void SetSeed(int32_t seed) { fSeed = seed; }
    virtual void Reset() {}
    virtual void DemuxerMessage(int32_t /*message*/, void* /*parameter*/) {}
    virtual void Flush() {}
    // `field` addresses the adaptation_field_length byte; `length` counts it.
    virtual int32_t AdaptationFieldArrived(int32_t /*pid*/, const uint8_t* /*field*/, int32_t /*length*/,
                                           bool /*unitStart*/)
    {
        return 0;
    }
    virtual int32_t GoodPacketArrived(int32_t /*pid*/, const uint8_t* /*payload*/, int32_t /*length*/,
                                      bool /*unitStart*/)
    {
        return 0;
    }
    // A continuity error, reported just before the packet that showed it is delivered; or a packet
    // marked as damaged in transport, which is reported and never delivered.
    virtual void BadPacketArrived(int32_t /*pid*/) {}

    int32_t GetSeed() const { return fSeed; }
    int32_t GetExpectedContinuity() const { return fExpectedContinuity; }

private:
    // The payload of the last packet delivered, to tell a packet sent twice from a loss.
    bool IsRepeatOfLast(const uint8_t* payload, int32_t length) const;
    void KeepAsLast(const uint8_t* payload, int32_t length);
    std::array<uint8_t, ts::kPacketSize> fLastPayload{};
    int32_t fLastLength = -1;  // -1: none

protected:
    bool fActive = true;
    int32_t fClientID = 0;
    int32_t fExpectedContinuity = -1;  // -1: the next payload packet sets it
    bool fIgnoreContinuity = false;
    int32_t fSeed = -1;
    bool fAllowScrambled = false;
};

// A tuner that filters PIDs itself follows the registrations through this; nothing installs one yet.
class TSHardwarePIDFilter {
public:
    virtual ~TSHardwarePIDFilter() = default;
    virtual void AddPID(int32_t pid) = 0;
    virtual void RemovePID(int32_t pid) = 0;
    virtual void CommitPIDs(bool apply) = 0;
    virtual bool PassesPID(int32_t pid) = 0;
};

class TSDemux {
public:
    TSDemux() = default;
    virtual ~TSDemux() = default;
    TSDemux(const TSDemux&) = delete;
    TSDemux& operator=(const TSDemux&) = delete;

    virtual int32_t GetNextClientID() { return fNextClientID++; }
    virtual void SetHardwarePIDFilter(TSHardwarePIDFilter* filter);
    virtual void UpdatePIDs();
    // 0, or -1 when all 256 registrations are taken.
    virtual int32_t AddClient(int32_t pid, int32_t clientID, TSDemuxClient* client);
    // Every registration of the id under `pid`, or all of them for ts::kAllPIDs.
    virtual void RemoveClient(int32_t pid, int32_t clientID);
    virtual void ChangeClientPID(int32_t pid, int32_t clientID);
    // Each registered PID once, in order of first registration; `pids` has room for 256.
    virtual int32_t GetActivePIDs(int32_t* pids);
    virtual void StreamBroken();
    virtual int32_t AddPacket(const TS& view, int flags);
    // `count` consecutive 188-byte packets; 0 or the first non-zero result of a client.
    virtual int32_t AddPackets(const uint8_t* packets, int32_t count, int flags);
    virtual void Reset();
    virtual void StreamChanged(uint32_t refCon);
    virtual int32_t GetStreamChangedSeed() const { return fSeed; }
    virtual uint32_t GetStreamChangedRefCon() const { return fRefCon; }
    virtual void SendMessageToClients(int32_t message, void* parameter);
    virtual void Flush();

private:
    struct Registration {
        int32_t clientID = 0;
        int32_t pid = ts::kNoPID;
        TSDemuxClient* client = nullptr;
    };
    struct TSDemuxClientPacketListEntry {
        TSDemuxClient* client = nullptr;
        std::vector<const uint8_t*> packets;
    };

    bool IsRegistered(const TSDemuxClient* client) const;
    // The packet lists, one per registered client in the order of the registrations, and the lists
    // each PID's packets go to; made again when the registrations have changed.
    void MakeRoutes();

    int32_t fNextClientID = 0;
    TSHardwarePIDFilter* fFilter = nullptr;
    std::array<Registration, ts::kMaxRegistrations> fRegistrations{};
    int32_t fRegistrationCount = 0;
    std::vector<TSDemuxClientPacketListEntry> fPacketLists;
    // fRoutes[fRouteOfPID[pid]]: the indexes into fPacketLists of the clients of a PID, each once. Route
    // 0 holds the clients of every PID, for PIDs that no client names.
    std::vector<std::vector<uint16_t>> fRoutes;
    std::array<uint16_t, ts::kMaxPID + 1> fRouteOfPID{};
    bool fRoutesStale = true;
    int32_t fSeed = 0;
    uint32_t fRefCon = 0;
    LXMutex fLock;
};
