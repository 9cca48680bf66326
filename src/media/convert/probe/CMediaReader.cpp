/*
 * Turns a media file into a seekable byte stream and picks the reader that fits it. MakeReader
 * asks the installed factory first, then falls back on a CDXA track reader or a plain file reader,
 * put inside a range reader when ranges are given. Each reader keeps its own mark: SetMark clamps
 * it to the stream, and ReadSome copies from it and moves it on by the count copied. A file reader
 * must be opened before use, because Open finds the length its marks and reads are clamped to.
 * Readers share no state but the factory, which sFactoryLock guards.
 */
#include "media/convert/probe/CMediaReader.h"

#include "core/LException.h"
#include "core/types/CBigFile.h"
#include "platform/ByteStream.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

namespace {

// A RIFF CDXA file: the RIFF header, a format chunk and a data chunk of raw 2352-byte Mode 2 sectors.
constexpr uint32_t kRIFF = platform::FourCharCode("RIFF");
constexpr uint32_t kCDXA = platform::FourCharCode("CDXA");
constexpr uint32_t kDataChunk = platform::FourCharCode("data");
constexpr int32_t kRIFFHeaderBytes = 12;
constexpr int32_t kChunkHeaderBytes = 8;
// A RIFF size is little-endian, unlike the codes before it.
constexpr size_t kRIFFSizeBytes = 4;
// Chunks looked at before the data chunk must have been found.
constexpr int kMaxChunksBeforeData = 16;
constexpr int32_t kRawSectorBytes = 2352;
// Sync, header and the XA subheader come before the user data of a Form 2 sector.
constexpr int32_t kSectorUserDataOffset = 24;
constexpr int32_t kForm2UserBytes = 2324;
constexpr int64_t kSectorsPerRead = 64;

// Reads exactly what the file holds at `offset`, fewer bytes at its end.
int32_t ReadFileBytes(CBigFile& file, int64_t length, int64_t offset, void* into, int32_t count)
{
    // The lower bound of the clamp turns an offset past the end into 0 bytes, so callers see a
    // short count and the file is never asked for bytes beyond `length`.
    const int64_t available = std::clamp<int64_t>(length - offset, 0, count);
    if (available > 0)
        file.Read(into, int32_t(available), offset);
    return int32_t(available);
}

// The data chunk of a CDXA file: its offset and size, or false.
bool FindCDXAData(CBigFile& file, int64_t length, int64_t& dataOffset, int64_t& dataSize)
{
    std::array<uint8_t, kRIFFHeaderBytes> head{};
    if (ReadFileBytes(file, length, 0, head.data(), kRIFFHeaderBytes) < kRIFFHeaderBytes)
        return false;
    platform::BigEndianReader riff(head);
    const uint32_t form = riff.U32();
    riff.Skip(kRIFFSizeBytes);
    if (form != kRIFF || riff.U32() != kCDXA)
        return false;
    int64_t at = kRIFFHeaderBytes;
    for (int chunk = 0; chunk < kMaxChunksBeforeData; ++chunk) {
        std::array<uint8_t, kChunkHeaderBytes> header{};
        if (ReadFileBytes(file, length, at, header.data(), kChunkHeaderBytes) < kChunkHeaderBytes)
            return false;
        platform::BigEndianReader fields(header);
        const uint32_t chunkID = fields.U32();
        // Held in 64 bits, so that a size near 4 GB neither turns negative nor overflows when it
        // is added to the position.
        const int64_t size = platform::LittleEndianReader(fields.Bytes(kRIFFSizeBytes)).U32();
        if (chunkID == kDataChunk) {
            dataOffset = at + kChunkHeaderBytes;
            // A data chunk longer than the file ends with the file.
            dataSize = std::min(size, length - dataOffset);
            return dataSize >= kRawSectorBytes;
        }
        // RIFF pads a chunk of odd size to an even length: a 17-byte chunk at 12 puts the next
        // header at 12 + 8 + 17 + 1 = 38.
        at += kChunkHeaderBytes + size + (size & 1);
    }
    return false;
}

// Reads a plain file and is the base of the track reader. A subclass changes two things: SetUp,
// which sets the stream's length, and ReadAt, which copies from a stream offset. The mark and its
// clamping stay here and count in stream bytes, not file bytes.
class FileReader : public CMediaReader {
public:
    explicit FileReader(const TFSSpec& file) : fFile(file, false) {}
    void Open() override
    {
        if (!fFile.IsOpen())
            fFile.Open(kFileReadPermission);
        fFileLength = fFile.GetLength();
        SetUp();
    }
    void Close() override
    {
        if (fFile.IsOpen())
            fFile.Close();
    }
    int64_t GetLength() const override { return fLength; }
    void SetMark(int64_t mark) override { fMark = std::clamp<int64_t>(mark, 0, fLength); }
    int64_t GetMark() const override { return fMark; }
    int32_t ReadSome(void* buffer, int32_t length) override
    {
        // A negative length counts as 0. The mark moves by what ReadAt returned, so a short read
        // leaves it behind the last byte delivered.
        const int32_t got = ReadAt(fMark, static_cast<uint8_t*>(buffer), std::max(length, 0));
        fMark += got;
        return got;
    }

protected:
    virtual void SetUp() { fLength = fFileLength; }
    virtual int32_t ReadAt(int64_t offset, uint8_t* into, int32_t count)
    {
        return ReadFileBytes(fFile, fLength, offset, into, count);
    }

    CBigFile fFile;
    int64_t fFileLength = 0;
    int64_t fLength = 0;
    int64_t fMark = 0;
};

// The user data of the track's Form 2 sectors, one after the other.
class VCDTrackReader : public FileReader {
public:
    using FileReader::FileReader;

private:
    // MakeReader picks this class only after IsVCDFile has parsed the file, but that call does not
    // keep the data offset, so the chunks are walked again here.
    void SetUp() override
    {
        int64_t dataSize = 0;
        if (!FindCDXAData(fFile, fFileLength, fDataOffset, dataSize))
            LException::Throw(kErrBadFileFormat);
        // Dividing first drops an incomplete last sector: 5000 bytes of data hold 2 whole sectors,
        // which give 2 x 2324 = 4648 stream bytes.
        fLength = dataSize / kRawSectorBytes * kForm2UserBytes;
    }
    // Whole runs of raw sectors at a time: one read of the file for many sectors of user data.
    int32_t ReadAt(int64_t offset, uint8_t* into, int32_t count) override
    {
        int32_t done = 0;
        while (done < count && offset < fLength) {
            const int64_t first = offset / kForm2UserBytes;
            // The sector of the last byte wanted, held to 64 sectors a read and to the end of the
            // stream. With offset 2300 and count 100, `first` is 0 and `last` is 2399 / 2324 = 1,
            // so 2 raw sectors (4704 bytes) are read; the loop below then copies 24 bytes from the
            // first and 76 from the second.
            const int64_t last =
                std::min<int64_t>((offset + (count - done) - 1) / kForm2UserBytes,
                                  std::min(first + kSectorsPerRead, fLength / kForm2UserBytes) - 1);
            const int64_t sectors = std::max<int64_t>(last - first + 1, 1);
            fRaw.resize(size_t(sectors * kRawSectorBytes));
            fFile.Read(fRaw.data(), int32_t(fRaw.size()), fDataOffset + first * kRawSectorBytes);
            for (int64_t sector = first; sector < first + sectors && done < count && offset < fLength;
                 ++sector) {
                const int32_t within = int32_t(offset - sector * kForm2UserBytes);
                const int32_t n =
                    int32_t(std::min<int64_t>({count - done, kForm2UserBytes - within, fLength - offset}));
                std::memcpy(into + done,
                            fRaw.data() + (sector - first) * kRawSectorBytes + kSectorUserDataOffset + within,
                            size_t(n));
                done += n;
                offset += n;
            }
        }
        return done;
    }

    std::vector<uint8_t> fRaw;
    int64_t fDataOffset = 0;
};

// Byte ranges of another reader's stream, read as one stream.
class RangeReader : public CMediaReader {
public:
    RangeReader(std::unique_ptr<CMediaReader> source, std::vector<OffsetSizePair> ranges)
        : fSource(std::move(source)), fRanges(std::move(ranges))
    {
    }
    void Open() override
    {
        fSource->Open();
        const int64_t whole = fSource->GetLength();
        fLength = 0;
        for (auto& range : fRanges) {
            // A range is cut to the bytes the source holds.
            range.offset = std::clamp<int64_t>(range.offset, 0, whole);
            range.size = std::clamp<int64_t>(range.size, 0, whole - range.offset);
            fLength += range.size;
        }
    }
    void Close() override { fSource->Close(); }
    int64_t GetLength() const override { return fLength; }
    void SetMark(int64_t mark) override { fMark = std::clamp<int64_t>(mark, 0, fLength); }
    int64_t GetMark() const override { return fMark; }
    int32_t ReadSome(void* buffer, int32_t length) override
    {
        auto* into = static_cast<uint8_t*>(buffer);
        int32_t done = 0;
        int64_t skipped = 0;
        // `skipped` is the stream position where the current range starts. With ranges of 100 and
        // 50 bytes and the mark at 120, the first is passed over, `skipped` becomes 100 and
        // reading starts 20 bytes into the second. Empty ranges are passed over by the same test.
        for (const auto& range : fRanges) {
            if (done >= length)
                break;
            if (fMark >= skipped + range.size) {
                skipped += range.size;
                continue;
            }
            const int64_t within = fMark - skipped;
            const int32_t n = int32_t(std::min<int64_t>(length - done, range.size - within));
            // The source's mark is set anew for each range, since the ranges need not follow one
            // another in the source.
            fSource->SetMark(range.offset + within);
            const int32_t got = fSource->ReadSome(into + done, n);
            done += got;
            fMark += got;
            if (got < n)
                break;
            skipped += range.size;
        }
        return done;
    }

private:
    std::unique_ptr<CMediaReader> fSource;
    std::vector<OffsetSizePair> fRanges;
    int64_t fLength = 0;
    int64_t fMark = 0;
};

std::mutex sFactoryLock;
CMediaReader::Factory sFactory;

std::unique_ptr<CMediaReader> MakeReader(const TFSSpec& file, bool sequentialOnly,
                                         const std::vector<OffsetSizePair>& ranges)
{
    CMediaReader::Factory factory;
    {
        // The factory is copied under the lock and called after its release: it may itself create
        // readers or install a factory, which would deadlock on this non-recursive mutex.
        const std::lock_guard lock(sFactoryLock);
        factory = sFactory;
    }
    std::unique_ptr<CMediaReader> reader;
    // A factory's reader is taken as it comes, since the factory was given the ranges; only the
    // built-in readers get a RangeReader around them.
    if (factory)
        reader = factory(file, sequentialOnly, ranges);
    if (!reader) {
        if (CMediaReader::IsVCDFile(file))
            reader = std::make_unique<VCDTrackReader>(file);
        else
            reader = std::make_unique<FileReader>(file);
        if (!ranges.empty())
            reader = std::make_unique<RangeReader>(std::move(reader), ranges);
    }
    reader->SetSequencialOnly(sequentialOnly);
    return reader;
}

}  // namespace

std::unique_ptr<CMediaReader> CMediaReader::CreateMediaReader(const TFSSpec& file, bool sequentialOnly,
                                                              int64_t start, int64_t end)
{
    if (end <= start)
        return MakeReader(file, sequentialOnly, {});
    // The end is exclusive: start 100 and end 300 make one range of 200 bytes at offset 100.
    return MakeReader(file, sequentialOnly, {{start, end - start}});
}

std::unique_ptr<CMediaReader> CMediaReader::CreateMediaReader(const TFSSpec& file, bool sequentialOnly,
                                                              const std::vector<OffsetSizePair>& ranges)
{
    return MakeReader(file, sequentialOnly, ranges);
}

bool CMediaReader::IsVCDFile(const TFSSpec& file)
{
    try {
        if (!file.Exists() || file.IsFolder())
            return false;
        CBigFile bigFile(file, false);
        bigFile.Open(kFileReadPermission);
        int64_t offset = 0;
        int64_t size = 0;
        const bool found = FindCDXAData(bigFile, bigFile.GetLength(), offset, size);
        bigFile.Close();
        return found;
    } catch (const LException&) {
        return false;
    }
}

CMediaReader::Factory CMediaReader::InstallFactory(Factory factory)
{
    const std::lock_guard lock(sFactoryLock);
    // After the swap the parameter holds the earlier factory, which is returned. Installing an
    // empty one leaves MakeReader with the built-in readers.
    std::swap(sFactory, factory);
    return factory;
}

void CMemoryMediaReader::SetMark(int64_t mark)
{
    fMark = std::clamp<int64_t>(mark, 0, int64_t(fBytes.size()));
}

int32_t CMemoryMediaReader::ReadSome(void* buffer, int32_t length)
{
    const auto n = int32_t(std::clamp<int64_t>(int64_t(fBytes.size()) - fMark, 0, std::max(length, 0)));
    if (n > 0)
        std::memcpy(buffer, fBytes.data() + fMark, size_t(n));
    fMark += n;
    return n;
}

// Goes through the mark, which afterwards stands behind the bytes read and not where it was before
// the call.
int32_t CMediaReader::Read(void* buffer, int32_t count, int64_t position)
{
    return int32_t(
        ReadMediaBytes(*this, position, {static_cast<uint8_t*>(buffer), size_t(std::max(count, 0))}));
}

int64_t ReadMediaBytes(CMediaReader& reader, int64_t offset, std::span<uint8_t> into)
{
    reader.SetMark(offset);
    int64_t done = 0;
    while (done < int64_t(into.size())) {
        // ReadSome counts in 32 bits, so a larger buffer is filled in steps of at most 1 GB.
        const int32_t want = int32_t(std::min<int64_t>(int64_t(into.size()) - done, 1 << 30));
        const int32_t got = reader.ReadSome(into.data() + done, want);
        if (got <= 0)
            break;
        done += got;
    }
    return done;
}
