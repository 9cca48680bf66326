/*
 * Sorts transport packets by PID and finds out the format of the streams in them. FeedTSData
 * passes each packet to ScanPacket, which learns from the program maps what kind of stream a PID
 * carries, strips PES headers and hands the remaining payload to DataArrived. The kind and the
 * current stream id are kept per PID, so packets must come in stream order, and a stream stays
 * silent until a map has named it. The Find functions and GetPCMInfo stand apart from this path:
 * they work on the bytes given to them, fill an info record and return the offset of the header
 * found, or -1.
 */
#include "media/streams/recordings/ESXDemux.h"

#include "core/BitIO.h"
#include "media/convert/mpeg/CMPEGTool.h"
#include "media/streams/ts/TSSectionPMT.h"
#include "media/streams/video/AVCUtils.h"
#include "media/streams/video/MPEG4Utils.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr int32_t kPacket = 188;

constexpr uint8_t kAVCSequenceNAL = 7;  // the NAL header under 0x9F: forbidden bit and type

// Indexed by the rate code of the sequence header; entry 0 only fills the place of a code that is
// refused before the lookup.
constexpr std::array<double, 9> kFrameRates = {0,  24000.0 / 1001, 24, 25, 30000.0 / 1001, 30,
                                               50, 60000.0 / 1001, 60};
constexpr std::array<double, 15> kPelAspect = {0,      1.0,    0.6735, 0.7031, 0.7615, 0.8055, 0.8437, 0.8935,
                                               0.9157, 0.9815, 1.0255, 1.0695, 1.0950, 1.1575, 1.2015};
constexpr int32_t kMPEGAudioBitRates[2][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // Layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // Layer II
};
constexpr int32_t kMPEGAudioRates[3] = {44100, 48000, 32000};
// Kilobits per second. Two neighbouring size codes share a rate, so the index is the code halved.
constexpr int32_t kAC3BitRates[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                      192, 224, 256, 320, 384, 448, 512, 576, 640};
constexpr int32_t kAC3Rates[3] = {48000, 44100, 32000};
// Full-range channels by coding mode; the low-frequency channel is added from its own bit.
constexpr int16_t kAC3Channels[8] = {2, 1, 2, 3, 3, 4, 4, 5};
// How many bits of mix levels or surround mode stand between the coding mode and the low-frequency
// bit, by coding mode.
constexpr int32_t kAC3MixingBits[8] = {0, 0, 2, 2, 2, 4, 2, 4};
constexpr int32_t kAACRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                   22050, 16000, 12000, 11025, 8000,  7350};
constexpr int16_t kAACChannels[8] = {0, 1, 2, 3, 4, 5, 6, 8};
constexpr uint32_t kLPCMPacketSize = 0x1E00;
constexpr int32_t kLPCMRates[2] = {48000, 44100};

uint32_t U32(const uint8_t* at)
{
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3];
}

bool StartCodeAt(const uint8_t* at)
{
    return at[0] == 0 && at[1] == 0 && at[2] == 1;
}

// The finders below look only at the places these two name: a scan a byte at a time is most of a
// probe's work on a stream that holds none of what it looks for.

// The first `value` at or after `from` and before `end`, or -1.
int32_t NextByte(const uint8_t* bytes, int32_t from, int32_t end, uint8_t value)
{
    // A buffer shorter than the header looked for makes `end` negative; without this test the cast
    // below would turn the difference into a huge size.
    if (from >= end)
        return -1;
    const void* found = std::memchr(bytes + from, value, size_t(end - from));
    return found ? int32_t(static_cast<const uint8_t*>(found) - bytes) : -1;
}

// The first 00 00 01 at or after `from` with at least `following` bytes from its start to `length`, or -1.
int32_t NextStartCode(const uint8_t* bytes, int32_t from, int32_t length, int32_t following)
{
    // The tool's end is the bound of the code byte, three bytes in.
    return from + following > length ? -1 : CMPEGTool::FindStartCode(bytes, from, length - following + 4);
}

// Joins the 33 bits of a time stamp from five bytes and leaves out the marker bits between the
// parts. 21 00 05 BF 21 gives 2 << 15, 191 << 7 and 16, together 90000 or one second.
Int64 TimeStampAt(const uint8_t* at)
{
    return Int64(at[0] >> 1 & 7) << 30 | Int64(at[1]) << 22 | Int64(at[2] >> 1) << 15 | Int64(at[3]) << 7 |
           Int64(at[4] >> 1);
}

bool QualifiesPESStream(uint8_t id)
{
    return id == 0xBD || (id >= 0xC0 && id <= 0xEF) || id == 0xFD;
}

// A result of 0 makes ScanPacket drop the payload. DTS falls under this: the map recognises it,
// but it has no case here.
uint32_t CodecOfKind(uint8_t kind)
{
    switch (kind) {
    case esx::kKindMPEGVideo: return esx::kMPEGVideo;
    case esx::kKindMPEGAudio: return esx::kMPEGAudio;
    case esx::kKindAC3: return esx::kAC3Audio;
    case esx::kKindLPCM: return esx::kLPCMAudio;
    case esx::kKindMPEG4Video: return esx::kMPEG4Video;
    case esx::kKindAAC: return esx::kAACAudio;
    case esx::kKindLATM: return esx::kLATMAudio;
    case esx::kKindH264: return esx::kH264Video;
    default: return 0;
    }
}

// The frame size of a qualifying MPEG audio header, or 0.
int32_t MP2FrameSize(uint32_t header, ESXAudioInfo& info)
{
    if ((header >> 16 & 0xFFF4) != 0xFFF4)
        return 0;
    const int32_t layerCode = int32_t(header >> 17 & 3);  // 3 Layer I, 2 Layer II
    const int32_t rateIndex = int32_t(header >> 12 & 15);
    const int32_t sampling = int32_t(header >> 10 & 3);
    if (rateIndex == 0 || rateIndex == 15 || sampling == 3)
        return 0;
    const bool layer1 = layerCode == 3;
    const int32_t bitRate = kMPEGAudioBitRates[layer1 ? 0 : 1][rateIndex] * 1000;
    const int32_t rate = kMPEGAudioRates[sampling];
    const int32_t samples = layer1 ? 384 : 1152;
    const int32_t bitsPerSlot = layer1 ? 32 : 8;
    const int32_t padding = int32_t(header >> 9 & 1);
    // Counted in whole slots, 1 byte in Layer II and 4 in Layer I, so the division must come
    // before the padding and the slot size. Layer II at 192 kbit/s and 48000 Hz gives 144 * 192000
    // / 48000 = 576 bytes; at 44100 Hz it gives 626, or 627 with padding.
    const int32_t size =
        int32_t((int64_t(samples / bitsPerSlot) * bitRate / rate + padding) * bitsPerSlot / 8);
    info.codec = esx::kMPEGAudio;
    info.channels = (header >> 6 & 3) == 3 ? 1 : 2;
    info.sampleRate = rate;
    info.bitRate = bitRate;
    info.frameSize = size;
    info.samplesPerFrame = samples;
    return size;
}

}  // namespace

ESXDemux::ESXDemux() : fKinds(esx::kPIDs, esx::kKindNotFollowed), fStreamIDs(esx::kPIDs, 0) {}

void ESXDemux::FeedTSData(const uint8_t* packets, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* packet = packets + int64_t(i) * kPacket;
        // There is no search for the next sync byte: the rest of the call's packets is dropped, so
        // the caller has to pass whole, aligned packets.
        if (packet[0] != 0x47)
            return;
        ScanPacket(packet);
    }
}

void ESXDemux::ScanPacket(const uint8_t* packet)
{
    const int32_t control = packet[3] >> 4 & 3;
    // Bit 0 of the control field announces a payload, bit 1 an adaptation field ahead of it.
    if (!(control & 1))
        return;
    int32_t start = 4;
    if (control & 2) {
        // With the largest length allowed, 182, the payload starts at byte 187 and still has one
        // byte; a longer field would leave none.
        if (packet[4] > 182)
            return;
        start = 5 + packet[4];
    }
    const int32_t pid = (packet[1] & 0x1F) << 8 | packet[2];
    const bool unitStart = (packet[1] & 0x40) != 0;
    const uint8_t* payload = packet + start;
    if (unitStart) {
        // Cleared before the header is checked. If the header is then refused, the packets that
        // follow go out under id 0 and not under the id of the previous PES packet.
        fStreamIDs[size_t(pid)] = 0;
        // A packet that starts a table section goes no further than this, whether or not it yields
        // a map, so tables do not reach DataArrived as stream data.
        if (fPrograms.CarriesTables(pid)) {
            if (fPrograms.Read(packet))
                ProcessPMT(*fPrograms.Map());
            return;
        }
    }
    const uint8_t kind = fKinds[size_t(pid)];
    if (kind == esx::kKindNotFollowed)
        return;
    if (unitStart) {
        if (!StartCodeAt(payload) || !QualifiesPESStream(payload[3]))
            return;
        Int64 pts = 0;
        Int64 dts = 0;
        const int32_t header = GetPESHeaderLength(payload, kPacket - start, pts, dts);
        if (header < 0)
            return;
        uint8_t id = payload[3];
        // Several codecs share the private stream id 0xBD, so the kind from the map decides: AC-3
        // becomes 0x80 and LPCM 0xA0, while others keep 0xBD.
        if (id == 0xBD)
            id = kind == esx::kKindAC3 ? 0x80 : kind == esx::kKindLPCM ? 0xA0 : 0xBD;
        fStreamIDs[size_t(pid)] = id;
        start += header;
        if (start > kPacket - 1)
            return;
        payload = packet + start;
    }
    const uint32_t codec = CodecOfKind(kind);
    if (codec == 0)
        return;
    DataArrived(codec, fStreamIDs[size_t(pid)], pid, unitStart, (packet[3] & 0x0F) != 0, payload,
                kPacket - start);
}

// Most types name the codec directly. Type 0x06 is private data and says nothing by itself, so its
// descriptors are searched; if more than one matches, the last one wins.
uint8_t esx::KindOfStream(const TSSectionPMT_Stream& stream)
{
    uint8_t kind = kKindNotFollowed;
    switch (stream.stream_type) {
    case 0x01:
    case 0x02: kind = kKindMPEGVideo; break;
    case 0x03:
    case 0x04: kind = kKindMPEGAudio; break;
    case 0x0F: kind = kKindAAC; break;
    case 0x10: kind = kKindMPEG4Video; break;
    case 0x11: kind = kKindLATM; break;
    case 0x1B: kind = kKindH264; break;
    // The ATSC type of AC-3, which carries it without the DVB descriptor.
    case 0x81: kind = kKindAC3; break;
    case 0x06:
        for (const auto& descriptor : stream.descriptors) {
            if (descriptor.tag == 0x6A) {
                kind = kKindAC3;
            } else if (descriptor.tag == 0x7B) {
                // A registration descriptor names the format in its first four bytes, hence the
                // length test.
                kind = kKindDTS;
            } else if (descriptor.tag == 0x05 && descriptor.length >= 4) {
                const uint32_t format = U32(descriptor.data);
                if (format == 0x42535344)  // 'BSSD'
                    kind = kKindLPCM;
                else if (format == 0x41432D33)  // 'AC-3'
                    kind = kKindAC3;
                else if (format == 0x44545331 || format == 0x44545332 || format == 0x44545333)
                    kind = kKindDTS;
            }
        }
        break;
    default: break;
    }
    return kind;
}

// Entries are added or replaced but not removed: a PID that a later map leaves out, or lists with
// an unknown type, keeps the kind it had.
void ESXDemux::ProcessPMT(const TSSectionPMT& pmt)
{
    constexpr uint8_t kLanguageTag = 0x0A;
    for (const auto& stream : pmt.streams) {
        if (const uint8_t kind = esx::KindOfStream(stream); kind != esx::kKindNotFollowed)
            fKinds[stream.elementary_PID & 0x1FFF] = kind;
        // The three letters are packed into one number, so "eng" is stored as 0x656E67. This
        // happens for streams of an unknown kind too.
        for (const auto& descriptor : stream.descriptors)
            if (descriptor.tag == kLanguageTag && descriptor.length >= 3)
                fMapLanguages[stream.elementary_PID & 0x1FFF] = uint32_t(descriptor.data[0]) << 16 |
                                                                uint32_t(descriptor.data[1]) << 8 |
                                                                descriptor.data[2];
    }
}

// Returns the offset of the first payload byte, for the MPEG-2 header as well as for the older
// MPEG-1 one. A header that leaves no payload byte within `length` gives -1. Time stamps that are
// absent come back as 0, which cannot be told from a real time of 0.
int32_t ESXDemux::GetPESHeaderLength(const uint8_t* bytes, int32_t length, Int64& pts, Int64& dts)
{
    pts = 0;
    dts = 0;
    if (length <= 6 || !StartCodeAt(bytes) || !QualifiesPESStream(bytes[3]))
        return -1;
    if ((bytes[6] >> 6) == 2) {
        if (length <= 9)
            return -1;
        const int32_t header = 9 + bytes[8];
        if (header >= length)
            return -1;
        const int32_t flags = bytes[7] >> 6;
        // The flags alone are not enough: a PTS ends at byte 14 and a DTS at byte 19, so a header
        // that claims them but is shorter is accepted with the stamps left at 0.
        if (flags >= 2 && header >= 14)
            pts = TimeStampAt(bytes + 9);
        if (flags == 3 && header >= 19)
            dts = TimeStampAt(bytes + 14);
        return header;
    }
    // MPEG-1 layout: stuffing bytes, an optional two-byte buffer size, then 5 bytes for a PTS, 10
    // for PTS and DTS or 1 for neither. With two stuffing bytes, a buffer size and a PTS the
    // payload starts at 6 + 2 + 2 + 5 = 15.
    int32_t at = 6;
    while (at < length && bytes[at] == 0xFF)
        ++at;
    if (at < length && (bytes[at] >> 6) == 1)
        at += 2;
    if (at >= length)
        return -1;
    const int32_t kind = bytes[at] >> 4;
    const int32_t fields = kind == 2 ? 5 : kind == 3 ? 10 : 1;
    if (at + fields >= length)
        return -1;
    if (kind == 2 || kind == 3)
        pts = TimeStampAt(bytes + at);
    if (kind == 3)
        dts = TimeStampAt(bytes + at + 5);
    return at + fields;
}

// Returns the first sequence header with plausible values, then reads on for the extensions that
// belong to it. When the buffer ends before them the header still counts, and the two `has` fields
// tell which extensions were seen.
int32_t ESXDemux::FindSequenceHeader(const uint8_t* bytes, int32_t length, ESXVideoInfo& info)
{
    info = {};
    for (int32_t i = 0; (i = NextStartCode(bytes, i, length, 12)) >= 0; ++i) {
        if (bytes[i + 3] != 0xB3)
            continue;
        const uint8_t* h = bytes + i + 4;
        const int32_t width = h[0] << 4 | h[1] >> 4;
        const int32_t height = (h[1] & 0x0F) << 8 | h[2];
        const int32_t aspect = h[3] >> 4;
        const int32_t rate = h[3] & 0x0F;
        // The code B3 can turn up by chance in other data, so tiny pictures and reserved codes
        // send the search on to the next start code. This also keeps the table lookups below
        // within their bounds.
        if (width <= 15 || height <= 15 || aspect == 0 || aspect == 15 || rate < 1 || rate > 8)
            continue;
        info.codec = esx::kMPEGVideo;
        info.width = width;
        // Coded heights are multiples of 16 in progressive frames, so 1080 lines travel as 1088;
        // the height shown is reported.
        info.height = height == 1088 ? 1080 : height;
        // The ratio is the height of a pixel over its width: 720 by 576 at 16:9 gives 720 * 0.5625
        // / 576 = 0.703, close to the table's value for MPEG-1.
        switch (aspect) {
        case 1: info.pixelAspectRatio = 1.0; break;
        case 2:
        case 8:
        case 12: info.pixelAspectRatio = width * 0.75 / height; break;
        case 3: info.pixelAspectRatio = width * 0.5625 / height; break;
        case 4: info.pixelAspectRatio = width * 0.45248868778280543 / height; break;
        default: info.pixelAspectRatio = kPelAspect[size_t(aspect)]; break;
        }
        info.frameRate = kFrameRates[size_t(rate)];
        // An 18-bit count of 400 bit/s: 24 9F and two zero bits are 37500, or 15 Mbit/s.
        info.bitRate = int32_t((uint32_t(h[4]) << 10 | uint32_t(h[5]) << 2 | uint32_t(h[6]) >> 6) * 400);
        // What holds for a stream without extensions: progressive frames in 4:2:0. The extensions
        // found below overwrite these values.
        info.progressiveSequence = 1;
        info.chromaFormat = 1;
        info.pictureStructure = 3;
        info.topFieldFirst = 1;
        info.progressiveFrame = 1;
        int32_t at = i + 4;
        for (; (at = NextStartCode(bytes, at, length, 6)) >= 0; ++at) {
            if (bytes[at + 3] == 0x00)
                break;
            if (bytes[at + 3] == 0xB5 && (bytes[at + 4] >> 4) == 1) {
                info.hasSequenceExtension = 1;
                info.progressiveSequence = bytes[at + 5] >> 3 & 1;
                info.chromaFormat = bytes[at + 5] >> 1 & 3;
            }
        }
        // Past the extensions only when a picture's start code ended them.
        for (; at >= 0 && (at = NextStartCode(bytes, at, length, 12)) >= 0; ++at) {
            const uint8_t code = bytes[at + 3];
            // Slices follow the picture's extensions, so the first slice code ends the search for
            // them.
            if (code >= 0x01 && code <= 0xAF)
                break;
            if (code == 0xB5 && (bytes[at + 4] >> 4) == 8) {
                const uint8_t* e = bytes + at + 4;
                info.hasPictureCodingExtension = 1;
                info.pictureStructure = e[2] & 3;
                info.topFieldFirst = e[3] >> 7 & 1;
                info.repeatFirstField = e[3] >> 1 & 1;
                info.progressiveFrame = e[4] >> 7 & 1;
                break;
            }
        }
        return i;
    }
    return -1;
}

int32_t ESXDemux::FindVideoObject(const uint8_t* bytes, int32_t length, ESXVideoInfo& info)
{
    info = {};
    for (int32_t i = 0; (i = NextStartCode(bytes, i, length, 36)) >= 0; ++i) {
        // An object start code must be followed at once by that of layer 0; with the 36 bytes
        // asked for, 28 are left for the layer header.
        if (bytes[i + 3] != 0x00 || !StartCodeAt(bytes + i + 4) || bytes[i + 7] != 0x20)
            continue;
        BitIO in = BitIO::ForReading({bytes + i + 8, size_t(length - i - 8)});
        VOLInfo vol;
        MPEG4Utils::GetVideoLayerInfo(in, vol);
        if (vol.video_object_layer_width <= 15 || vol.video_object_layer_height <= 15)
            continue;
        info.codec = esx::kMPEG4Video;
        info.width = int32_t(vol.video_object_layer_width);
        info.height = int32_t(vol.video_object_layer_height);
        info.pixelAspectRatio = MPEG4Utils::GetPixelAspectRatio(vol);
        // Without a fixed frame rate the increment is a guess: pixels with a ratio below 1 count
        // as 25 frames a second, and other streams as 30 or, for multiples of 30000, 1001 ticks a
        // frame. 25000 ticks with a ratio below 1 give 1000 and thus 25; 30000 with a ratio of 1
        // give 30000 / 1001.
        const uint32_t r = vol.vop_time_increment_resolution;
        uint32_t increment = 0;
        if (vol.fixed_vop_rate)
            increment = vol.fixed_vop_time_increment;
        else if (info.pixelAspectRatio < 1.0)
            increment = r / 25;
        else if (r != 0 && r % 30000 == 0)
            increment = 1001;
        else
            increment = r / 30;
        // A resolution below the guessed rate (25 ticks a second from some encoders) is one tick a frame,
        // not a rate of 0.
        if (increment == 0)
            increment = 1;
        info.frameRate = r == 60 && increment == 2 ? 30000.0 / 1001
                         : increment > 0           ? double(r) / increment
                                                   : 0;
        return i;
    }
    return -1;
}

int32_t ESXDemux::FindAVCSequence(const uint8_t* bytes, int32_t length, ESXVideoInfo& info)
{
    info = {};
    for (int32_t i = 0; (i = NextStartCode(bytes, i, length, 36)) >= 0; ++i) {
        // The two bits left out of the mask are the NAL's reference importance, so 0x67 and 0x27
        // both match, while a set forbidden bit does not.
        if ((bytes[i + 3] & 0x9F) != kAVCSequenceNAL)
            continue;
        BitIO in = BitIO::ForReading({bytes + i + 4, size_t(length - i - 4)});
        AVCInfo avc;
        if (!AVCUtils::GetSequenceParameters(in, avc) || avc.mWidth <= 15 || avc.mHeight <= 15)
            continue;
        info.codec = esx::kH264Video;
        info.width = avc.mWidth;
        info.height = avc.mHeight;
        info.pixelAspectRatio = avc.mPixelAspect;
        // The duration is in 90 kHz ticks: 3600 gives 25 frames a second.
        info.frameRate = avc.mFrameDuration > 0 ? 90000.0 / avc.mFrameDuration : 0;
        // Includes the extra zero of a four-byte start code, so that a cut at this offset does not
        // split it.
        return i > 0 && bytes[i - 1] == 0 ? i - 1 : i;
    }
    return -1;
}

// With `confirm` a header counts only if a matching one follows where its frame ends, since the
// sync bits also occur inside audio data. A single frame that fills the buffer exactly has no
// successor and passes without one.
int32_t ESXDemux::FindMP2Sync(const uint8_t* bytes, int32_t length, ESXAudioInfo& info, bool confirm)
{
    info = {};
    for (int32_t i = 0; (i = NextByte(bytes, i, length - 3, 0xFF)) >= 0; ++i) {
        const uint32_t header = U32(bytes + i);
        ESXAudioInfo found;
        const int32_t size = MP2FrameSize(header, found);
        if (size <= 0)
            continue;
        const bool fills = i == 0 && size == length;
        if (confirm && !fills) {
            // The comparison covers sync, layer, bit rate and sampling rate; it leaves out the
            // padding bit, which changes from frame to frame at 44100 Hz.
            if (int64_t(i) + size + 4 > length ||
                (U32(bytes + i + size) & 0xFFFFFC00) != (header & 0xFFFFFC00))
                continue;
        }
        info = found;
        return i;
    }
    return -1;
}

int32_t ESXDemux::FindAC3Sync(const uint8_t* bytes, int32_t length, ESXAudioInfo& info, bool confirm)
{
    info = {};
    for (int32_t i = 0; (i = NextByte(bytes, i, length - 7, 0x0B)) >= 0; ++i) {
        if (bytes[i + 1] != 0x77)
            continue;
        const int32_t fscod = bytes[i + 4] >> 6;
        const int32_t frmsizecod = bytes[i + 4] & 0x3F;
        const int32_t bsid = bytes[i + 5] >> 3;
        // Refuses the reserved sampling code and size codes past the 19 rates, which would read
        // beyond the tables.
        if (fscod == 3 || frmsizecod / 2 >= 19 || bsid >= 9)
            continue;
        const int32_t kbps = kAC3BitRates[frmsizecod / 2];
        const int32_t rate = kAC3Rates[fscod];
        // A frame is counted in 16-bit words. 384 kbit/s at 48000 Hz gives 768 words, 1536 bytes.
        // At 44100 Hz the division leaves a rest, and an odd size code adds one word: 192 kbit/s
        // gives 834 or 836 bytes.
        int32_t size = 2 * (kbps * 96000 / rate);
        if ((frmsizecod & 1) && (kbps * 96000) % rate != 0)
            size += 2;
        // Compares from byte 4 on, because the checksum in bytes 2 and 3 differs between frames.
        // The lowest bit of the size code is masked out, as frames of 834 and 836 bytes may
        // alternate in one stream.
        if (confirm && (int64_t(i) + size + 8 > length ||
                        (U32(bytes + i + size + 4) & 0xFEFFFF00) != (U32(bytes + i + 4) & 0xFEFFFF00)))
            continue;
        const int32_t acmod = bytes[i + 6] >> 5;
        BitIO in = BitIO::ForReading({bytes + i + 6, size_t(length - i - 6)});
        // Coding mode 7 has 3 + 4 bits ahead of the low-frequency bit; with that bit set its 5
        // channels become 6.
        in.SkipBits(3 + kAC3MixingBits[acmod]);
        const int32_t lfe = int32_t(in.GetBits(1));
        info.codec = esx::kAC3Audio;
        info.channels = int16_t(kAC3Channels[acmod] + lfe);
        info.sampleRate = rate;
        info.bitRate = kbps * 1000;
        info.frameSize = size;
        info.samplesPerFrame = 1536;
        return i;
    }
    return -1;
}

int32_t ESXDemux::FindAACSync(const uint8_t* bytes, int32_t length, ESXAudioInfo& info, bool confirm)
{
    info = {};
    for (int32_t i = 0; (i = NextByte(bytes, i, length - 7, 0xFF)) >= 0; ++i) {
        const uint8_t* h = bytes + i;
        if ((h[1] & 0xF6) != 0xF0)
            continue;
        const bool protectionAbsent = h[1] & 1;
        const int32_t sampling = h[2] >> 2 & 0x0F;
        const int32_t channels = (h[2] & 1) << 2 | h[3] >> 6;
        const int32_t size = (h[3] & 3) << 11 | h[4] << 3 | h[5] >> 5;
        const int32_t blocks = h[6] & 3;
        // The frame length includes the header of 7 bytes, or 9 with a checksum, so at least 5
        // bytes of data are asked for. Frames with more than one raw block are refused, which
        // makes the 1024 samples below hold.
        if (sampling > 12 || channels == 0 || size < (protectionAbsent ? 12 : 14) || blocks != 0)
            continue;
        // Only the first 28 bits have to agree; the frame length after them varies from frame to
        // frame.
        if (confirm &&
            (int64_t(i) + size + 4 > length || (U32(bytes + i + size) & 0xFFFFFFF0) != (U32(h) & 0xFFFFFFF0)))
            continue;
        info.codec = esx::kAACAudio;
        info.channels = kAACChannels[channels];
        info.sampleRate = kAACRates[sampling];
        // A nominal value, as no bit rate is read from the header.
        info.bitRate = 128000;
        info.frameSize = size;
        info.samplesPerFrame = 1024;
        return i;
    }
    return -1;
}

namespace {

// LOAS: an 11-bit sync word and a 13-bit length of the frame after these three bytes.
constexpr uint32_t kLOASSync = 0x2B7;
constexpr int32_t kLOASHeaderBytes = 3;
// Enough of a frame for the StreamMuxConfig of the forms read.
constexpr int32_t kLATMConfigBytes = 12;
constexpr uint32_t kAudioObjectEscape = 31;
constexpr uint32_t kExplicitRate = 15;

// LatmGetValue: two bits of how many bytes follow, then the value in them.
uint32_t LATMValue(BitIO& in)
{
    // Two bits of 01 mean two bytes, so the value is read from the next 16 bits; the longest form
    // is 32 bits.
    const int bytes = int(in.GetBits(2)) + 1;
    return in.GetBits(8 * bytes);
}

// The rate and channels of a StreamMuxConfig's first AudioSpecificConfig; false for a form not read
// (version A, or a first layer that refers to another).
bool ReadStreamMuxConfig(BitIO& in, ESXAudioInfo& info)
{
    const uint32_t version = in.GetBit();
    if (version == 1 && in.GetBit() != 0)
        return false;
    if (version == 1)
        LATMValue(in);           // taraBufferFullness
    in.SkipBits(1 + 6 + 4 + 3);  // allStreamsSameTimeFraming, numSubFrames, numProgram, numLayer
    if (version == 1)
        LATMValue(in);  // the AudioSpecificConfig's length
    // The object type is read just to get past it; 31 says that six more bits extend it.
    if (in.GetBits(5) == kAudioObjectEscape)
        in.SkipBits(6);
    const uint32_t rateIndex = in.GetBits(4);
    // Index 15 is followed by the rate itself in 24 bits. Indexes 13 and 14 have no table entry
    // and become 0, which is refused below.
    const int32_t rate = rateIndex == kExplicitRate         ? int32_t(in.GetBits(24))
                         : rateIndex < std::size(kAACRates) ? kAACRates[rateIndex]
                                                            : 0;
    const uint32_t channels = in.GetBits(4);
    if (rate <= 0 || channels == 0 || channels >= std::size(kAACChannels))
        return false;
    info.sampleRate = rate;
    info.channels = kAACChannels[channels];
    return true;
}

}  // namespace

int32_t ESXDemux::FindLATMSync(const uint8_t* bytes, int32_t length, ESXAudioInfo& info)
{
    info = {};
    // 0x56 is the upper eight of the eleven sync bits; the full word is checked once three bytes
    // are joined.
    for (int32_t i = 0; (i = NextByte(bytes, i, length - kLOASHeaderBytes, 0x56)) >= 0; ++i) {
        const uint32_t head = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        const int32_t size = int32_t(head & 0x1FFF);
        // A frame runs on over the packets after this one: its configuration opens it.
        const int32_t held = std::min(size, length - i - kLOASHeaderBytes);
        if (head >> 13 != kLOASSync || size < kLATMConfigBytes || held < kLATMConfigBytes)
            continue;
        BitIO in = BitIO::ForReading({bytes + i + kLOASHeaderBytes, size_t(held)});
        // A set first bit means that the frame reuses an earlier configuration. Such a frame tells
        // neither rate nor channels, so the search goes on to one that carries its own.
        if (in.GetBit() != 0 || !ReadStreamMuxConfig(in, info)) {  // useSameStreamMux: no config here
            info = {};
            continue;
        }
        info.codec = esx::kLATMAudio;
        info.bitRate = 128000;
        info.frameSize = kLOASHeaderBytes + size;
        info.samplesPerFrame = 1024;
        return i;
    }
    return -1;
}

// Checks the four bytes at the start and does not search, so the result is 0 or -1. One layout is
// accepted: a packet size of 7680 with the fields between it and the rate code all 0. That size
// equals 1536 samples of 40 bits, the same 40 bits that give 1920000 bit/s at 48000 Hz.
int32_t ESXDemux::GetPCMInfo(const uint8_t* bytes, int32_t length, ESXAudioInfo& info)
{
    info = {};
    if (length < 4)
        return -1;
    const uint32_t header = U32(bytes);
    const uint32_t rate = header & 0x0F;
    if ((header >> 16) != kLPCMPacketSize || (header >> 14 & 3) != 0 || (header >> 6 & 0xFF) != 0 ||
        (header >> 4 & 3) != 0 || rate > 1)
        return -1;
    info.codec = esx::kLPCMAudio;
    info.channels = 2;
    info.sampleRate = kLPCMRates[rate];
    info.bitRate = info.sampleRate * 40;
    info.frameSize = 7680;
    info.samplesPerFrame = 1536;
    return 0;
}
