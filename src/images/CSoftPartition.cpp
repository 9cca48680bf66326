/*
 * Turns a name, a size and a format into a formatted image file and looks after it while it is in
 * use as a mounted volume. CreateImageFile picks a free file name, reserves the space and runs a
 * formatting tool on the file; Create goes on to attach and mount it, and Destroy takes these
 * steps back in reverse order. fPath and fLoopDevice carry the state between the calls, and an
 * empty string stands for no file or no device. The constructor reads the static settings, and a
 * successful creation writes them.
 */
#include "images/CSoftPartition.h"

#include "core/threads/LXChildProcess.h"
#include "images/UMountUtils.h"
#include "images/UTF8Text.h"
#include "platform/Disks.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TCFString CSoftPartition::cVolName;
int32_t CSoftPartition::cSize = 650;
uint32_t CSoftPartition::cFormat = CSoftPartition::kFormatMSDOS;

namespace {

constexpr int64_t kMiB = 1024 * 1024;
constexpr int32_t kSpareMiB = 2;
// One MiB short of 2 GiB, so that the length in bytes stays below 2^31.
constexpr int32_t kMaxSmallFileMiB = 2047;  // on volumes without large files
constexpr size_t kMaxFATLabel = 11, kMaxHFSName = 27, kMaxUDFLabel = 30;
constexpr int kMaxUniqueNames = 1000;

// The program's full path, from the usual places of the system's tools: they are started without a
// search of their own.
std::string FindTool(const std::string& name)
{
    // The usual folders follow those of PATH, so a tool is still found when PATH is unset or
    // leaves out the sbin folders.
    std::string folders = "/usr/sbin:/sbin:/usr/bin:/bin";
    if (const char* path = std::getenv("PATH"))
        folders = std::string(path) + ":" + folders;
    // The last folder has no colon after it: end becomes folders.size(), start one more, and the
    // loop ends.
    for (size_t start = 0; start <= folders.size();) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        start = end + 1;
        // Empty and relative entries of PATH are passed over, so the result does not depend on the
        // current folder.
        if (folder.starts_with('/') && ::access((folder + "/" + name).c_str(), X_OK) == 0)
            return folder + "/" + name;
    }
    return {};
}

// FAT labels take neither these characters nor more than 11 bytes.
std::string FATLabel(const std::string& name)
{
    // Cutting comes first and each replacement is byte for byte, so the length stays within the
    // limit: "My:Backup Disk" becomes "My:Backup D" and then "My_Backup D".
    std::string label = CutUTF8(name, kMaxFATLabel);
    for (char& c : label)
        if (std::strchr("*?.,;:/\\|+=<>[]\"", c))
            c = '_';
    return label;
}

std::string DocumentsFolder()
{
    std::string home;
    platform::GetStandardFolder(platform::StandardFolder::kHome, home);
    const std::string documents = home + "/Documents";
    platform::MakeFolders(documents);
    return documents;
}

}  // namespace

CSoftPartition::CSoftPartition()
    : fName(cVolName.IsEmpty() ? TCFString("Soft Partition") : cVolName), fSize(cSize), fFormat(cFormat)
{
}

CSoftPartition::~CSoftPartition() = default;

// Element 0 is the bare name of the tool, which CreateImageFile replaces with its full path before
// running it. An empty name leaves the label option out, except for hformat, which gets
// "Untitled".
std::vector<std::string> CSoftPartition::FormatCommand(uint32_t format, const std::string& path,
                                                       const std::string& name)
{
    // The name is always the value of an option, so a name that begins with "-" stays a name.
    switch (format) {
    case kFormatMSDOS: {
        std::vector<std::string> command = {"mkfs.fat"};
        if (!name.empty())
            command.insert(command.end(), {"-n", FATLabel(name)});
        command.push_back(path);
        return command;
    }
    case kFormatUDF: {
        std::vector<std::string> command = {"mkudffs", "--media-type=hd"};
        if (!name.empty())
            command.push_back("--label=" + CutUTF8(name, kMaxUDFLabel));
        command.push_back(path);
        return command;
    }
    case kFormatHFS: return {"hformat", "-l", name.empty() ? "Untitled" : CutUTF8(name, kMaxHFSName), path};
    default: return {};
    }
}

int32_t CSoftPartition::CreateImageFile()
{
    const std::string name = fName.UTF8();
    // The command built here is not run: "/" only fills the path's place while the format is
    // checked, before any file exists.
    if (fSize <= 0 || FormatCommand(fFormat, "/", name).empty())
        return kErrParam;
    const std::string folder = fFolder.empty() ? DocumentsFolder() : fFolder;
    platform::VolumeInfo volume;
    if (const int32_t error = platform::GetVolumeOf(folder, volume))
        return error;
    // Whole MiB are compared, with the free space rounded down: a 650 MiB image needs 652 MiB
    // free.
    if (volume.freeBytes / uint64_t(kMiB) < uint64_t(fSize) + kSpareMiB)
        return kErrDiskFull;
    if (!volume.largeFiles && fSize > kMaxSmallFileMiB)
        return kErrFileTooLarge;

    // A unique name from the volume name; the name never adds a folder.
    std::string base = name.empty() ? "Soft Partition" : name;
    for (char& c : base)
        if (c == '/')
            c = '_';
    if (base == "." || base == "..")
        base = "Soft Partition";
    int descriptor = -1;
    std::string path;
    for (int n = 0; n < kMaxUniqueNames && descriptor < 0; ++n) {
        path = folder + "/" + base + (n ? " " + std::to_string(n) : "") + ".img";
        // O_EXCL makes open fail with EEXIST on a name already taken, so no existing file is
        // overwritten. The tries run "X.img", "X 1.img" up to "X 999.img"; a different error ends
        // the search at once.
        descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno != EEXIST)
            return platform::ErrorFromErrno(errno);
    }
    if (descriptor < 0)
        return kErrDuplicateName;

    // Reserved space reads as zeros; where the file system cannot reserve, the file is only sized.
    const int64_t length = int64_t(fSize) * kMiB;
    // posix_fallocate returns its error number and does not set errno, while ftruncate sets errno;
    // both end up as an error number in reserved.
    int reserved = ::posix_fallocate(descriptor, 0, length);
    if (reserved == EOPNOTSUPP || reserved == EINVAL)
        reserved = ::ftruncate(descriptor, length) == 0 ? 0 : errno;
    const int closed = ::close(descriptor);
    // A failed reservation takes precedence over a failed close, whose errno is read only when the
    // space was reserved.
    int32_t error = reserved ? platform::ErrorFromErrno(reserved)
                    : closed ? platform::ErrorFromErrno(errno)
                             : kNoErr;

    if (!error) {
        std::vector<std::string> command = FormatCommand(fFormat, path, name);
        command[0] = FindTool(command[0]);
        if (command[0].empty()) {
            error = kErrUnimplemented;
        } else {
            LXArgvList arguments;
            for (const std::string& argument : command)
                arguments.AddArg(argument.c_str());
            LXChildProcess tool(arguments, -1, -1, -1);
            if (tool.GetResult(true) != 0)
                error = kErrIO;
        }
    }
    // Reached after a failed reservation, a missing tool or a failed format. fPath is not yet set,
    // so the object does not refer to the deleted file.
    if (error) {
        platform::DeleteFile(path);
        return error;
    }
    fPath = path;
    // The settings become the defaults for later objects only here, so a failed attempt leaves
    // them alone.
    cVolName = fName;
    cSize = fSize;
    cFormat = fFormat;
    return kNoErr;
}

int32_t CSoftPartition::Create()
{
    if (const int32_t error = CreateImageFile())
        return error;
    std::string mountPoint;
    int32_t error = platform::AttachDiskImage(fPath, fLoopDevice);
    // A device that was attached but cannot be mounted is detached before its file is deleted
    // below.
    if (!error && (error = platform::MountDisk(fLoopDevice, mountPoint)) != kNoErr)
        platform::DetachDiskImage(fLoopDevice);
    if (error) {
        // A partition that cannot be used like a disc is of no use: it goes again.
        fLoopDevice.clear();
        platform::DeleteFile(fPath);
        fPath.clear();
    }
    return error;
}

bool CSoftPartition::IsMounted(std::string* mountPoint) const
{
    if (fLoopDevice.empty())
        return false;
    int16_t volume = 0;
    if (UVolumePool::BSDNameToVRefNum(fLoopDevice, volume) != kNoErr)
        return false;
    platform::VolumeInfo info;
    // The answer does not depend on this lookup: if it fails, the result is still true and
    // *mountPoint keeps its old value.
    if (mountPoint && platform::GetVolume(volume, info) == kNoErr)
        *mountPoint = info.mountPoint;
    return true;
}

int32_t CSoftPartition::Destroy()
{
    if (fPath.empty() || !platform::ItemExists(fPath))
        return kNoErr;
    // A failed unmount returns with the path and device kept, so Destroy can be called again.
    if (IsMounted())
        if (const int32_t error = platform::UnmountDisk(fLoopDevice))
            return error;
    if (!fLoopDevice.empty()) {
        platform::DetachDiskImage(fLoopDevice);
        fLoopDevice.clear();
    }
    const int32_t error = platform::DeleteFile(fPath);
    // The path is forgotten only once the file is gone, which lets a failed deletion be repeated.
    if (!error)
        fPath.clear();
    return error;
}
