#include "images/UImageMounter.h"

#include "core/LException.h"
#include "core/Log.h"
#include "core/threads/LXChildProcess.h"
#include "core/types/TFSSpec.h"
#include "images/compressed/UImagePasswords.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/FuseServer.h"
#include "platform/MountInfo.h"
#include "platform/VolumeEvents.h"
#include "platform/scsi/DriveMedium.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <openssl/crypto.h>
#include <poll.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char* kVolumeFolder = "volume";
constexpr const char* kImageFile = "image";
constexpr const char* kHelperFileSystem = "fuse.quilvar";  // the helper's subtypes begin with it
constexpr int kWaitMilliseconds = 8000;
constexpr int kWaitStepMilliseconds = 160;

// What the helper's exit codes mean.
enum HelperExit : int32_t {
    kHelperUsage = 2,
    kHelperNoImage = 3,
    kHelperNoVolume = 4,
    kHelperNoMount = 5,
    kHelperWrongPassphrase = 6,
    kHelperUnreadable = 7  // a read of the image failed: its message names the byte
};

struct State {
    std::mutex lock;
    std::string helper;
    // Our end of each helper's pipe, by mount folder: closing it (also when the process ends) makes
    // the helper unmount.
    std::map<std::string, int> pipes;
    // What the helper said it could not read of each mounted image, by image path.
    std::map<std::string, std::vector<std::string>> problems;
};

State& Shared()
{
    static State state;
    return state;
}

std::string Joined(const std::string& folder, const char* name)
{
    return folder + "/" + name;
}

std::string Absolute(const std::string& path)
{
    // A drive's disc that the system does not mount is known by the drive's own name.
    if (platform::scsi::IsUnmountedDrive(path))
        return path;
    char resolved[PATH_MAX] = {};
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// A folder of ours alone: made with mode 0700 when missing, refused when it is a link, someone else's,
// or open to others.
int32_t PrivateFolder(const std::string& path)
{
    // Looked at first: the folders are asked for on every lookup of the records, and are nearly always there.
    struct stat info = {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno != ENOENT)
            return platform::ErrorFromErrno(errno);
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            return platform::ErrorFromErrno(errno);
        if (::lstat(path.c_str(), &info) != 0)
            return platform::ErrorFromErrno(errno);
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 0077))
        return kErrPermission;
    return kNoErr;
}

struct MountRecord {
    std::string folder;
    std::string image;
    std::string mountPoint;
};

std::vector<MountRecord> Records()
{
    std::vector<MountRecord> records;
    std::string mounts;
    std::vector<platform::FolderEntry> entries;
    if (UImageMounter::GetMountsFolder(mounts) != kNoErr || platform::ListFolder(mounts, entries) != kNoErr)
        return records;
    for (const platform::FolderEntry& entry : entries) {
        // A record is a folder of its own; anything else there, a link above all, is not ours to remove.
        if (entry.kind != platform::ItemKind::kFolder)
            continue;
        MountRecord record;
        record.folder = Joined(mounts, entry.name.c_str());
        record.mountPoint = Joined(record.folder, kVolumeFolder);
        std::vector<uint8_t> image;
        if (platform::ReadFile(Joined(record.folder, kImageFile), image) == kNoErr)
            record.image.assign(image.begin(), image.end());
        records.push_back(std::move(record));
    }
    return records;
}

bool IsHelperMount(const std::string& mountPoint, const std::vector<platform::MountEntry>& table)
{
    for (const platform::MountEntry& mount : table)
        if (mount.mountPoint == mountPoint && mount.fileSystem.starts_with(kHelperFileSystem))
            return true;
    return false;
}

void ClosePipe(const std::string& folder)
{
    State& state = Shared();
    std::lock_guard hold(state.lock);
    if (const auto found = state.pipes.find(folder); found != state.pipes.end()) {
        ::close(found->second);
        state.pipes.erase(found);
    }
}

void RemoveRecord(const MountRecord& record)
{
    ClosePipe(record.folder);
    platform::DeleteFolder(record.mountPoint);
    platform::DeleteFile(Joined(record.folder, kImageFile));
    platform::DeleteFolder(record.folder);
}

bool IsRecent(const std::string& folder)
{
    constexpr time_t kSetUpSeconds = 60;
    struct stat info = {};
    return ::stat(folder.c_str(), &info) == 0 && info.st_mtime > ::time(nullptr) - kSetUpSeconds;
}

int32_t ErrorOfHelper(int32_t exit)
{
    switch (exit) {
    case kHelperNoImage: return kErrFileNotFound;
    case kHelperNoVolume: return kErrNotADiscImage;
    case kHelperNoMount: return kErrPermission;
    case kHelperWrongPassphrase: return UImageMounter::kErrWrongPassphrase;
    case kChildCannotRun: return kErrUnimplemented;
    case kHelperUnreadable:
    default: return kErrIO;
    }
}

// What the helper writes on standard error until it lets go of it; false when that takes longer than
// a mount may (a file system that hangs the kernel's mount call).
bool ReadAll(int descriptor, std::string& text)
{
    constexpr int kHelperSeconds = 30;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kHelperSeconds);
    char buffer[512];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd watched = {descriptor, POLLIN, 0};
        const int ready = ::poll(&watched, 1, int(std::max<int64_t>(0, left.count())));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            return false;
        const ssize_t got = ready < 0 ? -1 : ::read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return true;
        text.append(buffer, size_t(got));
    }
}

// The passphrase as the helper reads it first from its pipe: a 32-bit big-endian length, then the bytes.
// It is small enough for the pipe to take it whole before the helper starts.
int32_t SendPassphrase(int descriptor, const std::string& passphrase)
{
    if (passphrase.size() > imagecrypt::kMaxPassphrase)
        return UImageMounter::kErrWrongPassphrase;
    std::string message(4 + passphrase.size(), '\0');
    const auto size = uint32_t(passphrase.size());
    for (int i = 0; i < 4; ++i)
        message[size_t(i)] = char(size >> (24 - 8 * i));
    std::copy(passphrase.begin(), passphrase.end(), message.begin() + 4);
    ssize_t written = -1;
    do
        written = ::write(descriptor, message.data(), message.size());
    while (written < 0 && errno == EINTR);
    OPENSSL_cleanse(message.data(), message.size());
    if (written != ssize_t(4 + passphrase.size()))
        return written < 0 ? platform::ErrorFromErrno(errno) : kErrIO;
    return kNoErr;
}

// Runs the helper on the image and waits until it has mounted the volume or failed.
int32_t RunHelper(const std::string& image, const std::string& passphrase, const MountRecord& record,
                  std::string& message)
{
    int parentPipe[2] = {-1, -1};
    int errors[2] = {-1, -1};
    if (::pipe2(parentPipe, O_CLOEXEC) != 0 || ::pipe2(errors, O_CLOEXEC) != 0) {
        for (int descriptor : {parentPipe[0], parentPipe[1]})
            if (descriptor >= 0)
                ::close(descriptor);
        return platform::ErrorFromErrno(errno);
    }
    LXArgvList arguments;
    arguments.AddArg(UImageMounter::HelperPath().c_str());
    arguments.AddArg("--parent-pipe");
    if (!passphrase.empty()) {
        if (const int32_t error = SendPassphrase(parentPipe[1], passphrase)) {
            for (int descriptor : {parentPipe[0], parentPipe[1], errors[0], errors[1]})
                ::close(descriptor);
            message = error == UImageMounter::kErrWrongPassphrase
                          ? "the passphrase is longer than an encrypted disk image takes"
                          : "the passphrase could not be handed to the mount helper";
            return error;
        }
        arguments.AddArg("--passphrase-on-input");
    }
    arguments.AddArg(image.c_str());
    arguments.AddArg(record.mountPoint.c_str());
    int32_t exit = kChildCannotRun;
    {
        LXChildProcess helper(arguments, parentPipe[0], -1, errors[1]);
        ::close(parentPipe[0]);
        ::close(errors[1]);
        // The helper's background half lets go of standard error once the volume is up, and its first
        // half ends then.
        const bool answered = ReadAll(errors[0], message);
        ::close(errors[0]);
        if (!answered) {
            ::kill(helper.GetProcessID(), SIGKILL);
            message = "the mount helper did not answer";
        }
        exit = helper.GetResult(true);
        if (!answered) {
            ::close(parentPipe[1]);  // a background half that did get going unmounts then
            return kErrIO;
        }
    }
    if (exit != 0) {
        ::close(parentPipe[1]);
        const std::string prefix = "quilvar-mount: ";
        if (message.starts_with(prefix))
            message.erase(0, prefix.size());
        while (!message.empty() && message.back() == '\n')
            message.pop_back();
        if (message.empty())
            message = "the mount helper could not be run";
        return ErrorOfHelper(exit);
    }
    // A volume that mounted may still have said what of it cannot be read, a line each. A cut image can
    // name thousands of files; the log keeps the first of them and their count.
    constexpr size_t kLoggedProblems = 100;
    std::vector<std::string> problems;
    for (size_t start = 0; start < message.size();) {
        size_t end = message.find('\n', start);
        if (end == std::string::npos)
            end = message.size();
        std::string line = message.substr(start, end - start);
        start = end + 1;
        if (line.empty())
            continue;
        if (problems.size() < kLoggedProblems)
            platform::Log("image mount: " + line);
        constexpr std::string_view kPrefix = "quilvar-mount: ";
        if (line.starts_with(kPrefix))
            line.erase(0, kPrefix.size());
        problems.push_back(std::move(line));
    }
    if (problems.size() > kLoggedProblems)
        platform::Log("image mount: " + std::to_string(problems.size()) + " problems in all");
    message.clear();
    State& state = Shared();
    std::lock_guard hold(state.lock);
    state.pipes[record.folder] = parentPipe[1];
    state.problems[image] = std::move(problems);
    return kNoErr;
}

}  // namespace

std::string UImageMounter::HelperPath()
{
    State& state = Shared();
    std::lock_guard hold(state.lock);
    if (state.helper.empty()) {
        const std::string program = Absolute("/proc/self/exe");
        state.helper = program.substr(0, program.rfind('/') + 1) + "quilvar-mount";
    }
    return state.helper;
}

void UImageMounter::SetHelperPath(const std::string& path)
{
    State& state = Shared();
    std::lock_guard hold(state.lock);
    state.helper = path;
}

int32_t UImageMounter::GetMountsFolder(std::string& folder)
{
    folder.clear();
    std::string base;
    if (platform::GetStandardFolder(platform::StandardFolder::kRuntime, base) != kNoErr) {
        // Without a runtime folder of the user's login, one of this user's own in the temporary folder.
        const char* temporary = std::getenv("TMPDIR");
        base = std::string(temporary && temporary[0] == '/' ? temporary : "/tmp") + "/quilvar-" +
               std::to_string(::getuid());
        if (const int32_t error = PrivateFolder(base))
            return error;
    }
    const std::string program = base + "/quilvar";
    if (const int32_t error = PrivateFolder(program))
        return error;
    const std::string mounts = program + "/mounts";
    if (const int32_t error = PrivateFolder(mounts))
        return error;
    folder = mounts;
    return kNoErr;
}

int32_t UImageMounter::FindMountedImage(const std::string& imagePath, std::string& mountPoint,
                                        int16_t& refNum)
{
    mountPoint.clear();
    refNum = 0;
    const std::string image = Absolute(imagePath);
    int32_t error = kNoErr;
    const auto table = image.empty() ? nullptr : platform::CurrentMountInfo(error);
    if (!table)
        return kErrNoSuchVolume;
    for (const MountRecord& record : Records()) {
        if (record.image != image || !IsHelperMount(record.mountPoint, *table))
            continue;
        platform::VolumeInfo volume;
        if (platform::GetVolumeOf(record.mountPoint, *table, volume) == kNoErr &&
            volume.mountPoint == record.mountPoint) {
            mountPoint = record.mountPoint;
            refNum = volume.refNum;
            return kNoErr;
        }
    }
    return kErrNoSuchVolume;
}

int32_t UImageMounter::InspectAndMount(const std::string& imagePath, int16_t& refNum, std::string& message)
{
    refNum = 0;
    message.clear();
    const std::string image = Absolute(imagePath);
    std::string mountPoint;
    if (image.empty() || FindMountedImage(image, mountPoint, refNum) == kNoErr ||
        platform::scsi::IsUnmountedDrive(image) ||
        !UImagePasswords::IsEncryptedImage(TFSSpec::FromPOSIXPath(image)))
        return InspectAndMount(imagePath, std::string(), refNum, message);
    // Asked here, where the user can be asked: the helper has no window, and gets the answer through a pipe.
    std::string passphrase;
    int32_t found = kNoErr;
    try {
        found = UImagePasswords::GetImagePass(TFSSpec::FromPOSIXPath(image), passphrase, true);
    } catch (...) {
        LogCaught();
        found = CurrentExceptionCode();
    }
    if (found != kNoErr) {
        message = found == kErrUserCanceled ? "the encrypted disk image was not given its passphrase"
                                            : "the passphrase of the encrypted disk image could not be had";
        return found;
    }
    const int32_t result = InspectAndMount(image, passphrase, refNum, message);
    OPENSSL_cleanse(passphrase.data(), passphrase.size());
    return result;
}

int32_t UImageMounter::InspectAndMount(const std::string& imagePath, const std::string& passphrase,
                                       int16_t& refNum, std::string& message)
{
    refNum = 0;
    message.clear();
    const std::string image = Absolute(imagePath);
    if (image.empty()) {
        message = "there is no such image";
        return kErrFileNotFound;
    }
    std::string mountPoint;
    if (FindMountedImage(image, mountPoint, refNum) == kNoErr)
        return kNoErr;

    MountRecord record;
    std::string mounts;
    if (const int32_t error = GetMountsFolder(mounts)) {
        message = "there is no private folder for mounts";
        return error;
    }
    if (const int32_t error = platform::MakeTemporaryFolder(mounts, "m.", record.folder))
        return error;
    record.image = image;
    record.mountPoint = Joined(record.folder, kVolumeFolder);
    int32_t error = platform::MakeFolder(record.mountPoint, 0700);
    if (!error)
        error = platform::WriteFileAtomically(Joined(record.folder, kImageFile),
                                              {reinterpret_cast<const uint8_t*>(image.data()), image.size()});
    if (!error)
        error = RunHelper(image, passphrase, record, message);
    if (!error && FindMountedImage(image, mountPoint, refNum) != kNoErr) {
        platform::UnmountFuse(record.mountPoint);
        message = "the volume did not appear";
        error = kErrNoSuchVolume;
    }
    if (error) {
        RemoveRecord(record);
        return error;
    }
    platform::PostVolumeEvent(platform::VolumeEvent::kMounted, refNum);
    return kNoErr;
}

std::vector<std::string> UImageMounter::MountProblems(const std::string& imagePath)
{
    State& state = Shared();
    std::lock_guard hold(state.lock);
    const auto found = state.problems.find(Absolute(imagePath));
    return found == state.problems.end() ? std::vector<std::string>() : found->second;
}

bool UImageMounter::WaitUntilMounted(const std::string& imagePath)
{
    std::string mountPoint;
    int16_t refNum = 0;
    for (int waited = 0;; waited += kWaitStepMilliseconds) {
        if (FindMountedImage(imagePath, mountPoint, refNum) == kNoErr)
            return true;
        if (waited >= kWaitMilliseconds)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(kWaitStepMilliseconds));
    }
}

int32_t UImageMounter::EjectImage(const std::string& imagePath)
{
    const std::string image = Absolute(imagePath);
    int32_t error = kNoErr;
    const auto table = image.empty() ? nullptr : platform::CurrentMountInfo(error);
    if (!table)
        return kNoErr;
    for (const MountRecord& record : Records()) {
        if (record.image != image)
            continue;
        int16_t refNum = 0;
        if (IsHelperMount(record.mountPoint, *table)) {
            platform::VolumeInfo volume;
            if (platform::GetVolumeOf(record.mountPoint, *table, volume) == kNoErr)
                refNum = volume.refNum;
            if (const int32_t error = platform::UnmountFuse(record.mountPoint, false))
                return error;
        }
        RemoveRecord(record);
        {
            State& state = Shared();
            std::lock_guard hold(state.lock);
            state.problems.erase(image);
        }
        if (refNum) {
            platform::RetireVolumeNumber(refNum);
            platform::PostVolumeEvent(platform::VolumeEvent::kUnmounted, refNum);
        }
    }
    return kNoErr;
}

int32_t UImageMounter::GetAttachedImages(std::vector<std::string>& images)
{
    images.clear();
    int32_t error = kNoErr;
    const auto table = platform::CurrentMountInfo(error);
    if (!table)
        return error;
    for (const MountRecord& record : Records())
        if (!record.image.empty() && IsHelperMount(record.mountPoint, *table))
            images.push_back(record.image);
    return kNoErr;
}

int32_t UImageMounter::RemoveStaleMounts()
{
    int32_t error = kNoErr;
    const auto table = platform::CurrentMountInfo(error);
    if (!table)
        return error;
    for (const MountRecord& record : Records()) {
        if (IsHelperMount(record.mountPoint, *table)) {
            // A live helper belongs to a program that still runs (its helper would have unmounted when
            // that program ended); the mount of a helper that died answers ENOTCONN. Its sizes are asked
            // for, because the kernel answers for the attributes of items from its cache.
            struct statvfs sizes = {};
            if (::statvfs(record.mountPoint.c_str(), &sizes) == 0 || errno != ENOTCONN)
                continue;
            platform::UnmountFuse(record.mountPoint, true);
        } else if (IsRecent(record.folder)) {
            continue;  // another copy of the program may be starting its helper on it right now
        }
        RemoveRecord(record);
    }
    return kNoErr;
}
