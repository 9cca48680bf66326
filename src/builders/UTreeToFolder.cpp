/*
 * Copies a volume tree to disk as an ordinary folder that appears under its final name only when
 * complete. Write checks the destination and the free space, builds everything in a temporary
 * folder beside the destination through WriteItems and WriteFile, then renames it or exchanges it
 * with the folder already there. Errors and cancellation travel as exceptions to the one handler
 * in Write, which deletes the temporary folder. One transfer buffer and one progress indicator are
 * handed down through the whole recursion.
 */
#include "builders/UTreeToFolder.h"

#include "builders/CISODir.h"
#include "builders/ISONode.h"
#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "core/types/CBigFile.h"
#include "core/types/UHFS.h"
#include "platform/Files.h"

#include <algorithm>
#include <vector>

namespace UTreeToFolder {

namespace {

// Small enough that a stop is seen within a moment on the slowest volume.
constexpr int64_t kPieceBytes = 4 << 20;

// Checks a node's name before it becomes part of a path. "VIDEO_TS" passes; "..", "a/b" and an
// empty name raise kErrBadName, since joined to the folder they would name something other than a
// direct child of it.
std::string ItemName(const CISONode& node)
{
    const std::string name = node.info.name.UTF8();
    // A name comes from a file system, but a tree is only a tree: it never reaches outside its folder.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        LException::Throw(kErrBadName, TCFString(QString::fromStdString(
                                           "\"" + name + "\" cannot be the name of an item in a folder.")));
    return name;
}

// Does not return: callers rely on the exception to leave their own function. A full disk gets the
// message about the volume, other codes the given text and the path.
void Fail(int32_t result, const std::string& path, const char* what)
{
    if (result == kErrDiskFull)
        LException::Throw(result, FullVolumeMessage(TFSSpec::FromPOSIXPath(path).GetVolume()));
    LException::Throw(result, TCFString(QString::fromStdString(std::string(what) + " \"" + path + "\".")));
}

// Copies one node's dataLength bytes in pieces, from a disk file, from memory or from a virtual
// source. A length of 0 skips the loop and leaves an empty file. The buffer must hold the smaller
// of kPieceBytes and the length, which Write arranges.
void WriteFile(CISONode& node, const std::string& path, CProgressIndicator& progress,
               std::vector<uint8_t>& piece)
{
    platform::File out;
    if (const int32_t result = out.Open(path, platform::OpenMode::kCreate, 0644))
        Fail(result, path, "Could not make the file");
    const int64_t length = node.info.dataLength;
    platform::File in;
    if (node.info.contents == tISOContents::kDiskFile) {
        const std::string from = node.info.spec.GetPOSIXPath();
        if (const int32_t result = in.Open(from, platform::OpenMode::kRead))
            Fail(result, from, "Could not open");
    }
    for (int64_t done = 0; done < length;) {
        progress.CheckCancelCondition();
        const auto count = static_cast<size_t>(std::min(kPieceBytes, length - done));
        std::span<uint8_t> bytes(piece.data(), count);
        switch (node.info.contents) {
        case tISOContents::kDiskFile:
            // A file that is shorter now than when it was measured is no whole copy.
            if (size_t got = 0; const int32_t result = in.ReadAt(done, bytes, got)) {
                const std::string from = node.info.spec.GetPOSIXPath();
                // The bytes that did arrive are added, so the message names the place where
                // reading stopped and not the start of the piece.
                if (result == kErrIO)
                    LException::Throw(result, ReadErrorText(from, done + int64_t(got)));
                Fail(result, from, "Could not read");
            } else if (got < count) {
                LException::Throw(kErrEndOfFile,
                                  TCFString(QString::fromStdString("\"" + node.info.spec.GetPOSIXPath() +
                                                                   "\" ended before its measured size.")));
            }
            break;
        case tISOContents::kMemory:
            // The measured length and the block in memory must agree; a shorter block would be
            // read past its end.
            if (!node.memory || int64_t(node.memory->size()) < done + int64_t(count))
                LException::Throw(kErrAssertion);
            std::copy_n(node.memory->begin() + done, count, bytes.begin());
            break;
        case tISOContents::kVirtual:
            if (!node.virtualContents)
                LException::Throw(kErrAssertion);
            node.virtualContents->Read(done, bytes);
            break;
        // Track references do not get here, because WriteItems passes over them.
        default: LException::Throw(kErrAssertion);
        }
        if (const int32_t result = out.WriteAt(done, bytes))
            Fail(result, path, "Could not write");
        done += int64_t(count);
        progress.UpdateProgress(int64_t(count));
    }
    // Flushing here brings out a delayed write error while the temporary folder can still be
    // discarded, before the rename makes the copy visible.
    if (const int32_t result = out.Sync())
        Fail(result, path, "Could not write");
    if (const int32_t result = out.Close())
        Fail(result, path, "Could not write");
}

// Recreates one folder level and recurses into subfolders. Item numbers start at 1, and each
// folder is made before its contents.
void WriteItems(const CISODir& dir, const std::string& folder, CProgressIndicator& progress,
                std::vector<uint8_t>& piece)
{
    for (int32_t i = 1; i <= dir.GetNumItems(); ++i) {
        CISONode* node = dir.NodeAt(i);
        // An extent of another track has no bytes of its own to write.
        if (node == nullptr || node->info.contents == tISOContents::kTrackReference)
            continue;
        const std::string path = folder + "/" + ItemName(*node);
        if (node->IsFolder()) {
            if (const int32_t result = platform::MakeFolder(path, 0755))
                Fail(result, path, "Could not make the folder");
            WriteItems(*node->dir, path, progress, piece);
        } else {
            WriteFile(*node, path, progress, piece);
        }
    }
}

// Leaves out the same items as WriteItems, so the bytes reported piece by piece add up to this
// total.
int64_t Count(const CISODir& dir)
{
    int64_t bytes = 0;
    for (int32_t i = 1; i <= dir.GetNumItems(); ++i)
        if (const CISONode* node = dir.NodeAt(i); node != nullptr)
            bytes += node->IsFolder()                                       ? Count(*node->dir)
                     : node->info.contents == tISOContents::kTrackReference ? 0
                                                                            : node->info.dataLength;
    return bytes;
}

}  // namespace

int64_t CountBytes(const CISODir& root)
{
    return Count(root);
}

void Write(const CISODir& root, const std::string& destination, CProgressIndicator& progress)
{
    // "/Volumes/A/Disc" splits into "/Volumes/A" and "Disc", and "/Disc" into "/" and "Disc". A
    // path without a slash or ending in one has no usable name and is refused.
    const size_t slash = destination.rfind('/');
    if (slash == std::string::npos || slash + 1 == destination.size())
        LException::Throw(kErrParam, TCFString("There is no place to save the folder."));
    const std::string parent = slash == 0 ? std::string("/") : destination.substr(0, slash);
    const std::string name = destination.substr(slash + 1);
    const TFSSpec place = TFSSpec::FromPOSIXPath(parent);
    if (UHFS::IsVolumeReadOnly(place.GetVolume()))
        LException::Throw(kErrVolumeLocked, ReadOnlyVolumeMessage(place.GetVolume()));
    const int64_t bytes = Count(root);
    // A folder being replaced stays until the new one is whole, so both must fit.
    if (const int64_t available = UHFS::GetVolumeFreeBytes(place.GetVolume());
        available >= 0 && available < bytes)
        LException::Throw(kErrDiskFull, FullVolumeMessage(place.GetVolume()));

    std::string partial;
    // Made in the destination's own parent, so that the later rename stays within one folder and
    // needs no copying.
    if (const int32_t result = platform::MakeTemporaryFolder(parent, "." + name + ".", partial))
        Fail(result, parent, "Could not write into");
    try {
        if (const int32_t result = platform::SetPermissions(partial, 0755))
            Fail(result, partial, "Could not write into");
        progress.SetTotalToDo(bytes);
        // No file is longer than the total, so this holds any piece: a tree of 10,000 bytes gets
        // 10,000, a larger one at most 4 MiB, an empty one a single byte.
        std::vector<uint8_t> piece(size_t(std::min<int64_t>(kPieceBytes, std::max<int64_t>(bytes, 1))));
        WriteItems(root, partial, progress, piece);
        progress.CheckCancelCondition();
        // This call refuses to replace, so an existing item shows up as kErrDuplicateName and can
        // be examined before anything happens to it.
        int32_t result = platform::RenameItemNoReplace(partial, destination);
        if (result == kErrDuplicateName) {
            platform::ItemInfo info;
            if (platform::GetItemInfo(destination, info, false) != kNoErr ||
                info.kind != platform::ItemKind::kFolder)
                LException::Throw(kErrDuplicateName, TCFString(QString::fromStdString(
                                                         "\"" + destination + "\" is not a folder.")));
            // The old folder takes the hidden name in the same step, and goes.
            result = platform::ExchangeItems(partial, destination);
        }
        if (result != kNoErr)
            Fail(result, destination, "Could not name the folder");
    } catch (...) {
        // Up to a successful rename or exchange this name holds the unfinished copy, so the
        // destination is not touched by the cleanup.
        platform::DeleteTree(partial);
        throw;
    }
    // After an exchange this name holds the old folder, which goes now; after a plain rename
    // nothing is left under it.
    platform::DeleteTree(partial);
    platform::SyncVolume(parent);
}

}  // namespace UTreeToFolder
