/*
 * Turns requests for blocks, 512-byte units or byte ranges into reads of an image file or of the
 * disc in the current recorder. The base class serves a range by fetching whole blocks one at a
 * time, while the image reader goes straight to the file and builds its block reads on that.
 * Positions count from the end of the pregap, which is added just before the file or the drive is
 * addressed.
 */
#include "recording/CReader.h"

#include "core/Failure.h"
#include "core/LException.h"
#include "core/types/CBigFile.h"
#include "platform/Errors.h"
#include "recording/CRecorder.h"

#include <array>
#include <vector>

namespace {

constexpr int32_t kRawSectorSize = 2352;
constexpr int32_t kSyncBytes = 12;

// The scrambler of raw CD sectors (ECMA-130 annex B): a 15-bit shift register, x^15 + x + 1, from 1,
// over every byte after the sync field.
const std::array<uint8_t, kRawSectorSize - kSyncBytes>& ScramblerTable()
{
    // Built once, on first use, the low bit of each byte first. From shift = 1 the first bit out
    // is 1 and feeds back into bit 14, to come out again as the sixteenth bit, so the table begins
    // 0x01, 0x80.
    static const auto table = [] {
        std::array<uint8_t, kRawSectorSize - kSyncBytes> bytes{};
        uint32_t shift = 1;
        for (uint8_t& byte : bytes) {
            for (int bit = 0; bit < 8; ++bit) {
                byte = uint8_t(byte | ((shift & 1) << bit));
                const uint32_t feedback = (shift ^ (shift >> 1)) & 1;
                shift = (shift >> 1) | (feedback << 14);
            }
        }
        return bytes;
    }();
    return table;
}

}  // namespace

void CReader::Descramble(void* buffer, int32_t count) const
{
    if (!fScrambled || fBlockSize != kRawSectorSize)
        return;
    const auto& table = ScramblerTable();
    auto* sector = static_cast<uint8_t*>(buffer);
    // The table starts anew at each sector. XOR is its own inverse, so a second pass over the same
    // buffer would scramble it again.
    for (int32_t s = 0; s < count; ++s, sector += kRawSectorSize)
        for (size_t i = 0; i < table.size(); ++i)
            sector[kSyncBytes + i] ^= table[i];
}

int64_t CReader::GetNumSectors()
{
    // Rounded down: ten blocks of 512 bytes are 5120 bytes and give 2 sectors.
    return GetNumBlocks() * fBlockSize / 2048;
}

void CReader::SetBlockSize(int32_t blockSize, uint8_t mode)
{
    // The block size is a divisor in the methods below, so 0 must not get in.
    if (blockSize <= 0)
        LException::Throw(kErrParam);
    fBlockSize = blockSize;
    fMode = mode;
}

void CReader::ReadBlocks512(int64_t first, int32_t count, void* buffer)
{
    if (first < 0 || count < 0)
        LException::Throw(kErrParam);
    ReadBytes(first * 512, int64_t(count) * 512, buffer);
}

void CReader::ReadBytes(int64_t offset, int64_t count, void* buffer)
{
    // Through whole blocks for readers that can only read blocks.
    auto* out = static_cast<uint8_t*>(buffer);
    std::vector<uint8_t> block(static_cast<size_t>(fBlockSize));
    while (count > 0) {
        // With blocks of 2048, 2000 bytes from offset 3000 take 1096 bytes of block 1 from byte
        // 952 on, then 904 from the start of block 2.
        const int64_t index = offset / fBlockSize;
        const int64_t within = offset % fBlockSize;
        const int64_t n = std::min<int64_t>(count, fBlockSize - within);
        ReadBlock(index, block.data());
        std::copy_n(block.data() + within, n, out);
        out += n;
        offset += n;
        count -= n;
    }
}

CImageFileReader::CImageFileReader(CBigFile* file, int32_t blockSize, int64_t offset, int64_t length,
                                   bool ownsFile)
    : fFile(file), fOffset(offset), fLength(length), fOwnsFile(ownsFile)
{
    SetBlockSize(blockSize);
    // The destructor does not run after a throw here, so the file stays the caller's even when
    // ownsFile is set.
    if (!fFile || offset < 0)
        LException::Throw(kErrParam);
    if (fLength < 0)
        fLength = std::max<int64_t>(0, fFile->GetLength() - offset);
}

CImageFileReader::~CImageFileReader()
{
    if (fOwnsFile)
        delete fFile;
}

int64_t CImageFileReader::GetNumBlocks()
{
    // A block cut short at the end is not counted: 1,000,000 bytes in blocks of 2048 make 488, and
    // a pregap of 150 leaves 338.
    return std::max<int64_t>(0, fLength / fBlockSize - fPregap);
}

void CImageFileReader::ReadBlocks(int64_t first, int32_t count, void* buffer)
{
    if (first < 0 || count < 0)
        LException::Throw(kErrParam);
    ReadBytes(first * fBlockSize, int64_t(count) * fBlockSize, buffer);
    Descramble(buffer, count);
}

void CImageFileReader::ReadBytes(int64_t offset, int64_t count, void* buffer)
{
    const int64_t start = int64_t(fPregap) * fBlockSize + offset;
    // The limit counts from the start of the data, pregap included; fOffset matters only for the
    // place in the file.
    if (offset < 0 || count < 0 || start + count > fLength)
        LException::Throw(kErrEndOfFile);
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t position = fOffset + start;
    try {
        while (count > 0) {
            // The count handed to the file is 32 bits wide, so a long range goes in pieces of at
            // most 1 GiB.
            const int32_t n = int32_t(std::min<int64_t>(count, 1 << 30));
            fFile->Read(out, n, position);
            out += n;
            position += n;
            count -= n;
        }
    } catch (LException& failure) {
        // An image cut or damaged after it was opened: the user is told which file, not a bare code.
        if (failure.GetErrorString().IsEmpty())
            failure.SetErrorString(TCFString("The image “^0” could not be read. ^1")
                                       .PlugParams(fFile->GetFSSpec().GetFullPath(),
                                                   GetErrorMsgText(failure.GetErrorCode(), 0)));
        throw;
    }
}

CCDReader::CCDReader(bool raw, int32_t sectorSize) : fRaw(raw)
{
    SetBlockSize(sectorSize);
    if (!gRecorder || !gRecorder->CanRead())
        LException::Throw(kErrNoRecorder, TCFString("There is no recorder that can read the disc."));
}

int64_t CCDReader::GetNumBlocks()
{
    // Checked again in each call, as gRecorder can change after the constructor has looked.
    if (!gRecorder)
        LException::Throw(kErrNoRecorder);
    int64_t sectors = 0;
    const int32_t result = gRecorder->GetReadCapacity(&sectors);
    if (result != kNoErr)
        LException::Throw(result);
    // A raw reader has one block per sector; otherwise 1000 sectors make 4000 blocks of 512 bytes.
    return fRaw ? sectors : sectors * 2048 / fBlockSize;
}

void CCDReader::ReadBlocks(int64_t first, int32_t count, void* buffer)
{
    if (!gRecorder)
        LException::Throw(kErrNoRecorder);
    gRecorder->ReadSectors(first + fPregap, count, fBlockSize, buffer);
}
