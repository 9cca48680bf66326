/*
 * Plays an MP3 file by decoding it in packets on demand. Read asks the packet cache for frames,
 * and the cache calls LoadMP3Packet for a packet it does not hold, which moves the one reader
 * there. A copy opens its own reader and starts with an empty cache.
 */
#include "audio/items/CMP3Item.h"

#include "audio/files/TMP3_MPEGFileReader.h"
#include "core/LException.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cstring>
#include <new>

CMP3Item::CMP3Item(const TFSSpec& file)
    : CFileItemSource(kMP3ItemType, CSoundTraits(CSampleType::k16Bit, 2, kCDRate), file)
{
    OpenMP3File();
}

CMP3Item::CMP3Item(const CMP3Item& other) : CRack(other), CFileItemSource(other)
{
    OpenMP3File();
}

CMP3Item::~CMP3Item() = default;

void CMP3Item::OpenMP3File()
{
    CBigFile& file = OpenFile();
    try {
        fReader = std::make_unique<TMP3_MPEGFileReader>(file, true, 32768, 4096, 8);
    } catch (const std::bad_alloc&) {
        LException::Throw(kErrNotEnoughMemory);
    }
    // Why the reader refused the file is its own affair: the item only cannot be made.
    if (fReader->Start(true) != 0)
        LException::Throw(1);
    SetChannels(fReader->IsStereo() ? 2 : 1);
    SetSampleRate(int(fReader->GetSampleRate()));
    // The channel count must be set before this, as the frame size that lays out the packets
    // depends on it.
    fPackets.Reset(kPacketFrames, GetFrameSize());
    fPackets.Load(0, Decoder());
    ReadMetaData();
}

void CMP3Item::LoadMP3Packet(int64_t packet, uint8_t* slot)
{
    const int64_t frames = GetFrameCount();
    if (packet * kPacketFrames >= frames)
        return;
    const auto first = int32_t(packet * kPacketFrames);
    // Reading in order finds the reader already in place, so only a jump costs a seek.
    if (fReader->GetAudioFramePointer() != first && fReader->Seek(first) != 0)
        return;
    // The last packet may be short: of 2000 frames, packet 1 starts at 1152 and gets 848, and the
    // rest of its zeroed slot stays silent.
    const auto count = int32_t(std::min<int64_t>(kPacketFrames, frames - first));
    if (fReader->ReadAudioFrames(reinterpret_cast<int16_t*>(slot), count) < 0)
        std::memset(slot, 0, size_t(count) * size_t(GetFrameSize()));  // not half a packet
}

int32_t CMP3Item::Read(void* buffer, int32_t frames, int64_t position)
{
    if (frames < 0)
        LException::Throw(kErrParam);
    if (position != kCurrentPosition)
        fPosition = position;
    fPackets.Read(buffer, frames, fPosition, Decoder());
    fPosition += frames;
    return frames;
}

int64_t CMP3Item::GetFrameCount() const
{
    return fReader ? std::max(fReader->GetAudioFrameCount(), 0) : 0;
}

void CMP3Item::GetDescription(TCFString& name, TCFString& kind) const
{
    name = GetItemName();
    kind = TCFString(kSoundItemKinds, kMP3ItemKind);
}
