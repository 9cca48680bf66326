#pragma once
// The streams that produce a title set's VOBs: progress counting, navigation-pack scanning and the
// final renumbering of VOB and cell ids and sectors; and the copy of a title's packs into files.

#include "dvdengine/compiler/CompilerRecords.h"
#include "dvdengine/streams/CWrappedStream.h"

#include <array>
#include <vector>

namespace dvdengine {

constexpr uint32_t kPackBytes = 2048;
// Sectors of a VOB file before the next part begins.
constexpr uint32_t kVobPartSectors = 0x7FFFF;

// Gives the packs of a title new VOB ids (1, 2, ... in order of first appearance) and cell ids (1, 2,
// ... within each VOB) and their sectors in the new title set.
class CPackRenumberer {
public:
    uint32_t SectorCount() const { return fSectors; }
    void Advance(uint32_t sectors) { fSectors += sectors; }
    // The new ids of a navigation pack's source ids; E_FAIL when a VOB id went out of the ten
    // remembered or a cell id went backwards within its VOB. Writes them into the DSI.
    HRESULT Renumber(uint8_t* pack);
    uint32_t& Elapsed() { return fSlots[fSlot].elapsed; }
    uint16_t NewVobId() const { return fSlots[fSlot].newVob; }
    uint8_t NewCellId() const { return fCurrentCell[fSlots[fSlot].newVob]; }

private:
    struct Slot {
        uint16_t sourceVob = 0;
        uint16_t newVob = 0;
        uint32_t elapsed = 0;
    };
    uint32_t fSectors = 0;
    std::array<Slot, 10> fSlots{};
    size_t fSlotsUsed = 0;
    size_t fSlot = 0;
    std::vector<uint8_t> fLastSourceCell = std::vector<uint8_t>(65536, 0);
    std::vector<uint8_t> fCurrentCell = std::vector<uint8_t>(65536, 0);
    uint16_t fLastNewVob = 0;
    uint16_t fHighestSourceVob = 0;
};

// Reads the seamless-playback fields of a navigation pack into a VOBU record.
void ReadSeamlessFields(const uint8_t* pack, CVOBUExt& record);

// Counts the bytes that pass, tells the progress every `granularity` sectors, and stops every read and
// write with E_ABORT once the progress answers that the user asked to stop.
class CProgressStream : public CWrappedStream {
public:
    CProgressStream(IStream* inner, IDVDBuild_Progress* progress, uint64_t size, uint32_t granularity = 512);
    HRESULT Read(void* buffer, ULONG count, ULONG* read) override;
    HRESULT Write(const void* buffer, ULONG count, ULONG* written) override;
    HRESULT Seek(_LARGE_INTEGER offset, DWORD origin, _ULARGE_INTEGER* position) override;
    HRESULT SetSize(_ULARGE_INTEGER size) override;
    // Asks the progress again, at the count it has, whether the job goes on; false once stopped. On the
    // thread that reads through this stream.
    bool StillWanted();

private:
    HRESULT Moved(ULONG bytes, ULONG* out);

    IDVDBuild_Progress* fProgress = nullptr;
    uint64_t fSize = 0;
    uint64_t fPosition = 0;
    uint32_t fGranularity = 512;
    int64_t fLastUnit = -1;
    bool fStopped = false;
};

// Updates the VOBU records, in stream order, from the navigation packs that pass.
class CNavPckScanStream : public CWrappedStream {
public:
    CNavPckScanStream(IStream* inner, CVOBUExt* list, bool readSeamless);
    HRESULT Read(void* buffer, ULONG count, ULONG* read) override;

private:
    CVOBUExt* fCursor = nullptr;
    bool fReadSeamless = false;
    uint64_t fPosition = 0;
};

// The last stream of a title set's chain: every navigation pack gets its sector in the new title set,
// new VOB and cell ids, elapsed times and (with write-seamless) its seamless fields from its record.
class CFinalProcessStream : public TComObject<IStream, IID_IStream> {
public:
    // Takes a reference to `source`; the lists stay the caller's.
    CFinalProcessStream(IStream* source, CVOBUExt* list, const CVOBU* idList, bool writeSeamless);
    DVDENGINE_ISTREAM_OPERATIONS;

private:
    ~CFinalProcessStream() override;
    HRESULT ProcessNavPack(uint8_t* pack);
    CVOBUExt* FindRecord(uint16_t vob, uint8_t cell, uint32_t startTime, uint32_t sector);

    IStream* fSource = nullptr;
    CVOBUExt* fList = nullptr;
    CVOBUExt* fCursor = nullptr;
    const CVOBU* fIdList = nullptr;
    bool fWriteSeamless = false;
    CPackRenumberer fNumbers;
};

// Copies a title's packs (from its first navigation pack on) into VTS_nn_1.VOB and following files of
// `names`, renumbered; without names only scans the navigation packs into the records.
HRESULT CopyDVDStreamToFile(IStream* source, const VobFileNames* names, CVOBUExt* list);

// The title VOBs named by `names` (parts 1 to 9, as many as open; the first must) as one stream, from
// files or from the storage's elements; null when the first does not open.
IStream* OpenVTSStream(const VobFileNames& names);
IStream* OpenVTSStream(IStorage* storage, const VobFileNames& names);
// The title VOBs of title set `titleSet` of a DVD storage; throws CDVDBuildError 4097 or 4098.
IStream* GetDVDVTSStream(IStorage* storage, uint32_t titleSet);
// Only the list's VOBUs of the stream, each from sector × 2,048 for its sectors; throws 4098.
IStream* GetDVDVOBUStream(IStream* source, const CVOBU* list);

// The cell starts of a DVD title relative to its first cell, for dual-layer placement: a list made with
// new[], holding the count, the offsets and a final 0.
uint32_t* DLCellList(const CCachedTitle& title);

}  // namespace dvdengine
