#include "media/streams/recordings/CMediaDemuxerPS.h"

#include "core/BitIO.h"
#include "media/convert/mpeg/CMPEGTool.h"
#include "media/convert/probe/CFileInfo.h"
#include "media/convert/threads/CMediaEncoderBufferQueues.h"
#include "platform/Errors.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr int32_t kPacketBytes = 65536;
constexpr uint8_t kAC3Substream = 0x80;
constexpr uint8_t kLPCMSubstream = 0xA0;
constexpr uint8_t kLPCMKindMask = 0xF8;
constexpr int32_t kAC3SubstreamHeader = 3;  // frame count and first access unit
constexpr int32_t kMaxPackStuffing = 7;

bool IsVideoStream(uint8_t id)
{
    return id >= 0xE0 && id <= 0xEF;
}

bool IsAudioStream(uint8_t id)
{
    return id >= 0xC0 && id <= 0xDF;
}

// A start code of the program stream's own: a pack, the end, a system header or a packet. No stream
// that a packet carries holds one where the packet is whole.
bool IsSystemStartCode(const uint8_t* bytes)
{
    return bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1 && bytes[3] >= 0xB9;
}

}  // namespace

CMediaDemuxerPS::CMediaDemuxerPS(const CFileInfo* video, const CFileInfo* audio)
    : CMediaDemuxerPS(video != nullptr, audio ? audio->MediaInfo().mAudio.mFormat : 0,
                      audio ? audio->MediaInfo().mAudio.mStreamID : 0)
{
}

CMediaDemuxerPS::CMediaDemuxerPS(bool video, uint32_t audioFormat, int32_t audioStreamID)
    : CMediaDemuxerTS(-2, -2, -2, nullptr, nullptr), fPacket(kPacketBytes)
{
    SetThreadName("CMediaDemuxerPS");
    fHasVideo = video;
    fHasAudio = true;
    const auto recorded = uint8_t(audioStreamID);
    if (audioFormat == kMediaAC3) {
        fAudioStreamID = mpeg::kPrivateStream1;
        fAudioSubstreamID = recorded != 0 ? recorded : kAC3Substream;
    } else if (audioFormat == kAudioLPCM) {
        fAudioStreamID = mpeg::kPrivateStream1;
        fAudioSubstreamID = recorded != 0 ? recorded : kLPCMSubstream;
    } else if (audioFormat == kMediaMPEG1Audio || audioFormat == kMediaMPEG2Audio) {
        fAudioStreamID = recorded != 0 ? recorded : mpeg::kFirstAudioStream;
    } else {
        fHasAudio = false;
    }
}

int32_t CMediaDemuxerPS::GetData(void* destination, int32_t n)
{
    auto* to = static_cast<uint8_t*>(destination);
    if (fReplayAt < fReplay.size() && n > 0) {
        const auto take = std::min<size_t>(size_t(n), fReplay.size() - fReplayAt);
        if (to) {
            std::memcpy(to, fReplay.data() + fReplayAt, take);
            to += take;
        }
        fReplayAt += take;
        n -= int32_t(take);
    }
    if (fReplayAt >= fReplay.size()) {
        fReplay.clear();
        fReplayAt = 0;
    }
    return n > 0 ? CMediaDemuxerTS::GetData(to, n) : 0;
}

const uint8_t* CMediaDemuxerPS::GetDataInPlace(int32_t n)
{
    return fReplayAt < fReplay.size() ? nullptr : CMediaDemuxerTS::GetDataInPlace(n);
}

const uint8_t* CMediaDemuxerPS::Peek(int32_t& n)
{
    if (fReplayAt < fReplay.size()) {
        n = int32_t(fReplay.size() - fReplayAt);
        return fReplay.data() + fReplayAt;
    }
    return PeekData(n);
}

void CMediaDemuxerPS::Replay(std::span<const uint8_t> bytes)
{
    fReplay.erase(fReplay.begin(), fReplay.begin() + std::ptrdiff_t(fReplayAt));
    fReplayAt = 0;
    fReplay.insert(fReplay.begin(), bytes.begin(), bytes.end());
}

int32_t CMediaDemuxerPS::ReadUpTo(uint8_t* to, int32_t n)
{
    int32_t got = 0;
    while (got < n) {
        int32_t held = 0;
        const uint8_t* bytes = Peek(held);
        if (!bytes || held <= 0)
            break;
        const int32_t take = std::min(held, n - got);
        std::memcpy(to + got, bytes, size_t(take));
        if (GetData(nullptr, take) != 0)
            break;
        got += take;
    }
    return got;
}

const uint8_t* CMediaDemuxerPS::ReadClaimed(int32_t& count)
{
    const bool claimed = count > 0;
    if (!claimed)
        count = int32_t(fPacket.size());
    // Where the packet and the start code after it lie in the queue's buffer, the claim is checked there
    // and the packet read in place: the bulk of a stream is read so.
    int32_t held = 0;
    const uint8_t* bytes = Peek(held);
    if (claimed && bytes && held >= count + 4 && IsSystemStartCode(bytes + count))
        if (const uint8_t* packet = GetDataInPlace(count))
            return packet;
    const int32_t got = ReadUpTo(fPacket.data(), count);
    std::array<uint8_t, 4> next{};
    const int32_t ahead = ReadUpTo(next.data(), int32_t(next.size()));
    Replay({next.data(), size_t(ahead)});
    if (got == count && (ahead == 0 || (ahead == 4 && IsSystemStartCode(next.data()))))
        return fPacket.data();
    for (int32_t at = 0; at + 4 <= got; ++at) {
        if (IsSystemStartCode(fPacket.data() + at)) {
            Replay({fPacket.data() + at, size_t(got - at)});
            count = at;
            return fPacket.data();
        }
    }
    // Nothing inside says otherwise: a packet that the next start code does not follow is taken as it
    // claims, and the search for the next start code finds the stream again.
    if (got < count && claimed)
        return nullptr;
    count = got;
    return fPacket.data();
}

int32_t CMediaDemuxerPS::ScanToNextStartCode()
{
    // The source is looked through where its queue holds it: a recording's damaged stretches run to
    // megabytes with no start code in them. The window of the last four bytes passed over goes on from
    // one buffer to the next; a zero byte that ended the pack's stuffing is its first.
    uint32_t window = fZeroByteRead ? 0xFFFFFF00 : 0xFFFFFFFF;
    fZeroByteRead = false;
    for (;;) {
        int32_t held = 0;
        const uint8_t* bytes = Peek(held);
        if (!bytes) {
            // The end of the source, taken as a read takes it.
            uint8_t end = 0;
            GetData(&end, 1);
            return 0;
        }
        bool found = false;
        const size_t passed = CMPEGTool::PassToStartCode(bytes, 0, size_t(held), window, found);
        if (GetData(nullptr, int32_t(passed)) != 0)
            return 0;
        if (found)
            return int32_t(window & 0x1FF);
    }
}

int32_t CMediaDemuxerPS::DoPack()
{
    uint8_t header[10] = {};
    if (const int32_t result = GetData(header, 8))
        return result;
    if ((header[0] >> 4) == 2)  // an MPEG-1 pack: nothing more
        return 0;
    if (const int32_t result = GetData(header + 8, 2))
        return result;
    const int32_t stuffing = std::min(header[9] & 7, kMaxPackStuffing);
    for (int32_t i = 0; i < stuffing; ++i) {
        uint8_t byte = 0;
        if (const int32_t result = GetData(&byte, 1))
            return result;
        if (byte != 0xFF) {
            fZeroByteRead = byte == 0;
            break;
        }
    }
    return 0;
}

int32_t CMediaDemuxerPS::SkipLength()
{
    uint8_t length[2] = {};
    if (const int32_t result = GetData(length, 2))
        return result;
    int32_t count = length[0] << 8 | length[1];
    return ReadClaimed(count) ? 0 : kErrEndOfFile;
}

int32_t CMediaDemuxerPS::DoSystemHeader()
{
    return SkipLength();
}

int32_t CMediaDemuxerPS::DoUnusedPacket()
{
    return SkipLength();
}

int32_t CMediaDemuxerPS::DoPacket(uint8_t streamId)
{
    uint8_t length[2] = {};
    if (const int32_t result = GetData(length, 2))
        return result;
    int32_t count = length[0] << 8 | length[1];
    const uint8_t* packet = ReadClaimed(count);
    if (!packet)
        return kErrEndOfFile;
    if (count == 0)
        return 0;
    BitIO in = BitIO::ForReading({packet, size_t(count)});
    Int64 dts = 0;
    Int64 pts = 0;
    CMPEGTool::GetDtsPts(&in, &dts, &pts, 0);
    int64_t at = std::clamp<int64_t>(in.GetBytePosition(), 0, count);

    const bool video = streamId == fVideoStreamID && fHasVideo;
    bool lpcm = false;
    if (!video) {
        if (!fHasAudio || streamId != fAudioStreamID)
            return 0;  // a stream not chosen, a second audio stream among them, is passed over
        if (streamId == mpeg::kPrivateStream1) {
            if (at >= count || packet[size_t(at)] != fAudioSubstreamID)
                return 0;
            lpcm = (fAudioSubstreamID & kLPCMKindMask) == kLPCMSubstream;
            ++at;
            if (!lpcm)
                at += kAC3SubstreamHeader;
        }
    }
    at = std::min<int64_t>(at, count);
    fPES.Clear(fStrayStartCodes);
    fPES.fPID = streamId;
    // The MPEG tool answers 0 for a time stamp the packet does not carry; the audio timing needs to
    // tell that from a stamp, or every packet without one would start its frames at time 0.
    fPES.fPTS = pts > 0 ? pts : Int64(-1);
    fPES.fDTS = dts > 0 ? dts : Int64(-1);
    fPES.fPESLength = uint16_t(count);
    // Pictures go straight from the packet to the raw video: they are the bulk of the stream.
    if (video) {
        CheckVideo(fPES, packet + at, int32_t(count - at));
        return 0;
    }
    fPES.Append(packet + at, int32_t(count - at));
    CheckAudio(fPES, lpcm);
    return 0;
}

int32_t CMediaDemuxerPS::EncodeSelf()
{
    int32_t result = 0;
    bool ended = false;
    while (result == 0 && GetStopCode() == 0) {
        const int32_t code = ScanToNextStartCode();
        if (code == 0) {
            ended = true;
            break;
        }
        const auto id = uint8_t(code & 0xFF);
        if (code == 0x1B9) {
            continue;
        } else if (code == 0x1BA) {
            result = DoPack();
        } else if (code == 0x1BB) {
            result = DoSystemHeader();
        } else if (id == mpeg::kPrivateStream1 || IsAudioStream(id) || IsVideoStream(id)) {
            result = DoPacket(id);
        } else if (id == 0xBC || id == 0xBE || id == 0xBF || id >= 0xF0) {
            result = DoUnusedPacket();
        } else {
            ++fStrayStartCodes;
        }
    }
    if (GetStopCode() != 0)
        return GetStopCode();
    FlushBufferedVideo();
    FinishVideo();
    FlushBufferedAudio();
    if (fDstAudioQueues) {
        fDstAudioQueues->FlushWriteBuffer();
        fDstAudioQueues->WriteEOD();
    }
    // A source that ends between packets is whole. One that ends inside a pack or a packet was cut:
    // a title made from what came before it would pass for a whole one.
    return ended ? 0 : result;
}
