#include "platform/AsideFile.h"

#include "platform/Errors.h"
#include "platform/Files.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// Random letters enough that no one guesses the name ahead; the target's name is kept short enough that
// the whole stays within a name's length limit.
constexpr size_t kRandomLetters = 16;
constexpr size_t kTargetNameKept = 200;
// A name is made again only when someone took the first: a few tries say the folder is being played with.
constexpr int kCreateTries = 8;

struct TargetParts {
    std::string folder;
    std::string name;
};

TargetParts SplitTarget(std::string target)
{
    while (target.size() > 1 && target.back() == '/')
        target.pop_back();
    const size_t slash = target.rfind('/');
    if (slash == std::string::npos)
        return {".", target};
    return {slash == 0 ? "/" : target.substr(0, slash), target.substr(slash + 1)};
}

std::string Joined(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Whether the folder's entry `name`, not followed, is the file with this device and inode.
bool EntryIs(int folder, const std::string& name, uint64_t device, uint64_t inode)
{
    struct stat entry = {};
    return ::fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(entry.st_mode) &&
           uint64_t(entry.st_dev) == device && uint64_t(entry.st_ino) == inode;
}

// The process part of an aside name: the id of the process that makes it, so that what a process that
// is gone left can be told from what one still writes.
std::string ProcessPart()
{
    return std::to_string(::getpid()) + "-";
}

// The process whose id a name made of `stem`, a process part and random letters carries; 0 for a name of
// another shape. An empty stem stands for any file aside: "." and a name, ".", the process part.
pid_t MakerOf(std::string_view name, std::string_view stem)
{
    if (stem.empty()) {
        const size_t dot = name.rfind('.');
        if (!name.starts_with('.') || dot == 0 || dot == std::string_view::npos)
            return 0;
        name.remove_prefix(dot + 1);
    } else if (!name.starts_with(stem)) {
        return 0;
    } else {
        name.remove_prefix(stem.size());
    }
    const size_t dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos || name.size() - dash - 1 != kRandomLetters ||
        name.substr(0, dash).find_first_not_of("0123456789") != std::string_view::npos || dash > 9)
        return 0;
    return pid_t(std::stol(std::string(name.substr(0, dash))));
}

// Whether the process is gone for sure: one that runs, or that this user may not ask about, stays.
bool ProcessGone(pid_t process)
{
    return process > 0 && ::kill(process, 0) != 0 && errno == ESRCH;
}

// Removes the entries of `folder` named by `stem` and a process part that a process of this user, now
// gone, left: files aside of a run that was killed, or folders of its work (with `folders`). A link, or
// anything of another user or of a process still there, stays.
void RemoveLeftBehind(int folder, const std::string& folderPath, const std::string& stem, bool folders)
{
    const int listed = ::dup(folder);
    if (listed < 0)
        return;
    DIR* entries = ::fdopendir(listed);
    if (entries == nullptr) {
        ::close(listed);
        return;
    }
    std::vector<std::string> gone;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        struct stat about = {};
        if (!ProcessGone(MakerOf(name, stem)) ||
            ::fstatat(folder, name.c_str(), &about, AT_SYMLINK_NOFOLLOW) != 0 || about.st_uid != ::geteuid())
            continue;
        if (S_ISREG(about.st_mode) || (folders && S_ISDIR(about.st_mode)))
            gone.push_back(name);
    }
    ::closedir(entries);
    for (const std::string& name : gone) {
        if (folders)
            DeleteTree(Joined(folderPath, name));
        else
            ::unlinkat(folder, name.c_str(), 0);
    }
}

}  // namespace

AsideFile::~AsideFile()
{
    Discard();
}

int32_t AsideFile::Create(const std::string& target, uint32_t permissions)
{
    Discard();
    const TargetParts parts = SplitTarget(target);
    if (parts.name.empty() || parts.name == "." || parts.name == "..")
        return kErrParam;
    fFolder = File::Adopt(::open(parts.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fFolder.IsOpen())
        return ErrorFromErrno(errno);
    // A folder, device or pipe of that name is never renamed over.
    struct stat existing = {};
    if (::fstatat(fFolder.Descriptor(), parts.name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode)) {
        fFolder.Close();
        return kErrNotAFile;
    }
    const std::string stem = "." + parts.name.substr(0, kTargetNameKept) + ".";
    // What killed runs left aside in this folder goes now; a run still going keeps its file.
    RemoveLeftBehind(fFolder.Descriptor(), parts.folder, std::string(), false);
    int error = EEXIST;
    for (int attempt = 0; attempt < kCreateTries && error == EEXIST; ++attempt) {
        const std::string name = stem + ProcessPart() + RandomName(kRandomLetters);
        const int descriptor =
            ::openat(fFolder.Descriptor(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     mode_t(permissions));
        if (descriptor >= 0) {
            fFile = File::Adopt(descriptor);
            fName = name;
            error = 0;
        } else {
            error = errno;
        }
    }
    if (error != 0) {
        fFolder.Close();
        return ErrorFromErrno(error);
    }
    struct stat made = {};
    if (::fstat(fFile.Descriptor(), &made) != 0) {
        const int32_t result = ErrorFromErrno(errno);
        Discard();
        return result;
    }
    fDevice = uint64_t(made.st_dev);
    fInode = uint64_t(made.st_ino);
    fTarget = Joined(parts.folder, parts.name);
    fPath = Joined(parts.folder, fName);
    return kNoErr;
}

std::string AsideFile::OpenablePath() const
{
    return IsOpen() ? "/proc/self/fd/" + std::to_string(fFile.Descriptor()) : std::string();
}

bool AsideFile::IsOpenablePath(const std::string& path)
{
    constexpr std::string_view kPrefix = "/proc/self/fd/";
    return path.size() > kPrefix.size() && path.compare(0, kPrefix.size(), kPrefix) == 0 &&
           path.find_first_not_of("0123456789", kPrefix.size()) == std::string::npos;
}

int32_t AsideFile::Commit()
{
    return Rename(0);
}

int32_t AsideFile::CommitWithoutReplacing()
{
    return Rename(RENAME_NOREPLACE);
}

int32_t AsideFile::Rename(unsigned flags)
{
    if (!IsOpen())
        return kErrFileNotOpen;
    int32_t result = fFile.Sync();
    // The name is checked to be this file still: a link or another file put there is never renamed in.
    if (!result && !EntryIs(fFolder.Descriptor(), fName, fDevice, fInode))
        result = kErrFileBusy;
    const TargetParts parts = SplitTarget(fTarget);
    if (!result && ::renameat2(fFolder.Descriptor(), fName.c_str(), fFolder.Descriptor(), parts.name.c_str(),
                               flags) != 0)
        result = ErrorFromErrno(errno);
    if (result) {
        Discard();
        return result;
    }
    fName.clear();
    const int32_t closing = fFile.Close();
    // The new entry reaches the device too; some file systems cannot sync a folder and need nothing more.
    int32_t folderSync = kNoErr;
    if (::fsync(fFolder.Descriptor()) != 0 && errno != EINVAL)
        folderSync = ErrorFromErrno(errno);
    fFolder.Close();
    return closing ? closing : folderSync;
}

void AsideFile::Discard()
{
    if (!fName.empty() && fFolder.IsOpen() && EntryIs(fFolder.Descriptor(), fName, fDevice, fInode))
        ::unlinkat(fFolder.Descriptor(), fName.c_str(), 0);
    fName.clear();
    if (fFile.IsOpen())
        fFile.Close();
    if (fFolder.IsOpen())
        fFolder.Close();
    fDevice = 0;
    fInode = 0;
}

TemporaryFolder::~TemporaryFolder()
{
    Remove();
}

int32_t TemporaryFolder::Create(const std::string& parent, const std::string& prefix)
{
    Remove();
    // The folders that killed runs of this prefix left in the same place go first.
    const File folder = File::Adopt(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.IsOpen())
        RemoveLeftBehind(folder.Descriptor(), parent, prefix, true);
    return MakeTemporaryFolder(parent, prefix + ProcessPart(), fPath);
}

int32_t TemporaryFolder::Remove()
{
    if (fPath.empty())
        return kNoErr;
    const int32_t result = DeleteTree(fPath);
    fPath.clear();
    return result;
}

int32_t RefuseOutputThatIsInput(const std::string& input, const std::string& output)
{
    struct stat read = {};
    struct stat written = {};
    if (::stat(output.c_str(), &written) != 0 || ::stat(input.c_str(), &read) != 0)
        return kNoErr;
    return read.st_dev == written.st_dev && read.st_ino == written.st_ino ? kErrOutputIsInput : kNoErr;
}

}  // namespace platform
