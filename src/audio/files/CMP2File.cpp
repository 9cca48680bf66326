#include "audio/files/CMP2File.h"

#include "audio/pipeline/BlockCache.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/types/CBigFile.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace {

constexpr int64_t kSmallestFile = 4096;
constexpr int64_t kProbedBytes = 16384;
// Two channels of the decoder's floats.
constexpr int32_t kFrameBytes = 2 * int32_t(sizeof(float));
constexpr int32_t kSlotBytes = CMP2Decoder::kMaxFrames * kFrameBytes;
constexpr int32_t kWindowBytes = 1 << 16;
// Frames between the offsets the scanner keeps.
constexpr int64_t kCheckpointFrames = 16;
// Header bits every frame of the stream shares: sync, version, layer and sample rate.
constexpr uint32_t kStreamBits = 0xFFFE0C00;

uint32_t BigEndian32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

}  // namespace

// Walks the frames of one stream through a window of the file's bytes, and keeps where every 16th frame
// begins. Bytes between frames that do not start a frame of the stream are passed over; a frame found
// after them must be followed by another frame or by the end of the file.
class MP2FrameScanner {
public:
    MP2FrameScanner(CBigFile& file, uint32_t firstHeader)
        : fFile(file), fLength(file.GetLength()), fStream(firstHeader & kStreamBits),
          fWindow(size_t(kWindowBytes))
    {
    }

    int64_t Length() const { return fLength; }

    // Up to `count` bytes from `offset`, fewer at the end of the file; valid until the next call.
    std::span<const uint8_t> Bytes(int64_t offset, int32_t count)
    {
        count = int32_t(std::clamp<int64_t>(fLength - offset, 0, count));
        if (count == 0)
            return {};
        if (offset < fWindowStart || offset + count > fWindowStart + fWindowHeld) {
            fWindowStart = offset;
            fWindowHeld = int32_t(std::min<int64_t>(kWindowBytes, fLength - offset));
            fFile.Read(fWindow.data(), fWindowHeld, offset);
        }
        return {fWindow.data() + (offset - fWindowStart), size_t(count)};
    }

    // The first frame of the stream at or after `offset`: where it begins and its length; false when no
    // frame is left.
    bool FrameAt(int64_t offset, int64_t& start, int32_t& length)
    {
        if (HeaderAt(offset, length)) {
            start = offset;
            return true;
        }
        for (int64_t p = offset + 1; p + 4 <= fLength; ++p) {
            int32_t next = 0;
            if (HeaderAt(p, length) && (p + length + 4 > fLength || HeaderAt(p + length, next))) {
                start = p;
                return true;
            }
        }
        return false;
    }

    // Walks the whole stream; the frames found.
    int64_t Walk()
    {
        fCheckpoints.clear();
        int64_t frames = 0;
        int64_t start = 0;
        int32_t length = 0;
        for (int64_t offset = 0; FrameAt(offset, start, length); offset = start + length, ++frames)
            if (frames % kCheckpointFrames == 0)
                fCheckpoints.push_back(start);
        fFrames = frames;
        return frames;
    }

    // Where frame `frame` of the walk begins, or -1.
    int64_t FrameOffset(int64_t frame)
    {
        if (frame < 0 || frame >= fFrames)
            return -1;
        int64_t offset = fCheckpoints[size_t(frame / kCheckpointFrames)];
        int64_t start = offset;
        int32_t length = 0;
        for (int64_t n = frame % kCheckpointFrames; n >= 0; --n, offset = start + length)
            if (!FrameAt(offset, start, length))
                return -1;
        return start;
    }

private:
    // Whether a frame of the stream begins at `offset`, and its length.
    bool HeaderAt(int64_t offset, int32_t& length)
    {
        const std::span<const uint8_t> header = Bytes(offset, 4);
        if (header.size() < 4)
            return false;
        const uint32_t word = BigEndian32(header.data());
        return (word & kStreamBits) == fStream && CMP2Decoder::IsValidMP2Sync(word, length);
    }

    CBigFile& fFile;
    int64_t fLength = 0;
    uint32_t fStream = 0;
    std::vector<uint8_t> fWindow;
    int64_t fWindowStart = 0;
    int32_t fWindowHeld = 0;
    std::vector<int64_t> fCheckpoints;
    int64_t fFrames = 0;
};

namespace {

// The frames of the file that starts with `info`'s stream, held to 32 bits.
uint32_t CountFrames(CBigFile& file, const uint8_t* head)
{
    MP2FrameScanner scanner(file, BigEndian32(head));
    return uint32_t(std::min<int64_t>(scanner.Walk(), UINT32_MAX));
}

}  // namespace

CMP2File::CMP2File(const AudioStreamBasicDescription& outputMode) : CSoundFile(outputMode)
{
    fSlots.fill(-1);
    try {
        fPackets.assign(fSlots.size() * size_t(kSlotBytes), 0);
        fPriming.assign(size_t(kSlotBytes), 0);
        fDecoder = std::make_unique<CMP2Decoder>();
    } catch (const std::bad_alloc&) {
        LException::Throw(kErrNilPointer);
    }
}

CMP2File::~CMP2File() = default;

void CMP2File::ParseSound()
{
    fInfo = {};
    fSlots.fill(-1);
    fScanner.reset();
    fDecoder->Reset();
    CBigFile& file = *File();
    if (file.GetLength() < kSmallestFile)
        LException::Throw(kErrBadFileFormat);
    std::vector<uint8_t> head(static_cast<size_t>(kSmallestFile));
    file.Read(head.data(), int32_t(head.size()), 0);
    MP2Info info;
    if (CMP2Decoder::ParseMP2(head.data(), uint32_t(head.size()), info) != 0)
        LException::Throw(kErrBadFileFormat);
    fScanner = std::make_unique<MP2FrameScanner>(file, BigEndian32(head.data()));
    info.frameCount = uint32_t(std::min<int64_t>(fScanner->Walk(), UINT32_MAX));
    fInfo = info;
    fPacketBytes = fInfo.samplesPerFrame * kFrameBytes;
    fNextPacket = 0;
    fNextOffset = 0;
    SetNativeMode(CreateSoundMode(int32_t(fInfo.sampleRate), 2, 32, kSoundFlagFloat | kSoundFlagPacked),
                  int64_t(fInfo.frameCount) * fInfo.samplesPerFrame);
}

void CMP2File::DecodeAt(int64_t offset, int32_t length, uint8_t* into)
{
    const std::span<const uint8_t> frame = fScanner->Bytes(offset, length);
    fDecoder->DecodeFrame(frame.data(), int32_t(frame.size()), true, into);
}

const uint8_t* CMP2File::LoadMP2Packet(int64_t packet)
{
    bool held = false;
    uint8_t* into = BlockSlot(fSlots, fPackets, kSlotBytes, packet, held);
    if (held || !fScanner || packet < 0 || packet >= int64_t(fInfo.frameCount))
        return into;
    int64_t start = 0;
    int32_t length = 0;
    if (packet != fNextPacket) {
        // The filter bank's state comes from the frames before: decode them first, from silence.
        const int64_t first = std::max<int64_t>(0, packet - CMP2Decoder::PrimingFrames(fInfo.layer));
        fDecoder->Reset();
        fNextPacket = -1;
        int64_t offset = fScanner->FrameOffset(first);
        if (offset < 0)
            return into;
        for (int64_t frame = first; frame < packet; ++frame, offset = start + length) {
            if (!fScanner->FrameAt(offset, start, length))
                return into;
            DecodeAt(start, length, fPriming.data());
        }
        fNextOffset = offset;
    }
    fNextPacket = -1;
    if (!fScanner->FrameAt(fNextOffset, start, length))
        return into;
    DecodeAt(start, length, into);
    fNextPacket = packet + 1;
    fNextOffset = start + length;
    return into;
}

void CMP2File::ReadNativeFrames(int64_t firstFrame, int32_t frameCount, void* destination)
{
    ReadNativeBytes(static_cast<char*>(destination), frameCount * kFrameBytes, firstFrame * kFrameBytes);
}

void CMP2File::ReadNativeBytes(char* destination, int32_t byteCount, int64_t position)
{
    if (position < 0 || byteCount < 0 || fPacketBytes <= 0)
        LException::Throw(kErrParam);
    CopyFromBlocks(destination, byteCount, position, fPacketBytes,
                   [this](int64_t packet) { return LoadMP2Packet(packet); });
}

void CMP2File::GetDescription(TCFString& name, TCFString& kind) const
{
    name = GetName();
    kind = TCFString("MPEG1");
}

bool CMP2File::IsValidMP2File(const TFSSpec& file, MP2Info* info)
{
    if (info)
        *info = {};
    try {
        CBigFile probe(file, true);
        probe.Open(kFileReadPermission);
        if (probe.GetLength() < kProbedBytes)
            return false;
        std::vector<uint8_t> head(static_cast<size_t>(kProbedBytes));
        probe.Read(head.data(), int32_t(head.size()), 0);
        MP2Info found;
        if (CMP2Decoder::ParseMP2(head.data(), uint32_t(head.size()), found) != 0)
            return false;
        if (info) {
            found.frameCount = CountFrames(probe, head.data());
            *info = found;
        }
        return true;
    } catch (...) {
        if (HandlingReadError())
            throw;  // the file may well be of this kind: it cannot be read
        LogCaught();
        // A file that cannot be read through is not one this reader can serve.
        if (info)
            *info = {};
        return false;
    }
}
