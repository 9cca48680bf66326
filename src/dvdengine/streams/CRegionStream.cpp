/*
 * Presents several byte ranges as one continuous read-only stream: either regions of a single
 * source or whole streams laid end to end. The base class holds the position and total length, and
 * its Read asks the derived PieceAt which source, source offset and remaining bytes belong to the
 * position. It then seeks that source to an absolute offset and reads, so a source's own position
 * is moved and not restored.
 */
#include "dvdengine/streams/CRegionStream.h"

#include "dvdengine/streams/StreamCopy.h"

#include <algorithm>
#include <cstring>

namespace dvdengine {

namespace {

// Clamps instead of wrapping: a wrapped sum would make a long list look short and send the running
// starts in PieceAt backwards.
uint64_t SaturatingSum(uint64_t a, uint64_t b)
{
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

}  // namespace

// CJoinedStream

HRESULT CJoinedStream::Read(void* buffer, ULONG count, ULONG* read)
{
    if (read != nullptr)
        *read = 0;
    ULONG total = 0;
    HRESULT failure = S_OK;
    // One call may cross several pieces. With 10 bytes left in the current piece and 100 wanted,
    // the first pass takes 10 and the second asks the next piece for up to 90. A short read from a
    // source only makes the loop ask again from the new position.
    while (total < count && fPosition < fLength) {
        Piece piece = PieceAt(fPosition);
        // The minimum is taken in 64 bits before narrowing, so a very large piece is not cut to
        // its low bits.
        auto wanted = static_cast<ULONG>(std::min<uint64_t>(piece.left, count - total));
        if (wanted == 0)
            break;
        auto* into = static_cast<unsigned char*>(buffer) + total;
        ULONG got = wanted;
        // A piece without a stream stands for a run of zeros and touches no source.
        if (piece.stream == nullptr) {
            std::memset(into, 0, wanted);
        } else {
            if (piece.offset > static_cast<uint64_t>(INT64_MAX)) {
                failure = STG_E_INVALIDPOINTER;
                break;
            }
            _ULARGE_INTEGER landed = 0;
            HRESULT result =
                piece.stream->Seek(static_cast<_LARGE_INTEGER>(piece.offset), STREAM_SEEK_SET, &landed);
            if (FAILED(result) || landed != piece.offset) {
                // A source that cannot stand where the region begins has failed; it has not ended.
                failure = FAILED(result) ? result : E_FAIL;
                break;
            }
            got = 0;
            result = piece.stream->Read(into, wanted, &got);
            if (FAILED(result)) {
                failure = result;
                break;
            }
            // A source that reports more than was asked must not push the total past the caller's
            // count.
            got = std::min(got, wanted);
            if (got == 0)
                break;
        }
        total += got;
        fPosition += got;
    }
    if (read != nullptr)
        *read = total;
    // Bytes already delivered outrank a later failure. The position stays at the failing place, so
    // the next call meets the failure with nothing read and returns it.
    if (total > 0)
        return S_OK;
    if (FAILED(failure))
        return failure;
    return count > 0 ? S_FALSE : S_OK;
}

HRESULT CJoinedStream::Write(const void*, ULONG count, ULONG* written)
{
    if (written != nullptr)
        *written = 0;
    return count > 0 ? S_FALSE : S_OK;
}

HRESULT CJoinedStream::Seek(_LARGE_INTEGER offset, DWORD origin, _ULARGE_INTEGER* position)
{
    // 128 bits hold any sum of an unsigned 64-bit position or length and a signed offset. A target
    // past the end is accepted, and a read there returns S_FALSE.
    __int128 target = 0;
    switch (origin) {
    case STREAM_SEEK_SET: target = offset; break;
    case STREAM_SEEK_CUR: target = static_cast<__int128>(fPosition) + offset; break;
    case STREAM_SEEK_END: target = static_cast<__int128>(fLength) + offset; break;
    default: return STG_E_INVALIDFUNCTION;
    }
    if (target < 0 || target > static_cast<__int128>(INT64_MAX))
        return STG_E_INVALIDPOINTER;
    fPosition = static_cast<uint64_t>(target);
    if (position != nullptr)
        *position = fPosition;
    return S_OK;
}

HRESULT CJoinedStream::SetSize(_ULARGE_INTEGER)
{
    return S_OK;
}

HRESULT CJoinedStream::Revert()
{
    return S_OK;
}

HRESULT CJoinedStream::Stat(tagSTATSTG* record, DWORD flags)
{
    if (record == nullptr)
        return E_POINTER;
    // The source's record supplies fields such as the name and mode; those set below are replaced
    // because they must describe the joined stream.
    if (IStream* source = StatSource()) {
        HRESULT result = source->Stat(record, flags);
        if (result != S_OK)
            return result;
    } else {
        *record = tagSTATSTG{};
        record->type = STGTY_STREAM;
    }
    record->cbSize = fLength;
    record->grfLocksSupported = LOCK_EXCLUSIVE;
    record->clsid = GUID_NULL;
    record->grfStateBits = 0;
    record->reserved = 0;
    return S_OK;
}

// CRegionStream

CRegionStream::CRegionStream(const _TAG_MULTIREGION* regions, IStream* source, HRESULT* result)
    : fSource(source)
{
    // The regions are copied, so the caller's array need not outlive the constructor. An empty or
    // null list leaves the length at zero.
    if (regions != nullptr && regions->regions != nullptr && regions->count > 0)
        fRegions.assign(regions->regions, regions->regions + regions->count);
    for (const _TAG_REGION& region : fRegions)
        fLength = SaturatingSum(fLength, region.length);
    if (fSource != nullptr)
        fSource->AddRef();
    if (result != nullptr)
        *result = fSource != nullptr ? S_OK : E_POINTER;
}

CRegionStream::~CRegionStream()
{
    if (fSource != nullptr)
        fSource->Release();
}

CJoinedStream::Piece CRegionStream::PieceAt(uint64_t position)
{
    uint64_t start = 0;
    size_t index = 0;
    // Sequential reads resume at the region found last. A position before its start needs a walk
    // from the first region.
    if (position >= fCachedStart && fCachedIndex < fRegions.size()) {
        start = fCachedStart;
        index = fCachedIndex;
    }
    for (; index < fRegions.size(); ++index) {
        const _TAG_REGION& region = fRegions[index];
        // The subtraction cannot wrap, since start moves on only when the position lies at or
        // beyond the region's end. With regions of 100 and 50 bytes, position 120 fails the first
        // test, start becomes 100, and the second region answers with 20 bytes in and 30 left.
        // Empty regions are passed over.
        if (position - start < region.length) {
            fCachedStart = start;
            fCachedIndex = index;
            uint64_t within = position - start;
            bool zeros = region.offset == kZeroRegion || fSource == nullptr;
            // An offset sum that would overflow is clamped to a value that Read refuses.
            return Piece{zeros ? nullptr : fSource, SaturatingSum(region.offset, within),
                         region.length - within};
        }
        start = SaturatingSum(start, region.length);
    }
    return Piece{};
}

// CMultiFileStream

CMultiFileStream::CMultiFileStream(const _TAG_MULTIFILEOPEN* parts, HRESULT* result)
{
    // A refused list also reports S_OK and leaves an empty stream.
    if (result != nullptr)
        *result = S_OK;
    if (parts == nullptr || parts->count <= 0 || parts->streams == nullptr || parts->streams[0] == nullptr)
        return;
    tagSTATSTG first;
    if (parts->streams[0]->Stat(&first, STATFLAG_NONAME) != S_OK || (first.grfMode & STGM_ACCESS_MASK) != 0)
        return;
    for (int32_t index = 0; index < parts->count; ++index) {
        IStream* part = parts->streams[index];
        tagSTATSTG status;
        // The list ends at the first unusable part; the parts before it stay. Sizes are taken once
        // here and fix where each later part begins.
        if (part == nullptr || part->Stat(&status, STATFLAG_NONAME) != S_OK)
            break;
        part->AddRef();
        fParts.push_back(part);
        fSizes.push_back(status.cbSize);
        fLength = SaturatingSum(fLength, status.cbSize);
    }
}

CMultiFileStream::~CMultiFileStream()
{
    for (IStream* part : fParts)
        part->Release();
}

CJoinedStream::Piece CMultiFileStream::PieceAt(uint64_t position)
{
    uint64_t start = 0;
    for (size_t index = 0; index < fParts.size(); ++index) {
        if (position - start < fSizes[index])
            return Piece{fParts[index], position - start, fSizes[index] - (position - start)};
        start = SaturatingSum(start, fSizes[index]);
    }
    return Piece{};
}

}  // namespace dvdengine
