#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Files, folders and volumes over POSIX. Every call answers a result code of the program (0 for success)
// and never throws; paths are UTF-8.
namespace platform {

// The program's code for an errno value; kErrIO for one without a closer match.
int32_t ErrorFromErrno(int error);
// What a file system's failure code means, in words a command-line tool ends a sentence with ("the disk
// is full"); null for a code that is not one of theirs.
const char* FileErrorWords(int32_t code);
// A read that failed at byte `offset`, in the words every job gives for it ("a read error at byte
// 1179648"); with the file, words that end a sentence of a job's failure ("a read error at byte 1179648
// of “/media/clip.mp4”"): a user is told the file and the place, not a code.
std::string ReadErrorAt(int64_t offset);
std::string ReadErrorWords(const std::string& file, int64_t offset);

enum class OpenMode {
    kRead,          // an existing file, for reading
    kReadWrite,     // an existing file, for reading and writing
    kCreate,        // a new file that must not exist yet (kErrDuplicateName when it does)
    kCreateOrOpen,  // an existing file, or a new one, for reading and writing
    kReplace,       // as kCreateOrOpen, emptied
};

// An open file. The destructor closes a file still open but cannot report a failure: a writer calls
// Close() and checks its answer.
class File {
public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    // Takes over an open descriptor (a negative one gives a closed file).
    static File Adopt(int descriptor);

    int32_t Open(const std::string& path, OpenMode mode, uint32_t permissions = 0666);
    // Reads up to into.size() bytes at `offset`; `count` tells how many came (fewer only at the end).
    int32_t ReadAt(int64_t offset, std::span<uint8_t> into, size_t& count);
    // Reads exactly into.size() bytes, or answers kErrEndOfFile.
    int32_t ReadAllAt(int64_t offset, std::span<uint8_t> into);
    // Writes all of `bytes` at `offset`, or answers why not.
    int32_t WriteAt(int64_t offset, std::span<const uint8_t> bytes);
    int32_t GetSize(int64_t& size) const;
    int32_t SetSize(int64_t size);
    // Reserves room for `size` bytes, all or nothing, where the file system can; elsewhere sets the size.
    int32_t Allocate(int64_t size);
    // Makes the data reach the device.
    int32_t Sync();
    // Asks the system to drop its cached copy of a range, for large transfers read or written once.
    void DropCache(int64_t offset, int64_t length);
    // An advisory lock on the whole file, held until it closes. Without `wait`, kErrFileBusy when
    // another holds it.
    int32_t Lock(bool exclusive, bool wait);
    // Where the open file is now, even after it was moved or renamed.
    int32_t GetCurrentPath(std::string& path) const;
    // Closes the file and reports a failure of the last writes. The file is closed even then.
    int32_t Close();

    bool IsOpen() const { return fDescriptor >= 0; }
    int Descriptor() const { return fDescriptor; }

private:
    int fDescriptor = -1;
};

// File::ReadAt on a descriptor that someone else opened and keeps.
int32_t ReadDescriptorAt(int descriptor, int64_t offset, std::span<uint8_t> into, size_t& count);

// The block size and the number of blocks of an open block device; a plain file counts in blocks of
// 2,048 bytes (a last partial block included). kErrParam for any other kind of descriptor.
int32_t GetDeviceGeometry(int descriptor, int32_t& blockSize, int64_t& blockCount);

// Reads a whole file; writes a whole file aside and renames it over the old one, so that a reader finds
// either the old or the new content, never part of one.
int32_t ReadFile(const std::string& path, std::vector<uint8_t>& bytes);
int32_t WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes,
                            uint32_t permissions = 0644);

enum class ItemKind { kFile, kFolder, kLink, kOther };

struct ItemInfo {
    ItemKind kind = ItemKind::kOther;
    int64_t size = 0;            // bytes of data; a link's own size
    int64_t allocatedBytes = 0;  // what it occupies on its volume
    uint64_t device = 0;         // the volume's device number
    uint64_t inode = 0;
    uint32_t mode = 0;  // permission bits
    uint32_t owner = 0;
    uint32_t linkCount = 0;
    int64_t modifiedNanoseconds = 0;  // since 1970, UTC
    int64_t changedNanoseconds = 0;
    int64_t accessedNanoseconds = 0;
    int64_t createdNanoseconds = 0;  // 0 when the file system does not keep it
};

// `followLinks` false describes a link itself.
int32_t GetItemInfo(const std::string& path, ItemInfo& info, bool followLinks = true);
bool ItemExists(const std::string& path);
// Whether the item itself (a link is not followed) is where a volume is mounted, as the system tells
// without reading the mount table; kErrUnimplemented where the system does not tell.
int32_t IsMountRoot(const std::string& path, bool& root);

// These move an item's AppleDouble side file with it, so its type, creator and resource fork stay.
int32_t RenameItem(const std::string& from, const std::string& to);
// As RenameItem, but kErrDuplicateName instead of replacing an existing item.
int32_t RenameItemNoReplace(const std::string& from, const std::string& to);
// Swaps two items of one volume in one step.
int32_t ExchangeItems(const std::string& first, const std::string& second);
// Removes a file or a link (never what it points to), and the item's side file.
int32_t DeleteFile(const std::string& path);
// Removes an empty folder (kErrFileBusy when it is not empty), and its side file.
int32_t DeleteFolder(const std::string& path);
// Removes an item with everything in it. Links are removed, never followed, so nothing outside the
// item is touched. Stops at the first failure and answers it.
int32_t DeleteTree(const std::string& path);
int32_t MakeFolder(const std::string& path, uint32_t permissions = 0777);
// Makes the missing folders of a path; an existing folder is success.
int32_t MakeFolders(const std::string& path, uint32_t permissions = 0777);
int32_t SetPermissions(const std::string& path, uint32_t permissions);
int32_t SetModificationTime(const std::string& path, int64_t nanoseconds);

struct FolderEntry {
    std::string name;
    ItemKind kind = ItemKind::kOther;  // of the entry itself: a link is kLink
};

// The entries of a folder without "." and "..", in the order the file system gives. The side file
// "._name" of an entry "name" is no entry of its own. A failure part way answers its code, so a caller
// never mistakes a cut listing for a whole one.
int32_t ListFolder(const std::string& path, std::vector<FolderEntry>& entries);

// `length` letters and digits from the system's random source, safe in a name on every file system
// (case-blind ones included): a name nobody can guess ahead.
std::string RandomName(size_t length);

// A new folder only this user can enter, under `parent`, named `prefix` and random characters.
int32_t MakeTemporaryFolder(const std::string& parent, const std::string& prefix, std::string& path);

enum class StandardFolder {
    kHome,
    kConfig,
    kData,
    kCache,
    kState,
    kRuntime,
    kDesktop,
    kPictures,
    kVideos,
    kTrash,  // the files folder of the home trash
};
// The user's folder of that kind after the XDG rules, not made when missing. kRuntime has no fallback
// and answers kErrFolderNotFound when the session gives none.
int32_t GetStandardFolder(StandardFolder kind, std::string& path);
// A folder for temporary data too large for memory: the system's temporary folder unless it is held in
// RAM, else the cache folder. Made when missing.
int32_t GetLargeTemporaryFolder(std::string& path);
// True when the file system of `path` keeps its data in memory.
bool IsMemoryBacked(const std::string& path);

// A mounted file system.
struct VolumeInfo {
    int16_t refNum = 0;  // small, stable while the program runs, never 0
    uint64_t device = 0;
    std::string mountPoint;
    std::string source;  // the device or server it comes from
    std::string fileSystem;
    std::string name;  // the label, else the mount point's last component
    bool readOnly = false;
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0;  // available to this user
    uint32_t blockSize = 0;
    uint64_t freeNodes = 0;   // room for more items; changes when one is made or removed
    bool remote = false;      // served over a network
    bool largeFiles = false;  // holds files of 4 GB and more
};

// The mounted file systems of this process's view, in mount order. Pseudo file systems are left out.
int32_t ListVolumes(std::vector<VolumeInfo>& volumes);
// The volume that holds `path`.
int32_t GetVolumeOf(const std::string& path, VolumeInfo& volume);
// kErrNoSuchVolume when nothing mounted has that number now.
int32_t GetVolume(int16_t refNum, VolumeInfo& volume);
// Once a volume has gone, its number names nothing: a file system mounted later on the same device
// number, by this program or another, is another volume and is given a number of its own.
void RetireVolumeNumber(int16_t refNum);
// Writes the cached data of the volume that holds `path` to its device.
int32_t SyncVolume(const std::string& path);

// Finder information and resource forks, kept in an AppleDouble side file "._<name>" beside the item.
constexpr size_t kFinderInfoSize = 32;
using FinderInfo = std::array<uint8_t, kFinderInfoSize>;

// The type and creator are the first eight bytes of the Finder information, big-endian.
uint32_t FinderInfoType(const FinderInfo& info);
uint32_t FinderInfoCreator(const FinderInfo& info);
void SetFinderInfoTypeAndCreator(FinderInfo& info, uint32_t type, uint32_t creator);

struct AppleDouble {
    struct Entry {
        uint32_t id = 0;
        std::vector<uint8_t> data;
    };
    std::optional<FinderInfo> finderInfo;
    std::vector<uint8_t> finderInfoTail;  // what some systems keep after the 32 bytes, kept as it was
    std::optional<std::vector<uint8_t>> resourceFork;
    std::vector<Entry> others;  // entries this program does not use, kept as they were

    bool IsEmpty() const { return !finderInfo && finderInfoTail.empty() && !resourceFork && others.empty(); }
};

constexpr uint32_t kAppleDoubleMagic = 0x00051607;
constexpr uint32_t kAppleDoubleVersion = 0x00020000;
constexpr uint32_t kAppleDoubleResourceFork = 2;
constexpr uint32_t kAppleDoubleFinderInfo = 9;

std::string AppleDoublePath(const std::string& itemPath);
// kErrAppleDoubleDamaged for a damaged side file.
int32_t ParseAppleDouble(std::span<const uint8_t> bytes, AppleDouble& contents);
std::vector<uint8_t> EncodeAppleDouble(const AppleDouble& contents);
// An item without a side file has empty contents.
int32_t ReadAppleDouble(const std::string& itemPath, AppleDouble& contents);
// Writes the side file aside and renames it into place; empty contents remove it.
int32_t WriteAppleDouble(const std::string& itemPath, const AppleDouble& contents);

// The pieces one at a time, each keeping the others. A missing resource fork reads as empty.
int32_t ReadFinderInfo(const std::string& itemPath, FinderInfo& info);
int32_t WriteFinderInfo(const std::string& itemPath, const FinderInfo& info);
int32_t ReadResourceFork(const std::string& itemPath, std::vector<uint8_t>& fork);
// The fork's length without reading it; 0 when there is none.
int32_t GetResourceForkLength(const std::string& itemPath, uint64_t& length);
int32_t WriteResourceFork(const std::string& itemPath, std::span<const uint8_t> fork);

}  // namespace platform
