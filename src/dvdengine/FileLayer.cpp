#include "dvdengine/FileLayer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

namespace dvdengine {

namespace {

// What the user's mask leaves of them: the copy's files are data, its folders can be entered.
constexpr mode_t kFilePermissions = 0644;
constexpr mode_t kFolderPermissions = 0755;
constexpr int64_t kMostPerCall = 0xFFFFFFFF;

std::atomic<IOpenFileRegistry*> sRegistry{nullptr};

std::mutex sFailureMutex;
std::vector<TransferFailure> sFailures;

// The path the system gives an open descriptor: the file a failure is told of.
std::string PathOfDescriptor(int descriptor)
{
    std::error_code error;
    const std::filesystem::path path =
        std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(descriptor), error);
    return error ? std::string() : path.string();
}

bool Exists(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && WildcardMatch(a, b, 0, 0, true);
}

template <class Take>
void ListFolder(const std::string& folder, Take&& take)
{
    DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
    if (listing == nullptr)
        return;
    while (const dirent* entry = ::readdir(listing)) {
        if (entry->d_name[0] != '.')
            take(std::string_view(entry->d_name));
    }
    ::closedir(listing);
}

// The folders listed while a StFolderListings lives on the thread.
struct FolderListings {
    int scopes = 0;
    std::map<std::string, std::vector<std::string>> names;
};
thread_local FolderListings tListings;

// What this layer changes in a folder makes the listings taken before stale.
void ForgetListings()
{
    tListings.names.clear();
}

// Calls `take` with each name of a folder other than those beginning with a dot.
template <class Take>
void EachNameIn(const std::string& folder, Take&& take)
{
    if (tListings.scopes == 0) {
        ListFolder(folder, take);
        return;
    }
    const auto [listed, added] = tListings.names.try_emplace(folder);
    if (added)
        ListFolder(folder, [&names = listed->second](std::string_view name) { names.emplace_back(name); });
    for (const std::string& name : listed->second)
        take(std::string_view(name));
}

// The names of a folder that `keep` takes, those beginning with a dot left out, in byte order. Only the
// names kept are copied: a folder is listed on every lookup.
template <class Keep>
std::vector<std::string> NamesIn(const std::string& folder, Keep&& keep)
{
    std::vector<std::string> names;
    EachNameIn(folder, [&](std::string_view name) {
        if (keep(name))
            names.emplace_back(name);
    });
    std::sort(names.begin(), names.end());
    return names;
}

// The name in a folder that is `name` but for case, the first in byte order when several are; empty when
// none is. Names beginning with a dot are never found.
std::string NameLike(const std::string& folder, std::string_view name)
{
    std::string first;
    EachNameIn(folder, [&](std::string_view each) {
        if (SameIgnoringCase(each, name) && (first.empty() || each < first))
            first = each;
    });
    return first;
}

CString Slashed(const CString& path)
{
    CString out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

int Announced(int descriptor)
{
    if (descriptor > 0) {
        if (IOpenFileRegistry* registry = sRegistry.load())
            registry->Opened(descriptor);
    }
    return descriptor;
}

void Withdraw(int descriptor)
{
    if (IOpenFileRegistry* registry = sRegistry.load())
        registry->Closed(descriptor);
}

// Descriptor 0 is never handed out as a file, so that a null handle always means none.
int OpenAboveZero(const char* path, int flags)
{
    int descriptor = ::open(path, flags | O_CLOEXEC, kFilePermissions);
    if (descriptor == 0) {
        int moved = ::fcntl(0, F_DUPFD_CLOEXEC, 1);
        ::close(0);
        descriptor = moved;
    }
    return Announced(descriptor);
}

int64_t Bytes(int64_t size, int64_t count)
{
    if (size <= 0 || count <= 0)
        return 0;
    if (count > kMostPerCall / size)
        return kMostPerCall;
    return size * count;
}

// Reads or writes until the count is done, the file ends or the system fails. A failure after some
// bytes gives those bytes; the next call meets the failure again. A failure is noted with its place.
template <class Transfer>
int64_t Repeat(TransferFailure::Kind kind, int descriptor, int64_t count, Transfer&& transfer)
{
    int64_t done = 0;
    while (done < count) {
        ssize_t moved = transfer(done, static_cast<size_t>(count - done));
        if (moved < 0) {
            if (errno == EINTR)
                continue;
            NoteTransferFailure(kind, descriptor, -1, errno);
            return done > 0 ? done : -1;
        }
        if (moved == 0)
            break;
        done += moved;
    }
    return done;
}

}  // namespace

StFolderListings::StFolderListings()
{
    ++tListings.scopes;
}

StFolderListings::~StFolderListings()
{
    if (--tListings.scopes == 0)
        ForgetListings();
}

IOpenFileRegistry* SetOpenFileRegistry(IOpenFileRegistry* registry)
{
    return sRegistry.exchange(registry);
}

bool LRMatch(const char* pattern, const char* name)
{
    return WildcardMatch(name != nullptr ? name : "", pattern != nullptr ? pattern : "", '*', '?', true);
}

bool IsDvdFileName(const char* name)
{
    CString upper(name);
    upper.MakeUpper();
    if (upper == "VIDEO_TS.IFO" || upper == "VIDEO_TS.BUP" || upper == "VIDEO_TS.VOB")
        return true;
    if (upper.size() != 12 || upper.compare(0, 4, "VTS_") != 0 || upper[6] != '_' || upper[8] != '.')
        return false;
    bool number = std::isdigit(static_cast<unsigned char>(upper[4])) &&
                  std::isdigit(static_cast<unsigned char>(upper[5])) && upper.compare(4, 2, "00") != 0;
    char part = upper[7];
    std::string kind = upper.substr(9);
    if (!number || part < '0' || part > '9')
        return false;
    return kind == "VOB" || (part == '0' && (kind == "IFO" || kind == "BUP"));
}

CString NormalizePathname(const CString& path)
{
    CString slashed = Slashed(path);
    if (slashed.empty() || Exists(slashed))
        return slashed;
    // Most names looked up are of files in a folder that exists as written, many of them missing (the
    // later parts of a VOB set): only the last component is then looked for.
    const size_t slash = slashed.rfind('/');
    size_t above = slash;  // the separator that ends the next folder to look for as written
    if (slash != std::string::npos && slash > 0 && slash + 1 < slashed.size()) {
        const std::string folder = slashed.substr(0, slash + 1);
        const std::string last = slashed.substr(slash + 1);
        if (last != "." && last != "..") {
            if (Exists(folder)) {
                const std::string name = NameLike(folder, last);
                return name.empty() ? slashed : CString(folder + name);
            }
            above = slash - 1;
        }
    }
    // Resolve component by component; what cannot be resolved stays as written. The deepest folder that
    // exists as written is kept as it is, as the walk would keep each of its components: the walk starts
    // below it, which spares a look at every folder above.
    std::string resolved;
    size_t start = 0;
    if (slashed[0] == '/') {
        resolved = "/";
        start = 1;
    }
    for (size_t end = above == std::string::npos ? above : slashed.rfind('/', above);
         end != std::string::npos && end > 0; end = slashed.rfind('/', end - 1)) {
        if (end + 1 < slashed.size() && Exists(slashed.substr(0, end + 1))) {
            resolved = slashed.substr(0, end + 1);
            start = end + 1;
            break;
        }
    }
    while (start <= slashed.size()) {
        size_t end = slashed.find('/', start);
        if (end == std::string::npos)
            end = slashed.size();
        std::string component = slashed.substr(start, end - start);
        bool last = end == slashed.size();
        // A component found as written is not looked at twice: a later one cannot be found below
        // anything but a folder, so the walk ends where the same look with a separator would end it.
        bool found = false;
        if (!component.empty() && component != "." && component != "..") {
            const std::string& folder = resolved;
            found = Exists(folder + component);
            if (!found) {
                if (std::string name = NameLike(folder, component); !name.empty())
                    component = std::move(name);
            }
        }
        resolved += component;
        if (!last)
            resolved += "/";
        if (!found && !Exists(resolved.empty() ? "." : resolved))
            return CString(resolved + (last ? std::string() : slashed.substr(end + 1)));
        start = end + 1;
    }
    return CString(resolved);
}

std::vector<CString> PartiallyInsensitiveGlob(const CString& path, bool keepPath)
{
    CString slashed = Slashed(path);
    std::string folder;
    std::string pattern = "*";
    size_t slash = slashed.rfind('/');
    if (slash == std::string::npos) {
        pattern = slashed;
    } else {
        folder = slashed.substr(0, slash + 1);
        std::string last = slashed.substr(slash + 1);
        if (!last.empty())
            pattern = last;
    }
    std::vector<CString> found;
    std::string listed = NormalizePathname(folder);
    const auto matches = [wanted = std::string_view(pattern.c_str())](std::string_view name) {
        return WildcardMatch(name, wanted, '*', '?', true);
    };
    for (const std::string& name : NamesIn(listed, matches))
        found.emplace_back(CString(listed + name));
    if (keepPath && found.empty())
        found.emplace_back(path);
    return found;
}

FHANDLE FOpen(const char* path, bool write)
{
    int flags = write ? (O_RDWR | O_CREAT | O_TRUNC) : O_RDONLY;
    // A file read under its name as written is the one the lookup would find, and most are: the lookup
    // is made only when that open fails. A write could make a second file beside one of another case.
    const CString asWritten = Slashed(CString(path));
    int descriptor = write ? -1 : OpenAboveZero(asWritten.c_str(), flags);
    if (descriptor < 0) {
        // A missing file that no other case finds either is not looked for twice.
        const CString found = NormalizePathname(asWritten);
        if (write || found != asWritten)
            descriptor = OpenAboveZero(found.c_str(), flags);
    }
    if (write)
        ForgetListings();
    return descriptor > 0 ? reinterpret_cast<FHANDLE>(static_cast<intptr_t>(descriptor)) : nullptr;
}

int QlvOpen(const CString& path, int flags)
{
    const int descriptor = OpenAboveZero(NormalizePathname(path).c_str(), flags);
    if (flags & O_CREAT)
        ForgetListings();
    return descriptor;
}

int DescriptorOf(FHANDLE handle)
{
    auto value = reinterpret_cast<intptr_t>(handle);
    return value > 0 && value <= INT_MAX ? static_cast<int>(value) : -1;
}

std::vector<TransferFailure> TakeTransferFailures()
{
    std::lock_guard<std::mutex> lock(sFailureMutex);
    return std::exchange(sFailures, std::vector<TransferFailure>());
}

void NoteTransferFailure(TransferFailure::Kind kind, int descriptor, int64_t offset, int error)
{
    // A descriptor that is no file (a closed one, a pipe) has no place to tell.
    if (error == EBADF || descriptor < 0)
        return;
    // The caller reads errno again for its code.
    const int saved = errno;
    const int64_t at = offset >= 0 ? offset : ::lseek(descriptor, 0, SEEK_CUR);
    std::string path = PathOfDescriptor(descriptor);
    std::lock_guard<std::mutex> lock(sFailureMutex);
    // The first failure on a file is its cause; what failed there after it failed because of it.
    const bool noted = std::any_of(sFailures.begin(), sFailures.end(),
                                   [&](const TransferFailure& failure) { return failure.path == path; });
    if (!noted && sFailures.size() < kMostNotedFailures)
        sFailures.push_back(TransferFailure{kind, std::move(path), at, error});
    errno = saved;
}

int64_t QlvRead(int descriptor, void* buffer, int64_t count)
{
    count = std::min(std::max<int64_t>(count, 0), kMostPerCall);
    return Repeat(TransferFailure::Kind::Read, descriptor, count, [&](int64_t done, size_t left) {
        return ::read(descriptor, static_cast<char*>(buffer) + done, left);
    });
}

int64_t QlvWrite(int descriptor, const void* buffer, int64_t count)
{
    count = std::min(std::max<int64_t>(count, 0), kMostPerCall);
    return Repeat(TransferFailure::Kind::Write, descriptor, count, [&](int64_t done, size_t left) {
        return ::write(descriptor, static_cast<const char*>(buffer) + done, left);
    });
}

int64_t FRead(void* buffer, int64_t size, int64_t count, FHANDLE handle)
{
    return QlvRead(DescriptorOf(handle), buffer, Bytes(size, count));
}

int64_t FWrite(const void* buffer, int64_t size, int64_t count, FHANDLE handle)
{
    return QlvWrite(DescriptorOf(handle), buffer, Bytes(size, count));
}

int64_t FSeek(FHANDLE handle, int64_t offset, int origin)
{
    static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin < 0 || origin > 2) {
        errno = EINVAL;
        return -1;
    }
    return ::lseek(DescriptorOf(handle), offset, kWhence[origin]);
}

int64_t FSize(FHANDLE handle)
{
    struct stat status {};
    if (::fstat(DescriptorOf(handle), &status) != 0)
        return 0;
    return status.st_size;
}

void FClose(FHANDLE handle)
{
    if (handle != nullptr)
        QlvClose(DescriptorOf(handle));
}

int QlvClose(int descriptor)
{
    if (descriptor < 0) {
        errno = EBADF;
        return -1;
    }
    Withdraw(descriptor);
    return ::close(descriptor);
}

bool SameItem(const CString& first, const CString& second)
{
    struct stat one {};
    struct stat other {};
    return ::stat(NormalizePathname(first).c_str(), &one) == 0 &&
           ::stat(NormalizePathname(second).c_str(), &other) == 0 && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino;
}

bool CreateDirectory(const CString& path, int)
{
    const bool made = ::mkdir(NormalizePathname(path).c_str(), kFolderPermissions) == 0;
    ForgetListings();
    return made;
}

bool FExists(const CString& path)
{
    struct stat status {};
    return ::stat(NormalizePathname(path).c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

bool FileExists(const _bstr_t& path)
{
    return FExists(CString(path));
}

int32_t GetDiskFreeBlocks(const wchar_t* path)
{
    std::filesystem::path place(NormalizePathname(CString(path)).c_str());
    if (place.empty())
        return 0;
    // A folder still to be made is on the volume of the nearest one that exists.
    struct statvfs volume {};
    while (::statvfs(place.c_str(), &volume) != 0) {
        std::filesystem::path parent = place.parent_path();
        if ((errno != ENOENT && errno != ENOTDIR) || parent.empty() || parent == place)
            return 0;
        place = parent;
    }
    auto blocks = static_cast<unsigned __int128>(volume.f_bavail) * volume.f_frsize / 2048;
    return blocks > INT32_MAX ? INT32_MAX : static_cast<int32_t>(blocks);
}

void DeleteAllFiles(const wchar_t* pattern)
{
    for (const CString& path : PartiallyInsensitiveGlob(CString(pattern), false)) {
        size_t slash = path.rfind('/');
        std::string name = slash == std::string::npos ? std::string(path) : path.substr(slash + 1);
        struct stat status {};
        if (!IsDvdFileName(name.c_str()) || ::lstat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode))
            continue;
        ::unlink(path.c_str());
    }
    ForgetListings();
}

}  // namespace dvdengine
