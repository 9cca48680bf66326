/*
 * Walks the packets of a recording, gathers the payloads of a single PID in a buffer and cuts that
 * buffer into whole frames. InitWithDataSource has to come first, since it sets the type, the PID
 * and the buffers. A normal frame call drops the frame handed out before, looks for a frame at the
 * front of the buffer and, while none is complete, lets ReadMore append another payload from
 * NextData. Time stamps are kept by stream position, so a frame gets its time from where its first
 * byte lies. Once reading has ended, fEnded stays set until Reset.
 */
#include "export/recordings/CMPProvider.h"

#include "core/LException.h"
#include "export/recordings/CMPDataSource.h"
#include "export/recordings/MPEGFrameFinders.h"
#include "media/streams/recordings/ESXFileInfo.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kMPEG1Video = 0x6D703176;  // 'mp1v'
constexpr uint32_t kMPEG2Video = 0x6D703276;  // 'mp2v'
constexpr int32_t kPacket = CMPDataSource::kPacketSize;
constexpr uint8_t kSyncByte = 0x47;
constexpr int32_t kMinimumHeld = 8;
// How far a frame end is looked for before more bytes are read, and how close to the end of the file a
// frame may be measured without it.
constexpr int32_t kMeasureStep = 4095;

bool IsPESStart(const uint8_t* p)
{
    // The start code 00 00 01 must be followed by a stream id of private stream 1 (0xBD, which
    // carries AC-3) or of an audio or video stream (0xC0 to 0xEF).
    return p[0] == 0 && p[1] == 0 && p[2] == 1 && (p[3] == 0xBD || (p[3] >= 0xC0 && p[3] <= 0xEF));
}

}  // namespace

CMPProvider::CMPProvider(const std::atomic<bool>* cancel) : fCancel(cancel) {}

CMPProvider::~CMPProvider()
{
    ReleaseChunk();
}

bool CMPProvider::IsAudio() const
{
    return fType == esx::kMPEGAudio || fType == esx::kAC3Audio || fType == esx::kAACAudio;
}

int32_t CMPProvider::InitWithDataSource(CMPDataSource* source, uint32_t type, int32_t pid)
{
    if (source == nullptr)
        return kErrParam;
    // This must run before fSource changes, because a held chunk is given back to the source it
    // came from.
    ReleaseChunk();
    fSource = source;
    fType = type;
    fPID = pid & 0x1FFF;
    // Integer division drops a partial packet at the end of the file, so the walk never reads past
    // the last whole one.
    fLength = source->GetLength() / kPacket * kPacket;
    fMark = 0;
    fCapacity = IsAudio() ? kAudioCapacity : kVideoCapacity;
    try {
        // The stream bytes begin at kHeadroom, not at 0; code that touches the buffer has to add
        // that offset.
        fBuffer.assign(size_t(kHeadroom + fCapacity + kSlack), 0);
        fRepeat.assign(IsAudio() ? size_t(kHeadroom + fCapacity + kSlack) : 0, 0);
    } catch (const std::bad_alloc&) {
        return kErrParam;
    }
    Reset();
    return kNoErr;
}

void CMPProvider::Reset()
{
    // The mark, the chunk held and the last frame duration survive a reset; what depends on the
    // bytes gathered so far does not.
    fContinuity = -1;
    fHeld = 0;
    fHandedOut = 0;
    fStreamPosition = 0;
    fTimeStamps.fill(PTSLocator{});
    fFrames = 0;
    fScanStart = 0;
    fSynced = false;
    fEnded = false;
    fRepeatLength = 0;
}

int64_t CMPProvider::SetMark(int64_t mark)
{
    fMark = std::clamp<int64_t>(mark, 0, fLength) / kPacket * kPacket;
    return fMark;
}

void CMPProvider::ReleaseChunk()
{
    if (fChunk != nullptr && fSource != nullptr)
        fSource->ReleaseChunk(fChunk);
    fChunk = nullptr;
    fChunkLength = 0;
}

const uint8_t* CMPProvider::NextData(int32_t& length, int64_t& pts)
{
    length = 0;
    pts = 0;
    while (fMark < fLength && !Cancelled()) {
        // A chunk that still covers the packet at the mark is used again, even after SetMark moved
        // the mark. The walk relies on a chunk holding a whole number of packets.
        if (fChunk == nullptr || fMark < fChunkStart || fMark + kPacket > fChunkStart + fChunkLength) {
            ReleaseChunk();
            const int64_t n = fMark / CMPDataSource::kChunkSize;
            fChunk = fSource->GetChunk(n);
            if (fChunk == nullptr) {
                // Inside the file a chunk that cannot be read is damage, not the end of the stream.
                if (fSource->LastError() != 0)
                    LException::Throw(fSource->LastError());
                return nullptr;
            }
            fChunkStart = n * CMPDataSource::kChunkSize;
            fChunkLength = std::min(CMPDataSource::kChunkSize, fLength - fChunkStart);
        }
        for (; fMark + kPacket <= fChunkStart + fChunkLength && !Cancelled(); fMark += kPacket) {
            const uint8_t* packet = fChunk + (fMark - fChunkStart);
            if (packet[0] != kSyncByte)
                continue;  // lost sync: never data, and the walk goes on
            // The PID is 13 bits across two bytes: 0x41 0x00 gives 0x100, as the upper three bits
            // of the first byte are flags.
            const int32_t pid = ((packet[1] & 0x1F) << 8) | packet[2];
            // Bit 0x10 says that the packet carries payload; without it there is only an
            // adaptation field.
            if (pid != fPID || (packet[3] & 0x10) == 0)
                continue;
            fContinuity = packet[3] & 0x0F;
            int32_t offset = 4;
            // An adaptation field follows the four header bytes, led by its own length byte: a
            // length of 7 puts the payload at 5 + 7 = 12.
            if (packet[3] & 0x20)
                offset = 5 + packet[4];
            if (offset > kPacket - 1)
                continue;
            Int64 stamp = 0;
            // Bit 0x40 marks a packet in which a PES packet starts. Its header must lie whole
            // within this packet, else the packet is passed over.
            if (packet[1] & 0x40) {
                if (kPacket - offset < 9 || !IsPESStart(packet + offset))
                    continue;
                Int64 dts = 0;
                const int32_t header =
                    ESXDemux::GetPESHeaderLength(packet + offset, kPacket - offset, stamp, dts);
                if (header <= 8 || offset + header > kPacket)
                    continue;
                offset += header;
            }
            if (offset >= kPacket)
                continue;
            length = kPacket - offset;
            pts = stamp;
            // The return skips the loop's own step, so the mark moves here; otherwise the next
            // call would deliver the same packet again.
            fMark += kPacket;
            return packet + offset;
        }
    }
    return nullptr;
}

// Moves the remaining bytes to the front, so that the first byte held is always the one at
// fStreamPosition. With 100 bytes held, consuming 30 leaves 70 and advances the position by 30.
void CMPProvider::Consume(int32_t count)
{
    count = std::clamp(count, 0, fHeld);
    uint8_t* data = fBuffer.data() + kHeadroom;
    std::memmove(data, data + count, size_t(fHeld - count));
    fHeld -= count;
    fStreamPosition += count;
}

// A frame is handed out as a pointer into fBuffer, so its bytes can go only when the next one is
// asked for. fScanStart counted from the old front and starts over.
void CMPProvider::DropHandedOut()
{
    if (fHandedOut > 0) {
        Consume(fHandedOut);
        fHandedOut = 0;
        fScanStart = 0;
    }
}

bool CMPProvider::ReadMore(bool stampFollowers)
{
    if (fEnded)
        return false;
    int32_t length = 0;
    int64_t pts = 0;
    const uint8_t* payload = NextData(length, pts);
    // A payload that would overflow the buffer ends the stream just as the end of the file does. A
    // cancel during the read arrives here too, as NextData then answers null.
    if (payload == nullptr || length <= 0 || fHeld + length > fCapacity) {
        fEnded = true;
        return false;
    }
    const int64_t position = fStreamPosition + fHeld;
    // A time stamp of 0 means none. For audio, an unstamped payload gets the first locator's time
    // plus one frame duration, once a frame has been handed out.
    if (pts != 0)
        MPEGFrameFinders::AddPTSLocator(fTimeStamps.data(), kTimeStamps, position, pts);
    else if (stampFollowers && fFrames > 0 && fFrameDuration > 0 && fTimeStamps[0].position != -1)
        MPEGFrameFinders::AddPTSLocator(fTimeStamps.data(), kTimeStamps, position,
                                        fTimeStamps[0].pts + int64_t(fFrameDuration));
    std::memcpy(fBuffer.data() + kHeadroom + fHeld, payload, size_t(length));
    fHeld += length;
    return true;
}

uint8_t* CMPProvider::NextFrame(int32_t& length, int64_t& pts, int32_t& kind, bool repeat)
{
    length = 0;
    pts = 0;
    kind = 0;
    if (fSource == nullptr)
        return nullptr;
    switch (fType) {
    case esx::kAACAudio:
    case esx::kAC3Audio:
    case esx::kMPEGAudio: return NextAudioFrame(length, pts, kind, repeat);
    case esx::kH264Video:
        return NextVideoFrame(length, pts, kind, MPEGFrameFinders::FindH264Chunk,
                              MPEGFrameFinders::GetH264ChunkLength);
    case kMPEG1Video:
    case kMPEG2Video:
    case esx::kMPEGVideo:
        return NextVideoFrame(length, pts, kind, MPEGFrameFinders::FindMPEG12Chunk,
                              MPEGFrameFinders::GetMPEG12ChunkLength);
    case esx::kMPEG4Video:
        return NextVideoFrame(length, pts, kind, MPEGFrameFinders::FindMPEG4Chunk,
                              MPEGFrameFinders::GetMPEG4ChunkLength);
    default: return nullptr;
    }
}

uint8_t* CMPProvider::NextVideoFrame(int32_t& length, int64_t& pts, int32_t& kind, StartFinder start,
                                     LengthFinder measure)
{
    if (Cancelled())
        return nullptr;
    DropHandedOut();
    uint8_t* data = fBuffer.data() + kHeadroom;
    for (;;) {
        // At the end of the stream the frame still held is the last one, and it is handed out whole.
        const bool end = fEnded;
        if (fHeld >= kMinimumHeld) {
            if (!fSynced) {
                int32_t startKind = 0;
                // Bytes before the first frame start belong to a frame whose beginning was not
                // read, so they are dropped.
                const int32_t offset = start(data, fHeld, startKind);
                if (offset >= 0) {
                    Consume(offset);
                    fSynced = true;
                }
            }
            const bool nearEnd = fLength - fMark <= kMeasureStep;
            // Measuring waits for more than 4095 bytes beyond fScanStart instead of running after
            // every payload. The first try comes at 4096 bytes or more; if it fails at exactly
            // 4096, fScanStart becomes 4088 and the next waits for 8184. Near the end of the file
            // that many may never come, so the wait is waived.
            if (fSynced && fHeld >= kMinimumHeld && (fHeld - fScanStart > kMeasureStep || nearEnd || end)) {
                int32_t startKind = 0;
                // Once synced, each frame ends where the next begins, so a start anywhere but at
                // offset 0 means the boundaries are lost.
                if (start(data, fHeld, startKind) != 0)
                    LException::Throw(kErrParam);
                const int32_t frame = measure(data, fHeld, end, fScanStart, kind);
                if (frame > 0) {
                    length = frame;
                    pts = MPEGFrameFinders::GetBestPTS(fTimeStamps.data(), kTimeStamps, fStreamPosition);
                    fHandedOut = frame;
                    ++fFrames;
                    return data;
                }
                // Steps back 8 bytes so that a start code split between this payload and the next
                // is still found.
                fScanStart = std::max(0, fHeld - kMinimumHeld);
            }
        }
        // `end` was taken before the read, so when ReadMore sets fEnded the loop runs once more
        // with `end` true and can hand out the last frame.
        if (end || Cancelled())
            return nullptr;
        ReadMore(false);
    }
}

int32_t CMPProvider::FindAudioSync(bool confirm, ESXAudioInfo& info) const
{
    const uint8_t* data = fBuffer.data() + kHeadroom;
    switch (fType) {
    case esx::kMPEGAudio: return ESXDemux::FindMP2Sync(data, fHeld, info, confirm);
    case esx::kAC3Audio: return ESXDemux::FindAC3Sync(data, fHeld, info, confirm);
    case esx::kAACAudio: return ESXDemux::FindAACSync(data, fHeld, info, confirm);
    default: return -1;
    }
}

uint8_t* CMPProvider::NextAudioFrame(int32_t& length, int64_t& pts, int32_t& kind, bool repeat)
{
    // Answered before anything is read or dropped, so the frame handed out last stays valid and
    // the stream does not advance.
    if (repeat) {
        if (fRepeatLength <= 0)
            return nullptr;
        length = fRepeatLength;
        kind = kFrameWithHeaders;
        pts = fTimeStamps[0].position != -1 ? fTimeStamps[0].pts : 0;
        return fRepeat.data() + kHeadroom;
    }
    if (Cancelled())
        return nullptr;
    DropHandedOut();
    uint8_t* data = fBuffer.data() + kHeadroom;
    // Beyond the frame itself, the bytes that show the next header agree.
    const int32_t lookAhead = fType == esx::kMPEGAudio ? 4 : 8;
    for (;;) {
        const bool end = fEnded;
        if (fHeld >= kMinimumHeld) {
            ESXAudioInfo info;
            const int32_t offset = FindAudioSync(false, info);
            if (offset < 0) {
                // Keeps the last 7 bytes: of 100 held, 93 go. That is below the minimum, so the
                // next round needs more data before it searches.
                Consume(fHeld - (kMinimumHeld - 1));  // what is left may begin a header
            } else {
                Consume(offset);
                const int32_t size = info.frameSize;
                // Too short to be a frame. Without the one-byte step the search would find the
                // same header at offset 0 forever.
                if (size < kMinimumHeld) {
                    Consume(1);
                    continue;
                }
                if (fHeld >= size + lookAhead || (end && fHeld >= size)) {
                    // The first frame after a reset or after damage must be confirmed by the next one.
                    ESXAudioInfo next;
                    // A header that fails the check is taken for chance data, and the search
                    // resumes one byte on. At the end of the stream there may be no following
                    // bytes to check against, and the frame is then accepted as it is.
                    if (!fSynced && fHeld >= size + lookAhead && FindAudioSync(true, next) != 0) {
                        Consume(1);
                        continue;
                    }
                    fSynced = true;
                    fAudioInfo = info;
                    length = size;
                    kind = kFrameWithHeaders;
                    pts = MPEGFrameFinders::GetBestPTS(fTimeStamps.data(), kTimeStamps, fStreamPosition);
                    // The duration is in 90 kHz ticks: 1152 samples at 48000 Hz give 2160. A rate
                    // of 0 leaves the previous duration in place.
                    if (info.sampleRate > 0)
                        fFrameDuration = double(info.samplesPerFrame) * 90000.0 / info.sampleRate;
                    // Copies the header from the front of the buffer, so it must run while this
                    // frame still lies there.
                    MakeRepeatFrame(length);
                    fHandedOut = length;
                    ++fFrames;
                    return data;
                }
            }
        }
        if (end || Cancelled())
            return nullptr;
        ReadMore(true);
    }
}

void CMPProvider::MakeRepeatFrame(int32_t frameLength)
{
    // A frame with the same header and an empty body decodes to silence.
    uint8_t* repeat = fRepeat.data() + kHeadroom;
    std::memset(repeat, 0, size_t(frameLength));
    const uint8_t* data = fBuffer.data() + kHeadroom;
    const int32_t headerBytes = fType == esx::kMPEGAudio ? 4 : fType == esx::kAACAudio ? 7 : 8;
    std::memcpy(repeat, data, size_t(std::min(headerBytes, frameLength)));
    if (fType == esx::kAACAudio) {
        // An ADTS frame whose single element holds no spectral data: a channel pair (or a single
        // channel) with zero gain and no sections decodes to silence in any decoder.
        repeat[1] |= 0x01;  // no CRC
        // The ADTS channel configuration is three bits, one from byte 2 and two from byte 3: 0x50
        // 0x80 gives 2.
        const int32_t channels = (data[2] & 0x01) << 2 | data[3] >> 6;
        static constexpr uint8_t kSilentPair[] = {0x21, 0x10, 0x05, 0x00, 0xA0, 0x19,
                                                  0x33, 0x87, 0xC0, 0x00, 0x7E};
        static constexpr uint8_t kSilentSingle[] = {0x01, 0x40, 0x20, 0x07};
        const uint8_t* body = channels == 1 ? kSilentSingle : kSilentPair;
        const int32_t bodyLength =
            channels == 1 ? int32_t(sizeof(kSilentSingle)) : int32_t(sizeof(kSilentPair));
        const int32_t total = 7 + bodyLength;
        std::memcpy(repeat + 7, body, size_t(bodyLength));
        // The copied header still has the old frame's length, so the 13-bit length field is
        // rewritten. For a pair the total is 7 + 11 = 18, which gives 0 in the low bits of byte 3,
        // 0x02 in byte 4 and 0x5F in byte 5.
        repeat[3] = uint8_t((repeat[3] & 0xFC) | ((total >> 11) & 0x03));
        repeat[4] = uint8_t(total >> 3);
        // The low five bits here and the upper six of the next byte set the buffer fullness to all
        // ones, which stands for variable rate; the last two bits, 0, mean a single raw data
        // block.
        repeat[5] = uint8_t(((total & 7) << 5) | 0x1F);
        repeat[6] = 0xFC;
        fRepeatLength = total;
        return;
    }
    fRepeatLength = frameLength;
}

int32_t CMPProvider::GetFileInfo(const TFSSpec& file, int64_t probePosition, ESXVideoInfo& video,
                                 ESXAudioInfo& audio)
{
    video = ESXVideoInfo{};
    audio = ESXAudioInfo{};
    CMPDataSource check;
    // Opening the file as a data source turns away what cannot be read as one before the streams
    // are probed.
    if (check.InitWithFile(file) != kNoErr)
        return kErrParam;
    ESXInfo info;
    ESXFileInfo(file).GatherInfo(info, probePosition);
    video = info.video;
    if (info.audioCount > 0)
        audio = info.audio[0];
    return kNoErr;
}
