/*
 * Walks the 2,048-byte packs of a title set's VOB files and keeps a linked list of VOBU records in
 * step with them. A navigation pack is matched to its record, given the sector, VOB and cell
 * numbers of its new place, and its times are copied into the record; the packs behind it pass
 * through unchanged. CPackRenumberer holds the running numbers for both the pull stream and the
 * copy to files, so packs have to reach it once and in stream order. The remaining streams report
 * progress or fill the list by scanning, and the functions at the end open and join the sources.
 */
#include "dvdengine/compiler/TitleSetStreams.h"

#include "dvdengine/FileLayer.h"
#include "dvdengine/remux/NavPack.h"
#include "dvdengine/streams/CFileStream.h"
#include "dvdengine/streams/CRegionStream.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>

namespace dvdengine {

namespace nav = remux::nav;

namespace {

constexpr size_t kSystemHeader = 14;
// Byte offsets from the start of the pack, as for the nav constants. The elapsed time is stored a
// second time here, and both copies have to be written together.
constexpr size_t kCellElapsedDsi = 1059;
constexpr size_t kVobVideoStart = 1075;
constexpr size_t kVobVideoEnd = 1079;

remux::ConstPack Const(const uint8_t* pack)
{
    return remux::ConstPack(pack, kPackBytes);
}

remux::MutablePack Mutable(uint8_t* pack)
{
    return remux::MutablePack(pack, kPackBytes);
}

// Looks for the start code 00 00 01 BB right after the 14-byte pack header. In a DVD VOB only
// navigation packs carry a system header there, so the callers take a match as the start of a
// VOBU.
bool HasSystemHeader(const uint8_t* pack)
{
    return pack[kSystemHeader] == 0 && pack[kSystemHeader + 1] == 0 && pack[kSystemHeader + 2] == 1 &&
           pack[kSystemHeader + 3] == 0xBB;
}

// Two decimal digits, one per nibble: 59 becomes 0x59. Hundreds are dropped, so 123 becomes 0x23.
uint8_t BCD(uint32_t value)
{
    return static_cast<uint8_t>((value / 10 % 10) << 4 | value % 10);
}

// The cell elapsed time in both the PCI and the DSI; the frame rate is the one the pack had.
void WriteCellElapsed(uint8_t* pack, uint32_t elapsed)
{
    // The top two bits of the frame byte hold the rate: both set for 30 frames a second, only the
    // lower one for 25. The byte has to be read before it is overwritten below.
    const bool thirty = pack[nav::kCellElapsed + 3] & 0x80;
    // Length of a frame in 90 kHz ticks. At 25 frames a second, 7,200 ticks past the full second
    // are frame 2, stored as 0x42.
    const uint32_t frame = thirty ? 3000 : 3600;
    const uint32_t seconds = elapsed / kTicksPerSecond;
    const uint32_t frames = (elapsed - seconds * kTicksPerSecond) / frame;
    const uint8_t time[4] = {BCD(seconds / 3600), BCD(seconds / 60 % 60), BCD(seconds % 60),
                             static_cast<uint8_t>((thirty ? 0xC0 : 0x40) | BCD(frames))};
    std::memcpy(pack + nav::kCellElapsed, time, 4);
    std::memcpy(pack + kCellElapsedDsi, time, 4);
}

// Sync addresses that point before the first pack of the title set point at nothing.
void ClearSyncBeforeStart(uint8_t* pack, uint32_t sector)
{
    for (int i = 0; i < nav::kAudioStreams; ++i) {
        const size_t at = nav::kAudioSync + 2 * static_cast<size_t>(i);
        const uint16_t value = remux::NavU16(Const(pack), at);
        // The top bit marks a distance backwards and the other 15 bits give it in sectors. In
        // sector 10 the value 0x800F would lead 15 sectors back, before sector 0, so it becomes
        // 0xFFFF; 0x800A leads exactly to sector 0 and stays.
        if ((value & 0x8000) && (value & 0x7FFFu) > sector)
            remux::SetNavU16(Mutable(pack), at, 0xFFFF);
    }
    for (int i = 0; i < nav::kSubPictureStreams; ++i) {
        const size_t at = nav::kSubPictureSync + 4 * static_cast<size_t>(i);
        const uint32_t value = remux::NavU32(Const(pack), at);
        // The same test with a 31-bit distance, but here the value for no address is 0.
        if (value != 0 && value != 0x7FFFFFFF && (value & 0x80000000u) && (value & 0x7FFFFFFFu) > sector)
            remux::SetNavU32(Mutable(pack), at, 0);
    }
}

bool InIdList(const CVOBU* ids, uint16_t vob, uint8_t cell)
{
    for (; ids; ids = ids->next)
        if (ids->vobId == vob && ids->cellId == cell)
            return true;
    return false;
}

// Reads up to one pack; S_OK only for a whole one, S_FALSE at the end, else the failure.
HRESULT ReadPack(IStream* source, uint8_t* pack)
{
    ULONG got = 0;
    const HRESULT result = source->Read(pack, kPackBytes, &got);
    if (FAILED(result))
        return result;
    // A short read counts as the end, so a source has to deliver a whole pack in one call, and an
    // incomplete last pack is dropped.
    if (result != S_OK || got < kPackBytes)
        return S_FALSE;
    return S_OK;
}

}  // namespace

// Maps source VOB and cell numbers to consecutive new ones and writes them into the pack. A VOB
// number above all earlier ones gets the next new number; a lower or equal one has to be among the
// remembered slots, which lets interleaved VOBs alternate. If the last new number was 4, source
// VOB 9 becomes 5, and a later pack of VOB 9 gets 5 again.
HRESULT CPackRenumberer::Renumber(uint8_t* pack)
{
    const uint16_t sourceVob = remux::NavU16(Const(pack), nav::kVobId);
    const uint8_t sourceCell = pack[nav::kCellId];
    if (sourceVob > fHighestSourceVob) {
        fHighestSourceVob = sourceVob;
        // The newest VOB goes to the front. When all slots are taken the oldest falls out, and a
        // further pack of that VOB ends in E_FAIL.
        std::move_backward(fSlots.begin(), fSlots.end() - 1, fSlots.end());
        fSlots[0] = Slot{sourceVob, ++fLastNewVob, 0};
        fSlotsUsed = std::min(fSlotsUsed + 1, fSlots.size());
        fSlot = 0;
    } else {
        size_t found = fSlotsUsed;
        for (size_t i = 0; i < fSlotsUsed; ++i)
            if (fSlots[i].sourceVob == sourceVob) {
                found = i;
                break;
            }
        if (found == fSlotsUsed) {
            OutputDebugString("Cache problem");
            return E_FAIL;
        }
        fSlot = found;
    }
    const uint16_t newVob = fSlots[fSlot].newVob;
    // Within a VOB cell numbers may only stay or rise. A step from source cell 2 to 5 raises the
    // new number by just one, so dropped cells leave no gap, and the elapsed time starts again at
    // 0 for the new cell.
    if (sourceCell > fLastSourceCell[newVob]) {
        fLastSourceCell[newVob] = sourceCell;
        ++fCurrentCell[newVob];
        fSlots[fSlot].elapsed = 0;
    } else if (sourceCell < fLastSourceCell[newVob]) {
        OutputDebugString("Cell not found");
        return E_FAIL;
    }
    remux::SetNavU16(Mutable(pack), nav::kVobId, newVob);
    pack[nav::kCellId] = fCurrentCell[newVob];
    return S_OK;
}

// Copies the fields for seamless play from the pack into the record. All flags are built anew from
// the category byte except kCellPieceStart, which does not come from the pack and has to survive.
void ReadSeamlessFields(const uint8_t* pack, CVOBUExt& record)
{
    const uint8_t category = pack[nav::kSeamlessCategory];
    uint32_t flags = record.flags & CVOBUExt::kCellPieceStart;
    if (category & 0x80)
        flags |= CVOBUExt::kPreUnit;
    if (category & 0x40)
        flags |= CVOBUExt::kInterleaved;
    if (category & 0x20)
        flags |= CVOBUExt::kUnitStart;
    if (category & 0x10)
        flags |= CVOBUExt::kUnitEnd;
    record.flags = flags;
    record.ilvuEndOffset = static_cast<int32_t>(remux::NavU32(Const(pack), nav::kUnitEndAddress));
    record.nextIlvuStartOffset = static_cast<int32_t>(remux::NavU32(Const(pack), nav::kNextUnitAddress));
    record.nextIlvuSize = remux::NavU16(Const(pack), nav::kNextUnitSize);
    record.listStartTime = remux::NavU32(Const(pack), kVobVideoStart);
    record.listEndTime = remux::NavU32(Const(pack), kVobVideoEnd);
}

// --- Progress ---

CProgressStream::CProgressStream(IStream* inner, IDVDBuild_Progress* progress, uint64_t size,
                                 uint32_t granularity)
    : CWrappedStream(inner), fProgress(progress), fSize(size),
      fGranularity(std::max<uint32_t>(granularity, 1))
{
}

// Counts the bytes moved and reports progress only when the unit changes, a unit being
// fGranularity packs. With a granularity of 16, position 1,048,576 is pack 512 and so unit 32.
// When the receiver answers false the stream is stopped for good and the caller's byte count is
// set to 0, although the inner stream has already moved.
HRESULT CProgressStream::Moved(ULONG bytes, ULONG* out)
{
    fPosition += bytes;
    const int64_t unit = static_cast<int64_t>(fPosition / kPackBytes / fGranularity);
    if (unit != fLastUnit) {
        fLastUnit = unit;
        if (fProgress && !fProgress->SetCurrent(static_cast<int32_t>(unit))) {
            fStopped = true;
            if (out)
                *out = 0;
            return E_ABORT;
        }
    }
    return S_OK;
}

// Asks the receiver again without any progress by repeating the last unit, so that a cancel is
// noticed while no data flows. fLastUnit can still be negative before the first report, hence the
// lower limit of 0.
bool CProgressStream::StillWanted()
{
    if (!fStopped && fProgress &&
        !fProgress->SetCurrent(static_cast<int32_t>(std::max<int64_t>(fLastUnit, 0))))
        fStopped = true;
    return !fStopped;
}

HRESULT CProgressStream::Read(void* buffer, ULONG count, ULONG* read)
{
    if (read)
        *read = 0;
    if (fStopped)
        return E_ABORT;
    ULONG got = 0;
    const HRESULT result = Inner()->Read(buffer, count, &got);
    if (read)
        *read = got;
    // Bytes that arrived are counted even if the inner read failed, and a cancel takes precedence
    // over the inner result.
    const HRESULT told = Moved(got, read);
    return FAILED(told) ? told : result;
}

HRESULT CProgressStream::Write(const void* buffer, ULONG count, ULONG* written)
{
    if (written)
        *written = 0;
    if (fStopped)
        return E_ABORT;
    ULONG put = 0;
    const HRESULT result = Inner()->Write(buffer, count, &put);
    if (written)
        *written = put;
    const HRESULT told = Moved(put, written);
    return FAILED(told) ? told : result;
}

HRESULT CProgressStream::Seek(_LARGE_INTEGER offset, DWORD origin, _ULARGE_INTEGER* position)
{
    // The base serves only to refuse a target before the start; the inner stream gets the offset
    // and origin as they came. fPosition is taken over from the inner stream after success, since
    // the progress units are derived from it.
    int64_t base = 0;
    switch (origin) {
    case STREAM_SEEK_SET: break;
    case STREAM_SEEK_CUR: base = static_cast<int64_t>(fPosition); break;
    case STREAM_SEEK_END: base = static_cast<int64_t>(fSize); break;
    default: return STG_E_INVALIDFUNCTION;
    }
    if (base + offset < 0)
        return STG_E_INVALIDPOINTER;
    _ULARGE_INTEGER now = 0;
    const HRESULT result = Inner()->Seek(offset, origin, &now);
    if (SUCCEEDED(result))
        fPosition = now;
    if (position)
        *position = now;
    return result;
}

HRESULT CProgressStream::SetSize(_ULARGE_INTEGER size)
{
    const HRESULT result = Inner()->SetSize(size);
    if (SUCCEEDED(result))
        fSize = size;
    return result;
}

// --- Navigation-pack scan ---

CNavPckScanStream::CNavPckScanStream(IStream* inner, CVOBUExt* list, bool readSeamless)
    : CWrappedStream(inner), fCursor(list), fReadSeamless(readSeamless)
{
}

// Passes the data through unchanged and fills the list on the way: the next navigation pack seen
// fills the next record, with no comparison of numbers. The list therefore has to exist
// beforehand, in stream order. Once it is used up, data still flows but is no longer looked at.
HRESULT CNavPckScanStream::Read(void* buffer, ULONG count, ULONG* read)
{
    ULONG got = 0;
    const HRESULT result = Inner()->Read(buffer, count, &got);
    if (read)
        *read = got;
    if (FAILED(result)) {
        OutputDebugString("NavPack Scan Stream Read Error");
        return result;
    }
    auto* bytes = static_cast<uint8_t*>(buffer);
    // Packs are looked at where they start in the stream; a read that splits one skips it.
    size_t at = fPosition % kPackBytes == 0 ? 0 : kPackBytes - fPosition % kPackBytes;
    // A read that begins at stream position 3,000 starts looking at buffer offset 1,096, which is
    // position 4,096, the next pack boundary.
    for (; at + kPackBytes <= got && fCursor; at += kPackBytes) {
        const uint8_t* pack = bytes + at;
        if (!remux::IsNavPack(Const(pack)))
            continue;
        CVOBUExt& record = *fCursor;
        if (fReadSeamless)
            ReadSeamlessFields(pack, record);
        record.sector = remux::NavU32(Const(pack), nav::kPciLbn);
        record.startTime = remux::NavU32(Const(pack), nav::kVobuStartPtm);
        record.endTime = remux::NavU32(Const(pack), nav::kVobuEndPtm);
        record.lastSectorOffset = static_cast<int32_t>(remux::NavU32(Const(pack), nav::kVobuEndAddress));
        record.vobId = remux::NavU16(Const(pack), nav::kVobId);
        record.cellId = pack[nav::kCellId];
        fCursor = fCursor->Next();
    }
    fPosition += got;
    return result;
}

// --- Final processing ---

CFinalProcessStream::CFinalProcessStream(IStream* source, CVOBUExt* list, const CVOBU* idList,
                                         bool writeSeamless)
    : fSource(source), fList(list), fCursor(list), fIdList(idList), fWriteSeamless(writeSeamless)
{
    // The stream holds its own reference to the source for as long as it lives; the destructor
    // gives it back.
    if (fSource)
        fSource->AddRef();
}

CFinalProcessStream::~CFinalProcessStream()
{
    if (fSource)
        fSource->Release();
}

// Finds the record for a source pack: by VOB, cell and start time when there is an id list,
// otherwise by sector. The search runs from the last hit to the end and then from the head up to
// that hit, so packs in list order are found within a step or two. Without a match the cursor
// stays where it was.
CVOBUExt* CFinalProcessStream::FindRecord(uint16_t vob, uint8_t cell, uint32_t startTime, uint32_t sector)
{
    const auto matches = [&](const CVOBUExt* record) {
        return fIdList ? record->vobId == vob && record->cellId == cell && record->startTime == startTime
                       : record->sector == sector;
    };
    for (CVOBUExt* record = fCursor; record; record = record->Next())
        if (matches(record))
            return fCursor = record;
    for (CVOBUExt* record = fList; record && record != fCursor; record = record->Next())
        if (matches(record))
            return fCursor = record;
    return nullptr;
}

// Gives one navigation pack its new numbers and brings its record up to date. The source values
// are all read first, because the lookup needs them and the writes below replace them in both pack
// and record.
HRESULT CFinalProcessStream::ProcessNavPack(uint8_t* pack)
{
    const uint32_t sourceSector = remux::NavU32(Const(pack), nav::kPciLbn);
    const uint16_t vob = remux::NavU16(Const(pack), nav::kVobId);
    const uint8_t cell = pack[nav::kCellId];
    const uint32_t start = remux::NavU32(Const(pack), nav::kVobuStartPtm);
    const uint32_t end = remux::NavU32(Const(pack), nav::kVobuEndPtm);
    // A pack outside the id list, or one without a record in an existing list, passes unchanged
    // and is no error. With no list at all the pack is still renumbered, but nothing is recorded.
    if (fIdList && !InIdList(fIdList, vob, cell))
        return S_OK;
    CVOBUExt* record = FindRecord(vob, cell, start, sourceSector);
    if (!record && fList)
        return S_OK;

    // Read advances the count by one after every pack, changed or not, so this is the pack's place
    // in the output.
    const uint32_t sector = fNumbers.SectorCount();
    remux::SetNavU32(Mutable(pack), nav::kPciLbn, sector);
    remux::SetNavU32(Mutable(pack), nav::kDsiLbn, sector);
    if (record) {
        record->sector = sector;
        record->startTime = start;
        record->endTime = end;
    }
    const HRESULT renumbered = fNumbers.Renumber(pack);
    if (FAILED(renumbered))
        return renumbered;
    if (!record)
        return S_OK;
    // The direction of the copy differs: here the VOB's start and end times go from the record
    // into the pack, in the other branch the seamless fields go from the pack into the record.
    if (fWriteSeamless) {
        remux::SetNavU32(Mutable(pack), kVobVideoStart, record->listStartTime);
        remux::SetNavU32(Mutable(pack), kVobVideoEnd, record->listEndTime);
        WriteCellElapsed(pack, fNumbers.Elapsed());
        ClearSyncBeforeStart(pack, sector);
    } else {
        ReadSeamlessFields(pack, *record);
    }
    record->vobId = fNumbers.NewVobId();
    record->cellId = fNumbers.NewCellId();
    // Added only after WriteCellElapsed, since a VOBU carries the time at its start. Three VOBUs
    // of 45,000 ticks in one cell get 0, 45,000 and 90,000; Renumber has set the sum to 0 when the
    // cell began.
    fNumbers.Elapsed() += record->endTime - record->startTime;
    return S_OK;
}

// Delivers whole packs only: a buffer of 5,000 bytes receives 4,096, and one smaller than a pack
// receives nothing with S_OK. At the end of the source its own result is handed on, so a caller
// has to look at the byte count too.
HRESULT CFinalProcessStream::Read(void* buffer, ULONG count, ULONG* read)
{
    if (read)
        *read = 0;
    if (!fSource)
        return E_FAIL;
    auto* bytes = static_cast<uint8_t*>(buffer);
    ULONG done = 0;
    while (count - done >= kPackBytes) {
        uint8_t* pack = bytes + done;
        ULONG got = 0;
        const HRESULT result = fSource->Read(pack, kPackBytes, &got);
        if (FAILED(result)) {
            OutputDebugString("ReadError");
            return result;
        }
        if (result != S_OK || got < kPackBytes) {
            OutputDebugString("Read EOF");
            return result;
        }
        if (HasSystemHeader(pack)) {
            const HRESULT processed = ProcessNavPack(pack);
            if (FAILED(processed))
                return processed;
        }
        fNumbers.Advance(1);
        done += kPackBytes;
        // Kept current after each pack, so that a caller still learns how many packs are good when
        // a later one fails.
        if (read)
            *read = done;
    }
    return S_OK;
}

// Pulls pack by pack through Read, so the copy is renumbered. The count is rounded up to whole
// packs: 3,000 bytes requested move 4,096. Both output values give the bytes written, including
// those of a last, partial write.
HRESULT CFinalProcessStream::CopyTo(IStream* target, _ULARGE_INTEGER count, _ULARGE_INTEGER* read,
                                    _ULARGE_INTEGER* written)
{
    uint64_t moved = 0;
    HRESULT outcome = S_OK;
    std::vector<uint8_t> pack(kPackBytes);
    while (moved < count) {
        ULONG got = 0;
        const HRESULT result = Read(pack.data(), kPackBytes, &got);
        if (FAILED(result)) {
            OutputDebugString("Error in read");
            outcome = result;
            break;
        }
        if (got == 0)
            break;
        ULONG put = 0;
        const HRESULT wrote = target->Write(pack.data(), got, &put);
        if (FAILED(wrote)) {
            OutputDebugString("Error in write");
            outcome = wrote;
            break;
        }
        moved += put;
        if (put < got) {
            OutputDebugString("disc full");
            outcome = E_FAIL;
            break;
        }
        if (result == S_FALSE)
            break;
    }
    if (read)
        *read = moved;
    if (written)
        *written = moved;
    return outcome;
}

HRESULT CFinalProcessStream::Write(const void*, ULONG, ULONG* written)
{
    if (written)
        *written = 0;
    return E_NOTIMPL;
}

// The new numbers depend on the packs having passed in order, so the position cannot be changed.
HRESULT CFinalProcessStream::Seek(_LARGE_INTEGER, DWORD, _ULARGE_INTEGER*)
{
    return E_NOTIMPL;
}

HRESULT CFinalProcessStream::SetSize(_ULARGE_INTEGER)
{
    return E_NOTIMPL;
}

HRESULT CFinalProcessStream::Commit(DWORD)
{
    return S_OK;
}

HRESULT CFinalProcessStream::Revert()
{
    return E_NOTIMPL;
}

HRESULT CFinalProcessStream::LockRegion(_ULARGE_INTEGER, _ULARGE_INTEGER, DWORD)
{
    return E_NOTIMPL;
}

HRESULT CFinalProcessStream::UnlockRegion(_ULARGE_INTEGER, _ULARGE_INTEGER, DWORD)
{
    return E_NOTIMPL;
}

HRESULT CFinalProcessStream::Stat(tagSTATSTG* record, DWORD flags)
{
    return fSource ? fSource->Stat(record, flags) : E_FAIL;
}

// The clone is one of the source, so packs read from it carry their source numbers.
HRESULT CFinalProcessStream::Clone(IStream** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    return fSource ? fSource->Clone(out) : E_FAIL;
}

// --- Copy to files ---

namespace {

// The title VOB files being written, one part after the other.
class VobPartWriter {
public:
    explicit VobPartWriter(const VobFileNames& names) : fNames(names) {}
    // Closes the open part when a copy returns early; a caller that needs the result calls Close
    // itself.
    ~VobPartWriter() { Close(); }

    HRESULT Write(const uint8_t* pack)
    {
        // A full part is closed only when another pack arrives, so a title that ends exactly at
        // the limit leaves no empty part behind.
        if (fDescriptor >= 0 && fSectorsInPart == kVobPartSectors)
            Close();
        if (fDescriptor < 0) {
            // A title set has at most nine title VOB files; a pack that would need a tenth fails.
            if (fPart == 9)
                return E_FAIL;
            ++fPart;
            fDescriptor = QlvOpen(CString(fNames.Part(fPart).c_str()), O_WRONLY | O_CREAT | O_TRUNC);
            fSectorsInPart = 0;
            if (fDescriptor < 0)
                return E_FAIL;
        }
        if (QlvWrite(fDescriptor, pack, kPackBytes) != kPackBytes)
            return E_FAIL;
        ++fSectorsInPart;
        return S_OK;
    }

    // A part that cannot be closed was not written whole.
    HRESULT Close()
    {
        if (fDescriptor < 0)
            return S_OK;
        const int closed = QlvClose(fDescriptor);
        // Forgotten before the result is judged, so a second Close, such as the destructor's, does
        // nothing.
        fDescriptor = -1;
        return closed == 0 ? S_OK : E_FAIL;
    }

private:
    VobFileNames fNames;
    int fDescriptor = -1;
    // Number of the part opened last, 0 before the first; the files themselves count from 1.
    int fPart = 0;
    uint32_t fSectorsInPart = 0;
};

CVOBUExt* RecordAtSector(CVOBUExt* list, CVOBUExt*& cursor, uint32_t sector)
{
    for (CVOBUExt* record = cursor; record; record = record->Next())
        if (record->sector == sector)
            return cursor = record;
    for (CVOBUExt* record = list; record && record != cursor; record = record->Next())
        if (record->sector == sector)
            return cursor = record;
    return nullptr;
}

}  // namespace

// With names, copies the VOBUs that have a record into the part files and renumbers them; without
// names, writes nothing and only refreshes the records' times and seamless fields. The records are
// looked up by source sector, so the list has to hold source sectors on entry.
HRESULT CopyDVDStreamToFile(IStream* source, const VobFileNames* names, CVOBUExt* list)
{
    if (!source)
        return E_POINTER;
    const bool writing = names && !names->Empty();
    VobPartWriter writer(writing ? *names : VobFileNames{});
    CPackRenumberer numbers;
    CVOBUExt* cursor = list;
    bool keeping = false;
    std::vector<uint8_t> buffer(kPackBytes);
    uint8_t* pack = buffer.data();
    for (;;) {
        const HRESULT got = ReadPack(source, pack);
        if (FAILED(got))
            return got;
        if (got != S_OK)
            break;
        if (HasSystemHeader(pack)) {
            const uint32_t sourceSector = remux::NavU32(Const(pack), nav::kPciLbn);
            CVOBUExt* record = RecordAtSector(list, cursor, sourceSector);
            // The decision holds for all packs up to the next navigation pack. Dropped packs are
            // not counted, which closes the gap: of three VOBUs of 200, 300 and 250 packs with the
            // middle one unlisted, the third starts at sector 200 instead of 500.
            keeping = record != nullptr;
            if (!record)
                continue;
            const uint32_t sector = numbers.SectorCount();
            remux::SetNavU32(Mutable(pack), nav::kPciLbn, sector);
            remux::SetNavU32(Mutable(pack), nav::kDsiLbn, sector);
            // Without files the record keeps its source sector and ids, so the list goes on
            // describing the source; the changes to the pack stay in the buffer.
            if (writing)
                record->sector = sector;
            record->startTime = remux::NavU32(Const(pack), nav::kVobuStartPtm);
            record->endTime = remux::NavU32(Const(pack), nav::kVobuEndPtm);
            if (FAILED(numbers.Renumber(pack)))
                return E_FAIL;
            ReadSeamlessFields(pack, *record);
            if (writing) {
                record->vobId = numbers.NewVobId();
                record->cellId = numbers.NewCellId();
            }
            numbers.Elapsed() += record->endTime - record->startTime;
            if (!writing) {
                // The end address counts from the navigation pack, so it equals the number of
                // packs still to come in the VOBU. With 199, the seek skips 199 packs and the
                // count grows by 200, the navigation pack included.
                const uint32_t rest = remux::NavU32(Const(pack), nav::kVobuEndAddress);
                _ULARGE_INTEGER now = 0;
                const HRESULT sought =
                    source->Seek(static_cast<int64_t>(rest) * kPackBytes, STREAM_SEEK_CUR, &now);
                if (FAILED(sought))
                    return sought;
                numbers.Advance(rest + 1);
                continue;
            }
        }
        if (!keeping || !writing)
            continue;
        if (FAILED(writer.Write(pack)))
            return E_FAIL;
        numbers.Advance(1);
    }
    // The last part is still open here, and a failure to close it is a failure of the copy.
    return writer.Close();
}

// --- Opening sources ---

namespace {

// Joins the parts into one stream and gives up the caller's references to them whether or not that
// works, leaving the vector empty. The joined stream therefore has to hold references of its own.
// Null means no parts or a failed join.
IStream* JoinParts(std::vector<IStream*>& parts)
{
    if (parts.empty())
        return nullptr;
    _TAG_MULTIFILEOPEN open;
    open.count = static_cast<int32_t>(parts.size());
    open.streams = parts.data();
    HRESULT result = S_OK;
    IStream* joined = new CMultiFileStream(&open, &result);
    for (IStream* part : parts)
        part->Release();
    parts.clear();
    if (FAILED(result)) {
        joined->Release();
        return nullptr;
    }
    return joined;
}

}  // namespace

// Opens parts from 1 upwards and stops at the first that fails: with parts 1, 2 and 4 present only
// 1 and 2 are joined. Without part 1 the result is null.
IStream* OpenVTSStream(const VobFileNames& names)
{
    std::vector<IStream*> parts;
    for (int part = 1; part <= 9; ++part) {
        HRESULT result = S_OK;
        auto* file = new CFileStream(names.Part(part).c_str(), STGM_SHARE_DENY_NONE, &result);
        if (FAILED(result)) {
            // The object exists even when its constructor reports a failure, so it still has to be
            // released.
            file->Release();
            break;
        }
        parts.push_back(file);
    }
    return JoinParts(parts);
}

IStream* OpenVTSStream(IStorage* storage, const VobFileNames& names)
{
    if (!storage)
        return nullptr;
    std::vector<IStream*> parts;
    for (int part = 1; part <= 9; ++part) {
        IStream* element = nullptr;
        if (FAILED(storage->CreateStream(names.Part(part).c_str(), 0, 0, 0, &element)) || !element)
            break;
        parts.push_back(element);
    }
    return JoinParts(parts);
}

IStream* GetDVDVTSStream(IStorage* storage, uint32_t titleSet)
{
    if (titleSet == 0 || titleSet > 99)
        ThrowBuildError(4097, L"DVDStreams", 2, 6);
    VobFileNames names{L"", static_cast<uint8_t>(titleSet)};
    // Part 1 is opened once on its own because OpenVTSStream answers a failure with null only;
    // this way the error code and the title set reach the build error.
    IStream* first = nullptr;
    const HRESULT opened =
        storage ? storage->CreateStream(names.Part(1).c_str(), 0, 0, 0, &first) : E_POINTER;
    if (FAILED(opened) || !first)
        ThrowBuildError(4098, L"DVDStreams", 2, 6, static_cast<uint32_t>(opened), 3, titleSet);
    first->Release();
    IStream* joined = OpenVTSStream(storage, names);
    if (!joined)
        ThrowBuildError(4098, L"DVDStreams", 2, 6, static_cast<uint32_t>(E_FAIL), 4);
    return joined;
}

// Presents the listed VOBUs as one continuous stream, in list order, each as a byte region of the
// source. A VOBU at sector 100 with last offset 49 becomes 102,400 bytes from position 204,800. A
// negative last offset gives an empty region, and the widening before the multiplication keeps
// positions beyond 4 GB intact.
IStream* GetDVDVOBUStream(IStream* source, const CVOBU* list)
{
    std::vector<_TAG_REGION> regions;
    for (const CVOBU* vobu = list; vobu; vobu = vobu->next)
        regions.push_back({uint64_t(vobu->sector) * kPackBytes,
                           uint64_t(std::max<int32_t>(vobu->lastSectorOffset, -1) + 1) * kPackBytes});
    _TAG_MULTIREGION description;
    description.count = static_cast<int32_t>(regions.size());
    description.regions = regions.data();
    HRESULT result = source ? S_OK : E_POINTER;
    if (!source)
        ThrowBuildError(4098, L"DVDStreams", 2, 6, static_cast<uint32_t>(result), 5);
    IStream* region = new CRegionStream(&description, source, &result);
    if (FAILED(result)) {
        region->Release();
        ThrowBuildError(4098, L"DVDStreams", 2, 6, static_cast<uint32_t>(result), 5);
    }
    return region;
}

// Lists where cells start, in sectors from the title's first cell, as an array of the count, the
// offsets and a closing 0. The caller owns it and frees it with delete[]. A title without a usable
// first cell gives {0, 0}.
uint32_t* DLCellList(const CCachedTitle& title)
{
    std::vector<uint32_t> offsets;
    if (title.pgcs && !title.pgcs->pgcs.empty() && !title.pgcs->pgcs[0]->pgc.cells.empty() &&
        title.pgcs->pgcs[0]->pgc.cells[0].firstVOBU) {
        const uint32_t base = title.pgcs->pgcs[0]->pgc.cells[0].firstVOBU->sector;
        uint32_t last = 0;
        for (const auto& srp : title.pgcs->pgcs)
            for (const CC_PBI& cell : srp->pgc.cells) {
                if (!cell.firstVOBU || cell.firstVOBU->sector <= base)
                    continue;
                const uint32_t offset = cell.firstVOBU->sector - base;
                // Keeps the offsets from falling; equal ones stay. Cells at sectors 1000, 5000,
                // 3000 and 9000 give 4000 and 8000, since 2000 lies behind 4000, and the list is
                // {2, 4000, 8000, 0}.
                if (offset >= last) {
                    offsets.push_back(offset);
                    last = offset;
                }
            }
    }
    auto* list = new uint32_t[offsets.size() + 2];
    list[0] = static_cast<uint32_t>(offsets.size());
    std::copy(offsets.begin(), offsets.end(), list + 1);
    list[offsets.size() + 1] = 0;
    return list;
}

}  // namespace dvdengine
