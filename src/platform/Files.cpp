/*
 * Carries out file and folder work over Linux system calls and turns each failure into a result
 * code of the program. A failing call leaves its reason in errno, which LastError reads at once
 * and ErrorFromErrno looks up in one table. The class File owns a single descriptor and moves data
 * by explicit offset, so no read or write depends on a shared file position. The path functions
 * treat an item and its AppleDouble side file as a pair: the item is moved or deleted first, and
 * the side file follows once that has worked.
 */
#include "platform/Files.h"

#include "platform/AsideFile.h"
#include "platform/Errors.h"
#include "platform/ItemNames.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

namespace platform {
namespace {

struct ErrnoCode {
    int error;
    int32_t code;
};

// The first match wins, so an errno value belongs here once. On Linux EWOULDBLOCK equals EAGAIN
// and EOPNOTSUPP equals ENOTSUP, so one row serves both spellings. Other code counts on some rows:
// EEXIST gives the kErrDuplicateName that OpenMode::kCreate and RenameItemNoReplace promise,
// ENOTEMPTY the kErrFileBusy of DeleteFolder, and ENOENT the code that OptionalResult forgives.
constexpr ErrnoCode kErrnoCodes[] = {
    {0, kNoErr},
    {ENOENT, kErrFileNotFound},
    {ENOSPC, kErrDiskFull},
    {EDQUOT, kErrDiskFull},
    {EIO, kErrIO},
    {EACCES, kErrPermission},
    {EPERM, kErrPermission},
    {EEXIST, kErrDuplicateName},
    {EROFS, kErrVolumeLocked},
    {EBUSY, kErrFileBusy},
    {ETXTBSY, kErrFileBusy},
    {ENOTEMPTY, kErrFileBusy},
    {EAGAIN, kErrFileBusy},
    {EMFILE, kErrTooManyFiles},
    {ENFILE, kErrTooManyFiles},
    {ENOTDIR, kErrFolderNotFound},
    {ELOOP, kErrFolderNotFound},
    {ENAMETOOLONG, kErrBadName},
    {EILSEQ, kErrBadName},
    {EINVAL, kErrParam},
    {EFAULT, kErrParam},
    {ENOTSUP, kErrParam},
    {ENOSYS, kErrParam},
    {ENOMEM, kErrNotEnoughMemory},
    {EISDIR, kErrNotAFile},
    {EXDEV, kErrDifferentVolumes},
    {EFBIG, kErrFileTooLarge},
    {EOVERFLOW, kErrFileTooLarge},
    {ESPIPE, kErrPosition},
    {EBADF, kErrBadFileRef},
    {ENXIO, kErrNoSuchVolume},
    {ENODEV, kErrNoSuchVolume},
    {ESTALE, kErrNoSuchVolume},
    {ENOMEDIUM, kErrNoSuchVolume},
    {ECANCELED, kErrUserCanceled},
};

// Must run before any other call that may change errno, which is why callers take its answer ahead
// of closing a descriptor.
int32_t LastError()
{
    return ErrorFromErrno(errno);
}

// The answer of a call that sets errno when it returns -1.
int32_t Checked(int result)
{
    return result < 0 ? LastError() : kNoErr;
}

// Repeats a call that a signal cut short. On any other failure errno is still that of the last
// try, so LastError or Checked can follow directly. It does not suit close(), whose descriptor is
// gone even after EINTR.
template <class Call>
auto RetryInterrupted(Call call)
{
    decltype(call()) result;
    do
        result = call();
    while (result < 0 && errno == EINTR);
    return result;
}

// A bare "._" does not count: the size must be above 2, so the name left after the prefix has at
// least one character.
bool IsSideFileName(const std::string& name)
{
    return name.size() > 2 && name.compare(0, 2, "._") == 0;
}

// For removing a side file that may not exist: its absence counts as success, and other errors
// pass through.
int32_t OptionalResult(int32_t result)
{
    return result == kErrFileNotFound ? kNoErr : result;
}

// Answers kLink only for a mode obtained without following links, since a followed link shows the
// mode of its target.
ItemKind KindOfMode(mode_t mode)
{
    if (S_ISREG(mode))
        return ItemKind::kFile;
    if (S_ISDIR(mode))
        return ItemKind::kFolder;
    if (S_ISLNK(mode))
        return ItemKind::kLink;
    return ItemKind::kOther;
}

// The nanosecond part counts forward even before 1970: half a second before it is stored as -1 s
// and 500000000 ns, which gives -1000000000 + 500000000 = -500000000.
int64_t Nanoseconds(const statx_timestamp& time)
{
    return time.tv_sec * 1000000000LL + time.tv_nsec;
}

}  // namespace

// Codes that mean the same to a user share one phrase. The answer can be null, so a caller checks
// it before building a sentence.
const char* FileErrorWords(int32_t code)
{
    switch (code) {
    case kErrDiskFull: return "the disk is full";
    case kErrVolumeLocked:
    case kErrVolumeLockedHard: return "its volume is read-only";
    case kErrPermission:
    case kErrFileLocked: return "permission is denied";
    case kErrFileNotFound: return "there is no such file or folder";
    case kErrFolderNotFound: return "a folder on its path is missing or is no folder";
    case kErrIO: return "the device could not read or write it";
    case kErrFileBusy: return "it is in use";
    case kErrBadName: return "its name cannot be used";
    case kErrNotAFile: return "it is a folder, not a file";
    case kErrFileTooLarge: return "it is too large for its volume";
    case kErrTooManyFiles: return "too many files are open";
    default: return nullptr;
    }
}

std::string ReadErrorAt(int64_t offset)
{
    // A negative offset is shown as byte 0. The template argument is needed because int64_t and
    // the literal 0 differ in type, and std::max would not deduce a common one.
    return "a read error at byte " + std::to_string(std::max<int64_t>(offset, 0));
}

std::string ReadErrorWords(const std::string& file, int64_t offset)
{
    return ReadErrorAt(offset) + " of \u201C" + file + "\u201D";
}

int32_t ErrorFromErrno(int error)
{
    for (const ErrnoCode& entry : kErrnoCodes)
        if (entry.error == error)
            return entry.code;
    // An errno value without a row still has to come out as a failure, never as 0.
    return kErrIO;
}

// ---- File ----------------------------------------------------------------------------------------

File::~File()
{
    if (fDescriptor >= 0)
        ::close(fDescriptor);
}

File File::Adopt(int descriptor)
{
    File file;
    // Any negative value is stored as -1, the one closed state the class itself sets.
    file.fDescriptor = descriptor < 0 ? -1 : descriptor;
    return file;
}

File::File(File&& other) noexcept : fDescriptor(other.fDescriptor)
{
    // Without this both objects would hold the same number, and the second destructor would close
    // a descriptor that might by then belong to another file.
    other.fDescriptor = -1;
}

File& File::operator=(File&& other) noexcept
{
    // Assigning a file to itself must not close it. Otherwise the file held so far is closed
    // first, and a failure of that close goes unreported, as in the destructor.
    if (this != &other) {
        if (fDescriptor >= 0)
            ::close(fDescriptor);
        fDescriptor = other.fDescriptor;
        other.fDescriptor = -1;
    }
    return *this;
}

int32_t File::Open(const std::string& path, OpenMode mode, uint32_t permissions)
{
    // An object can be opened again: its earlier file is closed first, and if that close fails,
    // the error is answered and the new path is not touched.
    if (IsOpen())
        if (const int32_t closing = Close())
            return closing;
    // Close-on-exec is set in the open call itself, so no program started from another thread can
    // inherit the descriptor in between.
    int flags = O_CLOEXEC;
    switch (mode) {
    case OpenMode::kRead: flags |= O_RDONLY; break;
    case OpenMode::kReadWrite: flags |= O_RDWR; break;
    case OpenMode::kCreate: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    case OpenMode::kCreateOrOpen: flags |= O_RDWR | O_CREAT; break;
    case OpenMode::kReplace: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    }
    const int descriptor = RetryInterrupted([&] { return ::open(path.c_str(), flags, mode_t(permissions)); });
    if (descriptor < 0)
        return LastError();
    struct stat info = {};
    // Opening a folder for reading succeeds on Linux, so the kind is checked afterwards. If fstat
    // fails, info is still zero, S_ISDIR is false and the errno of fstat is answered.
    if (::fstat(descriptor, &info) != 0 || S_ISDIR(info.st_mode)) {
        // Taken before the close below, which could overwrite errno.
        const int32_t result = S_ISDIR(info.st_mode) ? kErrNotAFile : LastError();
        ::close(descriptor);
        return result;
    }
    // Set only after the checks, so a failed Open leaves the object closed.
    fDescriptor = descriptor;
    return kNoErr;
}

namespace {

// Moves `size` bytes through pread or pwrite, which may each move fewer; `step` answers how many it moved.
// Answers the count moved, which is short only when a step moved none.
template <class Step>
int32_t Transfer(size_t size, size_t& done, Step step)
{
    done = 0;
    // Example: 10 bytes wanted at offset 0 of a 6-byte file. The first step moves 6, the second
    // moves 0 and ends the loop with done at 6 and kNoErr. An empty request makes no system call.
    while (done < size) {
        const ssize_t moved = RetryInterrupted([&] { return step(done); });
        // `done` keeps what was moved before the error, so a reader can add it to its offset to
        // tell how far it got.
        if (moved < 0)
            return LastError();
        if (moved == 0)
            break;
        done += size_t(moved);
    }
    return kNoErr;
}

}  // namespace

int32_t ReadDescriptorAt(int descriptor, int64_t offset, std::span<uint8_t> into, size_t& count)
{
    count = 0;
    if (descriptor < 0)
        return kErrFileNotOpen;
    if (offset < 0)
        return kErrParam;
    // Each step goes on where the last one stopped, in the buffer and in the file alike. pread
    // takes its own offset and leaves the descriptor's position alone, which matters for a
    // descriptor that someone else keeps using.
    return Transfer(into.size(), count, [&](size_t done) {
        return ::pread(descriptor, into.data() + done, into.size() - done, off_t(offset + done));
    });
}

int32_t File::ReadAt(int64_t offset, std::span<uint8_t> into, size_t& count)
{
    return ReadDescriptorAt(fDescriptor, offset, into, count);
}

int32_t File::ReadAllAt(int64_t offset, std::span<uint8_t> into)
{
    size_t count = 0;
    if (const int32_t result = ReadAt(offset, into, count))
        return result;
    // ReadAt treats a short read as success with a smaller count; here it becomes an error,
    // because the caller needs the whole range.
    return count == into.size() ? kNoErr : kErrEndOfFile;
}

int32_t File::WriteAt(int64_t offset, std::span<const uint8_t> bytes)
{
    if (!IsOpen())
        return kErrFileNotOpen;
    if (offset < 0)
        return kErrParam;
    size_t written = 0;
    if (const int32_t result = Transfer(bytes.size(), written, [&](size_t done) {
            return ::pwrite(fDescriptor, bytes.data() + done, bytes.size() - done, off_t(offset + done));
        }))
        return result;
    // Transfer stops without an error when pwrite accepts no bytes; that is reported as a full
    // disk instead of passing for a complete write.
    return written == bytes.size() ? kNoErr : kErrDiskFull;
}

int32_t File::GetSize(int64_t& size) const
{
    size = 0;
    if (!IsOpen())
        return kErrFileNotOpen;
    struct stat info = {};
    if (::fstat(fDescriptor, &info) != 0)
        return LastError();
    size = info.st_size;
    return kNoErr;
}

// Both results are zero unless the call succeeds.
int32_t GetDeviceGeometry(int descriptor, int32_t& blockSize, int64_t& blockCount)
{
    blockSize = 0;
    blockCount = 0;
    struct stat info {};
    if (::fstat(descriptor, &info) != 0)
        return LastError();
    if (S_ISREG(info.st_mode)) {
        constexpr int64_t kPlainBlock = 2048;
        blockSize = int32_t(kPlainBlock);
        // Rounds up: 5000 bytes give (5000 + 2047) / 2048 = 3 blocks, the last one partly filled.
        // An empty file gives 0.
        blockCount = (int64_t(info.st_size) + kPlainBlock - 1) / kPlainBlock;
        return kNoErr;
    }
    if (!S_ISBLK(info.st_mode))
        return kErrParam;
    // fstat gives no usable size for a block device, so the driver is asked for the logical block
    // size and the length in bytes.
    int logical = 0;
    uint64_t bytes = 0;
    if (::ioctl(descriptor, BLKSSZGET, &logical) != 0 || ::ioctl(descriptor, BLKGETSIZE64, &bytes) != 0)
        return LastError();
    // Guards the division below against zero and the conversion to unsigned against a negative
    // size.
    if (logical <= 0)
        return kErrParam;
    blockSize = logical;
    blockCount = int64_t(bytes / uint64_t(logical));
    return kNoErr;
}

// Shrinking cuts off the data beyond `size`; growing adds a range that reads as zeros and need not
// occupy space yet.
int32_t File::SetSize(int64_t size)
{
    if (!IsOpen())
        return kErrFileNotOpen;
    if (size < 0)
        return kErrParam;
    return Checked(RetryInterrupted([&] { return ::ftruncate(fDescriptor, off_t(size)); }));
}

int32_t File::Allocate(int64_t size)
{
    if (!IsOpen())
        return kErrFileNotOpen;
    if (size < 0)
        return kErrParam;
    // posix_fallocate answers the error itself instead of setting errno. Where the file system cannot
    // reserve, glibc would write zeros through the whole range; a plain size change is what is wanted.
    const int error = ::fallocate(fDescriptor, 0, 0, off_t(size)) == 0 ? 0 : errno;
    // The file system or the kernel cannot reserve space, so only the size is handled here and a
    // later write may still find the disk full.
    if (error == EOPNOTSUPP || error == ENOSYS) {
        int64_t current = 0;
        if (const int32_t result = GetSize(current))
            return result;
        // Grows but never shrinks, as fallocate itself would do: with 300 bytes present, asking
        // for 100 leaves the file at 300.
        return size > current ? SetSize(size) : kNoErr;
    }
    return ErrorFromErrno(error);
}

int32_t File::Sync()
{
    if (!IsOpen())
        return kErrFileNotOpen;
    return Checked(RetryInterrupted([&] { return ::fsync(fDescriptor); }));
}

// Only a hint, so its result is ignored. A length of 0 means up to the end of the file. Pages not
// yet written to the device stay cached, so a writer calls Sync first for this to have its full
// effect.
void File::DropCache(int64_t offset, int64_t length)
{
    if (IsOpen() && offset >= 0 && length >= 0)
        ::posix_fadvise(fDescriptor, off_t(offset), off_t(length), POSIX_FADV_DONTNEED);
}

int32_t File::Lock(bool exclusive, bool wait)
{
    if (!IsOpen())
        return kErrFileNotOpen;
    // Without LOCK_NB flock blocks until the lock is free, and a signal during the wait merely
    // starts the wait again.
    const int operation = (exclusive ? LOCK_EX : LOCK_SH) | (wait ? 0 : LOCK_NB);
    const int result = RetryInterrupted([&] { return ::flock(fDescriptor, operation); });
    if (result < 0 && errno == EWOULDBLOCK)
        return kErrFileBusy;
    return Checked(result);
}

int32_t File::GetCurrentPath(std::string& path) const
{
    path.clear();
    if (!IsOpen())
        return kErrFileNotOpen;
    // The kernel keeps this link pointing at the present path of the open file, so a rename made
    // by any process is seen.
    const std::string link = "/proc/self/fd/" + std::to_string(fDescriptor);
    std::string target(4096, '\0');
    const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
    if (length < 0)
        return LastError();
    // readlink cuts off silently and adds no terminator. A result that fills the buffer may be
    // incomplete, so it is refused instead of answered as a wrong path.
    if (size_t(length) >= target.size())
        return kErrBadName;
    target.resize(size_t(length));
    // A file that no longer has a name has no path either.
    struct stat info = {};
    if (::fstat(fDescriptor, &info) != 0)
        return LastError();
    // For a removed file the link still gives text, the old path with a mark added, so the link
    // count decides.
    if (info.st_nlink == 0)
        return kErrFileNotFound;
    path = std::move(target);
    return kNoErr;
}

int32_t File::Close()
{
    if (!IsOpen())
        return kNoErr;
    const int descriptor = fDescriptor;
    // Cleared before the close, so that even a failing one leaves the object closed and the
    // destructor does not close the number again. A second Close answers kNoErr.
    fDescriptor = -1;
    // The descriptor is gone after close() whatever it answers, and an interrupted close is not retried.
    if (::close(descriptor) != 0 && errno != EINTR)
        return LastError();
    return kNoErr;
}

// ---- Names ---------------------------------------------------------------------------------------

int32_t CheckItemName(std::string_view name)
{
    // "." and ".." name folders that are there already, so they cannot name a new item. The limit
    // counts bytes, not characters, so a name with accented UTF-8 letters reaches it sooner.
    if (name.empty() || name == "." || name == ".." || name.size() > kMaxNameBytes)
        return kErrBadName;
    // The explicit length 2 brings the zero byte into the set; without it the text would end at
    // that byte and only the slash would be looked for. A zero byte in a name would cut the path
    // short in the system calls.
    return name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos ? kNoErr : kErrBadName;
}

// With folder "/home/a", typed "c.txt" gives "/home/a/c.txt" and typed "b/c.txt" gives
// "/home/a/b/c.txt", provided that "/home/a/b" is a folder. The item itself need not exist. `path`
// stays empty on failure.
int32_t ResolveTypedName(const std::string& folder, const std::string& typed, std::string& path)
{
    path.clear();
    const size_t slash = typed.rfind('/');
    if (slash == std::string::npos) {
        if (const int32_t result = CheckItemName(typed))
            return result;
        path = folder + (folder.ends_with('/') ? "" : "/") + typed;
        return kNoErr;
    }
    // A path: its last part is the name, and the folders before it must be there.
    const std::string name = typed.substr(slash + 1);
    // A typed path that ends in a slash has an empty last part and is refused here.
    if (const int32_t result = CheckItemName(name))
        return result;
    std::string where = typed.substr(0, slash);
    // A relative path starts at `folder`, not at the working folder of the process. For "/c.txt"
    // the part before the slash is empty and stands for the root.
    if (!typed.starts_with('/'))
        where = folder + (folder.ends_with('/') ? "" : "/") + where;
    else if (where.empty())
        where = "/";
    ItemInfo info;
    // GetItemInfo follows links here, so a link to a folder is accepted.
    if (GetItemInfo(where, info) != kNoErr || info.kind != ItemKind::kFolder)
        return kErrFolderNotFound;
    path = where + (where.ends_with('/') ? "" : "/") + name;
    return kNoErr;
}

// ---- Whole files ---------------------------------------------------------------------------------

int32_t ReadFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    File file;
    if (const int32_t result = file.Open(path, OpenMode::kRead))
        return result;
    int64_t size = 0;
    if (const int32_t result = file.GetSize(size))
        return result;
    bytes.resize(size_t(size));
    size_t count = 0;
    if (const int32_t result = file.ReadAt(0, bytes, count)) {
        bytes.clear();
        return result;
    }
    // The file may have shrunk since its size was taken; the bytes that did not arrive are cut off
    // so that they do not read as zeros.
    bytes.resize(count);
    return file.Close();
}

// Each step runs only if those before it succeeded, and Commit comes last, so a failed write never
// replaces the file at `path`.
int32_t WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes, uint32_t permissions)
{
    AsideFile file;
    int32_t result = file.Create(path, permissions);
    // The permissions asked for, whatever the umask.
    if (!result)
        result = Checked(::fchmod(file.Descriptor(), mode_t(permissions)));
    if (!result)
        result = file.Output().WriteAt(0, bytes);
    return result ? result : file.Commit();
}

// ---- Items ---------------------------------------------------------------------------------------

int32_t GetItemInfo(const std::string& path, ItemInfo& info, bool followLinks)
{
    // Reset first, so a failed call leaves default values and nothing from an earlier item.
    info = ItemInfo();
    struct statx item = {};
    const int flags = followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
    if (::statx(AT_FDCWD, path.c_str(), flags, STATX_BASIC_STATS | STATX_BTIME, &item) != 0)
        return LastError();
    info.kind = KindOfMode(item.stx_mode);
    info.size = int64_t(item.stx_size);
    // statx counts in units of 512 bytes whatever the block size of the file system: 8 units are
    // 4096 bytes. A file with holes can occupy less than its size.
    info.allocatedBytes = int64_t(item.stx_blocks) * 512;
    info.device = makedev(item.stx_dev_major, item.stx_dev_minor);
    info.inode = item.stx_ino;
    // Drops the file type bits, which `kind` already tells, and keeps the permission bits with
    // set-user-ID, set-group-ID and sticky.
    info.mode = item.stx_mode & 07777;
    info.owner = item.stx_uid;
    info.linkCount = item.stx_nlink;
    info.modifiedNanoseconds = Nanoseconds(item.stx_mtime);
    info.changedNanoseconds = Nanoseconds(item.stx_ctime);
    info.accessedNanoseconds = Nanoseconds(item.stx_atime);
    // The request for a creation time may go unmet; the mask tells whether the field was filled.
    if (item.stx_mask & STATX_BTIME)
        info.createdNanoseconds = Nanoseconds(item.stx_btime);
    return kNoErr;
}

int32_t IsMountRoot(const std::string& path, bool& root)
{
    root = false;
    struct statx item = {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &item) != 0)
        return LastError();
    // The mask tells which attributes the system reports at all. Without this test, a clear bit on
    // a system that does not know the attribute would pass for "not a mount root".
    if ((item.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) == 0)
        return kErrUnimplemented;
    root = (item.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return kNoErr;
}

// Does not follow links, so a link whose target is gone still exists. Any failure of lstat counts
// as absent, an empty path included.
bool ItemExists(const std::string& path)
{
    struct stat info = {};
    return ::lstat(path.c_str(), &info) == 0;
}

namespace {

// After the item itself has moved: its side file follows, and a side file left at the destination by
// an item that was replaced goes, so the moved item does not take over another one's type and fork.
int32_t MoveSideFile(const std::string& from, const std::string& to)
{
    const std::string fromSide = AppleDoublePath(from), toSide = AppleDoublePath(to);
    // Where there is no side path for one of the names there is nothing to move, and the item's
    // own move stands as a success.
    if (fromSide.empty() || toSide.empty())
        return kNoErr;
    // rename also replaces a side file already at the destination, so the removal below is needed
    // only when the moved item has none.
    if (ItemExists(fromSide))
        return Checked(::rename(fromSide.c_str(), toSide.c_str()));
    return OptionalResult(Checked(::unlink(toSide.c_str())));
}

int32_t Rename(const std::string& from, const std::string& to, unsigned flags)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags) != 0) {
        // A file system without the flags: a link keeps the no-replace promise for files.
        if (errno != EINVAL || flags != RENAME_NOREPLACE)
            return LastError();
        // link fails with EEXIST when `to` is taken, which gives the same kErrDuplicateName as the
        // flag. The old name goes only after the new one exists, so the file has a name
        // throughout.
        if (::link(from.c_str(), to.c_str()) != 0)
            return LastError();
        if (::unlink(from.c_str()) != 0)
            return LastError();
    }
    return MoveSideFile(from, to);
}

}  // namespace

int32_t RenameItem(const std::string& from, const std::string& to)
{
    return Rename(from, to, 0);
}

int32_t RenameItemNoReplace(const std::string& from, const std::string& to)
{
    return Rename(from, to, RENAME_NOREPLACE);
}

int32_t ExchangeItems(const std::string& first, const std::string& second)
{
    // The swap is one step: no other process finds either name missing in between. Both items must
    // exist.
    if (::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) != 0)
        return LastError();
    const std::string firstSide = AppleDoublePath(first), secondSide = AppleDoublePath(second);
    const bool firstHas = ItemExists(firstSide), secondHas = ItemExists(secondSide);
    // The side files now have to change places as well. If only one exists, it moves to the other
    // name, which is free: once `first` sits under the name `second`, its side file belongs at
    // secondSide.
    if (firstHas && secondHas)
        return Checked(
            ::renameat2(AT_FDCWD, firstSide.c_str(), AT_FDCWD, secondSide.c_str(), RENAME_EXCHANGE));
    if (firstHas)
        return Checked(::rename(firstSide.c_str(), secondSide.c_str()));
    if (secondHas)
        return Checked(::rename(secondSide.c_str(), firstSide.c_str()));
    return kNoErr;
}

int32_t DeleteFile(const std::string& path)
{
    // The item goes first: if it cannot be removed, its side file stays and no type or fork is
    // lost.
    if (const int32_t result = Checked(::unlink(path.c_str())))
        return result;
    return OptionalResult(Checked(::unlink(AppleDoublePath(path).c_str())));
}

int32_t DeleteFolder(const std::string& path)
{
    if (const int32_t result = Checked(::rmdir(path.c_str())))
        return result;
    const std::string side = AppleDoublePath(path);
    return side.empty() ? kNoErr : OptionalResult(Checked(::unlink(side.c_str())));
}

namespace {

// Calls `visit(folder, entry)` for each entry of the folder `name` inside the open folder `parent`, but
// "." and "..", until a call answers an error. A failure to read the folder is answered as well.
template <class Visit>
int32_t ForEachEntry(int parent, const char* name, int flags, Visit visit)
{
    // `flags` adds to the open flags of the call. With AT_FDCWD as `parent`, `name` is an ordinary
    // path.
    const int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags);
    if (folder < 0)
        return LastError();
    // From here on the listing owns the descriptor and closedir closes it, so it is closed by hand
    // only when fdopendir fails. `visit` may use the descriptor during its call but must not keep
    // or close it.
    DIR* listing = ::fdopendir(folder);
    if (!listing) {
        const int32_t result = LastError();
        ::close(folder);
        return result;
    }
    int32_t result = kNoErr;
    for (;;) {
        // readdir answers null both at the end and on failure, and leaves errno alone at the end.
        // Cleared before each call, it tells the two apart; a value left over from `visit` would
        // look like a read error.
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (!entry) {
            result = LastError();  // 0 at the end of the folder
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        if ((result = visit(folder, *entry)))
            break;
    }
    ::closedir(listing);
    return result;
}

// The bytes of folder entries read at a time by a removal, on the stack.
constexpr size_t kRemovalEntryBytes = 4096;

// Removes what `name` names inside the open folder `parent`, never leaving the tree through a link. It
// asks for no memory: a job that fails for want of it still takes back what it wrote. The entries are
// read straight from the system into the stack, and those removed are not read again.
int32_t DeleteTreeAt(int parent, const char* name)
{
    // Tried as a file first: files and links go in this one call, and a link is removed without a
    // look at its target. EISDIR, or EPERM as POSIX has it, is how the system may refuse a folder.
    if (::unlinkat(parent, name, 0) == 0)
        return kNoErr;
    if (errno != EISDIR && errno != EPERM)
        return LastError();
    // O_NOFOLLOW makes the open fail if a link has taken the folder's place since the call above.
    // Entries are then reached through this descriptor, not through a path that could be
    // redirected.
    const int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (folder < 0)
        return LastError();
    int32_t result = kNoErr;
    // Aligned because the records are read in place as dirent64. Each level of nesting holds one
    // such buffer and one open descriptor until its folder is empty.
    alignas(dirent64) char entries[kRemovalEntryBytes];
    while (result == kNoErr) {
        const long got = ::syscall(SYS_getdents64, folder, entries, sizeof entries);
        // 0 is the end of the folder, a negative answer a failure. The system call sets errno
        // through the C library, so LastError applies.
        if (got <= 0) {
            result = got < 0 ? LastError() : kNoErr;
            break;
        }
        for (long at = 0; at < got && result == kNoErr;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            // Records vary in length with their names, so the step comes from the record itself
            // and not from sizeof.
            at += entry->d_reclen;
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                result = DeleteTreeAt(folder, entry->d_name);
        }
    }
    ::close(folder);
    if (result != kNoErr)
        return result;
    // Works only on an empty folder, so an item added by someone else meanwhile makes this fail
    // with kErrFileBusy and is not lost.
    return Checked(::unlinkat(parent, name, AT_REMOVEDIR));
}

}  // namespace

int32_t DeleteTree(const std::string& path)
{
    // Refused before any removal starts.
    if (path.empty())
        return kErrParam;
    if (const int32_t result = DeleteTreeAt(AT_FDCWD, path.c_str()))
        return result;
    const std::string side = AppleDoublePath(path);
    return side.empty() ? kNoErr : OptionalResult(Checked(::unlink(side.c_str())));
}

int32_t MakeFolder(const std::string& path, uint32_t permissions)
{
    return Checked(::mkdir(path.c_str(), mode_t(permissions)));
}

int32_t MakeFolders(const std::string& path, uint32_t permissions)
{
    if (path.empty())
        return kErrParam;
    // Most calls find the folder made already: one look then does instead of a call for each component.
    ItemInfo info;
    if (GetItemInfo(path, info) == kNoErr && info.kind == ItemKind::kFolder)
        return kNoErr;
    // The search starts at 1 to skip a leading slash. "/a/b" makes "/a", then "/a/b"; there find
    // answers npos, substr takes the whole path and the loop ends. EEXIST is ignored, so folders
    // made by another process at the same time do no harm.
    for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string part = path.substr(0, end);
        if (::mkdir(part.c_str(), mode_t(permissions)) != 0 && errno != EEXIST)
            return LastError();
        if (end == std::string::npos)
            break;
    }
    if (const int32_t result = GetItemInfo(path, info))
        return result;
    // EEXIST is also the answer when a file has the name, so the kind of the last component is
    // checked at the end.
    return info.kind == ItemKind::kFolder ? kNoErr : kErrDuplicateName;
}

int32_t SetPermissions(const std::string& path, uint32_t permissions)
{
    return Checked(::chmod(path.c_str(), mode_t(permissions)));
}

int32_t SetModificationTime(const std::string& path, int64_t nanoseconds)
{
    // The first element is the access time, which UTIME_OMIT leaves as it is. The second splits
    // the count: 1500000000 becomes 1 s and 500000000 ns.
    const timespec times[2] = {{0, UTIME_OMIT}, {nanoseconds / 1000000000, nanoseconds % 1000000000}};
    return Checked(::utimensat(AT_FDCWD, path.c_str(), times, 0));
}

// ---- Listings ------------------------------------------------------------------------------------

int32_t ListFolder(const std::string& path, std::vector<FolderEntry>& entries)
{
    entries.clear();
    std::vector<FolderEntry> found;
    const int32_t result = ForEachEntry(AT_FDCWD, path.c_str(), 0, [&](int folder, const dirent& entry) {
        FolderEntry item;
        item.name = entry.d_name;
        switch (entry.d_type) {
        case DT_REG: item.kind = ItemKind::kFile; break;
        case DT_DIR: item.kind = ItemKind::kFolder; break;
        case DT_LNK: item.kind = ItemKind::kLink; break;
        // Some file systems do not tell the kind in the listing, so the entry is looked up through
        // the open folder, without following a link.
        case DT_UNKNOWN: {
            struct stat info = {};
            if (::fstatat(folder, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                return errno == ENOENT ? kNoErr : LastError();  // an entry gone since is no failure
            item.kind = KindOfMode(info.st_mode);
            break;
        }
        default: item.kind = ItemKind::kOther; break;
        }
        found.push_back(std::move(item));
        return kNoErr;
    });
    if (result)
        return result;
    // A side file belongs to its item; one without an item is left in the listing to be seen and removed.
    std::vector<std::string> names;
    names.reserve(found.size());
    for (const FolderEntry& item : found)
        names.push_back(item.name);
    std::sort(names.begin(), names.end());
    // With "a", "._a" and "._b" in the folder, "._a" is dropped because "a" is there, and "._b"
    // stays because "b" is not.
    for (FolderEntry& item : found)
        if (!IsSideFileName(item.name) ||
            !std::binary_search(names.begin(), names.end(), item.name.substr(2)))
            entries.push_back(std::move(item));
    return kNoErr;
}

}  // namespace platform
