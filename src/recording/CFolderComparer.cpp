#include "recording/CFolderComparer.h"

#include "core/Failure.h"
#include "core/LException.h"
#include "core/types/CBigFile.h"
#include "core/types/UFSSpec.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The first bytes of a resource fork hold its map's place, which a copy may lay out differently.
constexpr int64_t kResourceHeaderBytes = 144;
constexpr int64_t kLargestScaledTotal = 32767;
constexpr int32_t kStepsPerJob = 2000;

bool IsDSStore(const TFSSpec& item)
{
    return item.GetName().UTF8() == ".DS_Store";
}

bool SameNameIgnoringCase(const TFSSpec& a, const TFSSpec& b)
{
    return a.GetName().Ref().compare(b.GetName().Ref(), Qt::CaseInsensitive) == 0;
}

int64_t ForkLength(const TFSSpec& item, bool resourceFork)
{
    return UFSSpec::GetLength(item, resourceFork);
}

}  // namespace

CFileComparer::CFileComparer(CCompareDirector& director, const TFSSpec& original, const TFSSpec& copy)
    : fDirector(director), fOriginal(original), fCopy(copy)
{
    try {
        fOriginalBuffer.resize(kBlockSize);
        fCopyBuffer.resize(kBlockSize);
    } catch (const std::bad_alloc&) {
        LException::Throw(kErrNotEnoughMemory);
    }
}

void CFileComparer::CheckStop()
{
    if (fDirector.UserRequestedStop())
        LException::Throw(kErrQuietCancel);
}

void CFileComparer::StartProgress(int64_t jobBytes)
{
    fShift = 0;
    while ((jobBytes >> fShift) > kLargestScaledTotal)
        ++fShift;
    const int64_t scaled = jobBytes >> fShift;
    fStep = scaled / kStepsPerJob;
    fBytesDone = 0;
    fReported = 0;
    fDirector.SetTotalToDo(int32_t(scaled));
}

void CFileComparer::AddBytesDone(int64_t bytes)
{
    fBytesDone += bytes;
    const int64_t scaled = fBytesDone >> fShift;
    if (scaled - fReported > fStep) {
        fDirector.UpdateProgress(int32_t(scaled - fReported));
        fReported = scaled;
    }
}

void CFileComparer::GetJobDone()
{
    StartProgress(ForkLength(fOriginal, false) + ForkLength(fOriginal, true));
    fDirector.SetCurrentFile(fOriginal);
    CompareFilePair(fOriginal, fCopy);
}

void CFileComparer::CompareFilePair(const TFSSpec& original, const TFSSpec& copy)
{
    for (const bool resourceFork : {true, false}) {
        const int64_t length = ForkLength(original, resourceFork);
        const int64_t copyLength = ForkLength(copy, resourceFork);
        const int16_t fork = resourceFork ? tCompareRecord::kResourceFork : tCompareRecord::kDataFork;
        if (length != copyLength) {
            fDirector.AddMismatch({tCompareRecord::kForkLength, kNoErr, original, fork});
            AddBytesDone(length);
            continue;
        }
        CompareFork(original, copy, resourceFork, length);
    }
}

void CFileComparer::CompareFork(const TFSSpec& original, const TFSSpec& copy, bool resourceFork,
                                int64_t length)
{
    const int16_t fork = resourceFork ? tCompareRecord::kResourceFork : tCompareRecord::kDataFork;
    int64_t at = resourceFork ? std::min(length, kResourceHeaderBytes) : 0;
    AddBytesDone(at);
    if (at >= length)
        return;
    CBigFile a(original, false);
    CBigFile b(copy, false);
    a.OpenFork(kFileReadPermission, resourceFork);
    b.OpenFork(kFileReadPermission, resourceFork);
    if (a.GetLength() != length || b.GetLength() != length) {
        // Changed since the lengths were taken.
        fDirector.AddMismatch({tCompareRecord::kForkLength, kNoErr, original, fork});
        AddBytesDone(length - at);
        return;
    }
    while (at < length) {
        const int32_t n = int32_t(std::min<int64_t>(kBlockSize, length - at));
        a.Read(fOriginalBuffer.data(), n, at);
        b.Read(fCopyBuffer.data(), n, at);
        at += n;
        AddBytesDone(n);
        CheckStop();
        if (std::memcmp(fOriginalBuffer.data(), fCopyBuffer.data(), size_t(n)) != 0) {
            fDirector.AddMismatch({tCompareRecord::kForkContent, kNoErr, original, fork});
            AddBytesDone(length - at);
            return;
        }
    }
}

CFolderComparer::CFolderComparer(CCompareDirector& director, const TFSSpec& original, const TFSSpec& copy,
                                 uint32_t options)
    : CFileComparer(director, original, copy), fOptions(options)
{
}

std::vector<CFolderComparer::Entry> CFolderComparer::List(const TFSSpec& folder)
{
    std::vector<TFSSpec> items;
    FailOSErr(UFSSpec::GetFolderContents(folder, items, false));
    std::vector<Entry> entries;
    for (const TFSSpec& item : items) {
        const bool isFolder = item.IsFolder();
        if (!isFolder && (fOptions & kSkipDSStore) && IsDSStore(item))
            continue;
        entries.push_back({item, isFolder});
    }
    return entries;
}

void CFolderComparer::Measure(const TFSSpec& folder, int64_t& bytes, int32_t& files, bool stopEarly)
{
    for (const Entry& entry : List(folder)) {
        if (stopEarly)
            CheckStop();
        if (entry.folder) {
            Measure(entry.item, bytes, files, stopEarly);
            continue;
        }
        bytes += ForkLength(entry.item, false) + ForkLength(entry.item, true);
        ++files;
    }
}

void CFolderComparer::GetJobDone()
{
    if (!fOriginal.IsFolder() || !fCopy.IsFolder())
        LException::Throw(kErrParam);
    int64_t bytes = 0;
    fTotalFiles = 0;
    Measure(fOriginal, bytes, fTotalFiles, true);
    StartProgress(bytes);
    fFilesDone = 0;
    CompareFolders(fOriginal, fCopy);
}

void CFolderComparer::CompareFolders(const TFSSpec& original, const TFSSpec& copy)
{
    const std::vector<Entry> originals = List(original);
    const std::vector<Entry> copies = List(copy);
    // Names are case-sensitive here: "Readme" and "README" may both exist on either side, and the one
    // spelt exactly alike is the real partner. Every exact pair is made before any case-blind one, so a
    // fallback never takes another name's exact twin, whichever order the names are listed in.
    std::vector<const Entry*> partners(originals.size(), nullptr);
    std::vector<bool> taken(copies.size(), false);
    const auto pairUp = [&](auto sameName) {
        for (size_t i = 0; i < originals.size(); ++i)
            for (size_t j = 0; j < copies.size() && partners[i] == nullptr; ++j)
                if (!taken[j] && copies[j].folder == originals[i].folder &&
                    sameName(originals[i], copies[j])) {
                    partners[i] = &copies[j];
                    taken[j] = true;
                }
    };
    pairUp([](const Entry& a, const Entry& b) { return a.item.GetName().Ref() == b.item.GetName().Ref(); });
    pairUp([](const Entry& a, const Entry& b) { return SameNameIgnoringCase(a.item, b.item); });
    std::vector<std::pair<TFSSpec, TFSSpec>> folders;
    for (size_t i = 0; i < originals.size(); ++i) {
        const Entry& entry = originals[i];
        const Entry* match = partners[i];
        CheckStop();
        if (match != nullptr) {
            if (entry.folder) {
                folders.emplace_back(entry.item, match->item);
            } else {
                fDirector.SetCurrentFile(entry.item);
                int32_t code = kNoErr;
                try {
                    CompareFilePair(entry.item, match->item);
                } catch (const LException& failure) {
                    code = failure.GetErrorCode();
                    if (code != kErrFileNotFound)
                        throw;
                }
                if (code == kErrFileNotFound)
                    fDirector.AddMismatch({tCompareRecord::kMissingFile, kErrFileNotFound, entry.item});
                ++fFilesDone;
            }
        } else if (entry.folder) {
            fDirector.AddMismatch({tCompareRecord::kMissingFolder, kErrFolderNotFound, entry.item});
            int64_t bytes = 0;
            int32_t files = 0;
            Measure(entry.item, bytes, files, false);
            AddBytesDone(bytes);
            fFilesDone += files;
        } else {
            fDirector.SetCurrentFile(entry.item);
            fDirector.AddMismatch({tCompareRecord::kMissingFile, kErrFileNotFound, entry.item});
            AddBytesDone(ForkLength(entry.item, false) + ForkLength(entry.item, true));
            ++fFilesDone;
        }
        fDirector.SetItemsCompleted(fFilesDone, fTotalFiles);
    }
    for (size_t j = 0; j < copies.size(); ++j)
        if (!taken[j])
            fDirector.AddMismatch(
                {copies[j].folder ? tCompareRecord::kExtraFolder : tCompareRecord::kExtraFile, kNoErr,
                 copies[j].item});
    for (const auto& [a, b] : folders)
        CompareFolders(a, b);
}
