#include "dvdcopy/CDvdTranscode.h"

#include "core/GivenUpFailure.h"
#include "core/Log.h"
#include "dvdengine/FileLayer.h"
#include "dvdengine/compiler/Compiler.h"
#include "dvdengine/compiler/TitleSetStreams.h"
#include "dvdengine/remux/RemuxResults.h"
#include "dvdengine/streams/CFileStream.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

namespace dvdcopy {

// Written in the copy engine's terms: its results, strings and stream records.
using namespace dvdengine;

namespace {

constexpr uint32_t kSector = 2048;
// What the file layer reports for a write on a full volume.
constexpr HRESULT kNoSpaceLeft = -ENOSPC;

CString SetFileName(uint32_t titleSet, int part)
{
    CString name;
    name.Format("VTS_%02u_%d", titleSet, part);
    return name;
}

// The sectors a file takes, rounded up; 0 for anything but a file.
uint64_t FileSectors(const CString& path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return 0;
    return (static_cast<uint64_t>(status.st_size) + kSector - 1) / kSector;
}

// The sectors the VIDEO_TS folder's files take.
uint64_t FolderSectors(const CString& folder)
{
    uint64_t sectors = 0;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return 0;
    while (const dirent* entry = readdir(dir))
        sectors += FileSectors(folder + "/" + entry->d_name);
    closedir(dir);
    return sectors;
}

// What title set `n` may take, in sectors: the budget it aims at and the limit it must end within.
struct SetBudget {
    uint32_t aim = 0;
    uint32_t limit = 0;
};

// Budgets only ever shrink, and the scheduler's cuts leave the plan below `target` by up to a
// sixteenth of a title; what a set writes below its budget is lost the same way. That room, with the
// written sets at their sizes and the later ones at their budgets, is handed to title set `n`: it aims
// at its budget plus its share of the room by budget among the sets still to shrink, and may end past
// that by the rest of the room, which the later sets do not need.
SetBudget WidenBudget(CCompiler& compiler, uint32_t n, uint32_t target)
{
    CCachedTitle& title = *compiler.titles[n - 1];
    SetBudget budget{title.scheduledSize, title.scheduledSize};
    const uint64_t needed = compiler.NeededSectors();
    // A title held at its floor aims at it, and may end past it by what the whole target leaves.
    if (compiler.atFloor) {
        const uint64_t room = compiler.asIsTarget > needed ? compiler.asIsTarget - needed : 0;
        budget.limit = static_cast<uint32_t>(std::min<uint64_t>(UINT32_MAX, title.scheduledSize + room));
        return budget;
    }
    if (title.written || title.scheduledSize >= title.size || needed >= target)
        return budget;
    const uint64_t room = target - needed;
    uint64_t growing = 0;
    for (uint32_t i = n - 1; i < compiler.titleCount; ++i) {
        const CCachedTitle& later = *compiler.titles[i];
        if (!later.written && later.scheduledSize < later.size)
            growing += later.scheduledSize;
    }
    const uint64_t share = growing == 0 ? room : room * title.scheduledSize / growing;
    budget.aim = static_cast<uint32_t>(std::min<uint64_t>(title.size, title.scheduledSize + share));
    budget.limit = static_cast<uint32_t>(std::min<uint64_t>(UINT32_MAX, title.scheduledSize + room));
    title.scheduledSize = budget.aim;
    return budget;
}

// The least target that holds the measured titles at their floors, the very size below which a plan is
// refused, and never more than what holds the titles as they are.
int64_t SmallestTarget(const CCompiler& compiler)
{
    return static_cast<int64_t>(
        std::min({compiler.floorNeeded, compiler.AsIsSectors(), uint64_t{INT64_MAX}}));
}

// The first title of the compilation that gives nothing up because its video is not 4:2:0: the words
// that say so, or empty.
CString TitleNotDvdVideo(CCompiler& compiler)
{
    for (uint32_t i = 0; i < compiler.titleCount; ++i) {
        CCachedTitle& title = *compiler.titles[i];
        if (title.kind != 0 || !title.compressible || !title.shrink.Measured() ||
            title.shrink.Reachable() < title.WholeSize())
            continue;
        TComPtr<IStream> source(PrepareDVDStream(title));
        TComPtr<IStream> region(source ? GetDVDVOBUStream(source.Get(), title.vobus) : nullptr);
        if (region && VideoIsNot420(region.Get())) {
            CString text;
            text.Format("Title %u of the copy: its video is not 4:2:0, and so cannot shrink", i + 1);
            return text;
        }
    }
    return CString();
}

}  // namespace

void CProgress::SetBitmap(_fakeinfoheader* picture)
{
    if (callback != nullptr)
        callback(userData, -1, -1, picture, kProgressPosition);
}

void CProgress::SetSteps(int32_t count, const wchar_t*, int32_t)
{
    stepCount = std::clamp(count, 0, kMaxSteps);
}

void CProgress::SetStepInfo(int32_t index, int32_t weight, const wchar_t*, int32_t)
{
    if (index >= 0 && index < kMaxSteps)
        stepWeights[index] = weight == 0 ? 1 : weight;
    totalWeight = 0;
    for (int32_t i = 0; i < stepCount; ++i)
        totalWeight += stepWeights[i];
    if (callback != nullptr)
        callback(userData, -1, 100, nullptr, kProgressPosition);
    SetCurrentStep(0);
}

void CProgress::SetCurrentStep(int32_t step)
{
    currentStep = std::clamp(step, 0, kMaxSteps);
    stepBase = 0;
    for (int32_t i = 0; i < currentStep; ++i)
        stepBase += stepWeights[i];
}

bool CProgress::SetCurrent(int32_t value)
{
    // Before any step is declared there is no whole to be a part of.
    percentage = totalWeight > 0 ? static_cast<int32_t>((int64_t{stepBase} + value) * 100 / totalWeight) : 0;
    if (callback == nullptr)
        return true;
    return callback(userData, percentage, -1, nullptr, kProgressPosition) != 0;
}

void StaticSetProgressBitmap(void* frontEnd, _fakeinfoheader* picture)
{
    if (frontEnd != nullptr)
        static_cast<CDvdTranscode*>(frontEnd)->ShowPreview(picture);
}

void StaticSetProgressBitmap1(void* progress, _fakeinfoheader* picture)
{
    if (progress != nullptr)
        static_cast<CProgress*>(progress)->SetBitmap(picture);
}

CProgress* CDvdTranscode::CreateProgress() const
{
    return new CProgress(progressCallback, progressUser);
}

HRESULT CDvdTranscode::TranscodeTitle(void* compilation, const wchar_t* destination, unsigned long* debugHook,
                                      const GUID& guid, int32_t targetSectors, uint32_t flags)
{
    HRESULT result = E_FAIL;
    try {
        result = TranscodeTitleInt(compilation, destination, debugHook, guid, targetSectors, flags);
    } catch (...) {
        result = CaughtEngineFailure();
    }
    CancelCompilation(compilation);
    return result;
}

HRESULT CDvdTranscode::TranscodeTitleInt(void* compilation, const wchar_t* destination,
                                         unsigned long* debugHook, const GUID& guid, int32_t targetSectors,
                                         uint32_t flags)
{
    if (compilation == nullptr || destination == nullptr)
        return E_POINTER;
    otfError = 0;
    smallestTarget = 0;
    // Title VOBs without their information files are no disc: the mode is not offered.
    if ((flags & kOnTheFlyFlag) != 0)
        return kCopyOnTheFly;
    const bool single = (flags & kTranscodeSingleFile) != 0;
    copyAll = true;
    previews = (flags & kNoPreviewsFlag) == 0;
    ApplyGuidRule(guid, debugHook);
    // The title sets are laid out from 0, each file right after the one before it, and moved behind the
    // video manager once its size is known.
    outputPosition = 0;

    _bstr_t base(destination);
    _bstr_t folder(destination);
    if (!single) {
        HRESULT trimmed = TrimPath(base, "");
        folder = base;
        if (SUCCEEDED(trimmed))
            trimmed = TrimPath(folder, "VIDEO_TS");
        if (FAILED(trimmed))
            return kCopyWriteFailed;
        // A finished disc already there is not ours to overwrite.
        if (FileExists(_bstr_t(CString(folder) + "/video_ts.ifo")) ||
            FileExists(_bstr_t(CString(folder) + "/VIDEO_TS.IFO")))
            return kCopyDestinationUsed;
    }
    CoInitialize();
    int32_t answer = 0;
    Notify(-1, -1, &answer, kProgressQuery);

    HRESULT result = S_OK;
    try {
        std::unique_ptr<CProgress> progress(CreateProgress());
        int32_t target = HasTarget(targetSectors)
                             ? targetSectors - ScaledReserve(kTargetReserve, targetSectors)
                             : targetSectors;
        const uint32_t asked =
            HasTarget(targetSectors) ? static_cast<uint32_t>(std::max(target, 1)) : UINT32_MAX;
        // The reserves are for what a shrink cannot foresee: titles that fit the whole target as they are
        // are copied so, and so are titles held at their floors.
        static_cast<CCompiler*>(compilation)->asIsTarget =
            HasTarget(targetSectors) ? static_cast<uint32_t>(targetSectors) : 0;
        uint32_t prepareFlags = ((flags >> 11) & 1) | (((flags >> 12) & 1) ? 2 : 0);
        uint32_t setCount = 0, needed = 0;
        result = CompPrepareCompilation(compilation, asked, &setCount, prepareFlags, &needed, progress.get());
        if (FAILED(result)) {
            DebugLog("CompPrepareCompilation");
            // Measured, the least the titles come to is known: the message names the smallest target
            // that would hold them.
            const CCompiler& compiler = *static_cast<CCompiler*>(compilation);
            if (result == E_ABORT) {
                result = kCopyStopped;
            } else if (HasTarget(targetSectors) && compiler.floorNeeded > 0) {
                smallestTarget = SmallestTarget(compiler);
                errorText = OverTargetText(smallestTarget, targetSectors, false);
                result = kCopyOverTarget;
                if (const CString title = TitleNotDvdVideo(*static_cast<CCompiler*>(compilation));
                    !title.empty()) {
                    errorText = title;
                    result = kCopyVideoNotDvd;
                }
            } else if (HasTarget(targetSectors) && needed > asked) {
                errorText = OverTargetText(needed, asked, false);
                result = kCopyOverTarget;
            }
        } else if (setCount == 0 || (single && setCount != 1)) {
            result = E_INVALIDARG;
        } else {
            CompSetNavigation(compilation, (flags >> 8) & 1, (flags >> 9) & 1, (flags >> 13) & 1 ? 0x14 : 0);
            const int64_t freeBlocks = GetDiskFreeBlocks(single ? destination : folder.wide());
            const uint32_t need = std::min(needed, asked);
            if (freeBlocks < int64_t{need}) {
                DebugLog("No Space");
                result = kCopyNoSpace;
            }
            compress = HasTarget(targetSectors) && asked < needed &&
                       !static_cast<CCompiler*>(compilation)->fitsAsItIs &&
                       !(target == kDefaultCopyTarget && needed <= static_cast<uint32_t>(kLayerSourceLimit));
            // The margin for what re-planning cannot foresee; a small target keeps most of itself.
            if (compress && target != kDefaultCopyTarget)
                target -= CompressMargin(target);
            const uint32_t adjusted =
                HasTarget(targetSectors) ? static_cast<uint32_t>(std::max(target, 1)) : UINT32_MAX;
            progressTotal = 0;
            const TitleSetJob job{single, destination, folder, adjusted, asked, targetSectors, setCount};
            for (uint32_t n = 1; n <= setCount && result == S_OK; ++n)
                result = CopyTitleSet(compilation, *progress, job, n);
            if (result == S_OK && !single)
                result = WriteManager(compilation, CString(folder));
            const uint64_t written =
                result == S_OK ? (single ? FileSectors(CString(destination)) : FolderSectors(CString(folder)))
                               : 0;
            if (result == S_OK && HasTarget(targetSectors) &&
                written > static_cast<uint64_t>(targetSectors)) {
                DebugLog("Over target");
                errorText = OverTargetText(static_cast<int64_t>(written), targetSectors, true);
                result = kCopyOverTarget;
            }
        }
    } catch (...) {
        result = CaughtEngineFailure();
    }
    // The engine answers a code: where the job ended is what its failure can say of its place.
    if (FAILED(result))
        KeepFailedCode(result);
    Notify(-1, result, nullptr, kProgressResult);
    CloseProgress();
    CoUninitialize();
    // A failed job leaves no partial disc behind.
    if (result != S_OK) {
        if (single)
            std::remove(CString(destination).c_str());
        else
            ClearTranscodeFolder(base);
    }
    return result;
}

// One title set of a compilation: its VOB copied through the re-quantiser within its budget, then its
// place and its information file and backup.
HRESULT CDvdTranscode::CopyTitleSet(void* compilation, CProgress& progress, const TitleSetJob& job,
                                    uint32_t n)
{
    setStart = outputPosition;
    progress.SetCurrentStep(static_cast<int32_t>(n - 1));
    if (!progress.SetCurrent(0))
        return kCopyStopped;
    TComPtr<IStream> out;
    if (job.single) {
        HRESULT opened = E_FAIL;
        out = TComPtr<IStream>(new CFileStream(job.destination, STGM_WRITE | STGM_CREATE, &opened));
        if (FAILED(opened))
            out.Reset();
    } else if (FAILED(fileServer.CreateVtsStream(_bstr_t(CString(job.folder) + "/"), n, out.Out()))) {
        out.Reset();
    }
    if (!out) {
        DebugLog("CreateStream");
        errorText =
            job.single ? CString(job.destination) : CString(job.folder) + "/" + SetFileName(n, 1) + ".VOB";
        return kCopyWriteFailed;
    }
    const SetBudget budget =
        compress ? WidenBudget(*static_cast<CCompiler*>(compilation), n, job.adjusted) : SetBudget{};
    TComPtr<IStream> title(CompGetVTSStream(compilation, &progress, n));
    if (!title) {
        // A set that cannot be read is a copy that is not whole.
        return kCopyReadIncomplete;
    }
    DebugLog("Transcoding ");
    CVobbler* vobbler = CompGetVobblerStream(compilation);
    if (vobbler != nullptr)
        vobbler->SetOutputLimit(budget.limit);
    if (!previews)
        vobbler = nullptr;
    if (vobbler != nullptr)
        vobbler->SetPreviewCallback(&progress, StaticSetProgressBitmap1);
    _ULARGE_INTEGER read = 0, written = 0;
    HRESULT copied = title->CopyTo(out.Get(), 0x7FFFFFFFFFFFFFFFull, &read, &written);
    if (vobbler != nullptr)
        vobbler->SetPreviewCallback(nullptr, nullptr);
    if (copied == S_FALSE)
        copied = S_OK;
    // A full volume is told apart from other write failures, and a title set that outgrew its
    // room from a copy that failed.
    if (copied == kNoSpaceLeft)
        copied = kCopyNoSpace;
    if (copied == E_OVERBUDGET) {
        errorText =
            OverTargetText(static_cast<int64_t>(outputPosition + written / kSector), job.targetSectors, true);
        copied = kCopyOverTarget;
    }
    if (SUCCEEDED(copied) && (written < read || written % kSector != 0))
        copied = kCopyWriteFailed;
    // A title set that gives nothing is a title that was not copied.
    if (SUCCEEDED(copied) && read == 0)
        copied = kCopyReadIncomplete;
    if (FAILED(copied) && copied != kCopyStopped && copied != kCopyWriteFailed &&
        copied != E_UNREADABLEPACK && written < read)
        copied = kCopyWriteFailed;
    const uint32_t sectors = static_cast<uint32_t>(written / kSector);
    CompSetNewVTSSize(compilation, n, sectors);
    out.Reset();
    if (job.single)
        return copied;
    DebugLog("Patching VTS");
    // Placed once its IFO is laid out and its size known.
    HRESULT result = CompFinishVTS(compilation, n, 0, 0, 0, 0, copied);
    if (SUCCEEDED(result) && FAILED(copied))
        result = copied;
    // The sets still to come are re-planned into what is left, first with the margin and
    // then without it; when even that cannot hold them, the disc cannot fit.
    uint32_t ifoSectors = 0;
    if (result == S_OK)
        result = CompPlaceVTS(compilation, n, setStart, sectors, &ifoSectors);
    outputPosition = setStart + ifoSectors + sectors + ifoSectors;
    if (result == S_OK && n < job.setCount && CompAdjustCompRate(compilation, job.adjusted) != S_OK &&
        CompAdjustCompRate(compilation, job.asked) != S_OK) {
        errorText.Format("The copy needs more than the %d sectors available: %u are taken "
                         "before title set %u",
                         job.targetSectors, outputPosition, n + 1);
        result = kCopyOverTarget;
    }
    title.Reset();
    if (result != S_OK) {
        DebugLog("Error abort");
        return result;
    }
    if (ifoSectors == 0)
        return E_FAIL;
    std::vector<unsigned char> ifo(size_t{ifoSectors} * kSector);
    result = CompGetIFO(compilation, n, ifo.data(), &ifoSectors);
    if (result != S_OK)
        return result;
    const CString stem = CString(job.folder) + "/" + SetFileName(n, 0);
    for (const char* kind : {".IFO", ".BUP"}) {
        if (FAILED(WriteToFile((stem + kind).c_str(), ifo.data(), static_cast<uint32_t>(ifo.size())))) {
            errorText = stem + kind;
            return kCopyWriteFailed;
        }
    }
    return result;
}

HRESULT CDvdTranscode::WriteManager(void* compilation, const CString& folder)
{
    HRESULT result = CompPrepareVideoTS(compilation, layoutStart);
    if (result != S_OK)
        return result;
    uint32_t menuSectors = 0;
    const HRESULT wrote = CompWriteVIDEO_TS_VOB(compilation, _bstr_t(folder + "/VIDEO_TS.VOB"), &menuSectors);
    // Without a menu there is no menu VOB to write.
    if (FAILED(wrote) && !static_cast<CCompiler*>(compilation)->menuFile.empty())
        return wrote;
    uint32_t sectors = 0, backup = 0;
    result = CompCreateVideoTS(compilation, nullptr, &sectors, menuSectors, &backup);
    if (result != S_OK || sectors == 0)
        return FAILED(result) ? result : E_FAIL;
    // The first title set follows the video manager's backup.
    result = CompPlaceTitleSetsFrom(compilation, backup + sectors);
    if (result != S_OK)
        return result;
    std::vector<unsigned char> ifo(size_t{sectors} * kSector);
    result = CompCreateVideoTS(compilation, ifo.data(), &sectors, menuSectors, &backup);
    if (result != S_OK)
        return result;
    for (const char* name : {"/VIDEO_TS.IFO", "/VIDEO_TS.BUP"}) {
        if (FAILED(WriteToFile((folder + name).c_str(), ifo.data(), static_cast<uint32_t>(ifo.size())))) {
            errorText = folder + name;
            return kCopyWriteFailed;
        }
    }
    return S_OK;
}

}  // namespace dvdcopy
