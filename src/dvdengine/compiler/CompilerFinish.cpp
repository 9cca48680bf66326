// Finishing each title set once its VOBs are written, and the information files of the new disc.

#include "dvdengine/compiler/Compiler.h"
#include "dvdengine/compiler/Navigation.h"
#include "dvdengine/remux/VobuList.h"

#include <memory>

#include <algorithm>
#include <cstring>

namespace dvdengine {

namespace {

constexpr uint32_t kSingleTitleProhibited = 0x00000C00;  // title menu call and root menu call

CCompiler* AsCompiler(void* handle)
{
    // Handles are plain CCompiler pointers, so a null handle stays null and the caller checks the
    // result.
    return static_cast<CCompiler*>(handle);
}

// The re-encoder's record that starts at `sector`: the one after the last found first, else any.
_TAG_VOBULIST* RecordAt(_TAG_VOBULIST* head, _TAG_VOBULIST*& last, uint32_t sector)
{
    if (last && last->next && last->next->outputSector == sector)
        return last = last->next;
    for (_TAG_VOBULIST* record = head; record; record = record->next)
        if (record->outputSector == sector)
            return last = record;
    // A miss leaves `last` where it was.
    return nullptr;
}

// A video-file title's VOBUs from the re-encoder's records (all but the closing one), its single
// program chain of one cell per run of equal ids, and its attributes. Returns the sectors written.
uint32_t BuildVideoFileTitle(CCachedTitle& title, const _TAG_VOBULIST* records)
{
    // The list is cleared before its allocator is replaced, because the nodes live in the
    // allocator and go with it.
    title.vobus = nullptr;
    title.vobuNodes = std::make_unique<BulkAlloc>();
    uint32_t written = 0;
    // Each record needs its successor to know where it ends, so the last one only closes the list.
    // Records at output sectors 0, 120 and 300 make two VOBUs, at 0 with last offset 119 and at
    // 120 with last offset 179, and the result is 300.
    for (const _TAG_VOBULIST* record = records; record && record->next; record = record->next) {
        // Stops at the first record without an output sector or without a growing one; otherwise
        // the subtraction below would wrap around.
        if (record->outputSector == UINT32_MAX || record->next->outputSector == UINT32_MAX ||
            record->next->outputSector <= record->outputSector)
            break;
        CVOBUExt* vobu = title.AppendVOBU();
        vobu->sector = record->outputSector;
        vobu->lastSectorOffset = static_cast<int32_t>(record->next->outputSector - record->outputSector - 1);
        vobu->vobId = record->vobId;
        vobu->cellId = record->cellId;
        vobu->startTime = record->startTime;
        vobu->endTime = record->endTime;
        written = record->next->outputSector;
    }

    // 3600 ticks of the 90 kHz clock are 25 frames a second. Any other duration is taken as not
    // PAL, and any aspect code but 36 as 16:9.
    const bool pal = title.frameDuration == 3600;
    const bool fourThree = title.aspectCode == 36;
    CDVDATR& attributes = title.attributes;
    attributes = CDVDATR{};
    attributes.codingMode = 1;
    attributes.standard = pal ? 1 : 0;
    attributes.aspect = fourThree ? 0 : 3;
    attributes.displayProhibit = fourThree ? 3 : 2;
    attributes.audioCount = 1;
    attributes.audio[0].codingMode = 0;
    attributes.audio[0].SetChannels(2);
    attributes.audio[0].quantization = 3;

    title.pgcs = std::make_unique<CPGCI_LU>();
    CPGCI_SRP* srp = CreatePGC(*title.pgcs, pal, 0, 0, 0);
    srp->entry = true;
    srp->titleNumber = 1;
    CPGCI& pgc = srp->pgc;
    // Chroma 0x80 is neutral, so all palette entries become the same light grey.
    pgc.paletteY.fill(0xC0);
    pgc.paletteCr.fill(0x80);
    pgc.paletteCb.fill(0x80);
    // The top bit marks the stream as present: the chain offers audio stream 0 and no sub-picture
    // there.
    pgc.audioControl[0] = 0x8000;
    pgc.subpictureControl[0] = 0;
    // One cell per run of neighbouring VOBUs with the same VOB and cell id: ids 1/1, 1/1, 1/2 give
    // a cell of two VOBUs and a cell of one. The same pair coming back after another begins a new
    // cell.
    for (CVOBUExt* first = title.vobus; first;) {
        CVOBUExt* last = first;
        while (last->Next() && last->Next()->vobId == first->vobId && last->Next()->cellId == first->cellId)
            last = last->Next();
        CC_PBI cell;
        cell.firstVOBU = first;
        cell.lastVOBU = last;
        cell.vobId = first->vobId;
        cell.cellId = first->cellId;
        // Each cell is its own program and chapter. The program number is a byte and stops at 255
        // while the chapter goes on: cell 300 has program 255 and chapter 300.
        cell.program = static_cast<uint8_t>(std::min<size_t>(pgc.cells.size() + 1, 255));
        cell.chapter = static_cast<uint16_t>(pgc.cells.size() + 1);
        cell.time.fps25 = pal;
        cell.seamless = true;
        pgc.cells.push_back(cell);
        first = last->Next();
    }
    pgc.programs = static_cast<uint8_t>(std::min<size_t>(pgc.cells.size(), 255));
    return written;
}

}  // namespace

HRESULT CCompiler::FinishVTS(uint32_t n, uint32_t ifoStart, uint32_t menuStart, uint32_t titleStart,
                             uint32_t backupStart, HRESULT writeResult)
{
    if (n == 0 || n > titleCount)
        return E_INVALIDARG;
    CCachedTitle& title = *titles[n - 1];
    // The chain is released before the result is looked at, so a failed write lets go of it as
    // well. Nulling each pointer lets ReleaseStreamChain run later without a second release.
    for (IStream** stream : {&finalStream, &reencodeStream, &progressStream, &scanStream, &regionStream,
                             &readAheadStream, &sourceStream}) {
        if (*stream)
            (*stream)->Release();
        *stream = nullptr;
    }

    uint32_t written = 0;
    HRESULT result = writeResult;
    if (title.kind == 0 && SUCCEEDED(result)) {
        _TAG_VOBULIST* last = nullptr;
        for (CVOBUExt* vobu = title.vobus; vobu; vobu = vobu->Next()) {
            _TAG_VOBULIST* record = RecordAt(reencodedVobus, last, vobu->sector);
            // Every VOBU the title kept must have come out of the re-encoder.
            if (!record || record->outputSector == UINT32_MAX) {
                result = E_FAIL;
                break;
            }
            vobu->sector = record->outputSector;
            vobu->startTime = record->startTime;
            vobu->endTime = record->endTime;
            // A VOBU reaches up to the next record's output sector; only where there is none does
            // the record's own last offset count.
            const uint32_t offset = record->next && record->next->outputSector != UINT32_MAX
                                        ? record->next->outputSector - record->outputSector - 1
                                        : record->lastSectorOffset;
            vobu->lastSectorOffset = static_cast<int32_t>(offset);
            // One past the highest sector used: a VOBU at 500 with last offset 99 makes it at
            // least 600.
            written = std::max(written, vobu->sector + offset + 1);
        }
    } else if (title.kind != 0 && SUCCEEDED(result)) {
        written = BuildVideoFileTitle(title, reencodedVobus);
        // A conversion that gave no usable VOBU fails the title set instead of putting an empty
        // title on the disc.
        if (!title.vobus)
            result = E_FAIL;
    }
    // The records may go only now, since both branches above read them.
    if (reencodedVobus)
        FreeVOBUList(reencodedVobus);
    reencodedVobus = nullptr;
    // Runs on failure too, with the sectors counted so far. The scheduler counts titles from 0.
    FinishSpaceScheduler(n - 1, written);
    // A failed title set ends here, before any of its chains enters the new disc.
    if (FAILED(result)) {
        if (IVideoConversion* conversion = title.conversion.load())
            conversion->Stop();
        idList = nullptr;
        idStorage.clear();
        return result;
    }

    // Set on every chain, replacing whatever mask the source had: the menu calls are barred when
    // the disc has one title and allowed again otherwise.
    for (auto& srp : title.pgcs->pgcs)
        srp->pgc.prohibitedOps = titleCount == 1 ? kSingleTitleProhibited : 0;
    const bool endByPGC2 = menuFile.empty() ? true : navigation1 != 0;
    uint32_t set = n, number = n;
    // The last title is followed by the first: of three titles, 1 leads to 2, 2 to 3 and 3 to 1.
    // Without a menu `endByPGC2` is true whatever navigation1 says.
    InsertTitle(dvd, *title.pgcs, set, number, n == titleCount ? 1 : n + 1, endByPGC2);
    dvd.SetAssets(n, false, title.vobus, &title.attributes);
    DefineDefaultPGCs(dvd, n, titleCount, stillTime, !menuFile.empty(), navigation2 != 0, navigation1 != 0);
    // idList points into idStorage, so it is dropped before the storage is emptied.
    idList = nullptr;
    idStorage.clear();
    // An ifoStart of 0 leaves the title set unplaced, for CompPlaceVTS to do later. Sizes are the
    // gaps between starts: title VOBs at 1,020 and the backup at 51,020 give 50,000 sectors, and a
    // start of 0 means no such files.
    if (ifoStart != 0)
        dvd.UpdateLBN(n, ifoStart, menuStart, menuStart ? titleStart - menuStart : 0, titleStart,
                      titleStart ? backupStart - titleStart : 0, backupStart);
    return S_OK;
}

HRESULT CompFinishVTS(void* compilation, uint32_t titleSet, uint32_t ifoStart, uint32_t menuStart,
                      uint32_t titleStart, uint32_t backupStart, HRESULT writeResult)
{
    CCompiler* compiler = AsCompiler(compilation);
    if (!compiler)
        return E_POINTER;
    // Called even when the write failed, so that the streams and records are released; the
    // caller's own error code then wins over the one from here.
    const HRESULT finished =
        compiler->FinishVTS(titleSet, ifoStart, menuStart, titleStart, backupStart, writeResult);
    return FAILED(writeResult) ? writeResult : finished;
}

namespace {

// Sizes (no buffer) or builds and places (a buffer of `*sectors` sectors) the IFO of a domain.
HRESULT LayOutIFO(CCompiler& compiler, uint32_t n, uint8_t* buffer, uint32_t* sectors)
{
    if (!sectors)
        return E_POINTER;
    // Sizing needs no placement, but the building pass writes the placed sectors into the bytes,
    // so UpdateLBN must have run for the domain before it.
    if (!buffer) {
        compiler.dvd.CreateIFO(n, nullptr, *sectors, true);
        return S_OK;
    }
    std::vector<uint8_t> bytes;
    compiler.dvd.CreateIFO(n, &bytes, *sectors, true);
    compiler.dvd.PatchLBN(n, bytes, *sectors);
    // The whole IFO is copied without looking at the buffer's size; the caller allocates it from
    // the sectors of an earlier sizing call.
    std::memcpy(buffer, bytes.data(), bytes.size());
    return S_OK;
}

}  // namespace

HRESULT CompGetIFO(void* compilation, uint32_t titleSet, uint8_t* buffer, uint32_t* sectors)
{
    CCompiler* compiler = AsCompiler(compilation);
    if (!compiler)
        return E_POINTER;
    // Domain 0 is the video manager, which CompCreateVideoTS lays out, so it is refused here.
    if (titleSet == 0 || titleSet > compiler->titleCount)
        return E_INVALIDARG;
    return LayOutIFO(*compiler, titleSet, buffer, sectors);
}

HRESULT CompPlaceVTS(void* compilation, uint32_t titleSet, uint32_t ifoStart, uint32_t titleSectors,
                     uint32_t* ifoSectors)
{
    CCompiler* compiler = AsCompiler(compilation);
    if (!compiler || !ifoSectors)
        return E_POINTER;
    if (titleSet == 0 || titleSet > compiler->titleCount)
        return E_INVALIDARG;
    // The IFO's size does not depend on where it lies.
    if (const HRESULT sized = LayOutIFO(*compiler, titleSet, nullptr, ifoSectors); FAILED(sized))
        return sized;
    // With ifoStart 0, an IFO of 20 sectors and 50,000 title sectors, the title VOBs begin at 20
    // and the backup at 50,020, and the next title set can begin at 50,040. Menu start and size
    // are 0.
    const uint32_t titleStart = ifoStart + *ifoSectors;
    compiler->dvd.UpdateLBN(titleSet, ifoStart, 0, 0, titleStart, titleSectors, titleStart + titleSectors);
    return S_OK;
}

HRESULT CompPlaceTitleSetsFrom(void* compilation, uint32_t sector)
{
    CCompiler* compiler = AsCompiler(compilation);
    if (!compiler)
        return E_POINTER;
    if (compiler->titleCount == 0)
        return S_OK;
    auto& placement = compiler->dvd.placement;
    // Title set 1 lies first, so nothing moves below `sector`.
    const int64_t shift = int64_t{sector} - placement[1].ifoStart;
    const auto moved = [shift](uint32_t start) { return static_cast<uint32_t>(int64_t{start} + shift); };
    for (uint32_t n = 1; n <= compiler->titleCount && n < placement.size(); ++n) {
        CDVD::Placement& place = placement[n];
        place.ifoStart = moved(place.ifoStart);
        // Without a menu the start stays as it is, since 0 there means none.
        if (place.menuSize != 0)
            place.menuStart = moved(place.menuStart);
        place.titleStart = moved(place.titleStart);
        place.backupStart = moved(place.backupStart);
    }
    return S_OK;
}

HRESULT CompCreateVideoTS(void* compilation, uint8_t* buffer, uint32_t* sectors, uint32_t menuVobSectors,
                          uint32_t* backupStart)
{
    CCompiler* compiler = AsCompiler(compilation);
    if (!compiler || !sectors)
        return E_POINTER;
    // The second call uses the placement the first one stored and ignores menuVobSectors and
    // backupStart. Title sets must be in their final place by now, as their sectors go into these
    // bytes.
    if (buffer)
        return LayOutIFO(*compiler, 0, buffer, sectors);
    const HRESULT sized = LayOutIFO(*compiler, 0, nullptr, sectors);
    if (FAILED(sized))
        return sized;
    const uint32_t v = compiler->videoTSStart, ifo = *sectors, m = menuVobSectors;
    // The backup never shares a 16-sector block with the IFO.
    const uint32_t backup = v + ifo + m + (m <= 15 ? 16 : 0);
    compiler->dvd.UpdateLBN(0, v, m ? v + ifo : 0, m, 0, 0, backup);
    if (backupStart)
        *backupStart = backup;
    return S_OK;
}

}  // namespace dvdengine
