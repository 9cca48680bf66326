/*
 * Serves the bytes of a file as one stream with a running mark. Both CreateMediaReader forms end
 * in a list of ranges, which goes first to the installed factory and then, if that gives nothing,
 * to CFileRangesReader. That reader opens nothing when it is made: Open builds the pieces that the
 * length, the mark and the reads depend on, so it must come first.
 */
#include "media/convert/CMediaReader.h"

#include "core/LException.h"
#include "core/types/CBigFile.h"
#include "platform/Errors.h"

#include <algorithm>
#include <mutex>

namespace {

std::mutex sFactoryLock;
CMediaReader::Factory sFactory;

// A plain file, or ranges of it read as one stream. Ranges are cut to the file when it is opened.
class CFileRangesReader : public CMediaReader {
public:
    CFileRangesReader(const TFSSpec& file, std::vector<OffsetSizePair> ranges)
        : fFile(file, false), fRanges(std::move(ranges))
    {
    }
    ~CFileRangesReader() override
    {
        // An exception leaving a destructor would end the program, so a failing close is dropped
        // here.
        try {
            Close();
        } catch (...) {
        }
    }

    void Open() override
    {
        fFile.Open(kFileReadPermission);
        const int64_t fileLength = fFile.GetLength();
        fPieces.clear();
        fLength = 0;
        for (const OffsetSizePair& range : fRanges) {
            if (range.offset < 0 || range.size < 0)
                LException::Throw(kErrParam);
            // Taking the minimum against what is left avoids computing offset + size, which could
            // overflow. In a file of 1000 bytes, {900, 200} becomes {900, 100}, while {1200, 50}
            // starts at 1000 with size 0 and is dropped.
            const int64_t start = std::min(range.offset, fileLength);
            const int64_t size = std::min(range.size, fileLength - start);
            if (size > 0) {
                fPieces.push_back({start, size});
                fLength += size;
            }
        }
        fMark = 0;
    }
    void Close() override
    {
        if (fFile.IsOpen())
            fFile.Close();
    }
    int64_t GetLength() override { return fLength; }
    void SetMark(int64_t mark) override
    {
        if (mark < 0)
            LException::Throw(kErrParam);
        // A mark past the end is moved back to the end; before Open the length is 0, so the mark
        // stays 0.
        fMark = std::min(mark, fLength);
    }
    int64_t GetMark() const override { return fMark; }
    int32_t ReadSome(void* buffer, int32_t length) override
    {
        if (length < 0)
            LException::Throw(kErrParam);
        int64_t base = 0;
        for (const OffsetSizePair& piece : fPieces) {
            // Finds the piece that holds the mark. With pieces {100, 50} and {300, 20}, mark 60
            // lies 10 into the second, so the read starts at 310 and gives at most 10 bytes. A
            // read never crosses into the next piece, so callers must expect short counts.
            if (fMark < base + piece.size) {
                const int64_t within = fMark - base;
                const auto count = static_cast<int32_t>(std::min<int64_t>(length, piece.size - within));
                fFile.Read(buffer, count, piece.offset + within);
                fMark += count;
                return count;
            }
            base += piece.size;
        }
        return 0;
    }

private:
    CBigFile fFile;
    std::vector<OffsetSizePair> fRanges;
    std::vector<OffsetSizePair> fPieces;
    int64_t fLength = 0;
    int64_t fMark = 0;
};

constexpr int64_t kWholeFile = INT64_MAX / 2;

}  // namespace

std::unique_ptr<CMediaReader> CMediaReader::CreateMediaReader(const TFSSpec& file, bool sequentialOnly,
                                                              int64_t start, int64_t end)
{
    std::vector<OffsetSizePair> ranges;
    if (end > start)
        ranges.push_back({start, end - start});
    else
        ranges.push_back({0, kWholeFile});
    return CreateMediaReader(file, sequentialOnly, ranges);
}

std::unique_ptr<CMediaReader> CMediaReader::CreateMediaReader(const TFSSpec& file, bool sequentialOnly,
                                                              const std::vector<OffsetSizePair>& ranges)
{
    Factory factory;
    {
        std::lock_guard<std::mutex> lock(sFactoryLock);
        // The factory is copied so that it runs without the lock; one that calls back into this
        // class would otherwise deadlock.
        factory = sFactory;
    }
    if (factory) {
        if (auto reader = factory(file, sequentialOnly, ranges))
            return reader;
    }
    return std::make_unique<CFileRangesReader>(file, ranges);
}

void CMediaReader::SetFactory(Factory factory)
{
    std::lock_guard<std::mutex> lock(sFactoryLock);
    sFactory = std::move(factory);
}
