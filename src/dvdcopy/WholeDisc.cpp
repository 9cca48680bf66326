#include "dvdcopy/CDvdTranscode.h"

#include "core/GivenUpFailure.h"
#include "core/Log.h"
#include "dvdengine/FileLayer.h"
#include "dvdengine/reader/DvdCopy.h"
#include "dvdengine/reader/DvdDisc.h"
#include "dvdengine/remux/ShrinkEstimate.h"
#include "dvdengine/requant/Threads.h"
#include "dvdengine/streams/CThreadStream.h"
#include "dvdengine/streams/FolderStreams.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace dvdcopy {

// Written in the copy engine's terms: its results, strings and stream records.
using namespace dvdengine;

namespace {

constexpr int32_t kSectorBytes = 2048;

// The packs of each audio stream of title set n, as its information file declares them; all 0 when it
// cannot tell, and the re-muxer then goes by the ids' low bits.
std::array<uint8_t, 8> TitleSetPackIds(IStorage* storage, const DvdCheckDisc& disc, int n)
{
    std::array<uint8_t, 8> ids{};
    std::vector<uint8_t> bytes;
    if (!ReadElement(storage, _bstr_t(InformationFileName(disc, n)), 0, bytes) ||
        AudioPackIds(bytes, ids) != S_OK)
        return {};
    return ids;
}

// Within this many sectors of its budget a file is copied, not re-quantised, and within this part of its
// size: on a small file a fixed slack would be most of what it has to give up.
constexpr int32_t kCopySlack = 1000;
constexpr int32_t kCopySlackDivisor = 200;

int32_t CopySlack(int32_t sectors)
{
    return std::min(kCopySlack, sectors / kCopySlackDivisor);
}
constexpr int32_t kSectorsPerTitleSet = 64;
constexpr int32_t kLayoutBase = 768;
constexpr int32_t kStillCellSectors = 250;
constexpr double kStillCellSeconds = 0.2;
constexpr int32_t kFinalReport = 9999999;
constexpr int32_t kAskAnswer = 0x20;
constexpr int32_t kOnTheFlyFree = 0x70000000;

CString NameOf(const char* pattern, int titleSet)
{
    CString name;
    name.Format(pattern, titleSet);
    return name;
}

_bstr_t Joined(const _bstr_t& folder, const char* tail)
{
    _bstr_t path = folder;
    path += _bstr_t(tail);
    return path;
}

// The first title set of the disc whose title cells end past its title VOBs, or 0.
int SetPastItsVobs(const DvdCheckDisc& disc, FileList& list)
{
    if (disc.dvdPlusVr != 0 || disc.discKind == kDiscKindTitleSetOnly)
        return 0;
    for (const DvdCheckTitle& title : disc.titles) {
        const FileListEntry* vobs = list.Find(title.vtsNumber, 1);
        const int64_t sectors = vobs != nullptr ? vobs->sourceSize : 0;
        for (const DvdCheckCell& cell : title.cells)
            if (cell.lastSector < cell.firstSector || cell.lastSector >= sectors)
                return title.vtsNumber;
    }
    return 0;
}

int32_t SectorsOf(IStream* stream)
{
    tagSTATSTG status;
    if (stream->Stat(&status, STATFLAG_NONAME) != S_OK)
        return 0;
    return static_cast<int32_t>(status.cbSize / kSectorBytes);
}

// The folder a copy without a destination goes to: one of this user's own in the temporary folder, so
// that nobody else can make it, plant a link there or read the copy. Empty when it is not private.
_bstr_t DefaultDestination()
{
    const char* base = std::getenv("TMPDIR");
    std::string path = (base != nullptr && *base != 0 ? std::string(base) : std::string("/tmp")) + "/qlv-" +
                       std::to_string(::geteuid());
    ::mkdir(path.c_str(), 0700);
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() ||
        (status.st_mode & 077) != 0)
        return _bstr_t("");
    return _bstr_t(path.c_str());
}

// The audio streams the selectors keep of title set `n`; all of them without selectors.
int32_t TitleSetAudio(const CDvdTranscode& transcode, const DvdCheckDisc& disc, int n,
                      const int32_t* audioSelectors, int audioCount)
{
    return audioCount > 0 && audioSelectors != nullptr
               ? transcode.SelectAudio(disc, n, audioCount, audioSelectors, false, 0)
               : kAllAudio;
}

// Whether a title of set `n` has an audio stream that `audioMask` leaves out: its packs then go, and
// the set's title VOBs are written anew even when nothing is to shrink.
bool DropsAudio(const DvdCheckDisc& disc, int n, int32_t audioMask)
{
    for (const DvdCheckTitle& title : disc.titles)
        if (title.vtsNumber == n)
            for (const DvdCheckStream& stream : title.audio)
                if (stream.streamNumber >= 0 && stream.streamNumber < 8 &&
                    ((audioMask >> stream.streamNumber) & 1) == 0)
                    return true;
    return false;
}

// The source as a storage: a disc image's volume, or a folder or mounted disc; null when it is neither.
TComPtr<IStorage> OpenSource(CFileServer& server, const _bstr_t& source)
{
    TComPtr<IStorage> storage;
    if (FileExists(source))
        server.GetImageStorage2(source, L"/", storage.Out());
    else
        server.GetDVDStorage2(Joined(source, "/"), storage.Out());
    return storage;
}

// The sectors the files and folders beside VIDEO_TS add to the layout's directories.
int32_t RootFilesReserve(const _TAG_TREE* tree)
{
    int32_t sum = 96;
    std::function<void(const _TAG_TREE*)> count = [&](const _TAG_TREE* level) {
        for (const _TAG_TREE* node = level; node != nullptr; node = node->next.get()) {
            sum += 33;
            if (node->isFolder) {
                sum += 32 * GetDirSize(node->children.get());
                count(node->children.get());
            }
        }
    };
    count(tree);
    return sum / 32 + (sum >= 32 ? 512 : 0);
}

// The entries of the source's root that the destination does not hold yet: those the job adds.
std::vector<std::filesystem::path> NewRootEntries(const _bstr_t& root, const _TAG_TREE* tree)
{
    std::vector<std::filesystem::path> added;
    const std::filesystem::path rootPath(static_cast<char*>(root));
    for (const _TAG_TREE* node = tree; node != nullptr; node = node->next.get()) {
        std::error_code ignored;
        std::filesystem::path path = rootPath / static_cast<char*>(node->name);
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, ignored)))
            added.push_back(path);
    }
    return added;
}

void RemoveAll(const std::vector<std::filesystem::path>& paths)
{
    for (const std::filesystem::path& path : paths) {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
}

// In the caller's terms, the least target whose budget holds `least` sectors, beside `rootFiles` sectors of
// files next to VIDEO_TS and the layout's reserve.
int64_t LeastTargetHolding(int64_t least, int32_t rootFiles, int32_t layoutReserve)
{
    const auto budgetOf = [&](int64_t given) {
        const int32_t t = static_cast<int32_t>(std::min<int64_t>(given, INT32_MAX));
        return CompressedBudget(t) - rootFiles - ScaledReserve(layoutReserve, t);
    };
    int64_t target = least;
    while (budgetOf(target) < least && target < INT32_MAX)
        target += least - budgetOf(target);
    return target;
}

}  // namespace

void CDvdTranscode::DetectStillVts(FileList& list, DvdCheckDisc& disc)
{
    for (int set = 1; set <= 99; ++set) {
        int64_t moving = 0;
        int64_t still = 0;
        bool any = false;
        for (size_t t = 0; t < disc.titles.size(); ++t) {
            const DvdCheckTitle& title = disc.titles[t];
            if (title.vtsNumber != set)
                continue;
            any = true;
            int32_t audio = 0;
            if (DvdGetAudioSize(&disc, static_cast<int>(t + 1), &audio, nullptr, 2) == S_OK)
                moving -= audio;
            for (const DvdCheckCell& cell : title.cells) {
                int64_t length = int64_t{cell.lastSector} - cell.firstSector;
                // A still is a picture or two that the player holds: few sectors that play for next to
                // no time. A short chapter of moving pictures is just as few sectors, but plays for its
                // length, and a title of many of them must still shrink.
                const bool stillCell =
                    length < kStillCellSectors && std::fabs(cell.playSeconds) < kStillCellSeconds;
                (stillCell ? still : moving) += length;
            }
        }
        if (!any)
            return;
        if (2 * moving < still)
            if (FileListEntry* entry = list.Find(set, 1))
                entry->compressible = false;
    }
}

HRESULT CDvdTranscode::TranscodeVtsM(IStorage* source, FileList& list, const CString& menuName,
                                     const _bstr_t& destination, int titleSet, bool)
{
    FileListEntry* entry = list.Find(titleSet, 0);
    if (entry == nullptr || entry->sourceSize <= 0)
        return S_OK;
    _bstr_t outputPath = Joined(destination, menuName.c_str());
    if (entry->targetSize < entry->sourceSize - CopySlack(entry->sourceSize) && compress) {
        HRESULT result = kCopyReadIncomplete;
        int32_t written = entry->targetSize;
        _TAG_VOBULIST* vobus = nullptr;
        TComPtr<IStream> file;
        TComPtr<IStream> output;
        errorText = menuName;
        if (SUCCEEDED(source->CreateStream(_bstr_t(menuName), 0, 0, 0, file.Out())) && file) {
            TComPtr<IStream> input(new CThreadStream(file.Get()));
            if (fileServer.GetFileStream(outputPath, output.Out(), 0) != S_OK || !output) {
                errorText = CString(static_cast<char*>(outputPath));
                result = kCopyWriteFailed;
            } else {
                shrinkEstimate = &entry->shrink;
                result = TranscodeStream(input.Get(), output.Get(), entry->sourceSize, written, kAllAudio,
                                         &vobus, false);
                shrinkEstimate = nullptr;
                entry->shrink.kept.reset();
            }
        }
        if (result == kCopyWriteFailed)
            errorText = CString(static_cast<char*>(outputPath));
        if (result != S_OK)
            DebugLog(NameOf("Error in VTSM %d", titleSet).c_str());
        entry->targetSize = written > 0 ? written : entry->sourceSize;
        entry->compressible = false;
        // A menu whose cells the new VOBUs do not map fails here rather than pointing a player astray.
        if (result == S_OK)
            result = discChecker.DvdCopyChangeVtsM(copyHandle, titleSet, vobus);
        if (vobus != nullptr)
            FreeVOBUList(vobus);
        return result;
    }
    Notify(-1, -1, nullptr, 4);
    HRESULT result = CopyFromTo(source, menuName, CString(static_cast<char*>(outputPath)), false, nullptr);
    entry->targetSize = entry->sourceSize;
    entry->compressible = false;
    return result;
}

HRESULT CDvdTranscode::MeasureTitleSets(IStorage* storage, FileList& list, DvdCheckDisc& disc, int sets,
                                        const int32_t* audioSelectors, int audioCount, bool droppingOnly,
                                        int32_t target)
{
    // However the target is shared, the compressible files give up together what all the files are over
    // it, the fixed ones giving up nothing, so none gets less than its own size less all of that: its
    // measure may stop at the first index that fits that much. Counting the fixed files as room let a
    // measure stop at an index that the plan then found too large.
    int64_t over = 0;
    int compressible = 0;
    for (const FileListEntry& entry : list.entries) {
        if (entry.compressible) {
            over += entry.KeptSize();
            ++compressible;
        } else if (!entry.foreign)
            over += entry.targetSize;
    }
    over -= target;
    // Several files share the target by how small each can become, which a measure that stops early
    // must then still know.
    const bool strongest = compressible > 1;
    const auto budgetOf = [target, over](const FileListEntry& entry) -> uint64_t {
        return target > 0 ? BudgetAfter(entry.KeptSize(), over) : 0;
    };
    // Straight on the files, with no read-ahead: the estimate seeks to the few VOBUs it measures.
    auto measure = [this, &budgetOf, strongest](IStream* stream, int32_t audioMask, FileListEntry& entry,
                                                const std::array<uint8_t, 8>& audioIds) {
        if (entry.shrink.Measured())
            return S_OK;
        return EstimateShrink(
            stream, static_cast<uint32_t>(audioMask), static_cast<uint32_t>(kAllSubPictures), entry.shrink,
            [this] { return Notify(progressTotal, -1, nullptr, kProgressPosition) != 0; }, audioIds,
            budgetOf(entry), strongest);
    };
    HRESULT result = S_OK;
    for (int n = 1; n <= sets && SUCCEEDED(result); ++n) {
        const int32_t audioMask = TitleSetAudio(*this, disc, n, audioSelectors, audioCount);
        const bool drops = DropsAudio(disc, n, audioMask);
        if (droppingOnly && !drops)
            continue;
        TComPtr<IStream> menuVob;
        FileListEntry* menu = list.Find(n, 0);
        if (!droppingOnly && menu != nullptr && menu->compressible &&
            SUCCEEDED(storage->CreateStream(_bstr_t(NameOf("VTS_%02d_0.VOB", n)), 0, 0, 0, menuVob.Out())) &&
            menuVob)
            result = measure(menuVob.Get(), kAllAudio, *menu, {});
        // Title VOBs that cannot be opened are the copy's to report.
        TComPtr<IStream> titleVobs;
        FileListEntry* titles = list.Find(n, 1);
        if (SUCCEEDED(result) && titles != nullptr && titles->compressible &&
            SUCCEEDED(storage->CreateStream(nullptr, 0, kStreamOfTitleSet, static_cast<DWORD>(n),
                                            titleVobs.Out())) &&
            titleVobs)
            result = measure(titleVobs.Get(), audioMask, *titles, TitleSetPackIds(storage, disc, n));
        if (SUCCEEDED(result) && drops && titles != nullptr)
            titles->CountDroppedStreams();
    }
    return result;
}

HRESULT CDvdTranscode::CopyTitleSets(IStorage* storage, FileList& list, DvdCheckDisc& disc, CDvdIfo* handle,
                                     const _bstr_t& videoTs, int32_t target, const int32_t* audioSelectors,
                                     int audioCount)
{
    int32_t count = 0;
    discChecker.DvdCopyGetVtsN(handle, &count);
    HRESULT result = S_OK;
    for (int n = 1; n <= count && result == S_OK; ++n) {
        // The information file that passed its checks, a backup in place of a damaged one.
        const CString ifoName = InformationFileName(disc, n);
        CString menuName = NameOf("VTS_%02d_0.VOB", n);
        CString titleName = NameOf("VTS_%02d_1.VOB", n);
        result = CopyFromTo(storage, ifoName,
                            CString(static_cast<char*>(Joined(videoTs, NameOf("VTS_%02d_0.IFO", n).c_str()))),
                            true, nullptr);
        if (result != S_OK)
            break;
        TComPtr<IStream> vobs;
        if (FAILED(storage->CreateStream(nullptr, 0, kStreamOfTitleSet, static_cast<DWORD>(n), vobs.Out())) ||
            !vobs) {
            errorText = titleName;
            DebugLog("No file 3");
            return kCopyReadIncomplete;
        }
        DebugLog((CString("Transcoding ") + menuName).c_str());
        result = TranscodeVtsM(storage, list, menuName, videoTs, n, true);
        list.AdjustCompRate(target);
        if (result != S_OK)
            break;
        int32_t sectors = SectorsOf(vobs.Get());
        FileListEntry* entry = list.Find(n, 1);
        if (entry == nullptr) {
            errorText = menuName;
            DebugLog("No file 2");
            return kCopyReadIncomplete;
        }
        // The list has the title VOBs, so a stream that gives nothing of them is a failed read, and so is
        // one that holds less than they did when the disc was read: they were cut since.
        if (sectors <= 0 || sectors < entry->sourceSize) {
            errorText = titleName;
            return kCopyReadIncomplete;
        }
        int32_t budget = entry->targetSize;
        int32_t audioMask = TitleSetAudio(*this, disc, n, audioSelectors, audioCount);
        // A set close to its budget is copied as it is, unless the copy would then not fit; one that
        // loses a stream is re-muxed without it, its video untouched.
        const int32_t kept = entry->KeptSize();
        bool requantise = compress && budget < kept &&
                          (budget < kept - CopySlack(kept) || list.LimitFor(*entry, target) < kept);
        const bool remux = !requantise && DropsAudio(disc, n, audioMask);
        // The re-muxer's reads wait on no drive and no disk while a thread reads ahead of them; a copy
        // of the files as they are needs one only where the system does not read ahead by itself, and so
        // does a shrinking copy on one thread, whose reads the system's read-ahead keeps ahead of the
        // re-quantiser: the thread's hand-offs and the copy out of its queue cost that thread some 4%.
        const auto* files = dynamic_cast<const FileStream*>(vobs.Get());
        const bool systemReadsAhead = files != nullptr && files->ReadAheadBySystem();
        const bool oneThread = requantise && RequantThreads() == 1;
        TComPtr<IStream> titles = !systemReadsAhead || ((remux || requantise) && !oneThread)
                                      ? TComPtr<IStream>(new CThreadStream(vobs.Get()))
                                      : vobs;
        TComPtr<IStream> output;
        _TAG_VOBULIST* vobus = nullptr;
        if (requantise || remux || copyAll) {
            if (fileServer.CreateVtsStream(videoTs, static_cast<unsigned>(n), output.Out()) != S_OK ||
                !output) {
                DebugLog((CString("ERROR creating file in ") + CString(static_cast<char*>(videoTs))).c_str());
                errorText = CString(static_cast<char*>(videoTs)) + titleName;
                return kCopyWriteFailed;
            }
        }
        if (requantise || remux) {
            DebugLog((CString(requantise ? "Transcoding " : "Re-muxing ") + titleName).c_str());
            int32_t written = requantise ? budget : sectors;
            std::time_t began = std::time(nullptr);
            shrinkEstimate = requantise ? &entry->shrink : nullptr;
            const int32_t setLimit = requantise ? list.LimitFor(*entry, target) : 0;
            const int32_t smallest = entry->SmallestSize();
            outputLimit = setLimit;
            audioPackIds = TitleSetPackIds(storage, disc, n);
            result = TranscodeStream(titles.Get(), output.Get(), sectors, written, audioMask, &vobus, false);
            shrinkEstimate = nullptr;
            // The video its measure kept for it goes with the copy.
            entry->shrink.kept.reset();
            outputLimit = 0;
            audioPackIds = {};
            if (result != S_OK)
                DebugLog(NameOf("Error in VTS %d", n).c_str());
            entry->targetSize = written > 0 ? written : entry->sourceSize;
            entry->compressible = false;
            CString line;
            line.Format("Title set %d: %d sectors in %lld s, to %d of a budget of %d within %d (%d at the "
                        "strongest shrink)",
                        n, sectors, static_cast<long long>(std::time(nullptr) - began), written, budget,
                        setLimit, smallest);
            DebugLog(line.c_str());
        } else if (copyAll) {
            Notify(-1, -1, nullptr, 4);
            result = CopyStream(titles.Get(), output.Get(), nullptr, true);
            entry->targetSize = entry->sourceSize;
            entry->compressible = false;
        }
        output.Reset();
        if (result == kCopyWriteFailed)
            errorText = CString(static_cast<char*>(videoTs)) + titleName;
        if (result == S_OK) {
            Notify(-1, -1, nullptr, 4);
            result =
                CopyFromTo(storage, ifoName,
                           CString(static_cast<char*>(Joined(videoTs, NameOf("VTS_%02d_0.BUP", n).c_str()))),
                           true, nullptr);
        }
        list.AdjustCompRate(target);
        DebugLog("Patching VTS");
        if (result == S_OK)
            result = discChecker.DvdCopyChangeVts(handle, n, vobus, audioMask);
        // The information file stops offering what the re-muxer dropped.
        if (result == S_OK)
            result = discChecker.DvdCopySetStreams(handle, n, static_cast<uint32_t>(audioMask), 0xFFFFFFFF);
        if (vobus != nullptr)
            FreeVOBUList(vobus);
    }
    return result;
}

// The video manager's information file, its menu VOB and its backup, as the source has them.
HRESULT CDvdTranscode::CopyManagerFiles(IStorage* storage, const DvdCheckDisc& disc, const _bstr_t& videoTs)
{
    const CString managerName = InformationFileName(disc, 0);
    HRESULT result = CopyFromTo(storage, managerName,
                                CString(static_cast<char*>(Joined(videoTs, "VIDEO_TS.IFO"))), true, nullptr);
    if (result == S_OK)
        result = CopyFromTo(storage, "VIDEO_TS.VOB",
                            CString(static_cast<char*>(Joined(videoTs, "VIDEO_TS.VOB"))), false, nullptr);
    if (result == S_OK)
        result = CopyFromTo(storage, managerName,
                            CString(static_cast<char*>(Joined(videoTs, "VIDEO_TS.BUP"))), true, nullptr);
    return result;
}

// The source's structures for the copy, checked whole and with every title set measured against the streams
// the copy keeps; a failure releases them and names what was wrong.
HRESULT CDvdTranscode::ReadSourceDisc(IStorage* storage, FileList& list, DvdCheckDisc& disc,
                                      const int32_t* audioSelectors, int audioCount)
{
    if (discChecker.ReadDvdDisc2(&disc, storage) == kDvdInformationFileDamaged) {
        errorText = disc.damagedFile;
        discChecker.RemoveStruct(&disc);
        return kDvdInformationFileDamaged;
    }
    // A title set whose cells lie past the end of its title VOBs would be copied into a disc that stops
    // playing there: the source is not read whole.
    if (const int set = SetPastItsVobs(disc, list); set != 0) {
        errorText = NameOf("VTS_%02d_1.VOB", set);
        discChecker.RemoveStruct(&disc);
        return kCopyReadIncomplete;
    }
    DetectStillVts(list, disc);
    // A stream the copy drops frees its room: the fit, and any shrink, go by what is left.
    if (const HRESULT measured = MeasureTitleSets(storage, list, disc, 99, audioSelectors, audioCount, true);
        FAILED(measured)) {
        discChecker.RemoveStruct(&disc);
        return measured;
    }
    return S_OK;
}

HRESULT CDvdTranscode::CopyWholeDisc(const _bstr_t& source, const _bstr_t& root, const _bstr_t& videoTs,
                                     int32_t targetSectors, const int32_t* audioSelectors, int audioCount,
                                     uint32_t flags)
{
    DebugLog((CString("Read Disc ") + CString(static_cast<char*>(source))).c_str());
    std::time_t began = std::time(nullptr);
    TComPtr<IStorage> storage = OpenSource(fileServer, source);
    if (!storage) {
        errorText = CString(static_cast<char*>(source));
        return kCopyNotDvd;
    }
    bool rootFiles = (flags & kRootFilesFlag) != 0;
    std::unique_ptr<_TAG_TREE> tree;
    TComPtr<IStorage> rootStorage;
    if (rootFiles) {
        if (WalkTree(storage.Get(), tree, true) != S_OK) {
            DeleteTree(tree);
            rootFiles = false;
        } else
            rootStorage = storage;
    }
    if (VerifyDVDContent(storage) != S_OK) {
        errorText = CString(static_cast<char*>(source));
        return kCopyNotDvd;
    }

    FileList list;
    if (list.Read(storage.Get()) != S_OK) {
        errorText = CString(static_cast<char*>(source));
        return kCopyReadIncomplete;
    }
    // A target at or below the reserve would otherwise read as 0 (a whole layer) or -1 (half the source).
    const int32_t jobReserve = ScaledReserve(kTargetReserve, targetSectors);
    if (targetSectors < -1 || (targetSectors > 0 && targetSectors - jobReserve <= 0)) {
        errorText.Format("A target of %d sectors leaves no room for the copy", targetSectors);
        return kCopyOverTarget;
    }
    DvdCheckDisc disc;
    if (const HRESULT read = ReadSourceDisc(storage.Get(), list, disc, audioSelectors, audioCount);
        read != S_OK)
        return read;
    int32_t target =
        list.AdjustCompRate(HasTarget(targetSectors) ? targetSectors - jobReserve : targetSectors);
    // What the finished copy is measured against: a full single layer takes a source a little over the
    // default budget as it is, since the layer itself still holds it.
    int32_t limit = target == kDefaultCopyTarget ? kLayerSourceLimit : target;
    int32_t total = list.SourceTotal();
    const int32_t kept = list.KeptTotal();

    int32_t freeBlocks = (flags & kOnTheFlyFlag) != 0 ? kOnTheFlyFree : GetDiskFreeBlocks(videoTs);
    int32_t needed = std::min(target, kept);
    if (!copyAll && target > kept)
        needed -= list.CompressibleSourceTotal();
    if (freeBlocks < needed) {
        discChecker.RemoveStruct(&disc);
        return kCopyNoSpace;
    }

    compress = target < kept && !(target == kDefaultCopyTarget && kept <= kLayerSourceLimit);
    if ((flags & kNeverCompressFlag) != 0)
        compress = false;
    // The margin for what the plan cannot foresee; a small target keeps most of itself.
    if (compress && target != kDefaultCopyTarget)
        target -= CompressMargin(target);

    int32_t layoutStart = (rootFiles ? RootFilesReserve(tree.get()) : 0) + kLayoutBase;

    for (int32_t kind : {1, 8, 4})
        Notify(-1, -1, nullptr, kind);
    Notify(-1, total, nullptr, kProgressPosition);
    Notify(0, -1, nullptr, kProgressPosition);
    progressTotal = 0;

    if (disc.discKind == 0 || disc.discKind == kDiscKindTitleSetOnly) {
        // A video manager whose menu VOB is gone was read past: the disc is not whole, and says which
        // file it lacks.
        const bool missing = !disc.missingFile.empty();
        if (missing)
            errorText = disc.missingFile;
        discChecker.RemoveStruct(&disc);
        return missing ? kCopyFileMissing : kCopyNotDvd;
    }
    HRESULT result = discChecker.DvdCopyOpen(&disc, storage.Get(), &copyHandle);
    if (result != S_OK) {
        errorText = CString(static_cast<char*>(videoTs));
        discChecker.DvdCopyClose(&copyHandle);
        discChecker.RemoveStruct(&disc);
        return result;
    }
    // The files and folders beside VIDEO_TS that this job adds, so that a failure takes them away again;
    // what the destination held before stays.
    std::vector<std::filesystem::path> added;
    if (rootFiles) {
        added = NewRootEntries(root, tree.get());
        layoutStart = static_cast<int32_t>(
            AddFilesToLayout(root, rootStorage.Get(), tree.get(), static_cast<uint32_t>(layoutStart)));
    }
    if ((flags & kOnTheFlyFlag) != 0)
        result = kCopyOnTheFly;

    int32_t sets = 0;
    discChecker.DvdCopyGetVtsN(copyHandle, &sets);
    // Files beside VIDEO_TS take the room they were laid out in; the layout's own reserve scales.
    const int32_t layoutReserve = kLayoutBase + kSectorsPerTitleSet * sets;
    target -= layoutStart - kLayoutBase +
              (HasTarget(targetSectors) ? ScaledReserve(layoutReserve, targetSectors) : layoutReserve);
    // The reserves stand for what a shrink cannot foresee; a copy of the files as they are has nothing
    // to foresee, and a target that holds them is met by copying them unchanged.
    const bool fitsAsItIs =
        HasTarget(targetSectors) && int64_t{kept} + (layoutStart - kLayoutBase) <= targetSectors;
    if (fitsAsItIs)
        limit = targetSectors - (layoutStart - kLayoutBase);
    compress = target < kept && (flags & kNeverCompressFlag) == 0 && !fitsAsItIs;
    // Title sets shrink unequally (audio does not shrink at all), so the budget follows what each can
    // give up rather than its size alone.
    if (result == S_OK && compress)
        result = MeasureTitleSets(storage.Get(), list, disc, sets, audioSelectors, audioCount, false, target);
    list.AdjustCompRate(target);
    // Below the control's reach the files are held at their floors, whose sizes the measure tells: like
    // files copied as they are, such a copy has nothing to foresee, and the reserves are not kept back.
    const int64_t floorTotal = list.FloorTotal();
    const int64_t leastTarget = floorTotal + (layoutStart - kLayoutBase);
    if (result == S_OK && compress && !list.Fits(target) && HasTarget(targetSectors) && floorTotal >= 0 &&
        leastTarget <= targetSectors) {
        list.HoldAtFloor();
        target = limit = targetSectors - (layoutStart - kLayoutBase);
        list.AdjustCompRate(target);
    }
    // Nothing else makes a plan fit that the rate's floor leaves over the target.
    if (result == S_OK && compress && !list.Fits(target)) {
        // In the caller's terms: the least target that holds what the files come to at their floors, the
        // very size below which a plan is refused (or, with a file not measured, whose budget holds them
        // at the least a copy reaches); never more than the files as they are, which a target that holds
        // them gets unchanged.
        smallestTarget =
            std::min<int64_t>(floorTotal >= 0 ? leastTarget
                                              : LeastTargetHolding(list.TargetTotal(),
                                                                   layoutStart - kLayoutBase, layoutReserve),
                              int64_t{kept} + (layoutStart - kLayoutBase));
        errorText = OverTargetText(smallestTarget, HasTarget(targetSectors) ? targetSectors : target, false);
        result = kCopyOverTarget;
        // A title set that gives nothing up may be one whose video no DVD-Video holds: that is why.
        for (int n = 1; n <= sets; ++n) {
            const FileListEntry* entry = list.Find(n, 1);
            TComPtr<IStream> vobs;
            if (entry == nullptr || !entry->compressible || entry->SmallestSize() < entry->KeptSize() ||
                FAILED(storage->CreateStream(nullptr, 0, kStreamOfTitleSet, static_cast<DWORD>(n),
                                             vobs.Out())) ||
                !vobs || !VideoIsNot420(vobs.Get()))
                continue;
            errorText = NameOf("VTS_%02d_1.VOB", n);
            result = kCopyVideoNotDvd;
            break;
        }
    } else if (result == S_OK && !compress && kept > limit) {
        errorText = OverTargetText(kept, limit, false);
        result = kCopyOverTarget;
    }
    // The video manager's files are written only once the plan is known to fit.
    if (result == S_OK)
        result = CopyManagerFiles(storage.Get(), disc, videoTs);
    if (result == S_OK)
        result =
            CopyTitleSets(storage.Get(), list, disc, copyHandle, videoTs, target, audioSelectors, audioCount);
    storage.Reset();
    discChecker.RemoveStruct(&disc);
    if (result == S_OK && !list.Fits(limit)) {
        errorText = OverTargetText(list.TargetTotal(), limit, true);
        result = kCopyOverTarget;
    }
    if (result == S_OK && discChecker.DvdCopyWrite(copyHandle, videoTs) != S_OK)
        result = E_FAIL;
    Notify(total, -1, nullptr, kProgressPosition);
    discChecker.DvdCopyClose(&copyHandle);
    if (result != S_OK)
        RemoveAll(added);
    list.Print(target);
    CString line;
    line.Format("Total time %lld s", static_cast<long long>(std::time(nullptr) - began));
    DebugLog(line.c_str());
    return result;
}

HRESULT CDvdTranscode::TranscodeFullDisc(const wchar_t* source, const wchar_t* destination, void* debugHook,
                                         const GUID& guid, int32_t targetSectors,
                                         const int32_t* audioSelectors, int audioCount, const int32_t*, int,
                                         uint32_t flags)
{
    otfError = 0;
    smallestTarget = 0;
    _bstr_t root =
        destination != nullptr && *destination != 0 ? TrimSeparators(destination) : DefaultDestination();
    if (root.wide() == nullptr || *root.wide() == 0)
        return kCopyWriteFailed;
    _bstr_t from = TrimSeparators(source);
    // Compared by what the paths name, so that a link or another spelling of the source is caught; the
    // destination's own VIDEO_TS folder is where the files go, so it must not be the source either.
    CString fromText(static_cast<char*>(from));
    CString rootText(static_cast<char*>(root));
    if (std::wcscmp(from, root) == 0 || WritesOverSource(fromText, rootText))
        return kCopySameFolder;
    if (TrimPath(root, "") != S_OK)
        return kCopyWriteFailed;

    copyAll = (flags & (kCopyAllFlag | kOnTheFlyFlag)) != 0;
    previews = (flags & kNoPreviewsFlag) == 0;
    if (!copyAll)
        ClearTranscodeFolder(root);
    _bstr_t videoTs = root;
    if (TrimPath(videoTs, "VIDEO_TS") != S_OK)
        return kCopyWriteFailed;
    videoTs += _bstr_t("/");
    CoInitialize();
    int32_t answer = 0;
    Notify(-1, -1, &answer, kAskAnswer);
    if (FileExists(Joined(videoTs, "VIDEO_TS.IFO")))
        return kCopyDestinationUsed;
    ApplyGuidRule(guid, debugHook);

    HRESULT result = S_OK;
    try {
        result = CopyWholeDisc(from, root, videoTs, targetSectors, audioSelectors, audioCount, flags);
    } catch (...) {
        result = CaughtEngineFailure();
    }
    if (copyHandle != nullptr)
        discChecker.DvdCopyClose(&copyHandle);
    // The engine answers a code: where the job ended is what its failure can say of its place.
    if (FAILED(result))
        KeepFailedCode(result);
    Notify(-1, result, nullptr, kFinalReport);
    CloseProgress();
    CoUninitialize();
    // A failed job leaves no partial output: only DVD-Video file names go, so nothing else of the
    // folder is touched.
    if (result != S_OK)
        ClearTranscodeFolder(root);
    return result;
}

}  // namespace dvdcopy
