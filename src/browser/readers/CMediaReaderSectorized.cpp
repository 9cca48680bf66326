#include "browser/readers/CMediaReaderSectorized.h"

#include "core/LException.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cstring>

namespace {

uint32_t LE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

CMediaReaderSectorized::CMediaReaderSectorized(const TFSSpec& file)
    : fSpec(file), fSectors(std::make_unique<uint8_t[]>(size_t(kBufferSectors) * kRawSectorSize))
{
}

CMediaReaderSectorized::~CMediaReaderSectorized() = default;

void CMediaReaderSectorized::ResetBuffer()
{
    fBuffered = 0;
    fFirstBuffered = -1;
    fMark = 0;
}

void CMediaReaderSectorized::SetMark(int64_t mark)
{
    fMark = std::clamp<int64_t>(mark, 0, GetLength());
}

void CMediaReaderSectorized::CheckSectorBuffer(int32_t block)
{
    if (fBuffered > 0 && block >= fFirstBuffered && block < fFirstBuffered + fBuffered)
        return;
    if (block < 0 || block >= fBlockCount)
        LException::Throw(kErrEndOfFile);
    fBuffered = std::min(fBlockCount - block, kBufferSectors);
    fFirstBuffered = -1;
    RefillSectors(block);
    fFirstBuffered = block;
}

int32_t CMediaReaderSectorized::ReadSome(void* buffer, int32_t length)
{
    auto* into = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    // The stream ends with its last sector: what was read is all there is.
    while (done < length && fMark < GetLength()) {
        const auto block = int32_t(fMark / kUserDataSize);
        const auto offset = int32_t(fMark - int64_t(block) * kUserDataSize);
        CheckSectorBuffer(block);
        const int32_t count = std::min(kUserDataSize - offset, length - done);
        std::memcpy(into + done,
                    fSectors.get() + size_t(block - fFirstBuffered) * kRawSectorSize + kUserDataOffset +
                        offset,
                    size_t(count));
        done += count;
        fMark += count;
    }
    return done;
}

CMediaReaderRIFFFile::CMediaReaderRIFFFile(const TFSSpec& file) : CMediaReaderSectorized(file), fFile(file) {}

int32_t CMediaReaderRIFFFile::OpenRIFFFile(CMediaReaderRegularFile& file, int64_t& start, int64_t& size)
{
    file.Open();
    const int64_t length = file.GetLength();
    uint8_t header[kHeaderSize] = {};
    if (length <= 12 || file.Read(header, kHeaderSize, 0) != kHeaderSize)
        return kErrParam;
    if (std::memcmp(header, "RIFF", 4) != 0 || int64_t(LE32(header + 4)) >= length ||
        std::memcmp(header + 8, "CDXA", 4) != 0 || LE32(header + 16) != 16)
        return kErrParam;
    start = kHeaderSize;
    // A data chunk that claims more than the file holds ends with the file.
    size = std::min<int64_t>(LE32(header + 40), length - kHeaderSize);
    // Sectors whose user data begins with four zero bytes lead into the stream on some discs.
    uint8_t sector[kRawSectorSize];
    const int64_t leading = std::min<int64_t>(size / kRawSectorSize, kMostSkippedSectors);
    for (int64_t i = 0; i < leading; ++i) {
        if (file.Read(sector, kRawSectorSize, start) != kRawSectorSize)
            return kErrParam;
        if (LE32(sector + kUserDataOffset) != 0)
            break;
        start += kRawSectorSize;
        size -= kRawSectorSize;
    }
    return kNoErr;
}

bool CMediaReaderRIFFFile::IsRIFFFile(const TFSSpec& file)
{
    try {
        if (!file.Exists() || file.IsFolder())
            return false;
        CMediaReaderRegularFile reader(file);
        int64_t start = 0;
        int64_t size = 0;
        return OpenRIFFFile(reader, start, size) == kNoErr;
    } catch (const LException&) {
        return false;
    }
}

void CMediaReaderRIFFFile::Open()
{
    int64_t start = 0;
    int64_t size = 0;
    if (const int32_t result = OpenRIFFFile(fFile, start, size))
        LException::Throw(result);
    fStart = start;
    fBlockCount = int32_t(std::min<int64_t>(size / kRawSectorSize, INT32_MAX));
    ResetBuffer();
}

void CMediaReaderRIFFFile::Close()
{
    fFile.Close();
}

void CMediaReaderRIFFFile::RefillSectors(int32_t block)
{
    const int32_t bytes = fBuffered * kRawSectorSize;
    if (fFile.Read(fSectors.get(), bytes, fStart + int64_t(block) * kRawSectorSize) != bytes)
        LException::Throw(kErrEndOfFile);
}
