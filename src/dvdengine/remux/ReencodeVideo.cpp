#include "dvdengine/remux/CVobbler.h"

#include "dvdengine/remux/VideoPackets.h"
#include "platform/ByteStream.h"

#include <algorithm>

namespace dvdengine {

using namespace remux;

namespace {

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

}  // namespace

void CVobbler::UseRequantiser(std::unique_ptr<Requantiser> requantiser)
{
    fController = std::move(requantiser);
}

HRESULT CVobbler::InitCompression()
{
    if (!fController)
        return E_UNEXPECTED;
    fController->SetCodingTableIndex(fRate.currentIndex);
    return S_OK;
}

HRESULT CVobbler::ReencodeVideo()
{
    if (!fCurrent || fVideoBytes == 0) {
        ResetVideoPointers();
        return S_OK;
    }
    _TAG_VOBULIST& record = *fCurrent;
    uint8_t* video = fWork.data() + kVideoCapacity;
    const bool sequence = StartsWithSequenceHeader(video, fVideoBytes);
    if (sequence)
        FireImage();
    bool fitted = false;
    HRESULT result = S_OK;
    if (fRate.startIndex != 0 && record.sequenceEndTime == 0 && sequence) {
        if (!fController && (fController = MakeRequantiser(video, fVideoBytes)))
            InitCompression();
        if (fController) {
            std::fill(video + fVideoBytes, video + fVideoBytes + 3, uint8_t(0));
            int64_t written = int64_t(kVideoCapacity);
            if (fController->TranscodeData(fWork.data(), video, int64_t(fVideoBytes + 3), &written) == 0 &&
                written >= 0 && size_t(written) <= fVideoBytes)
                result = RepackVideo(record, fWork.data(), size_t(written), fitted);
        }
    }
    uint32_t videoPacks = 0;
    for (const _TAG_PACKLIST* p = record.packs; p; p = p->next)
        videoPacks += p->streamId == kStreamVideo;
    fLargestVobu = std::max(fLargestVobu, videoPacks);
    if (!fitted)
        KeepSourceReferenceEnds(record);
    ResetVideoPointers();
    return result;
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

HRESULT CVobbler::RepackVideo(_TAG_VOBULIST& record, const uint8_t* video, size_t length, bool& fitted)
{
    fitted = false;
    _TAG_PACKLIST* first = nullptr;
    uint32_t videoPacks = 0;
    for (_TAG_PACKLIST* p = record.packs; p; p = p->next)
        if (p->streamId == kStreamVideo) {
            first = first ? first : p;
            ++videoPacks;
        }
    // Without the source's time stamps the new packing cannot be timed.
    if (!first || !(first->flags & kPackHasPts))
        return S_OK;
    const bool extension = first->buffer->data[21] & 0x01;
    std::vector<VideoPacket> packets;
    if (!SplitVideo(video, length, first->pts, first->dts, extension, packets) ||
        packets.size() + 2 > videoPacks)
        return S_OK;
    size_t used = 0;
    _TAG_PACKLIST* previous = nullptr;
    for (_TAG_PACKLIST* p = record.packs; p;) {
        _TAG_PACKLIST* next = p->next;
        if (p->streamId == kStreamVideo && used < packets.size()) {
            WriteVideoPack(MutablePack(p->buffer->data.data(), kPackSize), packets[used], video);
            p->referenceEnds = packets[used++].referenceEnds;
        } else if (p->streamId == kStreamVideo) {
            if (!previous)
                return E_FAIL;  // the navigation pack comes first
            p = RemovePack(record, previous, p);
            continue;
        }
        previous = p;
        p = next;
    }
    fitted = true;
    return S_OK;
}

}  // namespace dvdengine
