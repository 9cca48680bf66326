/*
 * Reads and changes items named by a TFSSpec: their metadata and Finder information, aliases,
 * names, places and contents, plus temporary files and standard folders. Most operations turn the
 * spec into a POSIX path, act through the platform layer, and report failure either by throwing
 * LException or by returning a code. An item's resource fork and Finder information may live in a
 * side file, so moves, copies and deletions handle that file after the item itself. Temporary
 * files live in one locked folder per run, recorded in a mutex-guarded table; cleaning uses those
 * locks to tell dead runs from live ones.
 */
#include "core/types/UFSSpec.h"

#include "core/LException.h"
#include "core/Log.h"
#include "core/types/AliasRecord.h"
#include "core/types/FilesInternal.h"
#include "core/types/UDirectoryWalker.h"
#include "core/types/Utilities.h"
#include "platform/ByteStream.h"

#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace files_internal;

namespace files_internal {

// Fills all eight bytes from the kernel's generator. getrandom may deliver fewer bytes than asked
// or be interrupted by a signal, so the loop asks for the rest until the value is full; any other
// failure throws.
uint64_t RandomNumber()
{
    uint64_t value = 0;
    auto* bytes = reinterpret_cast<uint8_t*>(&value);
    size_t got = 0;
    while (got < sizeof value) {
        const ssize_t count = ::getrandom(bytes + got, sizeof value - got, 0);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            LException::Throw(platform::ErrorFromErrno(errno));
        }
        got += size_t(count);
    }
    return value;
}

// Removes one entry of an open folder, descending depth first. Each level works relative to a
// descriptor and never follows a link, so a link is unlinked itself and its target stays
// untouched. A failure does not stop the work: the remaining entries are still tried, and the
// first error is the one returned.
int32_t RemoveTreeAt(int folder, const std::string& name)
{
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return platform::ErrorFromErrno(errno);
    if (!S_ISDIR(info.st_mode))
        return ::unlinkat(folder, name.c_str(), 0) == 0 ? kNoErr : platform::ErrorFromErrno(errno);

    int32_t first = kNoErr;
    const int inner = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inner < 0)
        return platform::ErrorFromErrno(errno);
    // From here the listing owns the descriptor `inner`, which stays usable for the recursion
    // below until closedir closes it.
    DIR* listing = ::fdopendir(inner);
    if (!listing) {
        ::close(inner);
        return platform::ErrorFromErrno(errno);
    }
    // The names are gathered before anything is deleted, since POSIX leaves open what readdir
    // reports about entries removed during a listing.
    std::vector<std::string> names;
    // readdir returns null both at the end and on an error; only errno tells them apart, so it is
    // cleared before each call.
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string child = entry->d_name;
        if (child != "." && child != "..")
            names.push_back(child);
        errno = 0;
    }
    if (errno != 0)
        first = platform::ErrorFromErrno(errno);
    for (const std::string& child : names) {
        const int32_t result = RemoveTreeAt(inner, child);
        if (first == kNoErr)
            first = result;
    }
    ::closedir(listing);
    // When a child could not be removed this fails too, but the child's error is kept because it
    // names the real cause.
    if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0 && first == kNoErr)
        first = platform::ErrorFromErrno(errno);
    return first;
}

// Opens the parent folder and removes the last component relative to it, so a path that ends in a
// link loses the link and not what it points to.
int32_t RemoveTree(const std::string& path)
{
    const std::string clean = CleanPath(path);
    const int folder = ::open(ParentPath(clean).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return platform::ErrorFromErrno(errno);
    const int32_t result = RemoveTreeAt(folder, LastComponent(clean));
    ::close(folder);
    return result;
}

}  // namespace files_internal

namespace {

// The texts of places that cannot be written.
constexpr int16_t kUnwritableTexts = 8199;
constexpr int16_t kReadOnlyFolder = 1;  // ^0 the folder's name

// An item that cannot be made in its folder, because the folder or its volume takes nothing new, names
// the folder: the code's own text ("the disk is locked") would not say which place is meant.
void ThrowIfNotMadeIn(const TFSSpec& item, int32_t result)
{
    if (result == kErrPermission || result == kErrVolumeLocked || result == kErrVolumeLockedHard) {
        const std::string& folder = item.FolderPath();
        // Takes the last component for the message: "/srv/Pictures" gives "Pictures", while "/"
        // has nothing after its slash and is shown whole.
        const size_t slash = folder.find_last_of('/');
        const std::string name =
            slash == std::string::npos || slash + 1 == folder.size() ? folder : folder.substr(slash + 1);
        LException::Throw(result,
                          SubstituteParams(TCFString::Res(kUnwritableTexts, kReadOnlyFolder),
                                           {TCFString(name.c_str()), TCFString(), TCFString(), TCFString()}));
    }
    Check(result);
}

// Fills the caller's string and returns it, so the path can be used inside a condition or call and
// again afterwards through the same variable.
const std::string& PathOf(const TFSSpec& item, std::string& holder)
{
    holder = item.GetPOSIXPath();
    return holder;
}

// The common precondition of the operations that need an existing item: an empty path and a failed
// lookup both throw kErrFileNotFound.
platform::ItemInfo RequireItem(const TFSSpec& item)
{
    platform::ItemInfo info;
    const std::string path = item.GetPOSIXPath();
    if (path.empty() || platform::GetItemInfo(path, info, false) != 0)
        LException::Throw(kErrFileNotFound);
    return info;
}

// The reads must stay in this order, because each one advances the reader: 4 + 4 + 2 + 2 + 2 + 2 =
// 16 bytes, big-endian, with the vertical coordinate before the horizontal one.
FInfo DecodeFinderInfo(const platform::FinderInfo& bytes)
{
    platform::BigEndianReader in(bytes);
    FInfo info;
    info.fdType = in.U32();
    info.fdCreator = in.U32();
    info.fdFlags = in.U16();
    info.fdLocationV = in.S16();
    info.fdLocationH = in.S16();
    info.fdFldr = in.S16();
    return info;
}

// Accepts a single path component only. The limit counts UTF-8 bytes and not characters, so 128
// letters of two bytes each make 256 and are refused.
void CheckName(const TCFString& name)
{
    const std::string bytes = name.UTF8();
    if (bytes.empty() || bytes.size() > 255 || bytes.find('/') != std::string::npos || bytes == "." ||
        bytes == "..")
        LException::Throw(kErrBadName);
}

// The side file follows its item; an item without one leaves none behind at the new place either.
void MoveSideFile(const std::string& from, const std::string& to)
{
    const std::string side = platform::AppleDoublePath(from);
    if (platform::ItemExists(side))
        Check(platform::RenameItem(side, platform::AppleDoublePath(to)));
}

// The result is dropped on purpose of the order of calls: by now the item itself has been deleted
// or replaced, and a side file that stays does not undo that.
void DeleteSideFile(const std::string& path)
{
    const std::string side = platform::AppleDoublePath(path);
    if (platform::ItemExists(side))
        platform::DeleteFile(side);
}

// ---- Copying ----

constexpr size_t kCopyChunk = size_t(1) << 20;

// Copies an item and, for a folder, everything below it to a path that is still free. It cleans up
// nothing when it throws; Copy removes the partial result. It keeps a reference to the progress
// callback, which must therefore outlive it.
class Copier {
public:
    explicit Copier(const CopyProgress& progress) : fProgress(progress) {}

    void CopyItem(const std::string& from, const std::string& to)
    {
        platform::ItemInfo info;
        Check(platform::GetItemInfo(from, info, false));
        switch (info.kind) {
        case platform::ItemKind::kFolder: CopyFolder(from, to, info); break;
        case platform::ItemKind::kFile: CopyFile(from, to, info); break;
        case platform::ItemKind::kLink: CopyLink(from, to); break;
        case platform::ItemKind::kOther: break;  // devices, sockets and pipes are not content
        }
    }

private:
    void CopyFolder(const std::string& from, const std::string& to, const platform::ItemInfo& info)
    {
        // The new folder starts writable for its owner only. The source's mode comes after the
        // children, since a read-only mode such as 0555 would keep them from being made, and the
        // time comes last because adding children changes it.
        Check(platform::MakeFolder(to, 0700));
        std::vector<platform::FolderEntry> entries;
        Check(platform::ListFolder(from, entries));
        for (const auto& entry : entries)
            CopyItem(JoinPath(from, entry.name), JoinPath(to, entry.name));
        Check(platform::SetPermissions(to, info.mode & 07777));
        Check(platform::SetModificationTime(to, info.modifiedNanoseconds));
    }

    // Copies the link's text as it stands, so a relative link is read from its new place
    // afterwards. readlink adds no terminating zero, hence the string is built from the returned
    // length.
    void CopyLink(const std::string& from, const std::string& to)
    {
        std::vector<char> target(4096);
        const ssize_t length = ::readlink(from.c_str(), target.data(), target.size());
        if (length < 0)
            LException::Throw(platform::ErrorFromErrno(errno));
        const std::string text(target.data(), size_t(length));
        if (::symlink(text.c_str(), to.c_str()) != 0)
            LException::Throw(platform::ErrorFromErrno(errno));
    }

    // Copies the data stretch by stretch, keeping the target private (mode 0600) until it is
    // complete. The size is read once at the start and bounds the whole copy.
    void CopyFile(const std::string& from, const std::string& to, const platform::ItemInfo& info)
    {
        platform::File source;
        Check(source.Open(from, platform::OpenMode::kRead));
        platform::File target;
        Check(target.Open(to, platform::OpenMode::kCreate, 0600));
        int64_t size = 0;
        Check(source.GetSize(size));
        std::vector<uint8_t> buffer(kCopyChunk);
        // Only the stretches that hold data are copied, so a sparse image stays sparse.
        int64_t at = 0;
        // Each pass finds the next data stretch and the hole that ends it. With data at 0-1 MiB
        // and 9-10 MiB of a 10 MiB file, the first pass copies 0-1 and sets `at` to 1 MiB, the
        // second jumps to 9 and copies up to 10, and the loop ends.
        while (at < size) {
            off_t data = ::lseek(source.Descriptor(), at, SEEK_DATA);
            if (data < 0) {
                if (errno == ENXIO)
                    break;  // only a hole is left
                data = at;  // the file system cannot tell: copy everything
            }
            // The end of a file counts as a hole, so a stretch that runs to the end still gets a
            // limit.
            off_t hole = ::lseek(source.Descriptor(), data, SEEK_HOLE);
            if (hole < 0)
                hole = size;
            for (int64_t position = data; position < hole;) {
                // A stretch is split by the buffer: 2.5 MiB goes over as 1, 1 and 0.5 MiB.
                const size_t count = size_t(std::min<int64_t>(int64_t(buffer.size()), hole - position));
                Check(source.ReadAllAt(position, std::span<uint8_t>(buffer.data(), count)));
                Check(target.WriteAt(position, std::span<const uint8_t>(buffer.data(), count)));
                position += int64_t(count);
                // The count runs on over all files of one Copier and covers copied data only, so
                // for sparse files it ends below the sum of their sizes. A callback that throws
                // ends the copy, and Copy then removes the partial result.
                fCopied += int64_t(count);
                if (fProgress)
                    fProgress(fCopied);
            }
            at = hole;
        }
        // A hole at the end is never written, so only this call gives the target its full length.
        Check(target.SetSize(size));
        // The data is flushed before Copy moves the item to its final name, so that name does not
        // come to stand for contents still waiting to be written.
        Check(target.Sync());
        Check(target.Close());
        source.Close();
        Check(platform::SetPermissions(to, info.mode & 07777));
        Check(platform::SetModificationTime(to, info.modifiedNanoseconds));
    }

    // Held by reference, not copied.
    const CopyProgress& fProgress;
    int64_t fCopied = 0;
};

// ---- Temporary items ----

// A folder that only this user may use: made when missing, refused when it is a link, another user's,
// or open to others.
std::string PrivateFolder(const std::string& path, bool create)
{
    // lstat looks at the entry itself, so a link to a folder fails the S_ISDIR test below.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (!create)
            LException::Throw(kErrFileNotFound);
        // Another process may make the folder between the check and mkdir. EEXIST is therefore
        // accepted, and the second lstat judges whatever is there now.
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            LException::Throw(platform::ErrorFromErrno(errno));
        if (::lstat(path.c_str(), &info) != 0)
            LException::Throw(platform::ErrorFromErrno(errno));
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        LException::Throw(kErrPermission);
    // Permission bits for the group or others are taken away here; the folder is refused only when
    // that fails.
    if ((info.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0)
        LException::Throw(kErrPermission);
    return path;
}

// The numeric user ID keeps the folders of different users apart where they share a parent.
std::string UserTag()
{
    return std::to_string(::getuid());
}

std::string DefaultTemporaryItemsPath()
{
    std::string large;
    Check(platform::GetLargeTemporaryFolder(large));
    return JoinPath(CleanPath(large), "quilvar-" + UserTag());
}

// The temporary-items folder of a volume: the program's usual one when it lies on that volume, else a
// hidden folder at the volume's top.
std::string TemporaryItemsPath(int16_t volume)
{
    const std::string usual = DefaultTemporaryItemsPath();
    if (volume == 0)
        return usual;
    platform::ItemInfo info;
    // The parent is compared and not the folder itself, which may not have been made yet.
    const std::string large = ParentPath(usual);
    if (platform::GetItemInfo(large, info) == 0 && VolumeRefOf(large, info.device) == volume)
        return usual;
    const std::string mount = MountPointOf(volume);
    if (mount.empty())
        LException::Throw(kErrNoSuchVolume);
    return JoinPath(CleanPath(mount), ".quilvar-temporary-" + UserTag());
}

constexpr const char* kRunFolderPrefix = "run-";
constexpr const char* kRunLockName = ".lock";
// A run folder without its lock may be one that a starting run has only just made.
constexpr int64_t kUnlockedRunGraceSeconds = 600;

// The table shared by all threads of this run: it maps a temporary-items path to the run folder
// made inside it. Hold `mutex` for every access to the other two fields.
struct RunFolders {
    std::mutex mutex;
    std::map<std::string, std::string> byTemporaryFolder;
    std::vector<int> locks;  // held open, and so locked, until the program ends
};

RunFolders& Runs()
{
    static RunFolders runs;
    return runs;
}

// This run's own folder inside a temporary-items folder, with a lock that says the run is alive.
std::string RunFolder(const std::string& temporaryItems)
{
    // The mutex is held until the folder is made, locked and recorded, so two threads asking at
    // once get the same folder. A recorded folder that has since vanished is replaced by a new
    // one.
    RunFolders& runs = Runs();
    std::lock_guard lock(runs.mutex);
    const auto found = runs.byTemporaryFolder.find(temporaryItems);
    if (found != runs.byTemporaryFolder.end() && platform::ItemExists(found->second))
        return found->second;
    PrivateFolder(temporaryItems, true);
    std::string run;
    Check(platform::MakeTemporaryFolder(temporaryItems, kRunFolderPrefix, run));
    const std::string lockPath = JoinPath(run, kRunLockName);
    // O_CLOEXEC matters for the lock's meaning: a started child program that inherited the
    // descriptor would hold the lock on after this run has ended.
    const int descriptor = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0)
        LException::Throw(platform::ErrorFromErrno(errno));
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        ::close(descriptor);
        LException::Throw(kErrFileBusy);
    }
    // The descriptor is kept and not closed, since closing it would drop the lock. The kernel
    // closes it when the process ends, a crash included.
    runs.locks.push_back(descriptor);
    runs.byTemporaryFolder[temporaryItems] = run;
    return run;
}

// Compares paths as text, so the path must be spelled as RunFolder built it. It takes the mutex
// itself and must not be called by a thread that already holds it.
bool IsOwnRunFolder(const std::string& path)
{
    RunFolders& runs = Runs();
    std::lock_guard lock(runs.mutex);
    for (const auto& [folder, run] : runs.byTemporaryFolder)
        if (run == path)
            return true;
    return false;
}

// Removes what a run that has ended left in its folder; a run that is alive holds its lock and is left
// alone. Nothing here follows a link.
void CleanRunFolder(int temporaryItems, const std::string& name, const std::string& prefix)
{
    struct stat info {};
    if (::fstatat(temporaryItems, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid())
        return;
    // Everything further goes through this descriptor, so the folder that was opened is the one
    // cleaned even if its name is given to something else meanwhile.
    const int run = ::openat(temporaryItems, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (run < 0)
        return;
    const int lock = ::openat(run, kRunLockName, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    // Without a lock file, age decides: a folder changed 10 seconds ago is left alone, one changed
    // 700 seconds ago is cleaned. With a lock file, only the attempt to lock it counts, and
    // LOCK_NB makes that attempt return at once.
    const bool unlockedAndYoung = lock < 0 && ::time(nullptr) - info.st_mtime < kUnlockedRunGraceSeconds;
    if (unlockedAndYoung || (lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) != 0)) {
        if (lock >= 0)
            ::close(lock);
        ::close(run);
        return;
    }
    std::vector<std::string> names;
    // closedir closes the descriptor it was given, so the listing gets a duplicate and `run` stays
    // open for the removals below.
    const int listingDescriptor = ::dup(run);
    if (DIR* listing = listingDescriptor >= 0 ? ::fdopendir(listingDescriptor) : nullptr) {
        while (const dirent* entry = ::readdir(listing)) {
            const std::string child = entry->d_name;
            // rfind with position 0 matches only at the start of the name.
            if (child.rfind(prefix, 0) == 0 && child != "." && child != "..")
                names.push_back(child);
        }
        ::closedir(listing);
    } else if (listingDescriptor >= 0) {
        ::close(listingDescriptor);
    }
    for (const std::string& child : names)
        RemoveTreeAt(run, child);
    // The folder goes only when nothing else is left in it.
    ::unlinkat(run, kRunLockName, 0);
    // Removing a folder fails while it holds anything, so this call also serves as the test for
    // leftovers.
    if (::unlinkat(temporaryItems, name.c_str(), AT_REMOVEDIR) != 0 && lock >= 0) {
        // Something without the prefix stays; the lock file goes back so that the folder still counts as
        // a dead run's next time.
        const int again = ::openat(run, kRunLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (again >= 0)
            ::close(again);
    }
    if (lock >= 0)
        ::close(lock);
    ::close(run);
}

// Finds the run folders in one temporary-items folder and passes them to CleanRunFolder. A folder
// that is missing, is a link or belongs to another user is skipped without an error.
void CleanTemporaryItems(const std::string& temporaryItems, const std::string& prefix)
{
    const int folder = ::open(temporaryItems.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return;
    struct stat info {};
    if (::fstat(folder, &info) != 0 || info.st_uid != ::getuid()) {
        ::close(folder);
        return;
    }
    std::vector<std::string> runs;
    const int listingDescriptor = ::dup(folder);
    if (DIR* listing = listingDescriptor >= 0 ? ::fdopendir(listingDescriptor) : nullptr) {
        while (const dirent* entry = ::readdir(listing)) {
            const std::string name = entry->d_name;
            // This run's own folders are left out here, before any lock is tried.
            if (name.rfind(kRunFolderPrefix, 0) == 0 && !IsOwnRunFolder(JoinPath(temporaryItems, name)))
                runs.push_back(name);
        }
        ::closedir(listing);
    } else if (listingDescriptor >= 0) {
        ::close(listingDescriptor);
    }
    for (const std::string& run : runs)
        CleanRunFolder(folder, run, prefix);
    ::close(folder);
}

// ---- Standard folders ----

std::string TrashFilesPath(int16_t volume)
{
    std::string data;
    Check(platform::GetStandardFolder(platform::StandardFolder::kData, data));
    const std::string home = JoinPath(CleanPath(data), "Trash/files");
    if (volume == kUserDomain || volume == kOnAppropriateDisk || volume == 0)
        return home;
    platform::ItemInfo info;
    // Two steps up from Trash/files is the data folder, which can be looked up even when no trash
    // has been made yet.
    const std::string homeRoot = ParentPath(ParentPath(home));
    if (platform::GetItemInfo(homeRoot, info) == 0 && VolumeRefOf(homeRoot, info.device) == volume)
        return home;
    const std::string mount = MountPointOf(volume);
    if (mount.empty())
        return {};
    return JoinPath(CleanPath(mount), ".Trash-" + UserTag() + "/files");
}

std::string StandardLocation(QStandardPaths::StandardLocation location)
{
    return CleanPath(QStandardPaths::writableLocation(location).toStdString());
}

// Only the trash and the temporary folder depend on the volume; for the temporary folder a
// negative value counts as 0, the usual place. An unknown type gives an empty path, which
// TFSSpecFindFolder turns into an empty spec.
std::string FolderPathOfType(int16_t domainOrVolume, uint32_t folderType)
{
    switch (folderType) {
    case kDesktopFolderType: return StandardLocation(QStandardPaths::DesktopLocation);
    case kPictureDocumentsFolderType: return StandardLocation(QStandardPaths::PicturesLocation);
    case kMovieDocumentsFolderType: return StandardLocation(QStandardPaths::MoviesLocation);
    case kHomeFolderType: return StandardLocation(QStandardPaths::HomeLocation);
    case kTrashFolderType: return TrashFilesPath(domainOrVolume);
    case kTemporaryFolderType: return TemporaryItemsPath(domainOrVolume < 0 ? 0 : domainOrVolume);
    default: return {};
    }
}

}  // namespace

void UFSSpec::GetCreatorAndType(const TFSSpec& item, uint32_t& creator, uint32_t& type)
{
    // Both results are cleared first, so they hold 0 and no stale value if a call below throws.
    creator = 0;
    type = 0;
    const platform::ItemInfo info = RequireItem(item);
    if (info.kind == platform::ItemKind::kFolder) {
        creator = kFolderCreator;
        type = kFolderType;
        return;
    }
    FInfo finder;
    Check(GetFinderInfo(item, finder));
    creator = finder.fdCreator;
    type = finder.fdType;
}

void UFSSpec::SetCreatorAndType(const TFSSpec& item, uint32_t creator, uint32_t type)
{
    const platform::ItemInfo info = RequireItem(item);
    if (info.kind == platform::ItemKind::kFolder)
        return;
    std::string path;
    platform::FinderInfo bytes{};
    // The existing bytes are read first so that the flags and the other fields survive; only type
    // and creator are replaced. When both already match, nothing is written.
    Check(platform::ReadFinderInfo(PathOf(item, path), bytes));
    if (platform::FinderInfoCreator(bytes) == creator && platform::FinderInfoType(bytes) == type)
        return;
    platform::SetFinderInfoTypeAndCreator(bytes, type, creator);
    Check(platform::WriteFinderInfo(path, bytes));
}

// Most fields are filled whatever `which` says; it gates only the resource sizes and the Finder
// information, which need further lookups. A folder's sizes keep their initial values.
void UFSSpec::GetCatalogInfo(const TFSSpec& item, FSCatalogInfo& info, uint32_t which)
{
    const platform::ItemInfo found = RequireItem(item);
    const std::string path = item.GetPOSIXPath();
    info = FSCatalogInfo();
    info.isFolder = found.kind == platform::ItemKind::kFolder;
    info.volume = VolumeRefOf(path, found.device);
    info.parentID = item.GetParentID();
    info.nodeID = FolderIDOf(path, found);
    info.contentModDate = UTCDateTimeFromUnixNanoseconds(found.modifiedNanoseconds);
    info.permissions = found.mode;
    info.owner = found.owner;
    if (!info.isFolder) {
        info.dataLogicalSize = found.size;
        info.dataPhysicalSize = found.allocatedBytes;
    }
    if (!info.isFolder && (which & kFSCatInfoRsrcSizes)) {
        info.rsrcLogicalSize = GetLength(item, true);
        // The total covers both forks, so the difference is the side file's share: 12288 in all
        // with 8192 for the data leaves 4096.
        info.rsrcPhysicalSize = GetPhysicalSizeOnDisk(item) - info.dataPhysicalSize;
    }
    if (which & kFSCatInfoFinderInfo)
        GetFinderInfo(item, info.finderInfo);
}

// Returns a code and leaves `info` untouched on failure. PathOf in the condition also fills `path`
// for the read that follows.
int32_t UFSSpec::GetFinderInfo(const TFSSpec& item, FInfo& info)
{
    std::string path;
    if (!platform::ItemExists(PathOf(item, path)) && !item.Exists())
        return kErrFileNotFound;
    platform::FinderInfo bytes{};
    const int32_t result = platform::ReadFinderInfo(path, bytes);
    if (result != kNoErr)
        return result;
    info = DecodeFinderInfo(bytes);
    return kNoErr;
}

// A missing item, a folder and an unreadable fork all give 0, so 0 does not prove that a file is
// empty.
int64_t UFSSpec::GetLength(const TFSSpec& item, bool resourceFork)
{
    platform::ItemInfo info;
    const std::string path = item.GetPOSIXPath();
    if (path.empty() || platform::GetItemInfo(path, info, false) != 0 ||
        info.kind == platform::ItemKind::kFolder)
        return 0;
    if (!resourceFork)
        return info.size;
    uint64_t fork = 0;
    return platform::GetResourceForkLength(path, fork) == 0 ? int64_t(fork) : 0;
}

int64_t UFSSpec::GetPhysicalSizeOnDisk(const TFSSpec& item)
{
    platform::ItemInfo info;
    const std::string path = item.GetPOSIXPath();
    if (path.empty() || platform::GetItemInfo(path, info, false) != 0 ||
        info.kind == platform::ItemKind::kFolder)
        return 0;
    int64_t total = info.allocatedBytes;
    platform::ItemInfo side;
    // The side file counts only when it holds a resource fork; one that carries nothing but Finder
    // information adds nothing.
    if (GetLength(item, true) > 0 && platform::GetItemInfo(platform::AppleDoublePath(path), side) == 0)
        total += side.allocatedBytes;
    return total;
}

// Only a folder can be a bundle. The Finder flag is asked first; without it, or when it cannot be
// read, the name's suffix decides.
bool UFSSpec::IsBundle(const FSRef& folder)
{
    platform::ItemInfo info;
    if (platform::GetItemInfo(folder.path, info, false) != 0 || info.kind != platform::ItemKind::kFolder)
        return false;
    platform::FinderInfo bytes{};
    if (platform::ReadFinderInfo(folder.path, bytes) == 0 &&
        (DecodeFinderInfo(bytes).fdFlags & kFinderFlagHasBundle))
        return true;
    const TCFString name(LastComponent(folder.path), kCFStringEncodingUTF8);
    for (const char* suffix : {".nib", ".app", ".bundle", ".framework"})
        if (name.HasSuffix(TCFString(suffix)))
            return true;
    return false;
}

// An item that does not exist comes back unchanged, while one that exists but cannot be resolved
// throws. The work is done on a copy, as the resolver changes its argument in place.
TFSSpec UFSSpec::ResolveAlias(const TFSSpec& item, bool allowUserInteraction)
{
    TFSSpec target = item;
    bool isFolder = false;
    bool wasAliased = false;
    if (!item.Exists())
        return target;
    Check(ResolveAliasFileMountOption(&target, true, &isFolder, &wasAliased, allowUserInteraction));
    return target;
}

// Reports by code: an empty or unparsable record gives kErrParam, and an LException from resolving
// is turned into its own code. Exceptions of other types pass through.
int32_t UFSSpec::AliasToTFSSpec(std::span<const uint8_t> alias, TFSSpec& result)
{
    if (alias.empty())
        return kErrParam;
    AliasRecord record;
    if (AliasRecord::Parse(alias, record) != kNoErr)
        return kErrParam;
    try {
        return record.Resolve(nullptr, result);
    } catch (const LException& failure) {
        return failure.GetErrorCode();
    }
}

void UFSSpec::CreateAliasFile(const TFSSpec& target, const TFSSpec& aliasFile, uint32_t, uint32_t)
{
    // On this system an alias file is a symbolic link: every other program follows it too.
    const FSRef ref = target.GetFSRef();
    if (aliasFile.Exists())
        LException::Throw(kErrDuplicateName);
    // Called for its check alone: it throws when the folder that is to hold the link does not
    // exist.
    aliasFile.GetParentFSRef();
    const std::string path = aliasFile.GetPOSIXPath();
    if (::symlink(ref.path.c_str(), path.c_str()) != 0)
        LException::Throw(platform::ErrorFromErrno(errno));
}

TFSSpec UFSSpec::Rename(const TFSSpec& item, const TCFString& name)
{
    RequireItem(item);
    CheckName(name);
    const std::string from = item.GetPOSIXPath();
    const std::string to = JoinPath(ParentPath(from), name.UTF8());
    // An unchanged name ends here, since the rename below refuses a name already taken, and this
    // one is taken by the item itself.
    if (to == from)
        return item;
    Check(platform::RenameItemNoReplace(from, to));
    MoveSideFile(from, to);
    return TFSSpec::FromPOSIXPath(to);
}

// `to` may be an existing folder or a new path. Moving /a/x.txt to the folder /b gives /b/x.txt;
// moving it to the free path /b/y.txt gives exactly that.
TFSSpec UFSSpec::MoveRename(const TFSSpec& from, const TFSSpec& to)
{
    const platform::ItemInfo info = RequireItem(from);
    const std::string source = from.GetPOSIXPath();
    std::string target;
    if (to.IsFolder()) {
        target = JoinPath(to.GetPOSIXPath(), LastComponent(source));
    } else {
        to.GetParentFSRef();  // its folder must exist
        target = to.GetPOSIXPath();
    }
    platform::ItemInfo folder;
    Check(platform::GetItemInfo(ParentPath(target), folder));
    // A rename cannot cross file systems, so a target on another device is refused before anything
    // is touched.
    if (folder.device != info.device)
        LException::Throw(kErrParam);
    if (target != source) {
        Check(platform::RenameItemNoReplace(source, target));
        MoveSideFile(source, target);
    }
    return TFSSpec::FromPOSIXPath(target);
}

void UFSSpec::Copy(const TFSSpec& from, const TFSSpec& to, bool replace, const CopyProgress& progress)
{
    const platform::ItemInfo source = RequireItem(from);
    const std::string sourcePath = from.GetPOSIXPath();
    const FSRef folderRef = to.GetParentFSRef();
    std::string name = to.GetName().UTF8();
    if (name.empty())
        name = LastComponent(sourcePath);
    const std::string folder = folderRef.path;
    const std::string target = JoinPath(folder, NameComponent(name));

    platform::ItemInfo existing;
    const bool exists = platform::GetItemInfo(target, existing, false) == 0;
    // Device and inode identify the item whatever its path, so a second hard link to the source is
    // caught as well.
    if (exists && (existing.device == source.device && existing.inode == source.inode))
        LException::Throw(kErrParam);
    if (exists && !replace)
        LException::Throw(kErrDuplicateName);
    if (source.kind == platform::ItemKind::kFolder) {
        // The added slashes make the test compare whole components: for the source /a/b, the
        // folders /a/b and /a/b/c are refused, but /a/bc is allowed.
        if ((CleanPath(folder) + "/").rfind(sourcePath + "/", 0) == 0)
            LException::Throw(kErrParam);  // a folder cannot hold a copy of itself
    }

    // The copy is made under a hidden name beside its place and moved there only when whole.
    const std::string temporary = JoinPath(folder, ".quilvar-copy-" + std::to_string(RandomNumber()));
    try {
        Copier(progress).CopyItem(sourcePath, temporary);
        std::vector<uint8_t> side;
        if (platform::ReadFile(platform::AppleDoublePath(sourcePath), side) == 0)
            Check(platform::WriteFileAtomically(platform::AppleDoublePath(temporary), side, 0600));
        if (exists) {
            // The exchange swaps both items, so the target name is never without one. Afterwards
            // `temporary` names the replaced item, which is why it is removed next.
            Check(platform::ExchangeItems(temporary, target));
            RemoveTree(temporary);  // what was replaced
            // The replaced item's side file must go before the new one is moved in; if the source
            // has none, the copy would otherwise take over the old item's Finder information.
            DeleteSideFile(target);
        } else {
            Check(platform::RenameItemNoReplace(temporary, target));
        }
        MoveSideFile(temporary, target);
    } catch (...) {
        if (platform::ItemExists(temporary) || platform::GetItemInfo(temporary, existing, false) == 0)
            RemoveTree(temporary);
        DeleteSideFile(temporary);
        throw;
    }
}

// Without `throwErrors` the outcome is silent. The side file is deleted only after its item is
// gone, so a failed deletion leaves the item complete.
void UFSSpec::Delete(const TFSSpec& item, bool throwErrors, bool withContents)
{
    int32_t result = kNoErr;
    platform::ItemInfo info;
    const std::string path = item.GetPOSIXPath();
    if (path.empty() || platform::GetItemInfo(path, info, false) != 0) {
        result = kErrFileNotFound;
    } else if (info.kind == platform::ItemKind::kFolder) {
        result = withContents ? RemoveTree(path) : platform::DeleteFolder(path);
    } else {
        result = platform::DeleteFile(path);
        if (result == kNoErr)
            DeleteSideFile(path);
    }
    if (throwErrors)
        Check(result);
}

void UFSSpec::CheckMadeIn(const TFSSpec& item, int32_t result)
{
    ThrowIfNotMadeIn(item, result);
}

void UFSSpec::CreateFile(const TFSSpec& item, uint32_t creator, uint32_t type)
{
    item.GetParentFSRef();
    const std::string path = item.GetPOSIXPath();
    platform::File file;
    ThrowIfNotMadeIn(item, file.Open(path, platform::OpenMode::kCreate));
    Check(file.Close());
    if (creator != 0 || type != 0) {
        // A new file has no earlier Finder information to keep, so the record starts from zeros.
        // If it cannot be written, the file is deleted again and the caller never gets one without
        // its type.
        platform::FinderInfo bytes{};
        platform::SetFinderInfoTypeAndCreator(bytes, type, creator);
        const int32_t result = platform::WriteFinderInfo(path, bytes);
        if (result != kNoErr) {
            platform::DeleteFile(path);
            LException::Throw(result);
        }
    }
}

uint32_t UFSSpec::CreateFolder(TFSSpec& folder)
{
    folder.GetParentFSRef();
    const std::string path = folder.GetPOSIXPath();
    CheckMadeIn(folder, platform::MakeFolder(path));
    // The spec is built anew because the folder exists only now; the ID returned is that of the
    // folder just made.
    folder = TFSSpec::FromPOSIXPath(path);
    return folder.GetNodeID();
}

// Returns a free name but creates nothing, so another process can still take the name first. The
// number goes between base and suffix: with [1] and [2] taken, the result carries [3]. After 9999
// taken names it throws kErrParam.
TFSSpec UFSSpec::MakeUniqueName(const TFSSpec& item)
{
    TFSSpec copy = item;
    const bool isFolder = item.IsFolder();
    if (!isFolder)
        copy.SetName(item.GetName().HFSName(255));
    if (!copy.Exists())
        return copy;
    const TCFString name = copy.GetName();
    const TCFString base = name.RemoveSuffix();
    const TCFString extension = name.Suffix();
    // For a folder the candidates must lie beside it, so the parent is taken from its own path.
    const std::string folder = isFolder ? ParentPath(copy.GetPOSIXPath()) : copy.FolderPath();
    for (int i = 1; i <= 9999; ++i) {
        const TCFString candidate = base + TCFString::CFPrintf("[%d]", i) + extension;
        const std::string path = JoinPath(folder, NameComponent(candidate.UTF8()));
        platform::ItemInfo info;
        if (platform::GetItemInfo(path, info, false) != 0)
            return TFSSpec::FromPOSIXPath(path);
    }
    LException::Throw(kErrParam);
}

// Picks an unused name in this run's folder without creating the file. The name begins with
// `base`, and that beginning is what CleanTempItems later matches for runs that have ended.
TFSSpec UFSSpec::TempFileSpec(int16_t volume, const TCFString& base)
{
    std::string run;
    try {
        run = RunFolder(TemporaryItemsPath(volume));
    } catch (const LException&) {
        if (volume == 0)
            throw;
        run = RunFolder(TemporaryItemsPath(0));  // the volume cannot take one: the usual place will do
    }
    for (;;) {
        // The remainder keeps the number within ten digits, 0 to 9999999999.
        const std::string name = base.UTF8() + std::to_string(RandomNumber() % 10000000000ull);
        const std::string path = JoinPath(run, NameComponent(name));
        platform::ItemInfo info;
        if (platform::GetItemInfo(path, info, false) != 0)
            return TFSSpec::FromPOSIXPath(path);
    }
}

// Failures reported as LException become an empty spec, so callers test the result and need no
// handler. The temporary folder goes through PrivateFolder for its ownership and permission
// checks.
TFSSpec UFSSpec::TFSSpecFindFolder(int16_t domainOrVolume, uint32_t folderType, bool create)
{
    try {
        const std::string path = FolderPathOfType(domainOrVolume, folderType);
        if (path.empty())
            return {};
        if (folderType == kTemporaryFolderType)
            PrivateFolder(path, create);
        else if (create && platform::MakeFolders(path, 0700) != 0)
            return {};
        platform::ItemInfo info;
        if (platform::GetItemInfo(path, info) != 0 || info.kind != platform::ItemKind::kFolder)
            return {};
        return TFSSpec::FromPOSIXPath(path);
    } catch (const LException&) {
        return {};
    }
}

TFSSpec UFSSpec::GetDesktopFolder(bool create)
{
    return TFSSpecFindFolder(kUserDomain, kDesktopFolderType, create);
}

TFSSpec UFSSpec::GetPicturesFolder(bool create)
{
    return TFSSpecFindFolder(kUserDomain, kPictureDocumentsFolderType, create);
}

TFSSpec UFSSpec::GetMoviesFolder(bool create)
{
    return TFSSpecFindFolder(kUserDomain, kMovieDocumentsFolderType, create);
}

TFSSpec UFSSpec::GetHomeFolder()
{
    return TFSSpecFindFolder(kUserDomain, kHomeFolderType, false);
}

bool UFSSpec::ItemIsInTrash(const TFSSpec& item)
{
    try {
        const TFSSpec trash = TFSSpecFindFolder(item.GetVolume(), kTrashFolderType, false);
        if (!trash.IsValid())
            return false;
        // The slash at the end keeps the trash folder itself, and a neighbour whose name merely
        // starts the same, from counting as inside.
        const std::string trashPath = trash.GetPOSIXPath() + "/";
        return item.GetPOSIXPath().rfind(trashPath, 0) == 0;
    } catch (...) {
        LogCaughtUnlessNotOfTheKind();
        return false;
    }
}

void UFSSpec::CleanTempItems(const TCFString& prefix)
{
    // An empty prefix would match every name and so empty the folders of ended runs completely.
    if (prefix.IsEmpty())
        LException::Throw(kErrParam);
    std::vector<platform::VolumeInfo> volumes;
    platform::ListVolumes(volumes);
    std::vector<std::string> folders;
    try {
        // If the usual place cannot be determined, the folders on the volumes are still cleaned.
        folders.push_back(DefaultTemporaryItemsPath());
    } catch (const LException&) {
    }
    for (const auto& volume : volumes)
        folders.push_back(JoinPath(CleanPath(volume.mountPoint), ".quilvar-temporary-" + UserTag()));
    for (const std::string& folder : folders) {
        try {
            CleanTemporaryItems(folder, prefix.UTF8());
        } catch (...) {
            LogCaught();
            // One volume that cannot be cleaned does not keep the others from it.
        }
    }
}

// Appends to `list` without clearing it, and leaves it untouched when the folder cannot be listed.
// `filesOnly` drops folders but keeps links.
int32_t UFSSpec::GetFolderContents(const TFSSpec& folder, std::vector<TFSSpec>& list, bool filesOnly)
{
    const std::string path = folder.GetPOSIXPath();
    if (path.empty() || !folder.IsFolder())
        return kErrFileNotFound;
    std::vector<platform::FolderEntry> entries;
    const int32_t result = platform::ListFolder(path, entries);
    if (result != kNoErr)
        return result;
    for (const auto& entry : entries) {
        // Side files carry the forks and Finder information of their items; they are no items themselves.
        if (entry.name.rfind("._", 0) == 0)
            continue;
        if (filesOnly && entry.kind == platform::ItemKind::kFolder)
            continue;
        try {
            list.push_back(TFSSpec::FromPOSIXPath(JoinPath(path, entry.name)));
        } catch (const LException&) {
            // Gone between the listing and now.
        }
    }
    return kNoErr;
}

// std::sort is not stable, so items that compare as equal may change places.
void UFSSpec::SortTFSSpecs(std::vector<TFSSpec>& list)
{
    std::sort(list.begin(), list.end(), FinderCompareNames());
}

// Replaces each folder by the files directly inside it. This goes one level deep: subfolders are
// dropped, not opened. A folder that is itself invisible is skipped with all its files unless
// `includeInvisible` is set.
void UFSSpec::ExpandFolderContents(std::vector<TFSSpec>& list, int32_t, bool includeInvisible)
{
    std::vector<TFSSpec> expanded;
    for (const TFSSpec& item : list) {
        if (!includeInvisible && item.IsInvisible())
            continue;
        if (!item.IsFolder()) {
            expanded.push_back(item);
            continue;
        }
        std::vector<TFSSpec> files;
        Check(GetFolderContents(item, files, true));
        for (const TFSSpec& file : files)
            if (includeInvisible || !file.IsInvisible())
                expanded.push_back(file);
    }
    // The list is replaced only at the end, so it is unchanged when a folder cannot be read and
    // Check throws.
    list = std::move(expanded);
}
