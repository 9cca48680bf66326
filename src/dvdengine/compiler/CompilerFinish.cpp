// Finishing each title set once its VOBs are written, and the information files of the new disc.

#include "dvdengine/compiler/Compiler.h"
#include "dvdengine/compiler/Navigation.h"
#include "dvdengine/remux/VobuList.h"

#include <algorithm>
#include <cstring>

namespace dvdengine {

namespace {

constexpr uint32_t kSingleTitleProhibited = 0x00000C00;  // title menu call and root menu call

CCompiler* AsCompiler(void* handle)
{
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
    return nullptr;
}

}  // namespace

HRESULT CCompiler::FinishVTS(uint32_t n, uint32_t ifoStart, uint32_t menuStart, uint32_t titleStart,
                             uint32_t backupStart, HRESULT writeResult)
{
    if (n == 0 || n > titleCount)
        return E_INVALIDARG;
    CCachedTitle& title = *titles[n - 1];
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
            const uint32_t offset = record->next && record->next->outputSector != UINT32_MAX
                                        ? record->next->outputSector - record->outputSector - 1
                                        : record->lastSectorOffset;
            vobu->lastSectorOffset = static_cast<int32_t>(offset);
            written = std::max(written, vobu->sector + offset + 1);
        }
    } else if (title.kind != 0 && SUCCEEDED(result)) {
        // Titles of video files need their conversion, which nothing in the engine provides.
        result = E_NOTIMPL;
    }
    if (reencodedVobus)
        FreeVOBUList(reencodedVobus);
    reencodedVobus = nullptr;
    FinishSpaceScheduler(n - 1, written);
    if (FAILED(result)) {
        if (IVideoConversion* conversion = title.conversion.load())
            conversion->Stop();
        idList = nullptr;
        idStorage.clear();
        return result;
    }

    for (auto& srp : title.pgcs->pgcs)
        srp->pgc.prohibitedOps = titleCount == 1 ? kSingleTitleProhibited : 0;
    const bool endByPGC2 = menuFile.empty() ? true : navigation1 != 0;
    uint32_t set = n, number = n;
    InsertTitle(dvd, *title.pgcs, set, number, n == titleCount ? 1 : n + 1, endByPGC2);
    dvd.SetAssets(n, false, title.vobus, &title.attributes);
    DefineDefaultPGCs(dvd, n, titleCount, stillTime, !menuFile.empty(), navigation2 != 0, navigation1 != 0);
    idList = nullptr;
    idStorage.clear();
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
    if (!buffer) {
        compiler.dvd.CreateIFO(n, nullptr, *sectors, true);
        return S_OK;
    }
    std::vector<uint8_t> bytes;
    compiler.dvd.CreateIFO(n, &bytes, *sectors, true);
    compiler.dvd.PatchLBN(n, bytes, *sectors);
    std::memcpy(buffer, bytes.data(), bytes.size());
    return S_OK;
}

}  // namespace

HRESULT CompGetIFO(void* compilation, uint32_t titleSet, uint8_t* buffer, uint32_t* sectors)
{
    CCompiler* compiler = AsCompiler(compilation);
    if (!compiler)
        return E_POINTER;
    if (titleSet == 0 || titleSet > compiler->titleCount)
        return E_INVALIDARG;
    return LayOutIFO(*compiler, titleSet, buffer, sectors);
}

HRESULT CompCreateVideoTS(void* compilation, uint8_t* buffer, uint32_t* sectors, uint32_t menuVobSectors,
                          uint32_t* backupStart)
{
    CCompiler* compiler = AsCompiler(compilation);
    if (!compiler || !sectors)
        return E_POINTER;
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
