#include "media/convert/probe/MPEGParsers.h"

#include "audio/files/CAC3File.h"
#include "core/BitIO.h"
#include "media/convert/probe/CFileBitIO.h"
#include "platform/ByteStream.h"
#include "platform/DvdAudioCoding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

using namespace mpeg;

namespace {

constexpr uint32_t kTransportSync = 0x47;
constexpr int kTransportPacketBytes = 188;
constexpr int kTransportProbePackets = 16;
constexpr int64_t kTransportProbeBytes = kTransportPacketBytes * kTransportProbePackets;
constexpr int kMaxPackDistances = 16;
constexpr int64_t kPackSearchReach = 0x20004;
constexpr int kSystemHeaderRounds = 128;
constexpr int64_t kSystemHeaderReach = 128;
constexpr int64_t kPackReach = 0x20000;
// Start codes are looked for this far before the end of a window, so that a header found can be read.
constexpr int64_t kHeaderReserve = 100;
constexpr int64_t kMinHeaderBytes = 8;
constexpr int kQuantiserMatrixBytes = 64;
constexpr uint8_t kSequenceExtensionID = 1;
constexpr uint8_t kPictureCodingExtensionID = 8;
constexpr int kMaxStuffingBytes = 32;
constexpr int kMaxLeadingZeros = 4096;
constexpr int64_t kMinAudioRemainder = 16;
constexpr int32_t kMinAudioPayload = 256;
constexpr int32_t kMaxAudioPayload = 65536;
constexpr int kTailVideoPackets = 3;
constexpr uint8_t kAC3First = 0x80, kAC3Last = 0x87;
constexpr uint8_t kLPCMFirst = 0xA0, kLPCMLast = 0xA7;
constexpr int32_t kMinAC3Gap = 23, kMaxAC3Gap = 2054;
constexpr int32_t kAC3HeaderBytes = 7;
constexpr int32_t kMaxAC3Search = 1024;
constexpr uint16_t kAC3SyncWord = 0x0B77;
constexpr uint32_t kID3 = 0x494433;  // "ID3"
constexpr int kID3HeaderBytes = 10;
constexpr uint8_t kID3FooterFlag = 0x10;

constexpr double kVideoFrameRates[] = {23.976, 24, 25, 29.97, 30, 50, 59.94, 60};
constexpr double kMPEGPixelAspectRatios[16] = {0,      1.0,    0.6735, 0.7031, 0.7615, 0.8055, 0.8437, 0.8935,
                                               0.9157, 0.9815, 1.0255, 1.0695, 1.095,  1.1575, 1.2015, 0};

// kbit/s by row (MPEG-1 Layers I-III, then MPEG-2/2.5 Layers I-III) and bitrate_index.
constexpr int16_t kAudioBitrates[6][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};
// Hz by version (MPEG-1, MPEG-2, MPEG-2.5) and sampling_frequency.
constexpr int32_t kAudioFrequencies[3][3] = {
    {44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
constexpr int32_t kAudioSamplesPerFrame[2][3] = {{384, 1152, 1152}, {384, 1152, 576}};
constexpr int32_t kBitsPerSlot[3] = {32, 8, 8};

// A reader at `at`, which the caller has found to hold the field it reads.
platform::BigEndianReader ReaderAt(std::span<const uint8_t> bytes, size_t at)
{
    platform::BigEndianReader reader(bytes);
    reader.Seek(at);
    return reader;
}

int32_t ToFixed(double value)
{
    return int32_t(std::lround(value * kFixedOne));
}

// The position just after a packet whose start code is at `at`: PES_packet_length follows the code.
int64_t PacketEnd(CFileBitIO& in, int64_t at)
{
    in.SetBytePosition(at + 4);
    return at + 6 + in.GetBits(16);
}

uint32_t CodeAt(CFileBitIO& in, int64_t at)
{
    in.SetBytePosition(at);
    return in.NextBits(32);
}

bool IsMPEGAudioCode(uint32_t code)
{
    return code >= kAudioStream0Code && code <= kAudioStream7Code;
}

// The offset of the first Layer I or II frame whose successor (when the buffer holds it) is a frame of
// the same kind; -1 when none.
int64_t FindMP2Frame(std::span<const uint8_t> bytes)
{
    auto headerAt = [&](size_t at) { return ReaderAt(bytes, at).U32(); };
    for (size_t at = 0; at + 4 <= bytes.size(); ++at) {
        if (bytes[at] != 0xFF)
            continue;
        MPEGAudioFrame frame;
        const uint32_t header = headerAt(at);
        if (!ParseMPEGAudioHeader(header, frame) || frame.layer == 3)
            continue;
        const size_t next = at + frame.frameBytes;
        if (next + 4 > bytes.size())
            return int64_t(at);
        MPEGAudioFrame following;
        // Version, layer and sampling frequency stay the same from frame to frame.
        if (ParseMPEGAudioHeader(headerAt(next), following) &&
            (headerAt(next) & 0xFFFE0C00) == (header & 0xFFFE0C00))
            return int64_t(at);
    }
    return -1;
}

// A Layer I or II frame header inside the payload of the packet at `at`; false for a packet without a
// PTS, outside the payload bounds or without a frame.
bool MP2HeaderInPacket(CFileBitIO& in, int64_t at, int64_t end, uint32_t& header)
{
    in.SetBytePosition(at + 6);
    int64_t pts = 0;
    if (!GetPTS(in, pts))
        return false;
    const int64_t payload = in.GetBytePosition();
    const int64_t size = end - payload;
    if (size < kMinAudioPayload || size > kMaxAudioPayload || end > in.GetLength())
        return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (in.GetBytes(bytes.data(), size) != size)
        return false;
    const int64_t found = FindMP2Frame(bytes);
    if (found < 0)
        return false;
    header = ReaderAt(bytes, size_t(found)).U32();
    return true;
}

}  // namespace

void DescribeMPEGAudioFrame(uint32_t header, FileAudioInfo& info)
{
    MPEGAudioFrame frame;
    if (!ParseMPEGAudioHeader(header, frame))
        return;
    info.mFormat = frame.mpeg1 ? kMediaMPEG1Audio : kMediaMPEG2Audio;
    info.mChannels = frame.singleChannel ? 1 : 2;
    info.mSampleRate = frame.sampleRate;
    info.mLayer = int16_t(frame.layer);
    info.mHasCRC = frame.hasCRC ? 1 : 0;
    info.mBitRate = frame.bitRate;
    info.mChannelLayout = 0;
    info.mBitsPerSample = 16;
    info.mStreamID = 0;
}

namespace {

bool DescribeAC3(std::span<const uint8_t> bytes, FileAudioInfo& info, uint8_t subStream)
{
    for (size_t at = 0; at + 2 <= bytes.size(); ++at) {
        if (ReaderAt(bytes, at).U16() != kAC3SyncWord)
            continue;
        AC3Info ac3;
        if (CAC3File::ParseAc3(bytes.data() + at, uint32_t(bytes.size() - at), ac3) != 0)
            continue;
        info.mFormat = kMediaAC3;
        info.mChannels = ac3.channels;
        info.mSampleRate = int32_t(ac3.sampleRate);
        info.mBitRate = ac3.bitRate;
        info.mChannelLayout = ac3.channelLayout;
        info.mLayer = 0;
        info.mHasCRC = 0;
        info.mBitsPerSample = 16;
        info.mStreamID = subStream;
        return true;
    }
    return false;
}

void DescribeLPCM(CFileBitIO& in, FileAudioInfo& info, uint8_t subStream)
{
    in.GetBits(8);   // number_of_frame_headers
    in.GetBits(16);  // first_access_unit_pointer
    in.GetBits(8);   // emphasis, mute, reserved and the frame number
    const uint32_t quantisation = in.GetBits(2);
    const uint32_t frequency = in.GetBits(2);
    in.GetBits(1);
    const uint32_t channels = in.GetBits(3) + 1;
    in.GetBits(8);  // dynamic range
    const int32_t bits = quantisation == 1 ? 20 : quantisation == 2 ? 24 : 16;
    info.mFormat = kAudioLPCM;
    info.mChannels = int16_t(channels);
    info.mSampleRate = dvdaudio::kLpcmPacketRates[frequency];
    info.mBitsPerSample = bits;
    info.mBitRate = bits * int32_t(channels) * info.mSampleRate;
    info.mChannelLayout = 0;
    info.mStreamID = subStream;
}

// Packets whose payload the searches step over whole.
bool IsSkippedPacket(uint32_t code)
{
    return code == kPaddingStreamCode || code == kPrivateStream2Code || code == kVideoStream0Code;
}

// The start codes of a window in order, with video packet ends tracked: calls `visit(at, code,
// packetEnd)` for each code that is no packet to step over; `visit` answers true to stop.
template <typename Visit>
bool WalkStartCodes(CFileBitIO& in, int64_t start, int64_t windowEnd, Visit visit)
{
    const int64_t limit = windowEnd - kHeaderReserve;
    int64_t packetEnd = windowEnd;
    int64_t position = start;
    while (true) {
        in.SetBytePosition(position);
        if (!in.Scan24(kStartCodePrefix, limit))
            return false;
        const int64_t at = in.GetBytePosition();
        const uint32_t code = in.NextBits(32);
        position = at + 4;
        if (code == kVideoStream0Code) {
            packetEnd = std::min(PacketEnd(in, at), windowEnd);
        } else if (code == kPrivateStream2Code) {
            position = std::max(PacketEnd(in, at), at + 4);
        } else if (visit(at, code, packetEnd)) {
            return true;
        }
    }
}

// The bytes of an MPEG-2 pack header before its stuffing, and of an MPEG-1 one.
constexpr int64_t kMPEG2PackHeaderBytes = 14;
constexpr int64_t kMPEG1PackHeaderBytes = 12;
// How far into a file the first whole pack of a program stream is looked for, after a first pack that
// is damaged or cut, and how many packs and packets must follow it, each where the last one ends.
constexpr int64_t kFirstPackReach = 0x8000;
constexpr int kChainedUnits = 4;

// The length of the pack header at `at` with its stuffing; 0 for one of neither MPEG-2 nor MPEG-1 form,
// or whose marker bits are not set.
int64_t PackHeaderLength(CFileBitIO& in, int64_t at)
{
    std::array<uint8_t, kMPEG2PackHeaderBytes> header{};
    in.SetBytePosition(at);
    if (in.GetBytes(header.data(), kMPEG2PackHeaderBytes) < kMPEG1PackHeaderBytes)
        return 0;
    if ((header[4] & 0xC4) == 0x44 && (header[6] & 0x04) != 0 && (header[8] & 0x04) != 0 &&
        (header[9] & 0x01) != 0 && (header[12] & 0x03) == 0x03)
        return kMPEG2PackHeaderBytes + (header[13] & 7);
    if ((header[4] & 0xF1) == 0x21 && (header[6] & 0x01) != 0 && (header[8] & 0x01) != 0 &&
        (header[9] & 0x80) != 0 && (header[11] & 0x01) != 0)
        return kMPEG1PackHeaderBytes;
    return 0;
}

// The length of the pack header, system header or packet at `at`; 0 where none of them starts.
int64_t UnitLength(CFileBitIO& in, int64_t at)
{
    const uint32_t code = CodeAt(in, at);
    if (code == kPackStartCode)
        return PackHeaderLength(in, at);
    if (code < kSystemHeaderCode || code > 0x1FF)
        return 0;
    return PacketEnd(in, at) - at;
}

// Whether the pack at `first` is whole and packs and packets follow it, each where the one before it
// ends, as they do in a program stream and as neither other kinds of stream nor chance have them.
bool PacketsFollowOneAnother(CFileBitIO& in, int64_t first, int64_t limit)
{
    int64_t at = first;
    for (int unit = 0; unit <= kChainedUnits; ++unit) {
        const int64_t length = at + kMPEG2PackHeaderBytes <= limit ? UnitLength(in, at) : 0;
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

// The first whole pack of a program stream whose first pack is damaged or was cut, or -1.
int64_t FirstWholePack(CFileBitIO& in, int64_t limit)
{
    const int64_t reach = std::min(limit, kFirstPackReach);
    int64_t from = 0;
    while (true) {
        in.SetBytePosition(from);
        if (!in.ScanLong(kPackStartCode, reach))
            return -1;
        const int64_t at = in.GetBytePosition();
        if (PacketsFollowOneAnother(in, at, limit))
            return at;
        from = at + 4;
    }
}

}  // namespace

bool AspectFromCode(uint8_t code, int32_t width, int32_t height, double& pelAspect, double& displayAspect)
{
    if (code == 0 || width <= 0 || height <= 0)
        return false;
    const double shape = double(width) / height;
    switch (code) {
    case 1:
        pelAspect = 1.0;
        displayAspect = shape;
        break;
    case 2:
    case 8:
    case 12:
        displayAspect = 4.0 / 3.0;
        pelAspect = shape * 3.0 / 4.0;
        break;
    case 3:
        displayAspect = 16.0 / 9.0;
        pelAspect = shape * 9.0 / 16.0;
        break;
    case 4:
        displayAspect = 2.21;
        pelAspect = shape / 2.21;
        break;
    default:
        // Codes without a pel ratio (15) are shown with square pixels.
        pelAspect = kMPEGPixelAspectRatios[code & 15] > 0 ? kMPEGPixelAspectRatios[code & 15] : 1.0;
        displayAspect = shape / pelAspect;
        break;
    }
    return true;
}

uint32_t GetMPEGFormat(CFileBitIO& in)
{
    const int64_t length = in.GetLength();
    const int64_t limit = std::min(length, kFormatWindow);
    if (length >= kTransportProbeBytes) {
        bool transport = true;
        for (int i = 0; i < kTransportProbePackets && transport; ++i) {
            in.SetBytePosition(int64_t(i) * kTransportPacketBytes);
            transport = in.NextBits(8) == kTransportSync;
        }
        if (transport)
            return kMediaMPEG2Transport;
    }
    const uint32_t first = CodeAt(in, 0);
    int64_t packs = first == kPackStartCode ? 0 : -1;
    // A stream cut inside a pack may begin inside a large picture too, whose slices hold no extension.
    int64_t videoWindow = limit;
    if (packs < 0 && first != kSequenceHeaderCode) {
        packs = FirstWholePack(in, limit);
        videoWindow = std::min(length, kHeadWindow);
    }
    if (packs >= 0) {
        int64_t position = packs;
        while (true) {
            in.SetBytePosition(position);
            if (!in.Scan24(kStartCodePrefix, videoWindow))
                return kMediaMPEG1System;
            const int64_t at = in.GetBytePosition();
            const uint32_t code = in.NextBits(32);
            if (code == kExtensionStartCode)
                return kMediaMPEG2Program;
            position = code == kPrivateStream2Code ? std::max(PacketEnd(in, at), at + 4) : at + 4;
        }
    }
    if (first == kSequenceHeaderCode) {
        in.SetBytePosition(4);
        return in.ScanLong(kExtensionStartCode, limit - 4) ? kMediaMPEG2Video : kMediaMPEG1Video;
    }
    MPEGAudioHdr header;
    if (GetMPEGAudioHeaderFromElementaryStream(in, header, nullptr))
        return (header.Value() & 0x80000) != 0 ? kMediaMPEG1Audio : kMediaMPEG2Audio;
    return 0;
}

int32_t GetSectorSize(CFileBitIO& in, uint8_t& constant, int64_t* first)
{
    constant = 0;
    if (first)
        *first = 0;
    const int64_t window = std::min(in.GetLength(), kPackSpacingWindow);
    std::vector<int64_t> packs;
    int64_t from = 0;
    int64_t reachFrom = 0;
    while (int(packs.size()) <= kMaxPackDistances) {
        in.SetBytePosition(from);
        if (!in.ScanLong(kPackStartCode, std::min(reachFrom + kPackSearchReach, window)))
            break;
        const int64_t at = in.GetBytePosition();
        packs.push_back(at);
        from = at + 4;
        reachFrom = at;
    }
    if (first && !packs.empty())
        *first = packs.front();
    if (packs.size() < 2)
        return 0;
    int64_t total = 0;
    bool equal = true;
    for (size_t i = 1; i < packs.size(); ++i) {
        const int64_t distance = packs[i] - packs[i - 1];
        total += distance;
        equal = equal && distance == packs[1] - packs[0];
    }
    constant = equal ? 1 : 0;
    return int32_t(total / int64_t(packs.size() - 1));
}

int32_t GetMuxRateAndFixedFlag(CFileBitIO& in, uint8_t& fixed)
{
    fixed = 0;
    int64_t position = 0;
    for (int round = 0; round < kSystemHeaderRounds; ++round) {
        in.SetBytePosition(position);
        if (!in.ScanLong(kPackStartCode, position + kPackReach))
            return 0;
        const int64_t pack = in.GetBytePosition();
        in.SetBytePosition(pack + 4);
        if (in.ScanLong(kSystemHeaderCode, pack + kSystemHeaderReach)) {
            in.SkipBytes(4);
            in.GetBits(16);  // header_length
            if (in.GetBit() != 1)
                return 0;
            const uint32_t rateBound = in.GetBits(22);
            if (in.GetBit() != 1)
                return 0;
            in.GetBits(6);  // audio_bound
            fixed = uint8_t(in.GetBit());
            return int32_t(rateBound * 400);
        }
        position = pack + 4;
    }
    return 0;
}

namespace {

constexpr int kMaxPESStuffingBytes = 16;
// A sequence header with both quantiser matrices, and the sequence extension that follows it.
constexpr size_t kSequenceHeaderBytes = 12;
constexpr size_t kSequenceExtensionBytes = 10;
constexpr size_t kSequenceBytes =
    size_t(kSequenceHeaderBytes + 2 * kQuantiserMatrixBytes + 2 * kSequenceExtensionBytes);

// Where the payload of the packet at `at` starts, after a header of MPEG-2 or MPEG-1 form; -1 when the
// header is of neither.
int64_t PayloadStart(CFileBitIO& in, int64_t at)
{
    in.SetBytePosition(at + 6);
    if (in.NextBits(2) == 2) {
        in.SkipBytes(2);
        return at + 9 + in.GetBits(8);
    }
    for (int i = 0; i < kMaxPESStuffingBytes && in.NextBits(8) == 0xFF; ++i)
        in.SkipBytes(1);
    if (in.NextBits(2) == 1)
        in.SkipBytes(2);  // STD buffer scale and size
    const uint32_t prefix = in.NextBits(4);
    if (prefix == 2)
        in.SkipBytes(5);
    else if (prefix == 3)
        in.SkipBytes(10);
    else if (in.NextBits(8) == 0x0F)
        in.SkipBytes(1);
    else
        return -1;
    return in.GetBytePosition();
}

// The packet of the video that follows a packet ending at `from`, past pack headers and other streams'
// packets: its payload's start and its end, or false where the bytes there are no pack or packet.
bool NextVideoPayload(CFileBitIO& in, int64_t from, int64_t windowEnd, int64_t& payload, int64_t& end)
{
    int64_t position = from;
    while (position + 6 <= windowEnd) {
        if (CodeAt(in, position) == kVideoStream0Code) {
            payload = PayloadStart(in, position);
            end = std::min(PacketEnd(in, position), windowEnd);
            return payload >= 0 && payload <= end;
        }
        const int64_t length = UnitLength(in, position);
        if (length == 0)
            return false;
        position += length;
    }
    return false;
}

// The video's bytes from `at` on, up to `count`: past the end of the packet that holds them, the
// stream goes on in the payload of the video's next packet, where a header that a packet boundary
// splits goes on too. Fewer bytes where the stream or the packets that make sense end.
std::vector<uint8_t> VideoBytesFrom(CFileBitIO& in, int64_t at, int64_t packetEnd, int64_t windowEnd,
                                    size_t count)
{
    std::vector<uint8_t> bytes;
    int64_t from = at;
    int64_t end = std::min(packetEnd, windowEnd);
    while (from < end) {
        const auto take = size_t(std::min<int64_t>(end - from, int64_t(count - bytes.size())));
        const size_t held = bytes.size();
        bytes.resize(held + take);
        in.SetBytePosition(from);
        bytes.resize(held + size_t(in.GetBytes(bytes.data() + held, int64_t(take))));
        if (bytes.size() >= count || bytes.size() < held + take || end >= windowEnd ||
            !NextVideoPayload(in, end, windowEnd, from, end))
            break;
    }
    return bytes;
}

// Where the first start code's prefix among `bytes` from `from` on begins; the size when none does.
size_t NextStartCode(std::span<const uint8_t> bytes, size_t from)
{
    for (size_t at = from; at + 3 <= bytes.size(); ++at)
        if (bytes[at] == 0 && bytes[at + 1] == 0 && bytes[at + 2] == 1)
            return at;
    return bytes.size();
}

// A sequence header and its extension, from the bytes of the video that begin at its start code, of
// which the first `inPacket` came from the packet that holds the code; false for one that is damaged
// or cut before its end. No start code begins inside a whole header: one among the bytes that a later
// packet gave means that the header was cut there and a new one began.
bool ReadSequenceHeader(std::span<const uint8_t> bytes, size_t inPacket, SequenceInfo& read)
{
    const size_t length = bytes.size();
    if (length < size_t(kSequenceHeaderBytes))
        return false;
    BitIO in = BitIO::ForReading(bytes);
    in.SetBytePosition(4);
    read.mWidth = int32_t(in.GetBits(12));
    read.mHeight = int32_t(in.GetBits(12));
    read.mAspectRatioCode = uint8_t(in.GetBits(4));
    read.mFrameRateCode = uint8_t(in.GetBits(4));
    if (read.mFrameRateCode < 1 || read.mFrameRateCode > 8)
        return false;
    read.mFrameRate = ToFixed(kVideoFrameRates[read.mFrameRateCode - 1]);
    read.mBitRate = int32_t(in.GetBits(18) * 400);
    if (in.GetBit() != 1)
        return false;
    read.mVBVBufferSize = int32_t(in.GetBits(10));
    read.mConstrainedParameters = uint8_t(in.GetBit());
    size_t headerEnd = kSequenceHeaderBytes;
    for (int matrix = 0; matrix < 2; ++matrix) {
        if (in.GetBit() != 0) {
            in.SkipBytes(kQuantiserMatrixBytes);
            headerEnd += kQuantiserMatrixBytes;
        }
    }
    if (headerEnd > length || NextStartCode(bytes, std::max<size_t>(inPacket, 6) - 2) < headerEnd)
        return false;
    read.mProgressiveSequence = 1;
    read.mChromaFormat = 1;
    const size_t extension = NextStartCode(bytes, headerEnd);
    in.SetBytePosition(int64_t(extension));
    if (extension + 5 <= length && in.GetBits(32) == kExtensionStartCode &&
        in.GetBits(4) == kSequenceExtensionID) {
        // An extension that is cut leaves the size and the kind of pictures unknown.
        const size_t extensionEnd = extension + kSequenceExtensionBytes;
        if (extensionEnd > length ||
            NextStartCode(bytes, std::max(inPacket, extension + 6) - 2) < extensionEnd)
            return false;
        in.GetBits(8);  // profile_and_level_indication
        read.mHasSequenceExtension = 1;
        read.mProgressiveSequence = uint8_t(in.GetBit());
        read.mChromaFormat = uint8_t(in.GetBits(2));
        // The two high bits of each side, above the twelve of the header.
        read.mWidth |= int32_t(in.GetBits(2)) << 12;
        read.mHeight |= int32_t(in.GetBits(2)) << 12;
    }
    // The shape is that of the whole size, the extension's high bits included. A size of zero is kept
    // as the stream gives it, so that the stream is known to be video and refused as one that cannot be
    // decoded rather than taken for sound alone.
    const bool sized = read.mWidth > 0 && read.mHeight > 0;
    return !sized || AspectFromCode(read.mAspectRatioCode, read.mWidth, read.mHeight, read.mPelAspectRatio,
                                    read.mDisplayAspect);
}

}  // namespace

// A header that is damaged, or cut off where the stream ends, is passed over for the next whole one.
bool GetSequenceInfo(CFileBitIO& in, SequenceInfo& info)
{
    info = {};
    const int64_t window = std::min(in.GetLength(), kHeadWindow);
    return WalkStartCodes(in, 0, window, [&](int64_t at, uint32_t code, int64_t packetEnd) {
        if (code != kSequenceHeaderCode || at + 4 > packetEnd)
            return false;
        SequenceInfo read;
        const std::vector<uint8_t> bytes = VideoBytesFrom(in, at, packetEnd, window, kSequenceBytes);
        if (!ReadSequenceHeader(bytes, size_t(packetEnd - at), read))
            return false;
        info = read;
        return true;
    });
}

bool GetPictureExtensionInfo(CFileBitIO& in, int64_t start, PictureExtensionInfo& info)
{
    info = {};
    const int64_t windowEnd = std::min(start + kHeadWindow, in.GetLength());
    return WalkStartCodes(in, start, windowEnd, [&](int64_t at, uint32_t code, int64_t packetEnd) {
        if (code != kExtensionStartCode)
            return false;
        in.SetBytePosition(at + 4);
        if (in.NextBits(4) != kPictureCodingExtensionID || packetEnd - (at + 4) < kMinHeaderBytes)
            return false;
        in.GetBits(4);
        in.GetBits(16);  // f_code
        in.GetBits(2);   // intra_dc_precision
        info.mPictureStructure = uint8_t(in.GetBits(2));
        info.mTopFieldFirst = uint8_t(in.GetBit());
        info.mRepeatFirstField = uint8_t(in.GetBits(6) & 1);
        in.GetBit();  // chroma_420_type
        info.mProgressiveFrame = uint8_t(in.GetBit());
        return true;
    });
}

int32_t CountMPEGVideoFrames(CFileBitIO& in, int64_t start, int64_t end)
{
    end = std::min(end, in.GetLength() - 4);
    int32_t pictures = 0;
    int64_t previous = -1;
    int64_t position = start;
    while (position < end) {
        in.SetBytePosition(position);
        if (!in.Scan24(kStartCodePrefix, end))
            break;
        const int64_t at = in.GetBytePosition();
        const uint32_t code = in.NextBits(32);
        position = at + 4;
        if (code == kPictureStartCode) {
            in.SkipBytes(4);
            const int64_t temporalReference = in.GetBits(10);
            if (temporalReference != previous)
                ++pictures;
            previous = temporalReference;
        } else if (code == kPrivateStream2Code) {
            position = std::max(PacketEnd(in, at), at + 4);
        }
    }
    return pictures;
}

namespace {

// The three parts of a 33-bit time stamp with their marker bits; false at a marker that is not 1.
bool ReadTimeStamp(CFileBitIO& in, int64_t& value)
{
    int64_t stamp = int64_t(in.GetBits(3)) << 30;
    if (in.GetBit() != 1)
        return false;
    stamp |= int64_t(in.GetBits(15)) << 15;
    if (in.GetBit() != 1)
        return false;
    stamp |= in.GetBits(15);
    value = stamp;
    return in.GetBit() == 1;
}

}  // namespace

bool GetPTS(CFileBitIO& in, int64_t& pts)
{
    if (in.NextBits(2) == 2) {
        const int64_t start = in.GetBytePosition();
        in.GetBits(8);
        const uint32_t flags = in.GetBits(2);
        in.GetBits(6);
        const uint32_t headerLength = in.GetBits(8);
        bool hasPTS = false;
        int64_t dts = 0;
        if (flags == 2) {
            if (in.GetBits(4) != 2 || !ReadTimeStamp(in, pts))
                return false;
            hasPTS = true;
        } else if (flags == 3) {
            if (in.GetBits(4) != 3 || !ReadTimeStamp(in, pts) || in.GetBits(4) != 1 ||
                !ReadTimeStamp(in, dts))
                return false;
            hasPTS = true;
        } else if (flags == 1) {
            return false;
        }
        in.SetBytePosition(start + 3 + headerLength);
        return hasPTS;
    }
    for (int i = 0; i < kMaxStuffingBytes && in.NextBits(8) == 0xFF; ++i)
        in.SkipBytes(1);
    if (in.NextBits(2) == 1)
        in.GetBits(16);  // STD buffer scale and size
    const uint32_t prefix = in.NextBits(4);
    int64_t dts = 0;
    bool ok = false;
    if (prefix == 2) {
        in.GetBits(4);
        ok = ReadTimeStamp(in, pts);
    } else if (prefix == 3) {
        in.GetBits(4);
        ok = ReadTimeStamp(in, pts) && in.GetBits(4) == 1 && ReadTimeStamp(in, dts);
    } else {
        in.SkipBytes(1);
        return false;
    }
    return ok;
}

bool ParseMPEGAudioHeader(uint32_t h, MPEGAudioFrame& frame)
{
    frame = {};
    const bool bit20 = (h & 0x100000) != 0;
    const bool bit19 = (h & 0x80000) != 0;
    const uint32_t layerBits = (h >> 17) & 3;
    const uint32_t bitrateIndex = (h >> 12) & 15;
    const uint32_t frequencyIndex = (h >> 10) & 3;
    if (h <= 0xFFDFFFFF || (!bit20 && bit19) || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 ||
        frequencyIndex == 3)
        return false;
    const int layer = 4 - int(layerBits);
    if (!bit20 && layer != 3)
        return false;
    const int version = bit19 ? 0 : bit20 ? 1 : 2;  // MPEG-1, MPEG-2, MPEG-2.5
    frame.mpeg1 = bit19;
    frame.layer = layer;
    frame.hasCRC = (h & 0x10000) == 0;
    frame.singleChannel = ((h >> 6) & 3) == 3;
    frame.bitRate = kAudioBitrates[(version == 0 ? 0 : 3) + layer - 1][bitrateIndex] * 1000;
    frame.sampleRate = kAudioFrequencies[version][frequencyIndex];
    frame.samplesPerFrame = kAudioSamplesPerFrame[version == 0 ? 0 : 1][layer - 1];
    const int32_t slot = kBitsPerSlot[layer - 1];
    const uint32_t padding = (h >> 9) & 1;
    frame.frameBytes = uint32_t(
        slot * (int64_t(frame.samplesPerFrame / slot) * frame.bitRate / frame.sampleRate + padding) / 8);
    return true;
}

bool IsValidMPEGAudioHeader(uint32_t header, uint32_t* frameBytes)
{
    if (frameBytes)
        *frameBytes = 0;
    MPEGAudioFrame frame;
    if (!ParseMPEGAudioHeader(header, frame))
        return false;
    if (frameBytes)
        *frameBytes = frame.frameBytes;
    return true;
}

bool GetMPEGAudioHeaderFromElementaryStream(CFileBitIO& in, MPEGAudioHdr& header, uint32_t* frameBytes)
{
    if (frameBytes)
        *frameBytes = 0;
    const int64_t length = in.GetLength();
    int64_t position = 0;
    while (length - position >= kMinAudioRemainder) {
        in.SetBytePosition(position);
        if (in.NextBits(24) != kID3)
            break;
        in.SkipBytes(3);
        in.GetBits(16);  // version
        const uint32_t flags = in.GetBits(8);
        int64_t size = 0;
        for (int i = 0; i < 4; ++i)
            size = size << 7 | (in.GetBits(8) & 0x7F);
        position += size + kID3HeaderBytes + ((flags & kID3FooterFlag) != 0 ? kID3HeaderBytes : 0);
    }
    in.SetBytePosition(position);
    for (int i = 0;
         i < kMaxLeadingZeros && length - in.GetBytePosition() >= kMinAudioRemainder && in.NextBits(8) == 0;
         ++i)
        in.SkipBytes(1);
    if (length - in.GetBytePosition() < kMinAudioRemainder)
        return false;
    const uint32_t value = in.NextBits(32);
    if (!IsValidMPEGAudioHeader(value, frameBytes))
        return false;
    for (int i = 0; i < 4; ++i)
        header.bytes[size_t(i)] = uint8_t(value >> (24 - 8 * i));
    return true;
}

bool GetMPEGAudioHeaderFromMuxedStream(CFileBitIO& in, MPEGAudioHdr& header, uint32_t* frameBytes,
                                       uint8_t streamID)
{
    if (frameBytes)
        *frameBytes = 0;
    const uint32_t code = 0x100 | (streamID == 0 ? 0xC0 : streamID);
    const int64_t window = std::min(in.GetLength(), kHeadWindow);
    int64_t position = 0;
    while (true) {
        in.SetBytePosition(position);
        if (!in.ScanLong(code, window))
            return false;
        const int64_t at = in.GetBytePosition();
        const int64_t end = PacketEnd(in, at);
        uint32_t value = 0;
        if (MP2HeaderInPacket(in, at, end, value)) {
            IsValidMPEGAudioHeader(value, frameBytes);
            for (int i = 0; i < 4; ++i)
                header.bytes[size_t(i)] = uint8_t(value >> (24 - 8 * i));
            return true;
        }
        position = std::max(end, at + 4);
    }
}

bool GetMuxedVideoTimeInfo(CFileBitIO& in, int32_t frameRate, TimeInfo& info)
{
    info = {};
    const int64_t length = in.GetLength();
    const int64_t head = std::min(length, kHeadWindow);
    bool haveStart = false;
    int64_t position = 0;
    while (!haveStart) {
        in.SetBytePosition(position);
        if (!in.ScanLong(kVideoStream0Code, head))
            break;
        const int64_t at = in.GetBytePosition();
        in.SetBytePosition(at + 6);
        haveStart = GetPTS(in, info.mStart);
        position = at + 4;
    }
    bool haveEnd = false;
    const int64_t tailStart = std::max<int64_t>(length - kHeadWindow, 0);
    in.SetBytePosition(length - 4);
    for (int seen = 0; seen < kTailVideoPackets && in.ScanLongReverse(kVideoStream0Code, tailStart);) {
        const int64_t at = in.GetBytePosition();
        in.SetBytePosition(at + 6);
        int64_t pts = 0;
        if (GetPTS(in, pts)) {
            info.mEnd = haveEnd ? std::max(info.mEnd, pts) : pts;
            haveEnd = true;
            ++seen;
        }
        if (at == 0)
            break;
        in.SetBytePosition(at - 1);
    }
    if (haveEnd)
        info.mEnd += FrameDurationForRate(frameRate);
    if (haveStart || haveEnd)
        info.mFormat = kCodecMPEGVideo;
    return haveStart && haveEnd;
}

bool GetMuxedPrivateAudioInfo(CFileBitIO& in, FileAudioInfo& info, uint8_t streamID, uint8_t subStreamID)
{
    info = {};
    const int64_t window = std::min(in.GetLength(), kHeadWindow);
    int64_t position = 0;
    while (true) {
        in.SetBytePosition(position);
        if (!in.Scan24(kStartCodePrefix, window))
            return false;
        const int64_t at = in.GetBytePosition();
        const uint32_t code = in.NextBits(32);
        position = at + 4;
        if (IsSkippedPacket(code)) {
            position = std::max(PacketEnd(in, at), at + 4);
            continue;
        }
        if (IsMPEGAudioCode(code)) {
            const int64_t end = PacketEnd(in, at);
            position = std::max(end, at + 4);
            uint32_t header = 0;
            if ((streamID == 0 || streamID == (code & 0xFF)) && MP2HeaderInPacket(in, at, end, header)) {
                DescribeMPEGAudioFrame(header, info);
                info.mStreamID = int32_t(code & 0xFF);
                return true;
            }
            continue;
        }
        if (code != kPrivateStream1Code || (streamID != 0 && streamID != 0xBD))
            continue;
        const int64_t end = PacketEnd(in, at);
        position = std::max(end, at + 4);
        in.SetBytePosition(at + 6);
        int64_t pts = 0;
        if (!GetPTS(in, pts))
            continue;
        // The sub-stream number starts the payload, which follows a header of either MPEG-1 or MPEG-2 form.
        const int64_t payload = in.GetBytePosition();
        const auto subStream = uint8_t(in.GetBits(8));
        if (subStreamID != 0 && subStream != subStreamID)
            continue;
        if (subStream >= kAC3First && subStream <= kAC3Last) {
            // The payload and the three bytes of an MPEG-2 header's flags and length.
            const int64_t gap = end - payload + 3;
            if (gap < kMinAC3Gap || gap > kMaxAC3Gap)
                continue;
            in.SkipBytes(3);  // number_of_frame_headers, first_access_unit_pointer
            std::vector<uint8_t> bytes(size_t(std::min<int64_t>(gap - kAC3HeaderBytes, kMaxAC3Search)));
            bytes.resize(size_t(in.GetBytes(bytes.data(), int64_t(bytes.size()))));
            if (DescribeAC3(bytes, info, subStream))
                return true;
            info = {};
        } else if (subStream >= kLPCMFirst && subStream <= kLPCMLast) {
            DescribeLPCM(in, info, subStream);
            return true;
        }
    }
}

int64_t HMSFToDuration(HMSF hmsf, int32_t frameRate)
{
    const int64_t frames = frameRate > 0 ? int64_t(hmsf.frames) * kTicksPerFrameNumerator / frameRate : 0;
    return int64_t(hmsf.hours) * 324000000 + int64_t(hmsf.minutes) * 5400000 +
           int64_t(hmsf.seconds) * kTicksPerSecond + frames;
}

bool CFileInfo::GetMuxedPrivateAudioInfo(CFileBitIO* in, FileAudioInfo& info, uint8_t streamID,
                                         uint8_t subStreamID)
{
    return in != nullptr && ::GetMuxedPrivateAudioInfo(*in, info, streamID, subStreamID);
}
