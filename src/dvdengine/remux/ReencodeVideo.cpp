#include "dvdengine/remux/CVobbler.h"
#include "dvdengine/remux/ReencodeBatch.h"
#include "dvdengine/remux/VideoPackets.h"
#include "dvdengine/requant/Threads.h"
#include "platform/ByteStream.h"

#include <algorithm>
#include <new>

namespace dvdengine {

using namespace remux;

namespace {

// The re-quantiser is given the video with three zero bytes after it, so that its last start code is
// followed by something it can look at.
constexpr size_t kVideoTail = 3;
// Room beyond the source's size: a result that does not fit is longer than the source and is not used.
constexpr size_t kOutputSlack = 16;

// After leading zero bytes the video starts with a sequence header.
bool StartsWithSequenceHeader(const uint8_t* video, size_t length)
{
    size_t at = 0;
    while (at < length && video[at] == 0)
        ++at;
    return at >= 2 && at + 1 < length && video[at] == 1 && video[at + 1] == 0xB3;
}

// Writes one packet of video into a video pack whose pack header stays: the PES header with its time
// stamps, extension and stuffing, the payload, and a padding packet for a gap of 8 bytes or more.
void WriteVideoPack(MutablePack pack, const VideoPacket& packet, const uint8_t* video)
{
    size_t header = (packet.stamped ? kStampBytes : 0) + (packet.extension ? kExtensionBytes : 0);
    const size_t gap = kPackSize - (23 + header + packet.payload);
    const size_t stuffing = gap < 8 ? gap : 0;
    header += stuffing;
    const size_t pesLength = 3 + header + packet.payload;

    platform::BigEndianWriter out(std::span<uint8_t>(pack).subspan(18));
    out.U16(uint16_t(pesLength));
    out.U8(0x80);
    out.U8(uint8_t((packet.stamped ? 0xC0 : 0) | (packet.extension ? 0x01 : 0)));
    out.U8(uint8_t(header));
    if (packet.stamped) {
        std::array<uint8_t, 5> stamp{};
        WriteTS(0x3, stamp, packet.pts);
        out.Bytes(stamp);
        WriteTS(0x1, stamp, packet.dts);
        out.Bytes(stamp);
    }
    if (packet.extension) {
        // P-STD buffer: scale 1, size 232 (of 1,024 bytes).
        const uint8_t pstd[] = {0x1E, 0x60, 0xE8};
        out.Bytes(pstd);
    }
    for (size_t i = 0; i < stuffing; ++i)
        out.U8(0xFF);
    out.Bytes(std::span<const uint8_t>(video + packet.offset, packet.payload));
    if (gap >= 8) {
        out.U32(0x000001BE);
        out.U16(uint16_t(gap - 6));
        for (size_t i = 0; i < gap - 6; ++i)
            out.U8(0xFF);
    }
}

// The video elementary stream of a VOBU, gathered from its video packs (whose PES headers were checked
// as they were read) into `video`; false for a pack that no longer reads.
bool GatherVideo(const _TAG_VOBULIST& record, std::vector<uint8_t>& video)
{
    video.clear();
    for (const _TAG_PACKLIST* p = record.packs; p; p = p->next) {
        if (p->streamId != kStreamVideo)
            continue;
        PesPacket pes;
        if (ReadPesPacket(ConstPack(p->buffer->data), pes) != S_OK || pes.streamId != kStreamVideo)
            return false;
        const uint8_t* payload = p->buffer->data.data() + pes.payloadOffset;
        video.insert(video.end(), payload, payload + pes.payloadLength);
    }
    return true;
}

uint32_t CountVideoPacks(const _TAG_VOBULIST& record)
{
    uint32_t count = 0;
    for (const _TAG_PACKLIST* p = record.packs; p; p = p->next)
        count += p->streamId == kStreamVideo;
    return count;
}

}  // namespace

namespace remux {

void ReencodeOnWorker(PendingVobu& vobu, ReencodeWorker& worker, const RequantiserMaker& maker)
{
    _TAG_VOBULIST& record = *vobu.record;
    vobu.fitted = false;
    vobu.packetsUsed = 0;
    if (!worker.requantiser && maker)
        worker.requantiser = maker();
    if (!worker.requantiser || !GatherVideo(record, worker.video) || worker.video.size() != vobu.videoBytes)
        return;
    if (worker.index != vobu.index) {
        worker.requantiser->SetCodingTableIndex(vobu.index);
        worker.index = vobu.index;
    }
    const size_t length = worker.video.size();
    worker.video.resize(length + kVideoTail, 0);
    worker.output.resize(length + kOutputSlack);
    int64_t written = int64_t(worker.output.size());
    if (worker.requantiser->TranscodeData(worker.output.data(), worker.video.data(),
                                          int64_t(length + kVideoTail), &written) != 0 ||
        written < 0 || size_t(written) > length)
        return;

    const _TAG_PACKLIST* first = nullptr;
    uint32_t videoPacks = 0;
    for (const _TAG_PACKLIST* p = record.packs; p; p = p->next)
        if (p->streamId == kStreamVideo) {
            first = first ? first : p;
            ++videoPacks;
        }
    // Without the source's time stamps the new packing cannot be timed.
    if (!first || !(first->flags & kPackHasPts))
        return;
    const bool extension = first->buffer->data[21] & 0x01;
    std::vector<VideoPacket>& packets = worker.packets;
    if (!SplitVideo(worker.output.data(), size_t(written), first->pts, first->dts, extension, packets) ||
        packets.size() + 2 > videoPacks)
        return;
    size_t used = 0;
    for (_TAG_PACKLIST* p = record.packs; p && used < packets.size(); p = p->next) {
        if (p->streamId != kStreamVideo)
            continue;
        WriteVideoPack(MutablePack(p->buffer->data.data(), kPackSize), packets[used], worker.output.data());
        p->referenceEnds = packets[used++].referenceEnds;
    }
    vobu.fitted = true;
    vobu.packetsUsed = used;
}

}  // namespace remux

void CVobbler::UseRequantisers(RequantiserMaker maker)
{
    Batch().given = std::move(maker);
}

ReencodeBatch& CVobbler::Batch()
{
    if (!fBatch)
        fBatch = std::make_unique<ReencodeBatch>();
    return *fBatch;
}

bool CVobbler::HasRequantiser() const
{
    return fBatch && fBatch->pool;
}

const _TAG_VOBULIST* CVobbler::FirstUnfinished() const
{
    return fBatch && !fBatch->pending.empty() ? fBatch->pending.front().record : fCurrent;
}

HRESULT CVobbler::InitCompression()
{
    if (!HasRequantiser())
        return E_UNEXPECTED;
    // The VOBUs read from now on are re-quantised at the new index; each worker takes it up with its
    // next VOBU.
    fBatch->index = fRate.currentIndex;
    return S_OK;
}

void CVobbler::StartRequantisers(const uint8_t* video, size_t length)
{
    ReencodeBatch& batch = Batch();
    RequantiserMaker maker = batch.given ? batch.given : MakeRequantiserMaker(video, length);
    if (!maker)
        return;  // the video's type is not known: this VOBU keeps its video, the next one tries again
    // A stream measured at a fixed index is one of many that its caller runs side by side.
    const int count = fIndexFixed ? 1 : std::max(1, RequantThreads());
    // The other workers make theirs with their first VOBU, so that a short stream makes only the ones
    // it needs.
    std::vector<ReencodeWorker> workers(static_cast<size_t>(count));
    workers[0].requantiser = maker();
    if (!workers[0].requantiser)
        return;
    batch.maker = std::move(maker);
    batch.pool = std::make_unique<RequantPool>(count);
    batch.workers = std::move(workers);
    batch.countdown = fRate.countdown;
    InitCompression();
}

HRESULT CVobbler::ReencodeVideo(bool newCell)
{
    ReencodeBatch& batch = Batch();
    if (!fCurrent) {
        ResetVideoPointers();
        return S_OK;
    }
    PendingVobu vobu;
    vobu.record = fCurrent;
    vobu.newCell = newCell;
    vobu.followingSector = fNextSourceSector - 1;
    vobu.videoBytes = fVideo.size();
    const uint8_t* video = fVideo.data();
    const bool sequence = !fVideo.empty() && StartsWithSequenceHeader(video, fVideo.size());
    if (sequence)
        FireImage(video, uint32_t(fVideo.size()));
    if (fRate.startIndex != 0 && fCurrent->sequenceEndTime == 0 && sequence) {
        if (!HasRequantiser())
            StartRequantisers(video, fVideo.size());
        vobu.requantise = HasRequantiser();
    }
    ResetVideoPointers();
    batch.pending.push_back(vobu);
    if (vobu.requantise) {
        PendingVobu& waiting = batch.pending.back();
        waiting.index = batch.index;
        try {
            batch.pool->Submit([&batch, &waiting](int worker) {
                ReencodeOnWorker(waiting, batch.workers[size_t(worker)], batch.maker);
            });
        } catch (const std::bad_alloc&) {
            waiting.requantise = false;
            return E_OUTOFMEMORY;
        }
    }

    // The VOBU that finds the countdown at 0 takes the next rate-control step: the VOBUs up to it are
    // re-quantised at one index. Without a re-quantiser nothing waits.
    if (HasRequantiser() && fRate.startIndex != 0 && batch.countdown > 0) {
        --batch.countdown;
        return S_OK;
    }
    return FinishPendingVOBUs();
}

HRESULT CVobbler::FinishPendingVOBUs()
{
    if (!fBatch || fBatch->pending.empty())
        return S_OK;
    ReencodeBatch& batch = *fBatch;
    std::deque<PendingVobu>& pending = batch.pending;
    HRESULT result = S_OK;
    if (batch.pool) {
        // The calling thread takes the VOBUs that no worker has started yet.
        try {
            batch.pool->Wait();
        } catch (const std::bad_alloc&) {
            result = E_OUTOFMEMORY;
        } catch (...) {
            result = E_FAIL;
        }
    }
    for (size_t i = 0; i < pending.size() && SUCCEEDED(result); ++i) {
        result = FinishReencode(pending[i]);
        if (SUCCEEDED(result))
            result = FinishVOBU(*pending[i].record, pending[i].newCell, pending[i].followingSector);
    }
    pending.clear();
    batch.countdown = fRate.countdown;
    return result;
}

HRESULT CVobbler::FinishReencode(const PendingVobu& vobu)
{
    _TAG_VOBULIST& record = *vobu.record;
    fLargestVobu = std::max(fLargestVobu, CountVideoPacks(record));
    if (!vobu.fitted) {
        KeepSourceReferenceEnds(record);
        return S_OK;
    }
    // The video packs past the new video are no longer needed.
    size_t seen = 0;
    _TAG_PACKLIST* previous = nullptr;
    for (_TAG_PACKLIST* p = record.packs; p;) {
        if (p->streamId == kStreamVideo && seen++ >= vobu.packetsUsed) {
            if (!previous)
                return E_FAIL;  // the navigation pack comes first
            p = RemovePack(record, previous, p);
            continue;
        }
        previous = p;
        p = p->next;
    }
    return S_OK;
}

void CVobbler::KeepSourceReferenceEnds(_TAG_VOBULIST& record)
{
    size_t next = 0;
    for (_TAG_PACKLIST* p = record.packs; p; p = p->next) {
        if (p->streamId != kStreamVideo)
            continue;
        p->referenceEnds = 0;
        while (next < record.referenceEnds.size() && record.referenceEnds[next] != 0 &&
               p->sourceSector - record.sourceSector == record.referenceEnds[next]) {
            ++p->referenceEnds;
            ++next;
        }
    }
}

}  // namespace dvdengine
