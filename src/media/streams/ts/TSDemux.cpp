#include "media/streams/ts/TSDemux.h"

#include <algorithm>
#include <cstring>

int32_t TS::AdaptationFieldLength() const
{
    return std::min<int32_t>(packetStart[4], ts::kMaxAdaptationFieldLength);
}

bool TS::IsValidPacket() const
{
    return packetStart[0] == ts::kSyncByte && PID() != ts::kNullPID;
}

bool TS::IsDecryptedPacket() const
{
    return IsValidPacket() && ScramblingControl() == 0;
}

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
    if (!view.IsDecryptedPacket() && !fAllowScrambled)
        return 0;
    const int32_t pid = view.PID();
    const bool unitStart = view.PayloadUnitStart();
    int32_t result = 0;
    // The length byte is clamped: a damaged one must not send a receiver past the packet.
    if (view.HasAdaptationField())
        result = AdaptationFieldArrived(pid, view.dataStart + ts::kHeaderSize,
                                        view.AdaptationFieldLength() + 1, unitStart);
    if (!view.HasPayload())
        return result;
    const uint8_t* payload = nullptr;
    const int32_t length = view.PeekData(&payload);
    const int32_t counter = view.ContinuityCounter();
    if (fIgnoreContinuity || (flags & ts::kResyncFlag))
        fExpectedContinuity = counter;
    if (fExpectedContinuity == -1)
        fExpectedContinuity = counter;
    if (counter != fExpectedContinuity) {
        BadPacketArrived(pid);
        fExpectedContinuity = counter;
    }
    if (payload && length > 0)
        result = GoodPacketArrived(pid, payload, length, unitStart);
    fExpectedContinuity = (fExpectedContinuity + 1) % 16;
    return result;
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
                entry = fRegistrations[size_t(fRegistrationCount)];
                continue;
            }
        }
        ++i;
    }
    std::erase_if(fPacketLists,
                  [this](const TSDemuxClientPacketListEntry& e) { return !IsRegistered(e.client); });
}

void TSDemux::ChangeClientPID(int32_t pid, int32_t clientID)
{
    StXMutex lock(fLock);
    for (int32_t i = 0; i < fRegistrationCount; ++i) {
        Registration& entry = fRegistrations[size_t(i)];
        if (entry.clientID != clientID)
            continue;
        const int32_t old = entry.pid;
        entry.pid = pid;
        if (fFilter && old != pid) {
            if (old != ts::kNoPID)
                fFilter->RemovePID(old);
            if (pid != ts::kNoPID)
                fFilter->AddPID(pid);
        }
        return;
    }
}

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

void TSDemux::Route(const uint8_t* packet, int32_t pid)
{
    for (int32_t i = 0; i < fRegistrationCount; ++i) {
        const Registration& entry = fRegistrations[size_t(i)];
        if (entry.pid != pid && entry.pid != ts::kAllPIDs)
            continue;
        auto list =
            std::find_if(fPacketLists.begin(), fPacketLists.end(),
                         [&](const TSDemuxClientPacketListEntry& e) { return e.client == entry.client; });
        if (list == fPacketLists.end())
            fPacketLists.push_back({entry.client, {packet}});
        else if (list->packets.empty() || list->packets.back() != packet)
            list->packets.push_back(packet);
    }
}

int32_t TSDemux::AddPackets(const uint8_t* packets, int32_t count, int flags)
{
    if (fRegistrationCount == 0)
        return 0;
    StXMutex lock(fLock);
    for (auto& entry : fPacketLists)
        entry.packets.clear();
    for (const uint8_t* packet = packets; count > 0; --count, packet += ts::kPacketSize) {
        const int32_t pid = TS::Of(packet).PID();
        if (fFilter && !fFilter->PassesPID(pid))
            continue;
        Route(packet, pid);
    }
    int32_t result = 0;
    for (auto& entry : fPacketLists) {
        if (entry.packets.empty())
            continue;
        result = entry.client->AddPackets(entry.packets, this, flags);
        if (result != 0)
            break;
    }
    return result;
}

void TSDemux::Reset()
{
    StXMutex lock(fLock);
    for (int32_t i = 0; i < fRegistrationCount; ++i)
        fRegistrations[size_t(i)].client->Reset();
}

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
    for (int32_t i = 0; i < fRegistrationCount; ++i)
        fRegistrations[size_t(i)].client->Flush();
}
