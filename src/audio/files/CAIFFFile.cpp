/*
 * Recognises AIFF and AIFF-C files, and raw 16-bit stereo sound at 44,100 Hz that is known by its
 * name alone. ParseSound walks the chunks for the format and the place of the samples, has
 * CompressionFlags turn the sample code into mode flags, and leaves the result in the object.
 * IsValidAIFFFile answers beforehand whether a file is of this kind. The two make the same size,
 * header and name tests, so a change to one needs the same change in the other.
 */
#include "audio/files/CAIFFFile.h"

#include "audio/files/ChunkFile.h"
#include "audio/files/SoundFileKinds.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/types/CBigFile.h"
#include "core/types/Extended80.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The array reference takes four characters and the terminator, so a code of another length does
// not compile.
constexpr uint32_t Code(const char (&c)[5])
{
    return uint32_t(platform::FourCharCode(c));
}

// Both entry points refuse shorter files before reading, which also keeps the 12-byte header read
// within the file.
constexpr int64_t kSmallestFile = 4096;

bool IsCDDA(const TFSSpec& file)
{
    return file.GetName().HasSuffix(TCFString(".cdda"));
}

}  // namespace

// The code is read and written: 0 or 'NONE' with 16 bits becomes 'twos' and gives 14. On -1 it is
// left as it came.
int32_t CompressionFlags(uint32_t& compression, int32_t bits)
{
    if (compression == 0 || compression == Code("NONE")) {
        switch (bits) {
        case 8: compression = Code("NONE"); return 14;
        case 16: compression = Code("twos"); return 14;
        case 24: compression = Code("in24"); return 14;
        case 32: compression = Code("in32"); return 14;
        default: return -1;
        }
    }
    // The flags add up Core Audio's bits: 1 float, 2 big-endian, 4 signed integer, 8 packed. So
    // 'twos' is 2 + 4 + 8 = 14, and 'sowt', the same samples little-endian, is 12.
    static constexpr struct {
        uint32_t code;
        int32_t bits;
        int32_t flags;
    } kCodes[] = {
        {Code("raw "), 8, 8},   {Code("twos"), 16, 14}, {Code("sowt"), 16, 12}, {Code("in24"), 24, 14},
        {Code("42ni"), 24, 12}, {Code("in32"), 32, 14}, {Code("23ni"), 32, 12}, {Code("fl32"), 32, 11},
        {Code("23lf"), 32, 9},  {Code("fl64"), 64, 11}, {Code("46lf"), 64, 9},
    };
    for (const auto& known : kCodes)
        if (known.code == compression)
            return known.bits == bits ? known.flags : -1;
    return -1;
}

void CAIFFFile::ParseSound()
{
    fCompression = Code("twos");
    fDataStart = 0;
    CBigFile& file = *File();
    const int64_t length = file.GetLength();
    if (length < kSmallestFile)
        LException::Throw(kErrBadFileFormat);
    uint8_t head[12];
    file.Read(head, 12, 0);
    if (std::memcmp(head, "FORM", 4) != 0 ||
        (std::memcmp(head + 8, "AIFF", 4) != 0 && std::memcmp(head + 8, "AIFC", 4) != 0)) {
        // The name counts only when the header does not match, so a real AIFF file named ".cdda"
        // is still read by its chunks.
        if (!IsCDDA(GetFSSpec()))
            LException::Throw(kErrBadFileFormat);
        // Whole frames of 4 bytes only: 10,003 bytes give 10,000, or 2,500 frames.
        fDataSize = length / 4 * 4;
        SetNativeMode(CreateSoundMode(44100, 2, 16, 14), fDataSize / 4);
        return;
    }
    AudioStreamBasicDescription mode;
    bool haveFormat = false;
    bool haveData = false;
    uint32_t compression = 0;
    bool cut = false;
    WalkChunks<
        platform::ByteOrder::kBigEndian>(file, length, [&](uint32_t id, int64_t position, uint32_t size) {
        if (id == Code("COMM")) {
            uint8_t fields[22] = {};
            // The sample code takes bytes 18 to 21 of the chunk; a chunk without it keeps kind 0,
            // and the bits alone decide the format.
            const bool typed = size > 21;
            if (position + 8 + (typed ? 22 : 18) > length)
                return false;
            file.Read(fields, typed ? 22 : 18, position + 8);
            platform::Reader<platform::ByteOrder::kBigEndian> r({fields, sizeof fields});
            const uint16_t channels = r.U16();
            r.Skip(4);  // the frame count: the data's size decides
            const uint16_t bits = r.U16();
            // Old rates are fractions, 22,254.545... Hz among them: the rate stays as it is written.
            const double rate = GetExtended80(fields + 8);
            r.Skip(10);
            // Taken only whole: a damaged later copy of the chunk must not lend its sample kind to the
            // format read before it.
            uint32_t kind = typed ? r.U32() : 0;
            const int32_t flags = CompressionFlags(kind, bits);
            // Written as a negated range so that a rate that is no number is refused too.
            if (flags < 0 || channels == 0 || !(rate >= 1 && rate <= 1e6))
                return false;
            mode = CreateSoundMode(int32_t(rate), channels, bits, flags);
            mode.mSampleRate = rate;
            compression = kind;
            haveFormat = true;
        } else if (id == Code("SSND")) {
            // The 16 bytes are the chunk's id and size and its two 4-byte fields. With size at
            // least 8, the subtraction below cannot wrap.
            if (size < 8 || position + 16 > length)
                return false;
            // The first sample lies `offset` bytes past the chunk's two fields, within the chunk.
            uint8_t offsetField[4];
            file.Read(offsetField, 4, position + 8);
            const uint32_t offset = platform::Reader<platform::ByteOrder::kBigEndian>({offsetField, 4}).U32();
            if (offset > uint32_t(size) - 8)
                return false;
            fDataStart = position + 16 + offset;
            // A chunk that runs past the end of the file, cut off, holds the whole frames it still has.
            fDataSize = std::min<int64_t>(int64_t(size) - 8 - offset, length - fDataStart);
            // For example, a chunk at 100 of size 10,008 with offset 0, in a file of 5,116 bytes,
            // starts its samples at 116 and keeps 5,000 of 10,000 bytes.
            cut = fDataSize < int64_t(size) - 8 - offset;
            haveData = true;
        } else if (id == Code("ID3 ")) {
            TakeID3Chunk(position + 8, size);
        }
        return true;
    });
    if (!haveFormat || !haveData)
        LException::Throw(kErrBadFileFormat);
    fCompression = compression;
    // Frames are counted only after the walk, so the format and sample chunks may come in either
    // order. The division drops a partial last frame.
    SetNativeMode(mode, fDataSize / mode.mBytesPerFrame);
    if (cut)
        SetEndsEarly();
}

void CAIFFFile::GetDescription(TCFString& name, TCFString& kind) const
{
    name = GetName();
    kind = TCFString(soundkinds::kList, soundkinds::kAIFF);
}

bool CAIFFFile::IsValidAIFFFile(const TFSSpec& file, tSoundInfo& info, int64_t& dataSize,
                                uint32_t& compression)
{
    info = {};
    dataSize = 0;
    compression = 0;
    try {
        CBigFile probe(file, true);
        probe.Open(kFileReadPermission);
        const int64_t length = probe.GetLength();
        if (length < kSmallestFile)
            return false;
        uint8_t head[12];
        probe.Read(head, 12, 0);
        probe.Close();
        if (std::memcmp(head, "FORM", 4) == 0 &&
            (std::memcmp(head + 8, "AIFF", 4) == 0 || std::memcmp(head + 8, "AIFC", 4) == 0)) {
            return ProbeForCDAudio<CAIFFFile>(file, info, dataSize, compression);
        }
        if (!IsCDDA(file))
            return false;
        const int64_t rounded = length / 4 * 4;
        info = {2, 16, 44100, rounded / 4, 4, 1, 14};
        dataSize = rounded;
        compression = Code("twos");
        return true;
    } catch (...) {
        if (HandlingReadError())
            throw;  // the file may well be of this kind: it cannot be read
        LogCaughtUnlessNotOfTheKind();
        // The probe may have filled some results before it failed; a false answer hands back none
        // of them.
        info = {};
        dataSize = 0;
        compression = 0;
        return false;
    }
}
