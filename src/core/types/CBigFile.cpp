/*
 * Moves bytes between memory and open file forks. CBigFile keeps a mark, a written flag and a
 * reference number, and sends its calls through Primitives() to one shared object, which looks the
 * number up in a process-wide table of open forks. From there a data fork goes to the system file,
 * while a resource fork is held in memory from opening until it is flushed or closed. Failures
 * travel as LException, except where a function answers a result code. A file must be specified
 * and opened before bytes can move, and closing takes its number out of the table.
 */
#include "core/types/CBigFile.h"

#include "core/Log.h"
#include "core/threads/LXThread.h"
#include "core/types/FilesInternal.h"
#include "core/types/TCFString.h"
#include "core/types/UHFS.h"
#include "platform/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <vector>

using namespace files_internal;

namespace {

// The classic resource-fork layout addresses at most this much.
constexpr int64_t kMaxResourceForkSize = int64_t(16) << 20;

// A file call may block, so a task-level caller leaves its turn to the others meanwhile. Closing stays
// at the caller's level, so that no turn can come between its steps.

// One open fork. The data fork is the file; a resource fork is read whole from the side file and
// written back when it is flushed or closed.
struct OpenFork {
    // The path given at opening. It is not updated when the file moves, and it serves both the
    // write-back of a resource fork and the error messages.
    std::string path;
    bool resourceFork = false;
    bool writable = false;
    platform::File file;
    std::vector<uint8_t> resource;
    // Set by writes and length changes, and cleared only by a write-back that succeeded, so a
    // failed flush is tried again at the next flush or at closing.
    bool resourceChanged = false;
};

// Owns the open forks. The mutex guards the map and the counter, not the contents of a fork: two
// threads that use the same number must arrange their turns themselves.
class ForkTable {
public:
    int16_t Add(std::unique_ptr<OpenFork> fork)
    {
        std::lock_guard lock(fMutex);
        // 0x7FFF tries visit each possible number once. When all of them are taken, the new fork
        // is dropped and the caller gets kErrTooManyFiles.
        for (int tries = 0; tries < 0x7FFF; ++tries) {
            // Numbers run from 1 to 32,767 and then start at 1 again, so 0 and negative numbers
            // never name a fork; CBigFile relies on this when it reads a number below 1 as closed.
            // Going on from the last number, rather than taking the lowest free one, keeps a
            // number just closed out of use until the count comes round.
            fNext = fNext >= 0x7FFF ? 1 : int16_t(fNext + 1);
            if (!fForks.count(fNext)) {
                fForks.emplace(fNext, std::move(fork));
                return fNext;
            }
        }
        LException::Throw(kErrTooManyFiles);
    }

    // -51 for a number that no open fork has. The entry stays valid until its owner closes it.
    OpenFork& Get(int16_t refNum)
    {
        std::lock_guard lock(fMutex);
        const auto found = fForks.find(refNum);
        if (found == fForks.end())
            LException::Throw(kErrBadFileRef);
        return *found->second;
    }

    // Removes the entry and hands over ownership in one locked step, so of two calls that close
    // the same number one gets the fork and the other kErrBadFileRef.
    std::unique_ptr<OpenFork> Take(int16_t refNum)
    {
        std::lock_guard lock(fMutex);
        const auto found = fForks.find(refNum);
        if (found == fForks.end())
            LException::Throw(kErrBadFileRef);
        std::unique_ptr<OpenFork> fork = std::move(found->second);
        fForks.erase(found);
        return fork;
    }

private:
    std::mutex fMutex;
    std::map<int16_t, std::unique_ptr<OpenFork>> fForks;
    int16_t fNext = 0;
};

ForkTable& Forks()
{
    // Built at the first call, so it is ready even for a static object elsewhere that opens a file
    // while the program starts.
    static ForkTable table;
    return table;
}

// Writes the whole fork back, not just the changed part, and answers the code instead of throwing,
// so that callers choose when to report it.
int32_t FlushResourceFork(OpenFork& fork)
{
    if (!fork.resourceChanged)
        return kNoErr;
    const int32_t result = platform::WriteResourceFork(fork.path, fork.resource);
    if (result == kNoErr)
        fork.resourceChanged = false;
    return result;
}

void CheckWritable(const OpenFork& fork)
{
    if (!fork.writable)
        LException::Throw(kErrPermission);
}

// Resizing uses this too, with an offset of 0 and the new size as the count.
void CheckCount(int64_t offset, int64_t count)
{
    if (count < 0 || offset < 0)
        LException::Throw(kErrParam);
}

}  // namespace

CHFSPlusFileIOPrimitives cHFSPlusFileIOPrimitives;

CFileIOPrimitives::~CFileIOPrimitives() = default;

// Falls back on setting the length. A subclass that can reserve space without touching the length
// overrides this, as CHFSPlusFileIOPrimitives does.
void CFileIOPrimitives::Allocate(int16_t fork, int64_t size)
{
    SetEOF(fork, size);
}

// Nothing is reserved; the request is answered with success so that callers carry on.
int32_t CFileIOPrimitives::ReserveBandwidth(int16_t, uint32_t, uint8_t)
{
    return kNoErr;
}

int32_t CFileIOPrimitives::ClearBandwidthReservation(int16_t)
{
    return kNoErr;
}

// The fork is fully opened before it enters the table, so a failure at any step leaves no number
// behind and the unique_ptr frees what was built.
int16_t CHFSPlusFileIOPrimitives::OpenFile(const TFSSpec& file, int8_t permission, bool resourceFork)
{
    const StXFreeLevel freeLevel;
    const std::string path = file.GetPOSIXPath();
    platform::ItemInfo info;
    if (path.empty() || platform::GetItemInfo(path, info) != 0)
        LException::Throw(kErrFileNotFound);
    if (info.kind == platform::ItemKind::kFolder)
        LException::Throw(kErrNotAFile);

    auto fork = std::make_unique<OpenFork>();
    fork->path = path;
    fork->resourceFork = resourceFork;
    // Anything but read permission starts out as writable. A permission of 0 may still drop to
    // reading below, while the other values fail when writing is refused.
    fork->writable = permission != kFileReadPermission;
    if (resourceFork) {
        // A resource fork is written back long after this, so the right to write is checked here;
        // otherwise a refusal would first show at the flush, after the changes were made.
        if (fork->writable && ::access(path.c_str(), W_OK) != 0) {
            if (permission != 0)
                LException::Throw(platform::ErrorFromErrno(errno));
            fork->writable = false;
        }
        Check(platform::ReadResourceFork(path, fork->resource));
    } else {
        int32_t result = fork->file.Open(path, fork->writable ? platform::OpenMode::kReadWrite
                                                              : platform::OpenMode::kRead);
        // With permission 0 any failure of the first open leads to a second try for reading, and
        // the result of that second try is the one reported.
        if (result != kNoErr && permission == 0) {
            fork->writable = false;
            result = fork->file.Open(path, platform::OpenMode::kRead);
        }
        Check(result);
    }
    return Forks().Add(std::move(fork));
}

void CHFSPlusFileIOPrimitives::CloseFile(int16_t refNum)
{
    // Once the fork is taken, its number is gone whatever happens next. The local pointer frees
    // the fork on leaving, also when Check throws.
    const std::unique_ptr<OpenFork> fork = Forks().Take(refNum);
    const int32_t result = fork->resourceFork ? FlushResourceFork(*fork) : fork->file.Close();
    Check(result);
}

namespace {

// A place in a file is told in its byte and in the disc sector that holds it.
constexpr int64_t kReadErrorSectorBytes = 2048;

// A read that the system failed is told with its file and byte, so that whatever job meets it can say
// where the damage lies; one that meets the end is the end.
void ReadWhole(OpenFork& fork, int64_t offset, std::span<uint8_t> into)
{
    size_t count = 0;
    // On a failure count tells how many bytes arrived first, so offset + count is the byte that
    // could not be read: 1,000 bytes read from offset 4,096 point at byte 5,096.
    const int32_t result = fork.file.ReadAt(offset, into, count);
    if (result == kErrIO)
        LException::Throw(result, ReadErrorText(fork.path, offset + int64_t(count)));
    Check(result);
    if (count != into.size())
        LException::Throw(kErrEndOfFile);
}

// A disk that fills while the file is written is named, as any job names a full disk.
void WriteWhole(OpenFork& fork, int64_t offset, std::span<const uint8_t> bytes)
{
    const int32_t result = fork.file.WriteAt(offset, bytes);
    if (result == kErrDiskFull)
        LException::Throw(result, FullVolumeMessage(TFSSpec::FromPOSIXPath(fork.path).GetVolume()));
    Check(result);
}

}  // namespace

// Sectors are counted from 0 at the start of the file: byte 5,000 lies in sector 5,000 / 2,048 =
// 2.
TCFString ReadErrorText(const std::string& path, int64_t byte)
{
    return TCFString("“^0” could not be read: ^1 (sector ^2 of the file).")
        .PlugParams(TCFString(path.c_str()), TCFString(platform::ReadErrorAt(byte).c_str()),
                    TCFString::CFPrintf("%lld", static_cast<long long>(byte / kReadErrorSectorBytes)));
}

void CHFSPlusFileIOPrimitives::DoFileIO(int16_t refNum, void* buffer, int32_t count, int64_t offset,
                                        bool write, bool useCache)
{
    const StXFreeLevel freeLevel;
    // The arguments and the number are checked before the early return for a count of 0, so an
    // empty transfer still fails on a bad offset or a closed fork. It does pass on a read-only
    // fork, and the buffer is not touched.
    CheckCount(offset, count);
    OpenFork& fork = Forks().Get(refNum);
    if (count == 0)
        return;
    if (write)
        CheckWritable(fork);
    if (fork.resourceFork) {
        std::vector<uint8_t>& bytes = fork.resource;
        if (write) {
            // The sum is taken in 64 bits, and a write may end exactly at the limit of 16,777,216
            // bytes: 6 bytes at 16,777,210 pass, 7 do not.
            if (offset + count > kMaxResourceForkSize)
                LException::Throw(kErrFileTooLarge);
            // A write past the end fills the gap with zeros: 4 bytes at offset 20 of a 10-byte
            // fork make it 24 bytes long, with zeros in bytes 10 to 19. A write inside the fork
            // never shortens it.
            if (size_t(offset + count) > bytes.size())
                bytes.resize(size_t(offset + count));
            std::copy_n(static_cast<const uint8_t*>(buffer), count, bytes.begin() + offset);
            fork.resourceChanged = true;
        } else {
            // Checked before copying, so a read that crosses the end leaves the buffer as it was.
            if (offset + count > int64_t(bytes.size()))
                LException::Throw(kErrEndOfFile);
            std::copy_n(bytes.begin() + offset, count, static_cast<uint8_t*>(buffer));
        }
        return;
    }
    auto* bytes = static_cast<uint8_t*>(buffer);
    if (write)
        WriteWhole(fork, offset, std::span<const uint8_t>(bytes, size_t(count)));
    else
        ReadWhole(fork, offset, std::span<uint8_t>(bytes, size_t(count)));
    if (!useCache)  // large transfers should not push everything else out of the system's cache
        ::posix_fadvise(fork.file.Descriptor(), offset, count, POSIX_FADV_DONTNEED);
}

int64_t CHFSPlusFileIOPrimitives::GetEOF(int16_t refNum)
{
    const StXFreeLevel freeLevel;
    OpenFork& fork = Forks().Get(refNum);
    // The size in memory, which counts writes that have not been flushed yet.
    if (fork.resourceFork)
        return int64_t(fork.resource.size());
    int64_t size = 0;
    Check(fork.file.GetSize(size));
    return size;
}

// A fork whose size is about to change to `size`.
static OpenFork& ForkToResize(int16_t refNum, int64_t size)
{
    // All checks come before the caller changes anything, so a refused resize leaves the fork as
    // it was.
    OpenFork& fork = Forks().Get(refNum);
    CheckCount(0, size);
    CheckWritable(fork);
    if (fork.resourceFork && size > kMaxResourceForkSize)
        LException::Throw(kErrFileTooLarge);
    return fork;
}

void CHFSPlusFileIOPrimitives::SetEOF(int16_t refNum, int64_t size)
{
    const StXFreeLevel freeLevel;
    OpenFork& fork = ForkToResize(refNum, size);
    if (fork.resourceFork) {
        // A shorter size drops the tail, a longer one adds zeros. The file on disk follows at the
        // next flush or close.
        fork.resource.resize(size_t(size));
        fork.resourceChanged = true;
        return;
    }
    Check(fork.file.SetSize(size));
}

void CHFSPlusFileIOPrimitives::Allocate(int16_t refNum, int64_t size)
{
    const StXFreeLevel freeLevel;
    OpenFork& fork = ForkToResize(refNum, size);
    if (fork.resourceFork) {
        // Sets aside memory only: the length and the changed flag stay, and no disk space is taken
        // for a resource fork.
        fork.resource.reserve(size_t(size));
        return;
    }
    // fallocate rejects a length of 0, so asking for nothing has to succeed here.
    if (size == 0)
        return;
    // The space is taken without changing the length; a file system that cannot reserve is left to
    // find out at the writes.
    if (::fallocate(fork.file.Descriptor(), FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP)
        LException::Throw(platform::ErrorFromErrno(errno));
}

void CHFSPlusFileIOPrimitives::FlushFile(int16_t refNum)
{
    const StXFreeLevel freeLevel;
    OpenFork& fork = Forks().Get(refNum);
    Check(fork.resourceFork ? FlushResourceFork(fork) : fork.file.Sync());
}

bool CHFSPlusFileIOPrimitives::GetOpenPath(int16_t refNum, std::string& path)
{
    OpenFork& fork = Forks().Get(refNum);
    // A resource fork keeps no descriptor open, so there is nothing to follow and the path from
    // opening is the answer.
    if (fork.resourceFork) {
        path = fork.path;
        return true;
    }
    const std::string link = "/proc/self/fd/" + std::to_string(fork.file.Descriptor());
    char target[4096];
    // readlink writes no terminating zero, which is why the length is handed to assign.
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0)
        return false;
    path.assign(target, size_t(length));
    // For a deleted file the link text carries a suffix and names no existing item, so the answer
    // is false. The path has been overwritten by then; callers must use it only when the answer is
    // true.
    return !path.empty() && path.front() == '/' && platform::ItemExists(path);
}

int32_t CHFSPlusFileIOPrimitives::ReadAtPosition(int16_t refNum, int32_t count, void* buffer, bool useCache)
{
    try {
        OpenFork& fork = Forks().Get(refNum);
        if (fork.resourceFork)
            return kErrParam;
        const int descriptor = fork.file.Descriptor();
        // Remembered before the loop, because each read moves the position and the cache hint
        // below needs the place where the bytes began. It is -1 on a descriptor that cannot seek,
        // and the hint is then left out.
        const off_t start = ::lseek(descriptor, 0, SEEK_CUR);
        auto* bytes = static_cast<uint8_t*>(buffer);
        // A read may deliver less than asked or be interrupted by a signal, so the loop goes on
        // until count is reached. When the end comes first, the bytes already read stay in the
        // buffer and the position stays past them.
        for (int32_t done = 0; done < count;) {
            const ssize_t got = ::read(descriptor, bytes + done, size_t(count - done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return platform::ErrorFromErrno(errno);
            if (got == 0)
                return kErrEndOfFile;
            done += int32_t(got);
        }
        if (!useCache && start >= 0)
            ::posix_fadvise(descriptor, start, count, POSIX_FADV_DONTNEED);
        return kNoErr;
    } catch (const LException& failure) {
        // Turns the exception for an unknown number into a code, as this call reports by result.
        return failure.GetErrorCode();
    }
}

CBigFile::CBigFile(const TFSSpec& file, bool resolveAlias) : CFile(resolveAlias)
{
    Specify(file);
}

CBigFile::CBigFile(bool useCache, bool resolveAlias) : CFile(resolveAlias), fUseCache(useCache) {}

CBigFile::~CBigFile()
{
    // An exception leaving a destructor would end the program, hence the two handlers. During
    // destruction the call reaches this class's Close, not an override in a subclass.
    try {
        Close();
    } catch (const LException& failure) {
        std::fprintf(stderr, "closing %s failed: error %d\n", fSpec.GetPOSIXPath().c_str(),
                     int(failure.GetErrorCode()));
    } catch (...) {
        LogCaught();
        std::fprintf(stderr, "closing %s failed\n", fSpec.GetPOSIXPath().c_str());
    }
}

void CBigFile::Open(int8_t permission)
{
    OpenFork(permission, false);
}

void CBigFile::OpenResFork(int8_t permission)
{
    OpenFork(permission, true);
}

void CBigFile::OpenFork(int8_t permission, bool resourceFork)
{
    // If closing the earlier fork throws, the new one is not opened and the object is left closed.
    if (IsOpen())
        Close();
    fPrimitives = &cHFSPlusFileIOPrimitives;
    try {
        fForkRef = fPrimitives->OpenFile(fSpec, permission, resourceFork);
    } catch (...) {
        // Puts the object back into its closed state, so that Primitives() reports the file as not
        // open.
        fPrimitives = nullptr;
        throw;
    }
    fMark = 0;
    fWritten = false;
}

void CBigFile::Close()
{
    if (fForkRef < 1)
        return;
    const int16_t fork = fForkRef;
    // Cleared before anything can throw, so a second Close, such as the destructor's after a
    // failed first one, does nothing.
    fForkRef = 0;
    CFileIOPrimitives* primitives = fPrimitives;
    fPrimitives = nullptr;
    // What was written must reach the disk before the file counts as closed; a failure of either step is
    // the caller's to see, and the fork is closed all the same.
    int32_t flushError = kNoErr;
    if (fWritten && fFlushOnClose) {
        try {
            primitives->FlushFile(fork);
        } catch (const LException& failure) {
            flushError = failure.GetErrorCode();
        }
    }
    // Runs even after a failed flush, and tries once more to write back a changed resource fork.
    // If both steps fail, the error of this one is thrown; if only the flush failed, Check reports
    // that.
    primitives->CloseFile(fork);
    Check(flushError);
}

bool CBigFile::IsOpen() const
{
    return fForkRef > 0;
}

CFileIOPrimitives& CBigFile::Primitives() const
{
    if (!fPrimitives || fForkRef < 1)
        LException::Throw(kErrFileNotOpen);
    return *fPrimitives;
}

void CBigFile::SetLength(int64_t length)
{
    // The mark is left alone, so after shortening it may lie past the new end.
    Primitives().SetEOF(fForkRef, length);
    fWritten = true;
}

int64_t CBigFile::GetLength()
{
    return Primitives().GetEOF(fForkRef);
}

void CBigFile::SetMark(int64_t mark)
{
    // Neither checked nor passed to the system, so it works on a closed file, and a bad value
    // shows at the next ReadSome or WriteSome.
    fMark = mark;
}

int64_t CBigFile::GetMark() const
{
    return fMark;
}

void CBigFile::Allocate(int64_t length)
{
    Primitives().Allocate(fForkRef, length);
}

bool CBigFile::IsDirty() const
{
    // Stays true after Close; the next successful open resets it.
    return fWritten;
}

bool CBigFile::SetUseCache(bool useCache)
{
    const bool previous = fUseCache;
    fUseCache = useCache;
    return previous;
}

void CBigFile::Read(void* buffer, int32_t count, int64_t offset)
{
    Primitives().DoFileIO(fForkRef, buffer, count, offset, false, fUseCache);
    // Reached only when the whole read succeeded; a failed one leaves the mark where it was.
    fMark = offset + count;
}

int32_t CBigFile::ReadAvailable(void* buffer, int32_t count, int64_t offset)
{
    try {
        Read(buffer, count, offset);
        return count;
    } catch (const LException& failure) {
        if (failure.GetErrorCode() != kErrEndOfFile)
            throw;
    }
    // With 100 bytes in the file, 64 asked for at offset 80 give 20. At offset 150 the difference
    // is -50, which is clamped to 0, and nothing is read. The clamp also keeps the result within
    // int32_t.
    const auto left = int32_t(std::clamp<int64_t>(GetLength() - offset, 0, count));
    if (left > 0)
        Read(buffer, left, offset);
    return left;
}

void CBigFile::Write(const void* buffer, int32_t count, int64_t offset)
{
    // DoFileIO takes one buffer type for both directions; with write set it only reads from it, so
    // dropping const changes nothing of the caller's.
    Primitives().DoFileIO(fForkRef, const_cast<void*>(buffer), count, offset, true, fUseCache);
    fMark = offset + count;
    fWritten = true;
}

void CBigFile::ReadSome(void* buffer, int32_t count)
{
    Read(buffer, count, fMark);
}

void CBigFile::WriteSome(const void* buffer, int32_t count)
{
    Write(buffer, count, fMark);
}

int32_t CBigFile::ReserveBandwidth(uint32_t bytesPerSecond, uint8_t flags)
{
    return Primitives().ReserveBandwidth(fForkRef, bytesPerSecond, flags);
}

int32_t CBigFile::ClearBandwidthReservation()
{
    return Primitives().ClearBandwidthReservation(fForkRef);
}

void CBigFile::UpdateFileInfo()
{
    std::string path;
    // IsOpen is asked first because fPrimitives is null while the file is closed.
    if (!IsOpen() || !fPrimitives->GetOpenPath(fForkRef, path))
        return;
    try {
        fSpec = TFSSpec::FromPOSIXPath(path);
    } catch (const LException&) {
        // The reference stays as it was.
    }
}

bool CBigFile::SystemSupportsHFSPlusAPI()
{
    return true;
}

// Names are compared whole, so hfsplus is not caught by hfs. A volume that cannot be looked up
// counts as unable.
bool CBigFile::VolumeSupportsBigFiles(int16_t volume)
{
    platform::VolumeInfo info;
    if (platform::GetVolume(volume, info) != 0)
        return false;
    // The FAT family stops at 4 GB; the disc formats are not written in place.
    for (const char* small : {"vfat", "msdos", "fat", "iso9660", "udf", "hfs"})
        if (info.fileSystem == small)
            return false;
    return true;
}

int32_t CBigFile::FlushVolume(int16_t volume)
{
    const std::string mount = MountPointOf(volume);
    if (mount.empty())
        return kErrNoSuchVolume;
    // syncfs accepts any descriptor on the file system, so the mount folder is enough.
    const int descriptor = ::open(mount.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return platform::ErrorFromErrno(errno);
    // errno is read before close, which could overwrite it.
    const int32_t result = ::syncfs(descriptor) == 0 ? kNoErr : platform::ErrorFromErrno(errno);
    ::close(descriptor);
    return result;
}
