/*
 * Presents a menu VOB or a single title as a stream of its own over a larger source stream,
 * translating positions and refusing scrambled packs on the way out. The base view holds the
 * counted source reference; the two derived views differ in where they start and which sectors
 * they let through. A title view works out its byte range and size on construction, and each read
 * is then trimmed to the current cell. Reads go on from wherever the source stands, so nothing
 * else may move it while a view is in use.
 */
#include "dvdengine/reader/TitleStreams.h"

#include "dvdengine/reader/DvdDisc.h"
#include "dvdengine/remux/Pack.h"
#include "dvdengine/remux/RemuxResults.h"

#include <algorithm>
#include <cstring>

namespace dvdengine {

namespace {

constexpr int64_t kSectorBytes = 2048;
constexpr int64_t kMenuSkip = 0xA00000;
constexpr int64_t kMenuSkipAbove = 0x1400000;
// Bounds the search for a menu with buttons to 20,480,000 bytes, so a VOB without one does not
// have to be read to its end.
constexpr int kMenuScanSectors = 10000;
constexpr int32_t kWholeRangeAngle = 255;
// The sectors the analysis adds to a DVD+VR title's range, in bytes.
constexpr int64_t kPlusVrShift = int64_t{kDvdPlusVrAreaStart} * kSectorBytes;

// A damaged cell whose last sector lies before its first: it holds nothing to read.
bool IsBackward(const DvdCheckCell& cell)
{
    return cell.lastSector < cell.firstSector;
}

// The sector at or after a byte position.
int64_t SectorAtOrAfter(int64_t position)
{
    // Rounds up: byte 2,048 is sector 1, byte 2,049 already counts as sector 2.
    return (position + kSectorBytes - 1) / kSectorBytes;
}

// E_COPYPROTECTED when a whole pack of the bytes, from their start, is scrambled: such a source is
// never handed on, as a copy of it could not play.
HRESULT RefuseScrambled(const void* buffer, int64_t count)
{
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    for (int64_t at = 0; at + kSectorBytes <= count; at += kSectorBytes) {
        const HRESULT result = remux::CheckNotScrambled(remux::ConstPack(bytes + at, remux::kPackSize));
        // Only scrambling stops the loop; any other result of the check lets the bytes through.
        if (result == E_COPYPROTECTED)
            return result;
    }
    return S_OK;
}

}  // namespace

// --- Views

SourceViewStream::SourceViewStream(IStream* source) : fInner(source)
{
    if (fInner != nullptr)
        fInner->AddRef();
}

SourceViewStream::~SourceViewStream()
{
    close();
}

void SourceViewStream::close()
{
    if (fInner != nullptr)
        fInner->Release();
    // Cleared so that the destructor's call after an explicit close does not release twice, and so
    // that later reads and seeks answer E_FAIL.
    fInner = nullptr;
}

HRESULT SourceViewStream::Read(void* buffer, ULONG count, ULONG* read)
{
    if (fInner == nullptr)
        return E_FAIL;
    ULONG got = 0;
    const HRESULT result = fInner->Read(buffer, count, &got);
    if (read != nullptr)
        *read = got;
    // The refused bytes are in the caller's buffer by now, so the count goes back to 0 to keep
    // them from being taken as delivered.
    if (buffer != nullptr && RefuseScrambled(buffer, got) != S_OK) {
        if (read != nullptr)
            *read = 0;
        return E_COPYPROTECTED;
    }
    return result;
}

HRESULT SourceViewStream::Write(const void* buffer, ULONG count, ULONG* written)
{
    return fInner != nullptr ? fInner->Write(buffer, count, written) : E_FAIL;
}

HRESULT SourceViewStream::Seek(_LARGE_INTEGER offset, DWORD origin, _ULARGE_INTEGER* position)
{
    return fInner != nullptr ? fInner->Seek(offset, origin, position) : E_FAIL;
}

HRESULT SourceViewStream::Stat(tagSTATSTG* record, DWORD flags)
{
    if (record == nullptr)
        return E_POINTER;
    *record = tagSTATSTG{};
    // The source's result is not looked at, since size and name are set here in any case; asking
    // without a name spares an allocation that nobody would free.
    if (fInner != nullptr)
        fInner->Stat(record, flags | STATFLAG_NONAME);
    record->pwcsName = nullptr;
    record->cbSize = static_cast<_ULARGE_INTEGER>(std::max<int64_t>(fSize, 0));
    return S_OK;
}

// --- Menus

MenuStream::MenuStream(IStream* source) : SourceViewStream(source)
{
    if (fInner == nullptr)
        return;
    tagSTATSTG record;
    if (fInner->Stat(&record, STATFLAG_NONAME) == S_OK &&
        static_cast<int64_t>(record.cbSize) > kMenuSkipAbove)
        fStartOffset = kMenuSkip;
    if (fInner->Seek(fStartOffset, STREAM_SEEK_SET, nullptr) != S_OK)
        return;
    std::vector<uint8_t> pack(kSectorBytes);
    for (int i = 0; i < kMenuScanSectors; ++i) {
        ULONG read = 0;
        if (fInner->Read(pack.data(), kSectorBytes, &read) != S_OK || read != kSectorBytes)
            break;
        if (IsNV_PCK(pack.data()) && pack[158] != 0) {
            // The read has gone one pack too far: stepping back makes the first read deliver the
            // navigation pack itself. Only the source's position moves, fStartOffset stays at the
            // skip.
            fInner->Seek(-kSectorBytes, STREAM_SEEK_CUR, nullptr);
            break;
        }
    }
}

// Only an offset from the start is shifted, but each successful position is reported relative to
// fStartOffset: in a file over 20 MiB, a seek to 0 goes to byte 10,485,760 and reports 0.
HRESULT MenuStream::Seek(_LARGE_INTEGER offset, DWORD origin, _ULARGE_INTEGER* position)
{
    if (fInner == nullptr)
        return E_FAIL;
    if (origin == STREAM_SEEK_SET)
        offset += fStartOffset;
    const HRESULT result = fInner->Seek(offset, origin, position);
    if (position != nullptr && result == S_OK)
        *position -= static_cast<_ULARGE_INTEGER>(fStartOffset);
    return result;
}

// --- Titles

TitleStream::TitleStream(const DvdCheckTitle& title, int32_t angle, int32_t, int32_t, bool dvdPlusVr,
                         bool relativeSectors, IStream* source)
    : SourceViewStream(source), fCells(title.cells), fName(title.name)
{
    fWholeRange = angle == kWholeRangeAngle ||
                  std::any_of(fCells.begin(), fCells.end(),
                              [](const DvdCheckCell& cell) { return ((cell.position >> 24) & 0xFF) > 0; });
    int64_t startSector = title.firstSector;
    int64_t endSector = title.lastSector;
    if (relativeSectors) {
        endSector -= startSector;
        for (DvdCheckCell& cell : fCells) {
            cell.firstSector = static_cast<int32_t>(cell.firstSector - startSector);
            cell.lastSector = static_cast<int32_t>(cell.lastSector - startSector);
        }
        startSector = 0;
    }
    fStart = startSector * kSectorBytes;
    // The last sector belongs to the title, so the end lies one sector further: sectors 100 to 199
    // give bytes 204,800 up to 409,600.
    fEnd = endSector != 0 ? endSector * kSectorBytes + kSectorBytes : 0;
    if (dvdPlusVr) {
        fStart -= kPlusVrShift;
        if (fEnd != 0)
            fEnd -= kPlusVrShift;
    }
    open(nullptr, true);
    if (fWholeRange) {
        fSize = fEnd - fStart;
    } else {
        fSize = 0;
        // Cells include their last sector: 10 to 19 is 10 sectors, 20,480 bytes. A backward cell
        // would make the sum smaller and is left out.
        for (const DvdCheckCell& cell : fCells)
            if (!IsBackward(cell))
                fSize += (int64_t{cell.lastSector} - cell.firstSector + 1) * kSectorBytes;
    }
    fPosition = fStart;
    Seek(0, STREAM_SEEK_SET, nullptr);
}

int32_t TitleStream::CellOf(int64_t sector) const
{
    for (size_t i = 0; i < fCells.size(); ++i)
        if (fCells[i].firstSector <= sector && sector <= fCells[i].lastSector)
            return static_cast<int32_t>(i);
    return -1;
}

bool TitleStream::open(const char*, bool reading)
{
    // Set before the seek, which leaves the cell as it is when no cell holds the start sector.
    fCurrentCell = 0;
    if (!reading)
        return false;
    Seek(0, STREAM_SEEK_SET, nullptr);
    fPosition = fStart;
    const int32_t cell = CellOf(SectorAtOrAfter(fPosition));
    if (cell >= 0)
        fCurrentCell = cell;
    return valid();
}

HRESULT TitleStream::Seek(_LARGE_INTEGER offset, DWORD origin, _ULARGE_INTEGER* position)
{
    if (fInner == nullptr)
        return E_FAIL;
    if (origin != STREAM_SEEK_SET)
        return E_INVALIDARG;
    // Gaps between cells count in the offset: with fStart at 204,800, offset 4,096 is byte
    // 208,896, sector 102, whether a cell holds it or not.
    const int64_t target = fStart + offset;
    if (target < 0)
        return E_INVALIDARG;
    const HRESULT result = fInner->Seek(target, STREAM_SEEK_SET, nullptr);
    fPosition = target;
    const int32_t cell = CellOf(SectorAtOrAfter(target));
    if (cell >= 0)
        fCurrentCell = cell;
    if (result == S_OK && position != nullptr)
        *position = static_cast<_ULARGE_INTEGER>(offset);
    return result;
}

HRESULT TitleStream::Read(void* buffer, ULONG count, ULONG* read)
{
    if (read != nullptr)
        *read = 0;
    if (fInner == nullptr)
        return E_FAIL;
    int64_t wanted = count;
    if (!fWholeRange)
        while (fCurrentCell >= 0 && fCurrentCell + 1 < static_cast<int32_t>(fCells.size()) &&
               IsBackward(fCells[static_cast<size_t>(fCurrentCell)]))
            ++fCurrentCell;
    const bool haveCells = !fCells.empty();
    const DvdCheckCell* cell =
        haveCells
            ? &fCells[static_cast<size_t>(std::clamp<int32_t>(fCurrentCell, 0, int32_t(fCells.size()) - 1))]
            : nullptr;
    const bool lastCell = !haveCells || fCurrentCell >= static_cast<int32_t>(fCells.size()) - 1;
    if (!fWholeRange) {
        if (cell == nullptr)
            return S_FALSE;
        const int64_t sector = SectorAtOrAfter(fPosition);
        const bool inside = cell->firstSector <= sector && sector <= cell->lastSector;
        const bool flowsOn =
            fCurrentCell > 0 && fCells[size_t(fCurrentCell - 1)].lastSector + 1 == cell->firstSector;
        // The source is moved only across a gap; in a cell that starts right behind the one
        // before, reading simply goes on.
        if (!inside && !flowsOn) {
            if (lastCell && sector > cell->lastSector)
                return S_FALSE;
            const int64_t target = int64_t{cell->firstSector} * kSectorBytes;
            const HRESULT sought = fInner->Seek(target, STREAM_SEEK_SET, nullptr);
            if (sought != S_OK)
                return sought;
            fPosition = target;
        }
        const int64_t cellEnd = int64_t{cell->lastSector} * kSectorBytes + kSectorBytes;
        // Trims the read at the cell's end. In cell 10 to 19, which ends at byte 40,960, a request
        // for 8,192 bytes at 36,864 is cut to 4,096.
        if (cell->lastSector < SectorAtOrAfter(fPosition + wanted))
            wanted = std::min(wanted, std::max<int64_t>(cellEnd - fPosition, 0));
    } else if (fPosition + wanted >= fEnd) {
        wanted = std::min(wanted, std::max<int64_t>(fEnd - fPosition, 0));
    }

    int64_t delivered = 0;
    if (buffer != nullptr) {
        if (wanted > 0) {
            ULONG got = 0;
            const HRESULT result = fInner->Read(buffer, static_cast<ULONG>(wanted), &got);
            if (FAILED(result))
                return kDvdIfoUnreadable;
            if (RefuseScrambled(buffer, got) != S_OK)
                return E_COPYPROTECTED;
            delivered = got;
        }
    } else if (wanted > 0) {
        if (fInner->Seek(wanted, STREAM_SEEK_CUR, nullptr) != S_OK)
            return kDvdIfoUnreadable;
        delivered = wanted;
    }
    fPosition += delivered;
    // Moves on as soon as the cell is used up, so the next read starts in the following cell and
    // seeks if that lies elsewhere.
    if (!fWholeRange && !lastCell && SectorAtOrAfter(fPosition) > cell->lastSector)
        ++fCurrentCell;
    if (read != nullptr)
        *read = static_cast<ULONG>(delivered);
    fSectorsDelivered += delivered / kSectorBytes;
    return delivered == 0 ? S_FALSE : S_OK;
}

HRESULT TitleStream::Stat(tagSTATSTG* record, DWORD flags)
{
    const HRESULT result = SourceViewStream::Stat(record, flags);
    if (result != S_OK)
        return result;
    record->grfMode = static_cast<DWORD>(fSectorsDelivered);
    // The name is lent from the title record, not allocated for the caller, who must not free it.
    record->pwcsName = const_cast<wchar_t*>(fName.wide());
    return S_OK;
}

}  // namespace dvdengine
