/*
 * Splits an MPEG program stream into one video and one audio elementary stream. Demux goes from
 * start code to start code, and payloads gather in fVideo and fAudio until a sequence header in a
 * packet with a DTS, a full buffer or the end of the input makes FlushAll inspect and send them.
 * The inspection reports stream properties to the control object and settles fDrift, the audio's
 * start less the video's. Input trouble and full buffers come back as result codes, while a
 * failing output throws from FlushPackets.
 */
#include "media/convert/mpeg/CDemuxer.h"

#include "core/BitIO.h"
#include "core/LException.h"
#include "media/convert/mpeg/AudioSync.h"
#include "media/convert/mpeg/DVDAPack.h"
#include "media/convert/mpeg/MPEGErrors.h"
#include "platform/ByteStream.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <span>

namespace {

constexpr int32_t kPackHeaderMPEG1Bytes = 8;
constexpr int32_t kPackHeaderMPEG2Extra = 2;
constexpr int32_t kLPCMHeaderBytes = 3;
constexpr int32_t kPrivateHeaderBytes = 4;  // substream id, frame count, first unit pointer
constexpr size_t kFirstUnitPointerOffset = 2;
// Values of the two-bit quantization field; anything else, 0 included, is taken as 16 bits.
constexpr int32_t kLPCM20 = 1;
constexpr int32_t kLPCM24 = 2;

// The first MPEG audio sync at or after `from` with two bytes held, or -1.
int32_t FindAudioSync(const uint8_t* data, int32_t from, int32_t held)
{
    for (int32_t i = std::max(from, 0); i + 1 < held; ++i) {
        if (mpeg::IsAudioSync(data + i))
            return i;
    }
    return -1;
}

// The offset of the next sequence header at or after `from` lying wholly before `end`, or -1. Its code
// byte is looked for, then the prefix before it.
int32_t FindSequenceHeader(const uint8_t* data, int32_t from, int32_t end)
{
    // Starting three bytes in keeps the look back at data[i - 3] inside the buffer and at or after
    // `from`.
    for (int32_t i = std::max(from, 0) + 3; i < end;) {
        const void* code = std::memchr(data + i, mpeg::kSequenceHeaderCode, size_t(end - i));
        if (!code)
            return -1;
        i = int32_t(static_cast<const uint8_t*>(code) - data);
        if (data[i - 1] == 1 && data[i - 2] == 0 && data[i - 3] == 0)
            return i - 3;
        i += 1;
    }
    return -1;
}

}  // namespace

// The control and the two PTS pointers may be null; input and output are used unchecked. What they
// point to has to outlive the demuxing.
CDemuxer::CDemuxer(CDemuxerControl* control, CDemuxerInput* input, CDemuxerOutput* output,
                   unsigned char audioSelector, Int64* firstVideoPTS, Int64* firstAudioPTS)
    : fControl(control), fInput(input), fOutput(output), fPacket(kPacketBufferSize), fAudio(kAudioBufferSize),
      fFirstVideoPTSOut(firstVideoPTS), fFirstAudioPTSOut(firstAudioPTS), fAudioSelector(audioSelector)
{
}

CDemuxer::~CDemuxer() = default;

int32_t CDemuxer::Demux(bool)
{
    fFirstVideoPTS = 0;
    fFirstAudioPTS = 0;
    fDrift = 0;
    fFirstTemporalReference = -1;
    for (;;) {
        const int32_t code = ScanToNextStartCode(fInput);
        int32_t result = 0;
        if (code == 0) {
            FlushAll(true);
            return 0;
        }
        // Pack and system header codes lie below the program stream map's, so they are matched
        // before the test that skips elementary codes. That test also skips the program end code:
        // only the end of the input ends the loop normally.
        if (code == 0x100 + mpeg::kPackStartCode)
            result = DoPack();
        else if (code == 0x100 + mpeg::kSystemHeaderCode)
            result = DoSystemHeader();
        else if (code == 0x100 + mpeg::kPrivateStream1 || (code >= 0x1C0 && code <= 0x1DF) || code == 0x1E0)
            result = DoPacket(uint8_t(code & 0xFF));
        else if (code >= 0x1E1 && code <= 0x1EF)
            // Other video streams are stepped over whole: their payload holds start codes of its own.
            result = DoUnusedPacket();
        else if (code < 0x100 + mpeg::kProgramStreamMap)
            continue;  // elementary-stream codes met while resynchronising
        else
            result = DoUnusedPacket();
        if (result == kErrEndOfFile) {
            // Cut short inside a structure: what was whole still goes out.
            FlushAll(true);
            return kErrEndOfFile;
        }
        if (result != 0)
            return result;
    }
}

// Returns 0x100 plus the code byte, or 0 when the input gives no more, any read failure included.
// The window keeps the last four bytes, so a code overlapping the first read is still found: after
// 00 00 00 01, the byte BA makes 000001BA.
int32_t CDemuxer::ScanToNextStartCode(CDemuxerInput* input)
{
    uint32_t window = 0xFFFFFFFF;
    int32_t count = 0;
    if (fZeroAlreadyRead) {
        // DoPack has consumed the first zero of the prefix; it is put back as the window's lowest
        // byte, and the FF bytes above it cannot match.
        window = 0xFFFFFF00;
        count = 1;
        fZeroAlreadyRead = false;
    } else {
        // In a well-formed stream the next start code follows at once: its four bytes come in one read
        // rather than four. Fewer than four bytes left can hold no start code either way.
        uint8_t head[4] = {};
        if (input->GetData(head, 4) != 0)
            return 0;
        window = platform::BigEndianReader(head).U32();
        count = 4;
        if ((window & 0xFFFFFF00) == 0x00000100)
            return int32_t(0x100 + (window & 0xFF));
    }
    for (;;) {
        uint8_t byte = 0;
        if (input->GetData(&byte, 1) != 0)
            return 0;
        window = window << 8 | byte;
        ++count;
        if (count >= 4 && (window & 0xFFFFFF00) == 0x00000100)
            return int32_t(0x100 + (window & 0xFF));
    }
}

int32_t CDemuxer::DoPack()
{
    uint8_t header[kPackHeaderMPEG1Bytes + kPackHeaderMPEG2Extra] = {};
    if (fInput->GetData(header, kPackHeaderMPEG1Bytes) != 0)
        return kErrEndOfFile;
    // An MPEG-1 header has 0010 in its first four bits and ends here. The MPEG-2 form is two bytes
    // longer, with its stuffing count in the last three bits.
    if ((header[0] >> 4) == 0x2)
        return 0;
    if (fInput->GetData(header + kPackHeaderMPEG1Bytes, kPackHeaderMPEG2Extra) != 0)
        return kErrEndOfFile;
    const int32_t stuffing = header[9] & 7;
    for (int32_t i = 0; i < stuffing; ++i) {
        uint8_t byte = 0;
        if (fInput->GetData(&byte, 1) != 0)
            return kErrEndOfFile;
        if (byte != 0xFF) {
            // Fewer stuffing bytes than declared: this byte begins the next start code.
            fZeroAlreadyRead = byte == 0;
            break;
        }
    }
    return 0;
}

// Leaves fBody on the input's own memory when that can lend the whole body, otherwise on fPacket.
// The next body read moves fBody, so callers finish with it first.
int32_t CDemuxer::ReadBody(int32_t& length)
{
    uint8_t size[2] = {};
    if (fInput->GetData(size, 2) != 0)
        return kErrEndOfFile;
    length = platform::BigEndianReader(size).U16();
    fBody = fPacket.data();
    if (length <= 0)
        return 0;
    if (const uint8_t* held = fInput->GetDataInPlace(length)) {
        fBody = held;
        return 0;
    }
    return fInput->GetData(fPacket.data(), length) != 0 ? kErrEndOfFile : 0;
}

int32_t CDemuxer::DoSystemHeader()
{
    int32_t length = 0;
    const int32_t result = ReadBody(length);
    if (result != 0)
        return result;
    std::vector<uint8_t> header(size_t(length) + 2);
    header[0] = uint8_t(length >> 8);
    header[1] = uint8_t(length);
    std::memcpy(header.data() + 2, fBody, size_t(length));
    BitIO io = BitIO::ForReading(header);
    MPEGTool_SystemInfo info;
    CMPEGTool::GetInfoFromSystemHeader(&io, &info);
    if (fControl)
        fControl->NewSystemInfo(&info);
    return 0;
}

int32_t CDemuxer::DoUnusedPacket()
{
    int32_t length = 0;
    return ReadBody(length);
}

// 0 stands for a time stamp not seen yet, so a PTS of 0 is passed over. When the second stream's
// stamp arrives, the difference joins fDrift once: video at 90000 and audio at 93600 add 3600,
// audio late.
void CDemuxer::NoteFirstPTS(int64_t& first)
{
    if (first != 0 || fCurrentPTS == 0)
        return;
    first = fCurrentPTS;
    if (fFirstVideoPTS != 0 && fFirstAudioPTS != 0) {
        fDrift += double(fFirstAudioPTS - fFirstVideoPTS);
        if (fFirstVideoPTSOut)
            *fFirstVideoPTSOut = fFirstVideoPTS;
        if (fFirstAudioPTSOut)
            *fFirstAudioPTSOut = fFirstAudioPTS;
    }
}

// Takes the payload from where GetDtsPts stops reading. That position is clamped to the body, so a
// header running past it gives an empty payload, not a negative size.
int32_t CDemuxer::DoPacket(unsigned char streamId)
{
    int32_t length = 0;
    const int32_t read = ReadBody(length);
    if (read != 0)
        return read;
    BitIO io = BitIO::ForReading(std::span<const uint8_t>(fBody, size_t(length)));
    Int64 dts = 0;
    Int64 pts = 0;
    CMPEGTool::GetDtsPts(&io, &dts, &pts, 0);
    fCurrentPTS = pts;
    const int32_t start = int32_t(std::clamp<int64_t>(io.GetBytePosition(), 0, length));
    const uint8_t* payload = fBody + start;
    const int32_t n = length - start;
    if (streamId == kVideoStreamId) {
        NoteFirstPTS(fFirstVideoPTS);
        return DoVideoPayload(payload, n, int64_t(dts) > 0);
    }
    int32_t substream = -1;
    if (streamId == mpeg::kPrivateStream1) {
        if (n < 1)
            return 0;
        substream = payload[0];
        const int32_t kind = substream & mpeg::kSubstreamKindMask;
        if (kind != mpeg::kAC3Substream && kind != mpeg::kLPCMSubstream)
            return 0;
    }
    // Taken before ChooseAudio sets fAudioStream: past the checks below it is true only for the
    // packet that makes the choice, whose first unit pointer DoAudioPayload obeys.
    const bool first = fAudioStream < 0;
    if (first && !ChooseAudio(streamId, substream))
        return 0;
    if (streamId != fAudioStream || substream != fAudioSubstream)
        return 0;
    NoteFirstPTS(fFirstAudioPTS);
    return DoAudioPayload(streamId, payload, n, first);
}

// Fixes the audio track by its low three bits. A selector of 0 accepts the first track met; 8 is
// nonzero but masks to 0, so it asks for track 0, and 9 asks for track 1, such as stream 0xC1.
bool CDemuxer::ChooseAudio(unsigned char streamId, int32_t substream)
{
    const int32_t number = substream < 0 ? streamId & 7 : substream & 7;
    if (fAudioSelector != 0 && (fAudioSelector & 7) != number)
        return false;
    fAudioStream = streamId;
    fAudioSubstream = substream;
    return true;
}

int32_t CDemuxer::AppendVideo(const uint8_t* data, int32_t n)
{
    if (n <= 0)
        return 0;
    if (fVideoHeld + n > kVideoBufferSize)
        return kErrDemuxerBufferFull;
    // The buffer grows to what the stream's blocks need, up to its size.
    if (size_t(fVideoHeld + n) > fVideo.size())
        fVideo.resize(
            std::min<size_t>(std::max<size_t>(fVideo.size() * 2, size_t(fVideoHeld + n)), kVideoBufferSize));
    std::memcpy(fVideo.data() + fVideoHeld, data, size_t(n));
    fVideoHeld += n;
    return 0;
}

int32_t CDemuxer::DoVideoPayload(const uint8_t* data, int32_t n, bool hasDTS)
{
    int32_t from = 0;
    if (hasDTS) {
        // Output blocks start at sequence headers.
        for (int32_t i = FindSequenceHeader(data, 0, n); i >= 0; i = FindSequenceHeader(data, i + 4, n)) {
            // The bytes before the header complete the block already held. With a header at 100 in
            // a payload of 2000 bytes, 100 go out with the held data and 1900 begin the next
            // block.
            if (const int32_t result = AppendVideo(data + from, i - from))
                return result;
            from = i;
            FlushAll(false);
        }
    }
    if (fVideoHeld + (n - from) > kVideoBufferSize)
        FlushAll(false);
    return AppendVideo(data + from, n - from);
}

int32_t CDemuxer::DoAudioPayload(unsigned char streamId, const uint8_t* data, int32_t n, bool first)
{
    if (streamId == mpeg::kPrivateStream1) {
        if (n < kPrivateHeaderBytes)
            return 0;
        platform::BigEndianReader header(std::span<const uint8_t>(data, size_t(n)));
        header.Skip(kFirstUnitPointerOffset);
        const int32_t pointer = header.U16();
        int32_t skip = kPrivateHeaderBytes;
        const bool lpcm = (fAudioSubstream & mpeg::kSubstreamKindMask) == mpeg::kLPCMSubstream;
        if (lpcm) {
            if (n < kPrivateHeaderBytes + kLPCMHeaderBytes)
                return 0;
            // Quantization sits in the top two bits and the channel count less one in the low
            // three: 0x41 gives 20 bits and 2 channels.
            const uint8_t format = data[5];
            const int32_t quantization = format >> 6;
            fLPCMBits = quantization == kLPCM20 ? 20 : quantization == kLPCM24 ? 24 : 16;
            fLPCMChannels = (format & 7) + 1;
            skip += kLPCMHeaderBytes;
        }
        // The pointer counts from its own last byte, so 1 means the byte right after the four-byte
        // header, and 4 the byte after the LPCM fields: 4 + 4 - 1 = 7. Only the first packet
        // starts there, so that the output does not open inside a frame; later packets continue
        // one.
        if (first && pointer > 0)
            skip = kPrivateHeaderBytes + pointer - 1;
        skip = std::min(skip, n);
        data += skip;
        n -= skip;
    }
    return AppendAudio(data, n);
}

int32_t CDemuxer::AppendAudio(const uint8_t* data, int32_t n)
{
    const bool lpcm =
        fAudioSubstream >= 0 && (fAudioSubstream & mpeg::kSubstreamKindMask) == mpeg::kLPCMSubstream;
    if (lpcm && fLPCMBits != 16) {
        // Packed groups may straddle packets: the part of a group is kept for the next one.
        const int32_t plainGroup = 6 * fLPCMChannels;
        // A group is two samples for each channel: 20-bit ones take 5 bytes packed and 6 plain.
        // With two channels, 2013 held bytes make 201 groups, written as 2412 bytes, and 3 bytes
        // wait in fLPCMCarry.
        const int32_t packedGroup = fLPCMBits == 20 ? 5 * fLPCMChannels : plainGroup;
        fLPCMCarry.insert(fLPCMCarry.end(), data, data + n);
        const int32_t groups = int32_t(fLPCMCarry.size()) / packedGroup;
        const int32_t plainBytes = groups * plainGroup;
        if (fAudioHeld + plainBytes >= kAudioBufferSize)
            FlushAll(false);
        if (fAudioHeld + plainBytes > kAudioBufferSize)
            return kErrDemuxerBufferFull;
        if (fLPCMBits == 20)
            DVDAUnpack20(fLPCMCarry.data(), fAudio.data() + fAudioHeld, groups * packedGroup, fLPCMChannels);
        else
            DVDAUnpack24(fLPCMCarry.data(), fAudio.data() + fAudioHeld, groups * packedGroup, fLPCMChannels);
        fAudioHeld += plainBytes;
        fLPCMCarry.erase(fLPCMCarry.begin(), fLPCMCarry.begin() + groups * packedGroup);
        return 0;
    }
    // The flush may keep a partial MPEG audio frame in the buffer, so the room is tested again
    // afterwards.
    if (fAudioHeld + n >= kAudioBufferSize)
        FlushAll(false);
    if (fAudioHeld + n > kAudioBufferSize)
        return kErrDemuxerBufferFull;
    std::memcpy(fAudio.data() + fAudioHeld, data, size_t(std::max(n, 0)));
    fAudioHeld += std::max(n, 0);
    return 0;
}

// The order matters: the video pass adds the temporal reference to fDrift before the audio pass
// cuts frames by it, and the audio pass sets the tail that FlushPackets holds back.
void CDemuxer::FlushAll(bool final)
{
    UpdateVideoBuffer();
    UpdateAudioBuffer();
    FlushPackets(final);
}

void CDemuxer::UpdateVideoBuffer()
{
    const uint8_t* held = fVideo.data();
    // Once the stream's kind and first picture are known, only its sequence headers matter.
    const bool settled = fMPEG2Seen && fFirstTemporalReference >= 0;
    // The choice is made once for the whole pass. MPEG-1 has no extension start code, so there
    // fMPEG2Seen stays false and every start code is visited at each flush.
    auto next = [&](int32_t from) {
        return settled ? FindSequenceHeader(held, from, fVideoHeld)
                       : CMPEGTool::FindStartCode(held, from, fVideoHeld);
    };
    for (int32_t i = next(0); i >= 0; i = next(i + 3)) {
        const uint8_t code = held[i + 3];
        BitIO io = BitIO::ForReading(std::span<const uint8_t>(held + i + 4, size_t(fVideoHeld - i - 4)));
        if (code == mpeg::kSequenceHeaderCode) {
            CMPEGTool::GetVideoInfoFromSequenceHeader(&io, &fVideoInfo);
            if (fControl)
                fControl->NewVideoFrameInfo(&fVideoInfo);
        } else if (code == mpeg::kPictureStartCode && fFirstTemporalReference < 0) {
            CMPEGTool::GetVideoInfoFromPictureHeader(&io, &fVideoInfo);
            if (fControl)
                fControl->NewVideoFrameInfo(&fVideoInfo);
            // fDrift is audio start less video start, so an earlier video start raises it: a
            // reference of 2 with a frameDuration of 3003 adds 6006.
            fFirstTemporalReference = fVideoInfo.temporalReference;
            // Display starts that many frames before the first decoded picture.
            fDrift += double(fFirstTemporalReference) * fVideoInfo.frameDuration;
        } else if (code == mpeg::kExtensionStartCode && !fMPEG2Seen) {
            fMPEG2Seen = true;
            if (fControl)
                fControl->SetIsMPEG2();
        }
    }
}

// Walks the held MPEG audio by frames and leaves the size of an incomplete end in fAudioTail: with
// 576-byte frames and 1500 bytes held, 348 stay. Private streams are not parsed and go out whole.
void CDemuxer::UpdateAudioBuffer()
{
    fAudioTail = 0;
    if (fAudioSubstream >= 0 || fAudioStream < 0 || fAudioHeld == 0)
        return;
    const int32_t first = FindAudioSync(fAudio.data(), 0, fAudioHeld);
    if (first < 0) {
        fAudioHeld = 0;
        return;
    }
    if (first > 0) {
        std::memmove(fAudio.data(), fAudio.data() + first, size_t(fAudioHeld - first));
        fAudioHeld -= first;
    }
    int32_t position = 0;
    int32_t dropped = 0;
    while (position + 4 <= fAudioHeld) {
        if (!mpeg::IsAudioSync(fAudio.data() + position)) {
            const int32_t next = FindAudioSync(fAudio.data(), position + 1, fAudioHeld);
            if (next < 0)
                break;
            position = next;
            continue;
        }
        BitIO io = BitIO::ForReading(
            std::span<const uint8_t>(fAudio.data() + position, size_t(fAudioHeld - position)));
        MPEGTool_AudioFrameInfo info;
        CMPEGTool::GetAudioInfo(&io, &info);
        // Sync bits can occur by chance inside other data; a header without usable duration or
        // size moves the search on by one byte.
        if (info.duration <= 0 || info.frameSize < 4) {
            ++position;
            continue;
        }
        // Reported before the size test, so a frame cut by the buffer's end may be reported again
        // when its rest has come.
        if (fControl)
            fControl->NewAudioFrameInfo(&info);
        if (position + info.frameSize > fAudioHeld)
            break;
        // Audio that starts before the video is cut, but only before any audio has gone out.
        if (fDrift < 0 && !fAudioWritten && position == dropped) {
            // `position == dropped` keeps the cut one unbroken run from the start. A drift of
            // -5000 with frames of 2160 goes to -2840, -680 and 1480: three frames are cut and
            // 1480 remains.
            fDrift += info.exactDuration;
            dropped = position + info.frameSize;
        }
        position += info.frameSize;
    }
    if (dropped > 0) {
        std::memmove(fAudio.data(), fAudio.data() + dropped, size_t(fAudioHeld - dropped));
        fAudioHeld -= dropped;
        position -= dropped;
    }
    fAudioTail = fAudioHeld - position;
}

void CDemuxer::FlushPackets(bool final)
{
    // Reported once, before the first audio goes out and after UpdateAudioBuffer has cut frames,
    // so the value takes the cut into account.
    if (!fDriftReported && fAudioHeld > 0) {
        fDriftReported = true;
        if (fControl)
            fControl->SetDemuxerAudioDrift(int32_t(std::clamp(fDrift, double(INT32_MIN), double(INT32_MAX))));
    }
    if (fVideoHeld > 0) {
        const int32_t result = fOutput->PutData(kVideoStreamId, fVideo.data(), fVideoHeld);
        fVideoHeld = 0;
        if (result != 0)
            LException::Throw(result);
    }
    // The last frame of MPEG audio that the input cut short is left out.
    if (final) {
        fAudioHeld -= fAudioTail;
        fAudioTail = 0;
    }
    const int32_t out = fAudioHeld - fAudioTail;
    if (out > 0) {
        fAudioWritten = true;
        const int32_t result = fOutput->PutData(kAudioStreamId, fAudio.data(), out);
        if (result != 0)
            LException::Throw(result);
    }
    // The held-back tail moves to the front, where the next payload continues it.
    std::memmove(fAudio.data(), fAudio.data() + out, size_t(fAudioTail));
    fAudioHeld = fAudioTail;
    fAudioTail = 0;
}
