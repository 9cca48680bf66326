#include "audio/files/CWaveSoundFile.h"

#include "audio/files/CAIFFFile.h"
#include "audio/files/CSoundFileMetaData.h"
#include "audio/files/ChunkFile.h"
#include "audio/files/SoundFileKinds.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/types/CBigFile.h"
#include "core/types/UFSSpec.h"
#include "platform/Errors.h"

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t Code(const char (&c)[5])
{
    return uint32_t(platform::FourCharCode(c));
}

constexpr int64_t kSmallestFile = 4096;
constexpr uint16_t kFormatPCM = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// Bytes 2 to 15 of the sub-formats of extensible files: the same for PCM and float.
constexpr uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

bool HasRiffWave(CBigFile& file)
{
    uint8_t head[12];
    file.Read(head, 12, 0);
    return std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
}

// An INFO list of titles is small; one larger is passed over unread.
constexpr uint32_t kMostInfoList = 1 << 20;

}  // namespace

bool CWaveSoundFile::HasWaveExtension(const TFSSpec& file)
{
    return file.GetName().HasSuffix(TCFString(".wav"));
}

void CWaveSoundFile::ParseSound()
{
    fCompression = Code("sowt");
    fDataStart = 0;
    CBigFile& file = *File();
    const int64_t length = file.GetLength();
    if (length < kSmallestFile || !HasRiffWave(file))
        LException::Throw(kErrBadFileFormat);
    AudioStreamBasicDescription mode;
    bool haveFormat = false;
    bool haveData = false;
    bool cut = false;
    uint32_t compression = 0;
    CSoundFileMetaData info(0, 0);
    WalkChunks<platform::ByteOrder::kLittleEndian>(
        file, length, [&](uint32_t id, int64_t position, uint32_t size) {
            if (id == Code("fmt ")) {
                uint8_t fields[40] = {};
                const uint32_t count = std::min<uint32_t>(size, 40);
                if (count < 16 || position + 8 + count > length)
                    return false;
                file.Read(fields, int32_t(count), position + 8);
                platform::Reader<platform::ByteOrder::kLittleEndian> r({fields, sizeof fields});
                uint16_t tag = r.U16();
                const uint16_t channels = r.U16();
                const uint32_t rate = r.U32();
                r.Skip(6);
                const uint16_t bits = r.U16();
                if (tag == kFormatExtensible && count >= 40 &&
                    std::memcmp(fields + 26, kSubFormatTail, 14) == 0)
                    tag = uint16_t(fields[24] | fields[25] << 8);
                // Taken only whole: a damaged later copy of the chunk must not lend its sample kind to the
                // format read before it.
                int32_t flags = -1;
                uint32_t kind = 0;
                if (tag == kFormatPCM) {
                    switch (bits) {
                    case 8: kind = Code("raw "), flags = 8; break;
                    case 16: kind = Code("sowt"), flags = 12; break;
                    case 24: kind = Code("42ni"), flags = 12; break;
                    case 32: kind = Code("23ni"), flags = 12; break;
                    default: break;
                    }
                } else if (tag == kFormatFloat) {
                    if (bits == 32)
                        kind = Code("23lf"), flags = 9;
                    else if (bits == 64)
                        kind = Code("46lf"), flags = 9;
                }
                if (flags < 0 || channels == 0 || rate == 0 || rate > 1000000)
                    return false;
                mode = CreateSoundMode(int32_t(rate), channels, bits, flags);
                compression = kind;
                haveFormat = true;
            } else if (id == Code("data")) {
                fDataStart = position + 8;
                // A chunk that runs past the end of the file, cut off, holds the whole frames it still has.
                // A size of all ones or none is a writer's word that it could not go back: the sound
                // runs to the end, and nothing is missing.
                const bool streamed = size == 0 || size == UINT32_MAX;
                fDataSize = std::min<int64_t>(streamed ? INT64_MAX : int64_t(size), length - fDataStart);
                cut = !streamed && fDataSize < int64_t(size);
                haveData = true;
                if (fDataSize < int64_t(size))
                    return false;
            } else if (id == Code("ID3 ") || id == Code("id3 ")) {
                TakeID3Chunk(position + 8, size);
            } else if (id == Code("LIST") && size >= 12 && size <= kMostInfoList &&
                       position + 8 + int64_t(size) <= length) {
                std::vector<uint8_t> list(size);
                file.Read(list.data(), int32_t(size), position + 8);
                if (std::memcmp(list.data(), "INFO", 4) == 0)
                    info.FillInfoFromRIFFList(list.data() + 4, int32_t(size - 4));
            }
            return true;
        });
    // The INFO list's texts fill what an ID3 chunk did not tell.
    TakeTexts(fTitle.IsEmpty() ? info.title : TCFString(), fArtist.IsEmpty() ? info.artist : TCFString(),
              fAlbum.IsEmpty() ? info.album : TCFString());
    if (!haveFormat || !haveData)
        LException::Throw(kErrBadFileFormat);
    FInfo finder;
    if (compression == Code("23ni") && UFSSpec::GetFinderInfo(GetFSSpec(), finder) == kNoErr &&
        finder.fdCreator == Code("auFM")) {
        compression = Code("in32");
        mode.mFormatFlags = 14;
    }
    fCompression = compression;
    SetNativeMode(mode, fDataSize / mode.mBytesPerFrame);
    if (cut)
        SetEndsEarly();
}

void CWaveSoundFile::GetDescription(TCFString& name, TCFString& kind) const
{
    name = GetName().RemoveSuffix();
    kind = TCFString(soundkinds::kList, soundkinds::kWAVE);
}

bool CWaveSoundFile::IsValidWaveFile(const TFSSpec& file, tSoundInfo& info, int64_t& dataSize,
                                     uint32_t& compression)
{
    info = {};
    dataSize = 0;
    compression = 0;
    try {
        if (!HasWaveExtension(file))
            return false;
        {
            CBigFile probe(file, true);
            probe.Open(kFileReadPermission);
            if (probe.GetLength() < kSmallestFile || !HasRiffWave(probe))
                return false;
        }
    } catch (...) {
        if (HandlingReadError())
            throw;  // the file may well be of this kind: it cannot be read
        LogCaughtUnlessNotOfTheKind();
        return false;
    }
    return ProbeForCDAudio<CWaveSoundFile>(file, info, dataSize, compression);
}
