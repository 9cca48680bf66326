/*
 * Compares a file or a folder tree with its copy on both forks, and reports differences to a
 * director while errors and stops travel as exceptions. A folder job first measures the original
 * to fix the progress scale, then walks both trees level by level, pairing items by name and kind
 * and handing pairs of files to the code a single-file job uses. Progress counts the original's
 * bytes, so a fork that is not read through is still booked at its full length. The walk keeps a
 * stack of the folders it is in, which the listing consults so that links cannot make it endless.
 */
#include "recording/CFolderComparer.h"

#include "core/Failure.h"
#include "core/LException.h"
#include "core/types/CBigFile.h"
#include "core/types/UFSSpec.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>
#include <sys/stat.h>

namespace {

// The first bytes of a resource fork hold its map's place, which a copy may lay out differently.
constexpr int64_t kResourceHeaderBytes = 144;
constexpr int64_t kLargestScaledTotal = 32767;
constexpr int32_t kStepsPerJob = 2000;

bool IsDSStore(const TFSSpec& item)
{
    return item.GetName().UTF8() == ".DS_Store";
}

// A link is compared as what it leads to, which is what a disc made of the folder holds for it.
int64_t ForkLength(const TFSSpec& item, bool resourceFork)
{
    if (!resourceFork) {
        // Asked through the path, so a link gives its target's length. A size that cannot be had
        // counts as 0.
        std::error_code error;
        const auto length = std::filesystem::file_size(item.GetPOSIXPath(), error);
        return error ? 0 : int64_t(length);
    }
    return UFSSpec::GetLength(item, resourceFork);
}

}  // namespace

CFileComparer::CFileComparer(CCompareDirector& director, const TFSSpec& original, const TFSSpec& copy)
    : fDirector(director), fOriginal(original), fCopy(copy)
{
    // The buffers are made once and used again for each pair. Running out of memory becomes an
    // LException, so callers meet one kind of failure.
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

// The scale is a power of two: 100,000,000 bytes need a shift of 12 to fit, which makes 24414
// units and a step of 24414 / 2000 = 12. Must run before AddBytesDone, as it also sets both
// counters back to 0.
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
    // The running sum is shifted, not each addend, so small files are not lost to rounding: at a
    // shift of 12, two files of 3000 bytes give 0 units each but 6000 >> 12 = 1 together. The
    // director hears of it once more than fStep units have gathered.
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
        // Different lengths settle the fork without opening it. The original's length is booked
        // because the total was made from the originals, and the other fork is still looked at.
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
    // The header bytes of a resource fork are booked but not compared. A resource fork of 100
    // bytes gives at = 100 and returns unopened, one of 500 is read from byte 144 on; an empty
    // fork of either kind returns here too.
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
        // Moved on before the comparison, so that length - at below is just what is still unread
        // and the bytes booked for the fork add up to length.
        at += n;
        AddBytesDone(n);
        CheckStop();
        // The first differing block ends the fork, so its content yields one record at most.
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
    // Listed through the path, as a link to a folder is a folder here.
    std::vector<platform::FolderEntry> listed;
    FailOSErr(platform::ListFolder(folder.GetPOSIXPath(), listed));
    std::vector<Entry> entries;
    for (const platform::FolderEntry& found : listed) {
        // Side files carry the forks and Finder information of their items; they are no items themselves.
        if (found.name.starts_with("._"))
            continue;
        const TFSSpec item = TFSSpec::FromPOSIXPath(folder.GetPOSIXPath() + "/" + found.name);
        // Followed as a disc's builder follows them: a link that leads nowhere, or to a folder it lies
        // in, and a pipe, socket or device have no place on a disc (and a pipe's read would wait forever).
        struct stat info {};
        if (::stat(item.GetPOSIXPath().c_str(), &info) != 0)
            continue;
        const bool isFolder = S_ISDIR(info.st_mode);
        if (!isFolder && !S_ISREG(info.st_mode))
            continue;
        // fWalk holds the folders from the top down to the current one, during the compare those
        // of both trees. Two links side by side to one folder are therefore both followed, while a
        // link to the folder itself or to one above it is dropped. Device and inode identify a
        // folder, as several paths can lead to it.
        if (isFolder &&
            std::find(fWalk.begin(), fWalk.end(), Identity{info.st_dev, info.st_ino}) != fWalk.end())
            continue;
        if (!isFolder && (fOptions & kSkipDSStore) && IsDSStore(item))
            continue;
        entries.push_back({item, isFolder, found.name});
    }
    return entries;
}

// The folders being walked, so that a link back up the tree is not followed round and round.
CFolderComparer::StWalk::StWalk(CFolderComparer& comparer, std::initializer_list<const TFSSpec*> folders)
    : fComparer(comparer), fDepth(comparer.fWalk.size())
{
    // The depth was noted before anything is added, so the destructor can cut back to it however
    // many folders went in: two more on a depth of 2 make 4, and the end of the walk restores 2. A
    // folder whose stat fails adds nothing.
    for (const TFSSpec* folder : folders) {
        struct stat info {};
        if (::stat(folder->GetPOSIXPath().c_str(), &info) == 0)
            fComparer.fWalk.push_back({info.st_dev, info.st_ino});
    }
}

CFolderComparer::StWalk::~StWalk()
{
    fComparer.fWalk.resize(fDepth);
}

// Adds to the sums without clearing them, so that the recursion can share them; the outermost
// caller sets them to 0. Folders themselves count for nothing. Without stopEarly no stop request
// is looked for.
void CFolderComparer::Measure(const TFSSpec& folder, int64_t& bytes, int32_t& files, bool stopEarly)
{
    const StWalk walk(*this, {&folder});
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
    // Must stand before the List calls, which look in fWalk for these two folders as well.
    const StWalk walk(*this, {&original, &copy});
    const std::vector<Entry> originals = List(original);
    const std::vector<Entry> copies = List(copy);
    // Names are the bytes the file systems hold: "Name.txt" and "name.txt" are two files, as are a
    // composed and a decomposed "é", and each is only in the folder that holds it.
    std::vector<const Entry*> partners(originals.size(), nullptr);
    std::vector<bool> taken(copies.size(), false);
    // An original takes the first free copy of the same name and kind, and taken keeps that copy
    // from a second one. A file and a folder of one name do not pair: the original is reported
    // missing and the copy extra.
    for (size_t i = 0; i < originals.size(); ++i)
        for (size_t j = 0; j < copies.size() && partners[i] == nullptr; ++j)
            if (!taken[j] && copies[j].folder == originals[i].folder && originals[i].name == copies[j].name) {
                partners[i] = &copies[j];
                taken[j] = true;
            }
    // Pairs of folders wait until this level is finished, so its own records come before anything
    // deeper.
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
                    // Only a file that has gone becomes a record; any other code, a stop included,
                    // is thrown on and ends the compare.
                    if (code != kErrFileNotFound)
                        throw;
                }
                if (code == kErrFileNotFound)
                    fDirector.AddMismatch({tCompareRecord::kMissingFile, kErrFileNotFound, entry.item});
                ++fFilesDone;
            }
        } else if (entry.folder) {
            fDirector.AddMismatch({tCompareRecord::kMissingFolder, kErrFolderNotFound, entry.item});
            // What lies below a missing folder gets no records of its own, but its files and bytes
            // are booked to keep step with the totals: with 4 files below it, fFilesDone jumps by
            // 4.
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
    // Extras move neither count, as the totals come from the original alone.
    for (size_t j = 0; j < copies.size(); ++j)
        if (!taken[j])
            fDirector.AddMismatch(
                {copies[j].folder ? tCompareRecord::kExtraFolder : tCompareRecord::kExtraFile, kNoErr,
                 copies[j].item});
    for (const auto& [a, b] : folders)
        CompareFolders(a, b);
}
