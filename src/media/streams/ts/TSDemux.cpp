/*
 * Sorts transport stream packets by PID and gives each registered client its share.
 * TSDemux::AddPackets makes the routes anew if registrations changed, gathers pointers to a
 * block's packets per client, then calls the clients. There AddPacket checks errors, scrambling
 * and the continuity count before it passes on the adaptation field and payload. Clients are
 * called with fLock held and may register or leave meanwhile, so the lock has to let its own
 * thread in again.
 */
#include "media/streams/ts/TSDemux.h"

#include <algorithm>
#include <cstring>

int32_t TS::AdaptationFieldLength() const
{
    return std::min<int32_t>(packetStart[4], ts::kMaxAdaptationFieldLength);
}

bool TS::Discontinuity() const
{
    // The flag byte follows the length byte and belongs to the field only when the length is above
    // 0; with length 0 it may already be payload.
    return HasAdaptationField() && AdaptationFieldLength() > 0 && (packetStart[5] & 0x80) != 0;
}

bool TS::IsValidPacket() const
{
    return packetStart[0] == ts::kSyncByte && PID() != ts::kNullPID;
}

bool TS::IsDecryptedPacket() const
{
    return IsValidPacket() && ScramblingControl() == 0;
}

// The count includes the length byte, so a field length of 7 gives 8. With a null destination it
// only measures, which is how PeekData finds where the payload starts.
int32_t TS::GetAdaptionField(void* destination) const
{
    if (!HasAdaptationField())
        return 0;
    const int32_t length = AdaptationFieldLength() + 1;
    if (destination)
        std::memcpy(destination, dataStart + ts::kHeaderSize, size_t(length));
    return length;
}

int32_t TS::PeekData(const uint8_t** payload) const
{
    if (HasPayload()) {
        const int32_t field = GetAdaptionField(nullptr);
        const int32_t n = size - ts::kHeaderSize - field;
        if (n > 0) {
            *payload = dataStart + ts::kHeaderSize + field;
            return n;
        }
    }
    *payload = nullptr;
    return 0;
}

int32_t TSDemuxClient::AddPackets(const std::vector<const uint8_t*>& packets, TSDemux* demux, int flags)
{
    for (const uint8_t* packet : packets)
        if (const int32_t result = AddPacket(TS::Of(packet), demux, flags))
            return result;
    return 0;
}

int32_t TSDemuxClient::AddPacket(const TS& view, TSDemux* demux, int flags)
{
    if (demux)
        fSeed = demux->GetStreamChangedSeed();
    if (!IsActive())
        return 0;
    if (view.TransportError() && view.IsValidPacket()) {
        // Its counter cannot be trusted either: the next packet with a payload sets the count again.
        BadPacketArrived(view.PID());
        fExpectedContinuity = -1;
        fLastLength = -1;
        return 0;
    }
    if (!view.IsDecryptedPacket() && !fAllowScrambled)
        return 0;
    const int32_t pid = view.PID();
    const bool unitStart = view.PayloadUnitStart();
    // The adaptation field's result survives only if no payload is delivered; GoodPacketArrived
    // overwrites it.
    int32_t result = 0;
    // The length byte is clamped: a damaged one must not send a receiver past the packet.
    if (view.HasAdaptationField())
        result = AdaptationFieldArrived(pid, view.dataStart + ts::kHeaderSize,
                                        view.AdaptationFieldLength() + 1, unitStart);
    if (!view.HasPayload()) {
        // An adaptation field alone carries no count of its own, but it is where a multiplexer signals a
        // splice: the next packet's count starts anew and is no sign of packets lost.
        if (view.Discontinuity())
            fExpectedContinuity = -1;
        return result;
    }
    const uint8_t* payload = nullptr;
    const int32_t length = view.PeekData(&payload);
    const int32_t counter = view.ContinuityCounter();
    // Each of these takes the packet's own count as the expected one, so the comparison below
    // finds no gap.
    if (fIgnoreContinuity || (flags & ts::kResyncFlag) || view.Discontinuity())
        fExpectedContinuity = counter;
    if (fExpectedContinuity == -1)
        fExpectedContinuity = counter;
    // With 5 expected, a 4 with the same payload is a repeat and returns without moving the count,
    // so 5 is still expected; a 7 is a gap. Adding 15 steps back without going below 0: with 0
    // expected, the repeat carries 15.
    if (counter != fExpectedContinuity) {
        // A multiplexer may send a packet twice, its count and payload the same: the copy is no loss.
        if (counter == (fExpectedContinuity + 15) % 16 && IsRepeatOfLast(payload, length))
            return result;
        // The client hears of the gap before it gets the packet itself, and taking over the
        // packet's count keeps one gap from being reported again.
        BadPacketArrived(pid);
        fExpectedContinuity = counter;
    }
    KeepAsLast(payload, length);
    if (payload && length > 0)
        result = GoodPacketArrived(pid, payload, length, unitStart);
    fExpectedContinuity = (fExpectedContinuity + 1) % 16;
    return result;
}

bool TSDemuxClient::IsRepeatOfLast(const uint8_t* payload, int32_t length) const
{
    // A length of -1 means no payload is on record. Two empty payloads are equal without memcmp,
    // as the pointer may be null then.
    return fLastLength >= 0 && length == fLastLength &&
           (length == 0 || std::memcmp(payload, fLastPayload.data(), size_t(length)) == 0);
}

void TSDemuxClient::KeepAsLast(const uint8_t* payload, int32_t length)
{
    fLastLength = payload ? std::clamp(length, 0, int32_t(fLastPayload.size())) : 0;
    if (fLastLength > 0)
        std::memcpy(fLastPayload.data(), payload, size_t(fLastLength));
}

void TSDemux::SetHardwarePIDFilter(TSHardwarePIDFilter* filter)
{
    StXMutex lock(fLock);
    fFilter = filter;
}

void TSDemux::UpdatePIDs()
{
    if (fFilter)
        fFilter->CommitPIDs(true);
}

int32_t TSDemux::AddClient(int32_t pid, int32_t clientID, TSDemuxClient* client)
{
    if (!client)
        return -1;
    StXMutex lock(fLock);
    if (fRegistrationCount >= ts::kMaxRegistrations)
        return -1;
    fRegistrations[size_t(fRegistrationCount++)] = {clientID, pid, client};
    // The routes are made again at the next block, not now, so lists that are being delivered stay
    // in place.
    fRoutesStale = true;
    if (fFilter)
        fFilter->AddPID(pid);
    return 0;
}

bool TSDemux::IsRegistered(const TSDemuxClient* client) const
{
    for (int32_t i = 0; i < fRegistrationCount; ++i)
        if (fRegistrations[size_t(i)].client == client)
            return true;
    return false;
}

void TSDemux::RemoveClient(int32_t pid, int32_t clientID)
{
    StXMutex lock(fLock);
    int32_t i = 0;
    while (i < fRegistrationCount) {
        Registration& entry = fRegistrations[size_t(i)];
        if (entry.clientID == clientID && (pid == ts::kAllPIDs || entry.pid == pid)) {
            if (fFilter)
                fFilter->RemovePID(entry.pid);
            --fRegistrationCount;
            if (i < fRegistrationCount) {
                // The last registration fills the gap and i stays, so the moved one is tested too:
                // removing B from A B C D gives A D C, with D looked at next. The order of
                // registrations changes by this.
                entry = fRegistrations[size_t(fRegistrationCount)];
                continue;
            }
        }
        ++i;
    }
    // A client may leave while the packets of a block are being handed out: its list stays, without
    // its client, until the routes are made again.
    for (auto& list : fPacketLists)
        if (list.client && !IsRegistered(list.client))
            list.client = nullptr;
    fRoutesStale = true;
}

// Only the first registration with this clientID moves; others keep their PID. kNoPID is not
// passed to the filter.
void TSDemux::ChangeClientPID(int32_t pid, int32_t clientID)
{
    StXMutex lock(fLock);
    for (int32_t i = 0; i < fRegistrationCount; ++i) {
        Registration& entry = fRegistrations[size_t(i)];
        if (entry.clientID != clientID)
            continue;
        const int32_t old = entry.pid;
        entry.pid = pid;
        fRoutesStale = true;
        if (fFilter && old != pid) {
            if (old != ts::kNoPID)
                fFilter->RemovePID(old);
            if (pid != ts::kNoPID)
                fFilter->AddPID(pid);
        }
        return;
    }
}

// Each PID is listed once, however many clients share it. The caller's array needs room for one
// entry per distinct PID, at most kMaxRegistrations.
int32_t TSDemux::GetActivePIDs(int32_t* pids)
{
    StXMutex lock(fLock);
    int32_t count = 0;
    for (int32_t i = 0; i < fRegistrationCount; ++i) {
        const int32_t pid = fRegistrations[size_t(i)].pid;
        if (std::find(pids, pids + count, pid) == pids + count)
            pids[count++] = pid;
    }
    return count;
}

void TSDemux::StreamBroken()
{
    StXMutex lock(fLock);
    for (int32_t i = 0; i < fRegistrationCount; ++i)
        fRegistrations[size_t(i)].client->StreamBroken();
}

int32_t TSDemux::AddPacket(const TS& view, int flags)
{
    return AddPackets(view.packetStart, 1, flags);
}

// For example, client A on PID 100, B on all PIDs and A on 200 give the lists A = 0 and B = 1.
// Route 0 is {1} and serves PIDs nobody asked for by number; 100 and 200 get routes of their own,
// both {0, 1}.
void TSDemux::MakeRoutes()
{
    fPacketLists.clear();
    std::vector<uint16_t> listOf(static_cast<size_t>(fRegistrationCount));
    for (int32_t i = 0; i < fRegistrationCount; ++i) {
        const TSDemuxClient* client = fRegistrations[size_t(i)].client;
        auto list = std::find_if(fPacketLists.begin(), fPacketLists.end(),
                                 [&](const TSDemuxClientPacketListEntry& e) { return e.client == client; });
        if (list == fPacketLists.end()) {
            fPacketLists.push_back({fRegistrations[size_t(i)].client, {}});
            list = fPacketLists.end() - 1;
        }
        listOf[size_t(i)] = uint16_t(list - fPacketLists.begin());
    }
    fRoutes.assign(1, {});
    for (int32_t i = 0; i < fRegistrationCount; ++i)
        if (fRegistrations[size_t(i)].pid == ts::kAllPIDs)
            fRoutes[0].push_back(listOf[size_t(i)]);
    // Route 0 has to be complete by now, because each PID's own route starts as a copy of it; a
    // client for all PIDs added later would miss those packets.
    fRouteOfPID.fill(0);
    for (int32_t i = 0; i < fRegistrationCount; ++i) {
        const int32_t pid = fRegistrations[size_t(i)].pid;
        if (pid < 0 || pid > ts::kMaxPID)
            continue;
        if (fRouteOfPID[size_t(pid)] == 0) {
            fRouteOfPID[size_t(pid)] = uint16_t(fRoutes.size());
            fRoutes.push_back(fRoutes[0]);
        }
        fRoutes[fRouteOfPID[size_t(pid)]].push_back(listOf[size_t(i)]);
    }
    // Each client once per packet, in the order of the registrations.
    for (auto& route : fRoutes) {
        std::sort(route.begin(), route.end());
        route.erase(std::unique(route.begin(), route.end()), route.end());
    }
    fRoutesStale = false;
}

int32_t TSDemux::AddPackets(const uint8_t* packets, int32_t count, int flags)
{
    StXMutex lock(fLock);
    if (fRegistrationCount == 0)
        return 0;
    if (fRoutesStale)
        MakeRoutes();
    for (auto& entry : fPacketLists)
        entry.packets.clear();
    // The lists hold pointers into the caller's block, so it must stay in place until this call
    // returns.
    for (const uint8_t* packet = packets; count > 0; --count, packet += ts::kPacketSize) {
        const int32_t pid = TS::Of(packet).PID();
        if (fFilter && !fFilter->PassesPID(pid))
            continue;
        for (const uint16_t list : fRoutes[fRouteOfPID[size_t(pid)]])
            fPacketLists[list].packets.push_back(packet);
    }
    int32_t result = 0;
    // By index: a client may register or leave while it is handed its packets.
    for (size_t i = 0; i < fPacketLists.size(); ++i) {
        TSDemuxClientPacketListEntry& entry = fPacketLists[i];
        if (!entry.client || entry.packets.empty())
            continue;
        // Each client takes its whole share of the block before the next one starts. After a
        // nonzero result the remaining clients get nothing from this block.
        result = entry.client->AddPackets(entry.packets, this, flags);
        if (result != 0)
            break;
    }
    return result;
}

void TSDemux::Reset()
{
    StXMutex lock(fLock);
    // Runs once per registration, so a client registered under two PIDs is reset twice.
    for (int32_t i = 0; i < fRegistrationCount; ++i)
        fRegistrations[size_t(i)].client->Reset();
}

// Clients are not called here; they read the seed through GetStreamChangedSeed with their next
// packet.
void TSDemux::StreamChanged(uint32_t refCon)
{
    ++fSeed;
    fRefCon = refCon;
}

void TSDemux::SendMessageToClients(int32_t message, void* parameter)
{
    StXMutex lock(fLock);
    for (int32_t i = 0; i < fRegistrationCount; ++i)
        fRegistrations[size_t(i)].client->DemuxerMessage(message, parameter);
}

void TSDemux::Flush()
{
    StXMutex lock(fLock);
    for (int32_t i = 0; i < fRegistrationCount; ++i)
        fRegistrations[size_t(i)].client->Flush();
}
