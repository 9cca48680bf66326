#include "media/convert/CMPEGReader.h"

#include "core/BitIO.h"
#include "core/LException.h"
#include "core/Log.h"
#include "media/convert/mpeg/CMPEGTool.h"
#include "media/convert/probe/CFileInfo.h"
#include "media/convert/probe/CMediaReader.h"
#include "media/streams/recordings/ESXDemux.h"
#include "media/streams/recordings/TSProgramFollower.h"
#include "media/streams/ts/TSDemux.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kPackStart = 0x1BA;
constexpr uint32_t kPrivateStream2 = 0x1BF;
constexpr uint32_t kVideoStream0 = 0x1E0;
constexpr int32_t kPCILength = 980;
constexpr int32_t kDSILength = 1018;
constexpr uint8_t kDSISubstream = 1;
constexpr int32_t kTSPacket = ts::kPacketSize;
constexpr uint8_t kTSSync = ts::kSyncByte;
constexpr size_t kReadBlock = 64 * 1024;

}  // namespace

CMPEGReader::CMPEGReader(const TFSSpec& file, const CFileInfo* description)
    : fFile(file), fDescription(description)
{
}

CMPEGReader::CMPEGReader(const TFSSpec& file, uint32_t mediaFormat, uint32_t videoCodec, int32_t videoPID)
    : fFile(file), fKindKnown(true), fVideoPID(videoPID), fMediaFormat(mediaFormat), fVideoCodec(videoCodec)
{
}

CMPEGReader::~CMPEGReader()
{
    try {
        if (fReader)
            fReader->Close();
    } catch (...) {
        LogCaught();
    }
}

void CMPEGReader::Initialize()
{
    fReader = CMediaReader::CreateMediaReader(fFile, false, 0, 0);
    fReader->Open();
    fLength = fReader->GetLength();
    if (!fKindKnown) {
        std::unique_ptr<CFileInfo> probed;
        if (!fDescription) {
            probed = std::make_unique<CFileInfo>(fFile);
            fDescription = probed.get();
        }
        fVideoPID = fDescription->GetVideoPID() > 0 ? fDescription->GetVideoPID() : -2;
        fMediaFormat = fDescription->GetMediaFormat();
        fVideoCodec = fDescription->GetVideoFormat();
        if (probed)
            fDescription = nullptr;  // kept only as far as its values
    }
    if (fMediaFormat != kMediaMPEG2Transport && LooksLikeTransportStream())
        fMediaFormat = kMediaMPEG2Transport;
    if (fMediaFormat == kMediaMPEG2Transport && fVideoPID < 0)
        fVideoPID = FindVideoPID();
    switch (fMediaFormat) {
    case kMediaMPEG1System:
    case kMediaMPEG2Program: fMuxed = true; break;
    case kMediaMPEG1Video:
    case kMediaMPEG2Video:
    case kCodecMPEGVideo: break;
    case kMediaMPEG2Transport: fTransport = true; break;
    default: LException::Throw(kErrParam);
    }
}

bool CMPEGReader::LooksLikeTransportStream()
{
    constexpr int32_t kPacketsTested = 4;
    if (fLength < kTSPacket * kPacketsTested)
        return false;
    for (int32_t i = 0; i < kPacketsTested; ++i) {
        uint8_t sync = 0;
        Seek(int64_t(i) * kTSPacket);
        if (!ReadExactly(&sync, 1) || sync != kTSSync)
            return false;
    }
    Seek(0);
    return true;
}

int32_t CMPEGReader::FindVideoPID()
{
    // The video of the first program of the association table names the PID, for a recording its
    // description does not; without tables, the first PES packet of a video stream.
    constexpr int64_t kSearchLimit = 4 << 20;
    uint8_t p[kTSPacket];
    TSProgramFollower programs;
    int32_t firstVideo = -2;
    Seek(0);
    for (int64_t at = 0; at + kTSPacket <= std::min(fLength, kSearchLimit); at += kTSPacket) {
        if (!ReadExactly(p, kTSPacket))
            break;
        const TS packet = TS::Of(p);
        if (p[0] != kTSSync)
            continue;
        if (programs.CarriesTables(packet.PID()) && programs.Read(p)) {
            const auto& streams = programs.Streams();
            const auto video =
                std::find_if(streams.begin(), streams.end(), [](const TSProgramStream& stream) {
                    return stream.kind == esx::kKindMPEGVideo || stream.kind == esx::kKindMPEG4Video ||
                           stream.kind == esx::kKindH264;
                });
            if (video != streams.end()) {
                Seek(0);
                return video->pid;
            }
        }
        const uint8_t* payload = nullptr;
        if (firstVideo >= 0 || !packet.PayloadUnitStart() || packet.PeekData(&payload) < 4)
            continue;
        if (payload[0] == 0 && payload[1] == 0 && payload[2] == 1 && (payload[3] & 0xF0) == 0xE0)
            firstVideo = packet.PID();
    }
    Seek(0);
    return firstVideo;
}

void CMPEGReader::SetPosition(int64_t position)
{
    position = std::clamp<int64_t>(position, 0, fLength);
    if (fTransport)
        position -= position % kTSPacket;
    Seek(position);
    fPending.clear();
    fLastCode = 0;
    fLastLength = 0;
}

int64_t CMPEGReader::Remaining() const
{
    return std::max<int64_t>(fLength - Mark(), 0);
}

void CMPEGReader::Seek(int64_t position)
{
    // Within the block held, only the place in it moves.
    if (position >= fBlockStart && position <= fBlockStart + int64_t(fBlockFill)) {
        fBlockAt = size_t(position - fBlockStart);
        return;
    }
    fBlockStart = position;
    fBlockAt = 0;
    fBlockFill = 0;
}

int64_t CMPEGReader::Mark() const
{
    return fBlockStart + int64_t(fBlockAt);
}

bool CMPEGReader::ReadExactly(uint8_t* to, int32_t count)
{
    while (count > 0) {
        if (fBlockAt == fBlockFill) {
            // The file is read in blocks: a scan goes byte by byte.
            fBlockStart = Mark();
            fBlockAt = 0;
            fBlockFill = 0;
            fBlock.resize(kReadBlock);
            fReader->SetMark(fBlockStart);
            const int32_t got =
                fReader->ReadSome(fBlock.data(), int32_t(std::min<int64_t>(kReadBlock, Remaining())));
            if (got <= 0)
                return false;
            fBlockFill = size_t(got);
        }
        const size_t n = std::min(size_t(count), fBlockFill - fBlockAt);
        std::memcpy(to, fBlock.data() + fBlockAt, n);
        fBlockAt += n;
        to += n;
        count -= int32_t(n);
    }
    return true;
}

bool CMPEGReader::ScanHeld(uint32_t& window)
{
    bool found = false;
    fBlockAt = CMPEGTool::PassToStartCode(fBlock.data(), fBlockAt, fBlockFill, window, found);
    return found;
}

void CMPEGReader::Skip(int64_t count)
{
    Seek(std::min(Mark() + std::max<int64_t>(count, 0), fLength));
}

int32_t CMPEGReader::Read(std::span<uint8_t> buffer)
{
    if (buffer.empty())
        return 0;
    if (fMuxed)
        return ReadProgram(buffer);
    if (fTransport)
        return ReadTransport(buffer);
    return ReadElementary(buffer);
}

int32_t CMPEGReader::ReadElementary(std::span<uint8_t> buffer)
{
    const int32_t n = int32_t(std::min<int64_t>(int64_t(buffer.size()), Remaining()));
    if (n <= 0 || !ReadExactly(buffer.data(), n))
        return 0;
    return n;
}

int32_t CMPEGReader::ReadProgram(std::span<uint8_t> buffer)
{
    // A read takes a whole packet, and a packet's length field allows at most 65,535 bytes: the caller
    // gives room for the largest, so that no file can ask for more.
    if (buffer.size() < size_t(kMaxPacket))
        LException::Throw(kErrParam);
    uint32_t window = 0xFFFFFFFF;
    uint8_t byte = 0;
    while (Remaining() > 0) {
        // The bytes held are scanned where they lie; a byte is read on its own only to load a block.
        if (fBlockAt < fBlockFill) {
            if (!ScanHeld(window))
                continue;
        } else {
            if (!ReadExactly(&byte, 1))
                return 0;
            window = (window << 8) | byte;
            if ((window & 0xFFFFFF00) != 0x100)
                continue;
        }
        const uint32_t code = window;
        window = 0xFFFFFFFF;
        if (code == kPackStart) {
            uint8_t marker = 0;
            if (!ReadExactly(&marker, 1))
                return 0;
            if ((marker & 0xC0) == 0x40)
                Skip(8);
            else if ((marker & 0xC0) == 0x00)
                Skip(7);
            continue;
        }
        if (code < kPackStart)
            continue;
        uint8_t lengthBytes[2];
        if (!ReadExactly(lengthBytes, 2))
            return 0;
        const int32_t length = lengthBytes[0] << 8 | lengthBytes[1];
        const bool afterPCI = fLastCode == kPrivateStream2 && fLastLength == kPCILength;
        fLastCode = code;
        fLastLength = length;
        if (code == kPrivateStream2 && afterPCI) {
            if (length != kDSILength) {
                Skip(length);
                continue;
            }
            uint8_t dsi[kDSILength];
            if (!ReadExactly(dsi, length))
                return 0;
            // The fourth word after the substream byte ends the unit's first reference picture. A
            // filled-in pack without one marks a unit that shows nothing; a pack left blank by its
            // multiplexer (every field 0) tells nothing either way.
            if (dsi[0] == kDSISubstream) {
                const uint8_t* w = dsi + 1 + 12;
                const bool blank = std::all_of(dsi + 1, dsi + kDSILength, [](uint8_t b) { return b == 0; });
                if (!blank && (uint32_t(w[0]) << 24 | uint32_t(w[1]) << 16 | uint32_t(w[2]) << 8 | w[3]) == 0)
                    LException::Throw(kErrEndOfFile);
            }
            continue;
        }
        if (code != kVideoStream0) {
            Skip(length);
            continue;
        }
        if (!ReadExactly(buffer.data(), length))
            return 0;
        BitIO io = BitIO::ForReading(buffer.first(size_t(length)));
        Int64 dts = 0;
        Int64 pts = 0;
        CMPEGTool::GetDtsPts(&io, &dts, &pts, 0);
        const int32_t start = int32_t(std::clamp<int64_t>(io.GetBytePosition(), 0, length));
        std::memmove(buffer.data(), buffer.data() + start, size_t(length - start));
        return length - start;
    }
    return 0;
}

bool CMPEGReader::StartsVideo(std::span<const uint8_t> payload) const
{
    // MPEG-1/2 video starts at a sequence header; the other codecs at their own first headers, which
    // the transport-stream finders of the recordings layer recognise. Until then any payload counts.
    if (fVideoCodec == kCodecMPEG4Visual || fVideoCodec == kCodecH264)
        return true;
    for (size_t i = 0; i + 4 <= payload.size(); ++i)
        if (payload[i] == 0 && payload[i + 1] == 0 && payload[i + 2] == 1 && payload[i + 3] == 0xB3)
            return true;
    return false;
}

int32_t CMPEGReader::ReadTransport(std::span<uint8_t> buffer)
{
    // Each read must hold a packet's payload: a smaller one could never deliver it.
    if (buffer.size() < size_t(kTSPacket))
        LException::Throw(kErrParam);
    int32_t delivered = 0;
    // Payload left over from the last call, which did not have room for it.
    if (!fPending.empty()) {
        if (fPending.size() > buffer.size())
            LException::Throw(kErrParam);
        std::memcpy(buffer.data(), fPending.data(), fPending.size());
        delivered = int32_t(fPending.size());
        fPending.clear();
    }
    bool started = fStarted;
    std::vector<uint8_t> block(size_t(std::max<size_t>(buffer.size() / 94, 1)) * kTSPacket);
    while (Remaining() >= kTSPacket) {
        const int32_t want =
            int32_t(std::min<int64_t>(int64_t(block.size()), Remaining() - Remaining() % kTSPacket));
        if (!ReadExactly(block.data(), want))
            break;
        for (int32_t at = 0; at + kTSPacket <= want; at += kTSPacket) {
            const TS packet = TS::Of(block.data() + at);
            if (packet.packetStart[0] != kTSSync || packet.PID() != fVideoPID)
                continue;
            const uint8_t* data = nullptr;
            const int32_t length = packet.PeekData(&data);
            if (length <= 0)
                continue;
            std::span<const uint8_t> payload(data, size_t(length));
            if (packet.PayloadUnitStart()) {
                // A PES packet starts: its header is not video.
                if (payload.size() < 9)
                    continue;
                const size_t header = 9 + payload[8];
                if (header >= payload.size())
                    continue;
                payload = payload.subspan(header);
            }
            if (!started) {
                if (!StartsVideo(payload))
                    continue;
                started = true;
            }
            if (size_t(delivered) + payload.size() > buffer.size()) {
                // Kept for the next call rather than lost with the rest of the block.
                fPending.assign(payload.begin(), payload.end());
                fStarted = started;
                // The rest of the block is read again.
                Seek(Mark() - (want - at - kTSPacket));
                return delivered;
            }
            std::memcpy(buffer.data() + delivered, payload.data(), payload.size());
            delivered += int32_t(payload.size());
        }
    }
    fStarted = started;
    return delivered;
}
