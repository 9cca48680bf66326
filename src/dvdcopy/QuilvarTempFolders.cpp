#include "dvdcopy/QuilvarTempFolders.h"

#include "core/LException.h"
#include "core/types/UFSSpec.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

constexpr char kMarkerTag[] = "quilvar-copy";
constexpr size_t kMarkerLimit = 512;

std::string ReadLineOf(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string BootID()
{
    return ReadLineOf("/proc/sys/kernel/random/boot_id");
}

// The start of a process in clock ticks after boot, field 22 of its stat line; empty when it is gone.
std::string StartTimeOf(const std::string& pid)
{
    const std::string line = ReadLineOf("/proc/" + pid + "/stat");
    // The command name may hold spaces and parentheses; the fields after it are plain.
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return std::string();
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    for (int n = 3; n <= 22 && fields >> field; ++n)
        if (n == 22)
            return field;
    return std::string();
}

// The temporary items of a volume; empty when it has none (and `create` is off) or cannot have one.
std::string PlaceOf(int16_t volume, bool create)
{
    const TFSSpec place = UFSSpec::TFSSpecFindFolder(volume, kTemporaryFolderType, create);
    return place.IsValid() ? place.GetPOSIXPath() : std::string();
}

bool IsOnDisk(const std::string& path)
{
    return !path.empty() && !platform::IsMemoryBacked(path);
}

// The marker of a temporary folder, read without following a link: empty when there is none.
std::string MarkerOf(int folder)
{
    const int marker = ::openat(folder, kQuilvarTempMarkerName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (marker < 0)
        return std::string();
    char buffer[kMarkerLimit] = {};
    const ssize_t count = ::read(marker, buffer, sizeof buffer - 1);
    ::close(marker);
    return count > 0 ? std::string(buffer, static_cast<size_t>(count)) : std::string();
}

}  // namespace

std::string QuilvarTempFolders::MarkerText()
{
    const std::string pid = std::to_string(::getpid());
    return std::string(kMarkerTag) + " " + pid + " " + StartTimeOf(pid) + " " + BootID() + "\n";
}

bool QuilvarTempFolders::MarkerOwnerAlive(const std::string& text)
{
    std::istringstream in(text);
    std::string tag, pid, start, boot;
    if (!(in >> tag >> pid >> start >> boot) || tag != kMarkerTag)
        return true;  // not a marker of ours: never taken for a dead one
    if (boot != BootID())
        return false;
    // Only a plain number names a process; "self" and the like would name the one that asks.
    if (pid.size() > 10 || pid.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // A process of that number that started at another time is another process.
    return StartTimeOf(pid) == start;
}

TFSSpec QuilvarTempFolders::Create(int16_t volume)
{
    std::string place;
    if (volume != 0) {
        platform::VolumeInfo info;
        if (platform::GetVolume(volume, info) == kNoErr && !platform::IsMemoryBacked(info.mountPoint))
            place = PlaceOf(volume, true);
    }
    if (!IsOnDisk(place))
        place = PlaceOf(0, true);
    if (!IsOnDisk(place))
        LException::Throw(kErrFolderNotFound);
    std::string path;
    if (const int32_t made = platform::MakeTemporaryFolder(place, kQuilvarTempItemPrefix, path))
        LException::Throw(made);
    int32_t result = ::chmod(path.c_str(), 0700) == 0 ? kNoErr : platform::ErrorFromErrno(errno);
    if (result == kNoErr) {
        platform::File marker;
        const std::string text = MarkerText();
        result = marker.Open(path + "/" + kQuilvarTempMarkerName, platform::OpenMode::kCreate, 0600);
        if (result == kNoErr)
            result = marker.WriteAt(0, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
        const int32_t closed = marker.IsOpen() ? marker.Close() : kNoErr;
        if (result == kNoErr)
            result = closed;
    }
    if (result != kNoErr) {
        platform::DeleteTree(path);
        LException::Throw(result);
    }
    return TFSSpec::FromPOSIXPath(path);
}

std::vector<std::string> QuilvarTempFolders::Places()
{
    std::vector<std::string> places;
    const auto add = [&places](const std::string& place) {
        if (!place.empty() && std::find(places.begin(), places.end(), place) == places.end())
            places.push_back(place);
    };
    add(PlaceOf(0, false));
    std::vector<platform::VolumeInfo> volumes;
    platform::ListVolumes(volumes);
    for (const platform::VolumeInfo& volume : volumes)
        add(PlaceOf(volume.refNum, false));
    return places;
}

int32_t QuilvarTempFolders::Sweep()
{
    int32_t removed = 0;
    for (const std::string& place : Places())
        removed += SweepPlace(place);
    return removed;
}

int32_t QuilvarTempFolders::SweepPlace(const std::string& place)
{
    const int folder = ::open(place.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return 0;
    struct stat info {};
    std::vector<std::string> names;
    if (::fstat(folder, &info) == 0 && info.st_uid == ::getuid()) {
        const int listing = ::dup(folder);
        if (DIR* entries = listing >= 0 ? ::fdopendir(listing) : nullptr) {
            while (const dirent* entry = ::readdir(entries)) {
                const std::string name = entry->d_name;
                if (name.rfind(kQuilvarTempItemPrefix, 0) == 0)
                    names.push_back(name);
            }
            ::closedir(entries);
        } else if (listing >= 0) {
            ::close(listing);
        }
    }
    int32_t removed = 0;
    for (const std::string& name : names) {
        // Only a real folder of this user with a marker of a process that has ended.
        struct stat item {};
        if (::fstatat(folder, name.c_str(), &item, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(item.st_mode) ||
            item.st_uid != ::getuid())
            continue;
        const int inside = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inside < 0)
            continue;
        const std::string marker = MarkerOf(inside);
        ::close(inside);
        if (marker.empty() || MarkerOwnerAlive(marker))
            continue;
        if (platform::DeleteTree(place + "/" + name) == kNoErr)
            ++removed;
    }
    ::close(folder);
    return removed;
}
