/*
 * Joins the numbered segment files into one range of bytes: callers pass positions in the whole
 * file, and FindChunk turns a position into a segment and an offset within it. The constructor
 * gathers the segments on disk into fChunks in number order; Open then opens them and caches their
 * lengths. Read and Write share Transfer, which goes by those cached lengths, so code that resizes
 * a segment has to refresh them. SetLength adds segments as the file grows; Transfer adds none.
 * fOpen is set by Open even when there are no segments yet, so that one created later is opened at
 * once.
 */
#include "images/cd/CSegmentedFile.h"

#include "core/LException.h"
#include "core/Log.h"
#include "core/types/UFSSpec.h"

#include <algorithm>

namespace {

constexpr const char* kSegmentedSuffix = ".001";
constexpr int32_t kSuffixLength = 4;
constexpr int32_t kSecondSegment = 1;

// A name that is nothing but ".001" is refused, since removing the suffix would leave an empty
// base name.
bool EndsInFirstSegment(const TCFString& name)
{
    return name.Length() > kSuffixLength &&
           name.Substring(name.Length() - kSuffixLength, kSuffixLength).Lowercase() ==
               TCFString(kSegmentedSuffix, kCFStringEncodingUTF8);
}

}  // namespace

CSegmentedFile::CSegmentedFile(const TFSSpec& spec, int64_t segmentSize)
    : CBigFile(spec, false), fSegmentSize(segmentSize)
{
    // With a size of zero, SetLength would find the last segment full on every pass and add empty
    // ones without getting nearer its target.
    if (fSegmentSize <= 0)
        LException::Throw(kErrParam);
    CollectChunks();
}

CSegmentedFile::~CSegmentedFile()
{
    try {
        // Close throws when a segment fails to close, and an exception leaving a destructor would
        // end the program.
        Close();
    } catch (...) {
        LogCaught();
        // A destructor cannot report: writers close explicitly and check.
    }
    while (!fChunks.empty())
        fChunks.pop_back();
}

bool CSegmentedFile::IsSegmentedFileName(const TCFString& name)
{
    return EndsInFirstSegment(name);
}

TCFString CSegmentedFile::BaseName() const
{
    const TCFString name = GetName();
    return EndsInFirstSegment(name) ? name.Substring(0, name.Length() - kSuffixLength) : name;
}

TCFString CSegmentedFile::ChunkName(int32_t n) const
{
    if (n < 0 || n > kMaxSegments)
        LException::Throw(kErrParam);
    return BaseName() + TCFString::CFPrintf(".%03d", n + 1);
}

TFSSpec CSegmentedFile::ChunkSpec(int32_t n) const
{
    TFSSpec spec = fSpec;
    spec.SetName(ChunkName(n));
    return spec;
}

// The first missing number, or a folder in its place, ends the set: with .001, .002 and .004 on
// disk, two segments are collected. The cached lengths stay 0 until OpenChunk reads them.
void CSegmentedFile::CollectChunks()
{
    const TFSSpec second = ChunkSpec(kSecondSegment);
    if (second.Exists())
        UFSSpec::GetCreatorAndType(second, fCreator, fFileType);
    if (!fChunks.empty())
        return;
    for (int32_t n = 0; n < kMaxSegments; ++n) {
        const TFSSpec spec = ChunkSpec(n);
        if (!spec.Exists() || spec.IsFolder())
            break;
        fChunks.push_back({std::make_unique<CBigFile>(spec, false), 0});
    }
}

void CSegmentedFile::CreateNew(uint32_t creator, uint32_t fileType)
{
    if (!fChunks.empty())
        LException::Throw(kErrParam);
    fCreator = creator;
    fFileType = fileType;
    CreateNewChunk();
}

// Adds the next segment in order: with two in the list, ChunkSpec(2) names .003. A file already
// there under that name is thrown out first.
void CSegmentedFile::CreateNewChunk()
{
    const TFSSpec spec = ChunkSpec(int32_t(fChunks.size()));
    auto file = std::make_unique<CBigFile>(spec, false);
    if (spec.Exists())
        file->ThrowOut();
    file->CreateNew(fCreator, fFileType);
    fChunks.push_back({std::move(file), 0});
    if (fOpen)
        OpenChunk(fChunks.size() - 1);
}

void CSegmentedFile::Open(int8_t permission)
{
    if (IsOpen())
        Close();
    SetMark(0);
    fPermission = permission;
    fOpen = true;
    try {
        for (size_t n = 0; n < fChunks.size(); ++n)
            OpenChunk(n);
    } catch (...) {
        // Segments opened before the failure are closed again, so the set is not left half open.
        Close();
        throw;
    }
}

void CSegmentedFile::OpenChunk(size_t n)
{
    tChunk& chunk = fChunks[n];
    chunk.file->Open(fPermission);
    chunk.length = chunk.file->GetLength();
}

void CSegmentedFile::Close()
{
    fOpen = false;
    int32_t failure = kNoErr;
    for (tChunk& chunk : fChunks) {
        try {
            if (chunk.file->IsOpen())
                chunk.file->Close();
        } catch (...) {
            LogCaught();
            // Every segment is closed; the first failure is reported.
            if (!failure)
                failure = CurrentExceptionCode();
        }
    }
    if (failure)
        LException::Throw(failure);
}

bool CSegmentedFile::IsOpen() const
{
    return !fChunks.empty() && fChunks.front().file->IsOpen();
}

bool CSegmentedFile::ExistsOnDisk() const
{
    return ChunkSpec(0).Exists();
}

void CSegmentedFile::ThrowOut()
{
    if (IsOpen())
        Close();
    for (tChunk& chunk : fChunks)
        if (chunk.file->ExistsOnDisk())
            chunk.file->ThrowOut();
    fChunks.clear();
}

void CSegmentedFile::ChangeName(const TCFString& name)
{
    // The base name has to change first, because ChunkName derives the segment names from it:
    // new.iso gives new.iso.001, while new.001 gives new.001 and new.002.
    fSpec.SetName(name);
    for (size_t n = 0; n < fChunks.size(); ++n)
        fChunks[n].file->ChangeName(ChunkName(int32_t(n)));
}

int64_t CSegmentedFile::GetLength()
{
    int64_t total = 0;
    for (tChunk& chunk : fChunks)
        total += chunk.file->GetLength();
    return total;
}

void CSegmentedFile::SetChunkLength(size_t n, int64_t length)
{
    tChunk& chunk = fChunks[n];
    chunk.file->SetLength(length);
    // Read back from the file, so that the cache holds the length the segment really has.
    chunk.length = chunk.file->GetLength();
}

void CSegmentedFile::DeleteLastChunk(bool fromDisk)
{
    // Taken out of the list before the deletion, so the entry is gone even if ThrowOut throws.
    std::unique_ptr<CBigFile> file = std::move(fChunks.back().file);
    fChunks.pop_back();
    if (fromDisk)
        file->ThrowOut();
    else if (file->IsOpen())
        file->Close();
}

void CSegmentedFile::SetLength(int64_t target)
{
    if (target < 0)
        LException::Throw(kErrParam);
    if (fChunks.empty())
        CreateNewChunk();
    // With a segment size of 100, growing one segment of 30 to 250 fills it to 100, adds an empty
    // segment, fills that on the next pass, then adds a third and gives it 50.
    for (int64_t length = GetLength(); length < target; length = GetLength()) {
        const int64_t step = std::min(target - length, fSegmentSize);
        const int64_t last = fChunks.back().file->GetLength();
        if (last >= fSegmentSize)
            CreateNewChunk();
        else
            SetChunkLength(fChunks.size() - 1, std::min(last + step, fSegmentSize));
    }
    // A dropped segment is deleted: a stale one left beside the file would be collected as part of it
    // the next time. The first segment always stays, so the file keeps a place to write.
    for (int64_t length = GetLength(); length > target; length = GetLength()) {
        // Shrinking 100 + 100 + 50 to 120 deletes the third segment, as the other two hold 200,
        // then cuts the second to 20. A target of exactly 100 deletes the second as well.
        const int64_t rest = length - fChunks.back().file->GetLength();
        if (rest >= target && fChunks.size() > 1)
            DeleteLastChunk(true);
        else
            SetChunkLength(fChunks.size() - 1, target - rest);
    }
}

CBigFile& CSegmentedFile::FindChunk(int64_t& position, int32_t& count)
{
    if (fChunks.empty())
        LException::Throw(kErrFileNotOpen);
    int64_t start = 0;
    for (tChunk& chunk : fChunks) {
        // With lengths 100, 100 and 50, position 150 and count 80 give the second segment, offset
        // 50 and count 50. Empty segments are passed over.
        if (start + chunk.length > position) {
            count = int32_t(std::min<int64_t>(count, start + chunk.length - position));
            position -= start;
            return *chunk.file;
        }
        start += chunk.length;
    }
    position -= start - fChunks.back().length;
    return *fChunks.back().file;
}

template <class Buffer, class Move>
void CSegmentedFile::Transfer(Buffer buffer, int32_t count, int64_t position, Move move)
{
    if (count < 0 || position < 0)
        LException::Throw(kErrParam);
    while (count > 0) {
        int64_t within = position;
        int32_t part = count;
        CBigFile& file = FindChunk(within, part);
        move(file, buffer, part, within);
        // FindChunk looks at the cached length, so it must follow a write that lengthened the last
        // segment.
        if (&file == fChunks.back().file.get())
            fChunks.back().length = std::max(fChunks.back().length, within + part);
        buffer += part;
        position += part;
        count -= part;
    }
    // Reached once all parts have moved; a failure midway leaves the mark where it was.
    SetMark(position);
}

void CSegmentedFile::Read(void* buffer, int32_t count, int64_t position)
{
    Transfer(static_cast<uint8_t*>(buffer), count, position,
             [](CBigFile& file, uint8_t* at, int32_t part, int64_t within) { file.Read(at, part, within); });
}

void CSegmentedFile::Write(const void* buffer, int32_t count, int64_t position)
{
    Transfer(static_cast<const uint8_t*>(buffer), count, position,
             [](CBigFile& file, const uint8_t* at, int32_t part, int64_t within) {
                 file.Write(at, part, within);
             });
}
