// Caching titles and building the stream chain of each title set of a compilation.

#include "dvdengine/FileLayer.h"
#include "dvdengine/compiler/Compiler.h"
#include "dvdengine/compiler/TitleSetStreams.h"
#include "dvdengine/remux/CVobbler.h"
#include "dvdengine/remux/ShrinkEstimate.h"
#include "dvdengine/remux/VobuList.h"
#include "dvdengine/streams/CThreadStream.h"

#include <algorithm>

namespace dvdengine {

namespace {

constexpr uint32_t kCacheProgressSectors = 512;

uint64_t StatSize(IStream* stream)
{
    tagSTATSTG statistics{};
    if (stream && SUCCEEDED(stream->Stat(&statistics, STATFLAG_NONAME)))
        return statistics.cbSize;
    return 0;
}

void Release(IStream*& stream)
{
    if (stream)
        stream->Release();
    stream = nullptr;
}

}  // namespace

IStream* PrepareDVDStream(const CCachedTitle& title)
{
    return title.storage ? OpenVTSStream(title.storage, title.vobFiles) : OpenVTSStream(title.vobFiles);
}

HRESULT CacheTitle(void* dvd, uint32_t titleNumber, const wchar_t* folder, uint8_t titleSetInNames, bool scan,
                   void** cached, IDVDBuild_Progress* progress)
{
    auto* handle = static_cast<DVDHandle*>(dvd);
    if (!handle || !cached)
        return E_POINTER;
    *cached = nullptr;
    uint32_t inSet = 0;
    const uint32_t titleSet = handle->dvd.GetVTS(titleNumber, &inSet);
    CDVDATR attributes;
    auto pgcs = handle->dvd.ExtractTitle(titleNumber, attributes, true, 0);
    // A title number without chains names nothing to copy.
    if (!pgcs || titleSet == 0)
        return E_INVALIDARG;

    const bool copying = folder && *folder;
    // A copy into the source's own folder would write over the files it reads.
    tagSTATSTG source{};
    if (copying && SUCCEEDED(handle->storage->Stat(&source, STATFLAG_DEFAULT)) && source.pwcsName &&
        SameItem(CString(folder), CString(source.pwcsName)))
        return E_INVALIDARG;

    auto* title = new CCachedTitle;
    title->pgcs = std::move(pgcs);
    title->attributes = attributes;
    title->vobus = handle->dvd.GetTitleVobuList(title->pgcs.get(), titleNumber, *title->vobuNodes);
    title->sourceTitle = static_cast<uint8_t>(titleNumber);
    title->sourceTitleSet = static_cast<uint8_t>(titleSet);
    title->vobFiles =
        copying ? VobFileNames{folder, titleSetInNames} : VobFileNames{L"", static_cast<uint8_t>(titleSet)};
    if (!copying) {
        handle->storage->AddRef();
        title->storage = handle->storage;
    }
    title->readThrough = copying || scan;
    if (!title->vobus) {
        title->Release();
        return E_FAIL;
    }

    HRESULT result = S_OK;
    if (copying || scan) {
        IStream* source = nullptr;
        IStream* region = nullptr;
        IStream* counted = nullptr;
        try {
            source = GetDVDVTSStream(handle->storage, titleSet);
            region = GetDVDVOBUStream(source, title->vobus);
            IStream* read = region;
            if (progress) {
                progress->SetBitmap(nullptr);
                const uint64_t size = StatSize(region);
                counted = new CProgressStream(region, progress, size, kCacheProgressSectors);
                read = counted;
                if (size != 0) {
                    progress->SetSteps(1, nullptr, 0);
                    progress->SetStepInfo(0, static_cast<int32_t>(size >> 20), nullptr, 0);
                    progress->SetCurrentStep(0);
                    progress->SetCurrent(0);
                }
            }
            result = CopyDVDStreamToFile(read, copying ? &title->vobFiles : nullptr, title->vobus);
        } catch (...) {
            Release(counted);
            Release(region);
            Release(source);
            title->Release();
            throw;
        }
        Release(counted);
        Release(region);
        Release(source);
    }
    if (FAILED(result)) {
        title->Release();
        return result;
    }
    *cached = title;
    return S_OK;
}

namespace {

// How far the title's chosen streams shrink, from a sample of its VOBUs re-muxed beforehand: a title
// of few VOBUs gives the control too few steps to find its way from a guess, and titles differ widely
// in how far they shrink. The estimate stays unmeasured when the title cannot be read, for the copy
// itself to report why; a stop asked for through the progress ends it with E_ABORT. `budget` and
// `strongest` are the estimate's: the least the title can be given, and whether its share goes by how
// small it can become.
HRESULT MeasureTitle(CCachedTitle& title, IDVDBuild_Progress* progress, uint64_t budget, bool strongest)
{
    title.shrink = ShrinkEstimate{};
    TComPtr<IStream> source(PrepareDVDStream(title));
    if (!source)
        return S_OK;
    // No read-ahead: the estimate seeks to the few VOBUs it measures.
    TComPtr<IStream> region(GetDVDVOBUStream(source.Get(), title.vobus));
    if (!region)
        return S_OK;
    const HRESULT result = EstimateShrink(
        region.Get(), title.audioMask, title.subpictureMask, title.shrink,
        [progress] { return progress == nullptr || progress->SetCurrent(0); }, title.audioPackIds, budget,
        strongest);
    if (result == E_ABORT)
        return result;
    if (FAILED(result))
        title.shrink = ShrinkEstimate{};
    return S_OK;
}

}  // namespace

HRESULT CCompiler::MeasureTitles(uint32_t target, IDVDBuild_Progress* progress)
{
    ReserveFor(target);
    const uint64_t needed = NeededSectors();
    if (needed <= target || (asIsTarget != 0 && AsIsSectors() <= asIsTarget))
        return S_OK;
    const auto measurable = [](const CCachedTitle& title) {
        return title.kind == 0 && title.compressible && !title.written && title.pgcs && title.vobus;
    };
    // When every title that may shrink is measured, the scheduler shares the room above their smallest
    // sizes, and the titles give up together what the compilation is over the target: none gets less
    // than its size less all of that, and its measure may stop at the first index that fits so much.
    // A title the scheduler cuts by rates instead has no such floor.
    uint32_t compressible = 0;
    bool allMeasurable = true;
    for (uint32_t i = 0; i < titleCount; ++i)
        if (titles[i]->compressible) {
            ++compressible;
            allMeasurable = allMeasurable && measurable(*titles[i]);
        }
    const uint64_t over = needed - target;
    const bool strongest = compressible > 1;
    for (uint32_t i = 0; i < titleCount; ++i) {
        CCachedTitle& title = *titles[i];
        const uint64_t budget = allMeasurable ? BudgetAfter(int64_t(title.size), int64_t(over)) : 0;
        if (measurable(title))
            if (const HRESULT result = MeasureTitle(title, progress, budget, strongest); result == E_ABORT)
                return result;
    }
    return S_OK;
}

HRESULT CCompiler::GetVTSStream(uint32_t n, IDVDBuild_Progress* progress, IStream** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (n == 0 || n > titleCount)
        return E_INVALIDARG;
    ReleaseStreamChain();
    CCachedTitle& title = *titles[n - 1];
    if (title.kind != 0) {
        IVideoConversion* conversion = title.conversion.load();
        sourceStream = conversion ? conversion->Stream() : nullptr;
        // Nothing in the engine converts video files: without a conversion there is no MPEG source.
        if (!sourceStream)
            return E_NOTIMPL;
        // The progress is read through on the re-quantiser's own thread, as for a title of VOBs, so
        // that the re-quantiser can ask it for the stop while a rate-control step waits for its workers.
        readAheadStream = new CThreadStream(sourceStream);
        auto* const counted = new CProgressStream(readAheadStream, progress, StatSize(readAheadStream));
        progressStream = counted;
        reencodeStream = CopyDVDStream2(progressStream, 0, title.size, title.scheduledSize, title.angleMask,
                                        title.audioMask, title.subpictureMask, 0, nullptr, &reencodedVobus);
        if (auto* vobbler = dynamic_cast<CVobbler*>(reencodeStream))
            vobbler->SetStopProbe([counted] { return !counted->StillWanted(); });
        reencodeStream->AddRef();
        *out = reencodeStream;
        return S_OK;
    }
    if (!title.pgcs || !title.vobus)
        return E_FAIL;
    idList = title.pgcs->GetIdList(idStorage);
    sourceStream = PrepareDVDStream(title);
    if (!sourceStream)
        return E_FAIL;
    regionStream = GetDVDVOBUStream(sourceStream, title.vobus);
    readAheadStream = new CThreadStream(regionStream);
    scanStream = new CNavPckScanStream(readAheadStream, title.vobus, !title.readThrough);
    auto* const counted = new CProgressStream(scanStream, progress, StatSize(scanStream));
    progressStream = counted;
    // A title whose chosen streams already fit its budget is copied without shrinking.
    const bool fitsWhole = title.shrink.Measured() && title.scheduledSize >= title.WholeSize();
    const uint32_t budget = fitsWhole ? std::max(title.size, title.scheduledSize) : title.scheduledSize;
    reencodeStream = CopyDVDStream2(progressStream, 0, title.size, budget, title.angleMask, title.audioMask,
                                    title.subpictureMask, 0, nullptr, &reencodedVobus);
    if (auto* vobbler = dynamic_cast<CVobbler*>(reencodeStream)) {
        // The chosen streams are told apart by their packs' ids, not by the low bits of the ids alone.
        vobbler->SetAudioStreamIds(title.audioPackIds);
        // The vobbler reads through the progress stream on its own thread, which is where it asks.
        vobbler->SetStopProbe([counted] { return !counted->StillWanted(); });
        if (budget < title.size) {
            // Measured only now, for this budget alone: the later plans share no room by it.
            if (!title.shrink.Measured() && MeasureTitle(title, progress, budget, false) == E_ABORT) {
                ReleaseStreamChain();
                return E_ABORT;
            }
            vobbler->UseShrinkEstimate(title.shrink);
        }
    }
    finalStream = new CFinalProcessStream(reencodeStream, title.vobus, idList, true);
    finalStream->AddRef();
    *out = finalStream;
    return S_OK;
}

IStream* CompGetVTSStream(void* compilation, IDVDBuild_Progress* progress, uint32_t titleSet)
{
    auto* compiler = static_cast<CCompiler*>(compilation);
    IStream* stream = nullptr;
    if (!compiler || FAILED(compiler->GetVTSStream(titleSet, progress, &stream)))
        return nullptr;
    return stream;
}

CVobbler* CompGetVobblerStream(void* compilation)
{
    auto* compiler = static_cast<CCompiler*>(compilation);
    return compiler ? dynamic_cast<CVobbler*>(compiler->reencodeStream) : nullptr;
}

HRESULT CompDLGetCellList(void* compilation, uint32_t titleSet, uint32_t** list)
{
    auto* compiler = static_cast<CCompiler*>(compilation);
    if (!compiler || !list)
        return E_POINTER;
    if (titleSet == 0 || titleSet > compiler->titleCount)
        return E_INVALIDARG;
    const CCachedTitle& title = *compiler->titles[titleSet - 1];
    if (title.kind == 0) {
        *list = DLCellList(title);
        return S_OK;
    }
    // Video files: one estimated cell every 300 seconds at 8,448,000 bits per second.
    const uint32_t steps = title.playTime / 27000000;
    *list = new uint32_t[steps + 3];
    (*list)[0] = steps + 1;
    for (uint32_t i = 0; i <= steps; ++i)
        (*list)[i + 1] = static_cast<uint32_t>(uint64_t(i) * 316800000 / 2048);
    (*list)[steps + 2] = 0;
    return S_OK;
}

HRESULT GetGraphItems(void* cached, IStream** stream, uint32_t** table)
{
    auto* title = static_cast<CCachedTitle*>(cached);
    if (!stream)
        return E_POINTER;
    *stream = nullptr;
    if (table)
        *table = nullptr;
    if (!title || !title->vobus || !title->pgcs || title->pgcs->pgcs.empty())
        return E_FAIL;
    if (table) {
        const auto& cells = title->pgcs->pgcs[0]->pgc.cells;
        auto* entries = new uint32_t[1 + 4 * cells.size()];
        uint32_t written = 0, time = 0, start = 0, end = 0, angles = 0;
        for (const CC_PBI& cell : cells) {
            if (!cell.firstVOBU || !cell.lastVOBU)
                continue;
            const uint32_t s = cell.firstVOBU->sector;
            const uint32_t e =
                cell.lastVOBU->sector + static_cast<uint32_t>(cell.lastVOBU->lastSectorOffset) + 1;
            bool write = false;
            if (cell.blockMode == 0 || cell.blockMode == 1) {
                angles = 1;
                time += cell.time.Ticks();
                start = s;
                end = e;
                write = cell.blockMode == 0;
            } else {
                ++angles;
                start = std::min(start, s);
                end = std::max(end, e);
                write = cell.blockMode == 3;
            }
            if (!write)
                continue;
            uint32_t* entry = entries + 1 + 4 * written++;
            entry[0] = angles << 24 | uint32_t(cell.firstVOBU->vobId) << 8 | cell.firstVOBU->cellId;
            entry[1] = time;
            entry[2] = start;
            entry[3] = end;
        }
        entries[0] = written;
        *table = entries;
    }
    IStream* vobs = PrepareDVDStream(*title);
    if (!vobs) {
        if (table) {
            delete[] * table;
            *table = nullptr;
        }
        return E_FAIL;
    }
    try {
        *stream = GetDVDVOBUStream(vobs, title->vobus);
    } catch (...) {
        vobs->Release();
        if (table) {
            delete[] * table;
            *table = nullptr;
        }
        throw;
    }
    vobs->Release();
    return S_OK;
}

}  // namespace dvdengine
