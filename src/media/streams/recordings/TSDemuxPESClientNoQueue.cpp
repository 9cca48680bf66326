/*
 * Gathers transport payloads in one reused buffer and hands each finished PES to the receiver.
 * GoodPacketArrived closes the previous PES at a unit start and passes the payload to DataArrived,
 * which reads the header, appends the data and calls FlushBuffer once the announced length is
 * reached. A PES without a length ends at the next unit start or at Flush, or goes out by frames
 * when audio is split. Status bits collect in fStatus until a PES is handed over. After a reset,
 * packets are ignored until a unit start.
 */
#include "media/streams/recordings/TSDemuxPESClientNoQueue.h"

#include "core/BitIO.h"
#include "media/convert/mpeg/CMPEGTool.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kPESFixedHeader = 6;  // start code and PES_packet_length
constexpr int32_t kMPEG2HeaderFixed = 9;
constexpr int32_t kMinimumSplitBytes = 16;
constexpr int32_t kMaxStuffing = 16;

// Streams whose PES_packet_length is followed directly by data.
bool HasNoHeaderFields(uint8_t id)
{
    switch (id) {
    case 0xBC:
    case 0xBE:
    case 0xBF:
    case 0xF0:
    case 0xF1:
    case 0xF2:
    case 0xF8:
    case 0xFF: return true;
    default: return false;
    }
}

Int64 TimeStamp(const uint8_t* at)
{
    // The 33 bits lie in pieces of 3, 8, 7, 8 and 7 with marker bits between them. The hex bytes
    // 21 00 05 BF 21 give 65536 + 24448 + 16 = 90000, one second.
    return Int64(at[0] >> 1 & 7) << 30 | Int64(at[1]) << 22 | Int64(at[2] >> 1) << 15 | Int64(at[3]) << 7 |
           Int64(at[4] >> 1);
}

}  // namespace

void TSPESBufferCommon::Clear(int32_t)
{
    fLength = 0;
    fStatus = 0;
    fPID = ts::kNoPID;
    fPCR = -1;
    fPTS = -1;
    fDTS = -1;
    fPESLength = 0;
    fGaps.clear();
}

TSPESBufferNoQueue::TSPESBufferNoQueue(TSPESBufferType type, int32_t capacity)
    : TSPESBufferCommon(type), fStorage(size_t(std::max(capacity, 0)))
{
    Clear(0);
}

void TSPESBufferNoQueue::Clear(int32_t seed)
{
    TSPESBufferCommon::Clear(seed);
    SetSeed(seed);
}

int32_t TSPESBufferNoQueue::Append(const uint8_t* bytes, int32_t n)
{
    // What does not fit is dropped, as the storage does not grow; GoodPacketArrived makes room
    // beforehand.
    n = std::clamp(n, 0, BufferSize() - fLength);
    if (n > 0)
        std::memcpy(fStorage.data() + fLength, bytes, size_t(n));
    fLength += n;
    return n;
}

TSDemuxPESClientNoQueue::TSDemuxPESClientNoQueue(int32_t clientID, TSPESBufferType type, int32_t capacity,
                                                 TSPESReceiver* receiver, bool splitMPEGAudio)
    : TSDemuxClient(clientID), fReceiver(receiver), fSplitMPEGAudio(splitMPEGAudio),
      fBuffer(std::make_unique<TSPESBufferNoQueue>(type, capacity))
{
}

void TSDemuxPESClientNoQueue::DoReset(int32_t status)
{
    fBuffer->Clear(fSeed);
    // The bit is added and stays until a PES is handed over, so the next one delivered reports the
    // break.
    fStatus |= status;
    fStarted = false;
    fExpectedContinuity = -1;
}

void TSDemuxPESClientNoQueue::BadPacketArrived(int32_t)
{
    if (fBuffer->fType == kTSPESBufferVideo && fStarted && fBuffer->fLength > 0) {
        // Packets lost in a row leave the length unchanged and so share one entry.
        if (fBuffer->fGaps.empty() || fBuffer->fGaps.back() != fBuffer->fLength)
            fBuffer->fGaps.push_back(fBuffer->fLength);
        fGapAfterFullPacket = fLastPacketFull;
        return;
    }
    DoReset(pes::kStatusBroken);
}

void TSDemuxPESClientNoQueue::ForgetLossAfterItsEnd()
{
    // Packets lost just before a unit start took nothing of a PES that had all its bytes, or whose last
    // packet was padded as a multiplexer ends a PES: they lay between it and the next.
    std::vector<int32_t>& gaps = fBuffer->fGaps;
    const bool whole =
        fBuffer->fPESLength != 0 ? fBuffer->fLength >= fBuffer->fPESLength : !fGapAfterFullPacket;
    if (!gaps.empty() && gaps.back() == fBuffer->fLength && whole)
        gaps.pop_back();
}

void TSDemuxPESClientNoQueue::FlushBuffer(int32_t pid)
{
    if (fBuffer->fLength <= 0)
        return;
    // The receiver has the buffer only during PESArrived, as it is cleared for reuse right after.
    // An empty buffer returns above with fStatus kept for the next PES.
    fBuffer->SetSeed(fSeed);
    fBuffer->fStatus = fStatus;
    if (fReceiver)
        fReceiver->PESArrived(pid, fBuffer.get());
    fStatus = 0;
    fBuffer->Clear(fSeed);
}

void TSDemuxPESClientNoQueue::MoveToNewPID()
{
    if (fBuffer->fPESLength != 0 && fBuffer->fLength < fBuffer->fPESLength) {
        DoReset(pes::kStatusBroken);
    } else {
        FlushBuffer(fBuffer->fPID);
        DoReset(0);
    }
    // A buffer keeps to the PID that filled it: the next one fills it from the new PID.
    fBuffer->fPID = ts::kNoPID;
}

void TSDemuxPESClientNoQueue::Flush()
{
    const bool unmet = fBuffer->fPESLength != 0 ? fBuffer->fLength < fBuffer->fPESLength : fLastPacketFull;
    // Has to precede FlushBuffer, which copies fStatus into the buffer. Without data the bit is
    // not set, as it would stay for a later PES.
    if (fBuffer->fLength > 0 && unmet)
        fStatus |= pes::kStatusMayBeCut;
    FlushBuffer(fBuffer->fPID);
}

int32_t TSDemuxPESClientNoQueue::GoodPacketArrived(int32_t pid, const uint8_t* payload, int32_t length,
                                                   bool unitStart)
{
    if (unitStart) {
        // The loss is judged before the flush, which clears the gaps. The unit-start bit comes
        // after it, or it would go out with the old PES.
        ForgetLossAfterItsEnd();
        FlushBuffer(pid);
        fStatus |= pes::kStatusUnitStart;
    }
    fStarted = fStarted || unitStart;
    if (!fStarted)
        return 0;
    // A PES larger than the buffer goes out in pieces, and only the first carries the unit-start
    // bit and the time stamps.
    if (length > fBuffer->BufferSize() - fBuffer->fLength)
        FlushBuffer(pid);
    if (fBuffer->fPID != ts::kNoPID && fBuffer->fPID != pid) {
        Reset();
        return 0;
    }
    fBuffer->fPID = pid;
    if (fBuffer->fPCR < 0)
        fBuffer->fPCR = fPCR;
    // True when the payload leaves no room for an adaptation field. BadPacketArrived and Flush use
    // it to judge a PES without a length.
    fLastPacketFull = length == ts::kPacketSize - ts::kHeaderSize;
    DataArrived(pid, payload, length, unitStart);
    return 0;
}

TSDemuxPESClientNoQueue::HeaderResult
TSDemuxPESClientNoQueue::ReadHeader(const uint8_t* payload, int32_t length, Header& header) const
{
    if (length < kPESFixedHeader || payload[0] != 0 || payload[1] != 0 || payload[2] != 1)
        return HeaderResult::kNoStartCode;
    const uint8_t id = payload[3];
    const uint16_t packetLength = uint16_t(payload[4] << 8 | payload[5]);
    int32_t at = kPESFixedHeader;
    if (HasNoHeaderFields(id)) {
        // The data follow the length directly.
    } else if (length > at && (payload[at] >> 6) == 2) {
        if (length < kMPEG2HeaderFixed)
            return HeaderResult::kBeyondPacket;
        const uint8_t flags = payload[7];
        // The data start here whatever fields the flags announce; the walk below reads the stamps
        // and checks that the fields fit. With payload[8] = 5 and a PTS, the stamp takes bytes 9
        // to 13 and the data begin at 14.
        const int32_t end = kMPEG2HeaderFixed + payload[8];
        if (end > length)
            return HeaderResult::kBeyondPacket;
        int32_t field = kMPEG2HeaderFixed;
        const int32_t ptsDts = flags >> 6;
        if (ptsDts >= 2) {
            if (field + 5 > end)
                return HeaderResult::kBeyondPacket;
            header.pts = TimeStamp(payload + field);
            field += 5;
            if (ptsDts == 3) {
                if (field + 5 > end)
                    return HeaderResult::kBeyondPacket;
                header.dts = TimeStamp(payload + field);
                field += 5;
            }
        }
        field += (flags & 0x20 ? 6 : 0) + (flags & 0x10 ? 3 : 0) + (flags & 0x08 ? 1 : 0) +
                 (flags & 0x04 ? 1 : 0) + (flags & 0x02 ? 2 : 0);
        if (flags & 0x01) {
            if (field + 1 > end)
                return HeaderResult::kBeyondPacket;
            const uint8_t extension = payload[field++];
            if (extension & 0x80)
                field += 16;
            // The length byte is read only inside the header. Where it would lie outside, the
            // added 1 takes field past the end and the check below refuses the header.
            if (extension & 0x40)
                field += 1 + (field < end ? payload[field] : 0);
            field += (extension & 0x20 ? 2 : 0) + (extension & 0x10 ? 2 : 0);
            if (extension & 0x01)
                field += 1 + (field < end ? (payload[field] & 0x7F) : 0);
        }
        if (field > end)
            return HeaderResult::kBeyondPacket;
        at = end;
    } else {
        // The MPEG-1 layout: stuffing, an optional two-byte buffer field, then a PTS, both stamps,
        // or a single byte without any.
        for (int32_t stuffing = 0; at < length && payload[at] == 0xFF && stuffing < kMaxStuffing; ++stuffing)
            ++at;
        if (at < length && (payload[at] >> 6) == 1)
            at += 2;
        if (at >= length)
            return HeaderResult::kBeyondPacket;
        const int32_t kind = payload[at] >> 4;
        const int32_t size = kind == 2 ? 5 : kind == 3 ? 10 : 1;
        if (at + size > length)
            return HeaderResult::kBeyondPacket;
        if (kind == 2 || kind == 3)
            header.pts = TimeStamp(payload + at);
        if (kind == 3)
            header.dts = TimeStamp(payload + at + 5);
        at += size;
    }
    const int32_t headerBytes = at - kPESFixedHeader;
    // A packet length of 0 stays 0, thus unbounded. A length of 1000 with 8 header bytes leaves
    // 992 data bytes.
    header.pesLength = headerBytes < packetLength ? uint16_t(packetLength - headerBytes) : packetLength;
    header.dataStart = at;
    return HeaderResult::kGood;
}

void TSDemuxPESClientNoQueue::DataArrived(int32_t pid, const uint8_t* payload, int32_t length, bool unitStart)
{
    // A continuation packet keeps these defaults: all of it is data, and times of -1 change
    // nothing below.
    Header header;
    if (unitStart) {
        switch (ReadHeader(payload, length, header)) {
        case HeaderResult::kNoStartCode: return;
        case HeaderResult::kBeyondPacket: DoReset(pes::kStatusBroken); return;
        case HeaderResult::kGood: break;
        }
        fBuffer->fPESLength = header.pesLength;
    }
    const int32_t start = fTransferAll ? 0 : header.dataStart;
    const int32_t appended = fBuffer->Append(payload + start, length - start);
    if (fBuffer->fPTS < 0)
        fBuffer->fPTS = header.pts;
    if (fBuffer->fDTS < 0)
        fBuffer->fDTS = header.dts;
    if (fBuffer->fPESLength != 0) {
        if (fBuffer->fLength >= fBuffer->fPESLength)
            FlushBuffer(pid);
    } else if (fSplitMPEGAudio && appended > kMinimumSplitBytes) {
        SplitAudioFrame(pid);
    }
}

// An unbounded audio PES goes on frame by frame, so that its frames are not held back to the next PES.
void TSDemuxPESClientNoQueue::SplitAudioFrame(int32_t pid)
{
    const uint8_t* bytes = fBuffer->Buffer();
    const int32_t held = fBuffer->fLength;
    if (held < 2 || bytes[0] != 0xFF || (bytes[1] & 0xF0) != 0xF0)
        return;
    BitIO in = BitIO::ForReading({bytes, size_t(held)});
    MPEGTool_AudioFrameInfo info;
    // The frame has to start at the first byte and be shorter than the bytes held; one that just
    // fills them waits.
    if (CMPEGTool::GetAudioInfo2(&in, &info, true) <= 0 || info.skippedBytes != 0 || info.frameSize <= 0 ||
        info.frameSize >= held)
        return;
    // The bytes after the frame are copied out first, because FlushBuffer empties the buffer. With
    // 700 bytes held and a frame of 576, 124 stay as the start of the next. One frame at most
    // leaves per call.
    std::vector<uint8_t> rest(bytes + info.frameSize, bytes + held);
    fBuffer->fLength = info.frameSize;
    FlushBuffer(pid);
    fBuffer->fPID = pid;
    fBuffer->Append(rest.data(), int32_t(rest.size()));
}
