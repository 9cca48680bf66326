/*
 * Finds the user's standard folders and makes or picks places for temporary files. Standard
 * folders come from environment variables or the user's settings file, with fixed names under the
 * home folder as fallback. Paths are worked out afresh at each call, so a changed environment
 * takes effect at once.
 */
#include "platform/Files.h"

#include "platform/Errors.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <linux/magic.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace platform {
namespace {

// The value of an environment variable when it holds an absolute path.
std::optional<std::string> AbsoluteVariable(const char* name)
{
    const char* value = std::getenv(name);
    // Unset, empty and relative values are treated alike, so callers go on to their fallback.
    if (!value || value[0] != '/')
        return std::nullopt;
    return std::string(value);
}

std::string Home()
{
    // HOME wins over the password database, and "/" is the last resort, so the result is never
    // empty.
    if (const auto home = AbsoluteVariable("HOME"))
        return *home;
    if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir)
        return user->pw_dir;
    return "/";
}

std::string Joined(const std::string& folder, const std::string& name)
{
    // Avoids a doubled slash when the folder is "/" or was given with one at its end.
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

std::string BaseFolder(const char* variable, const char* fallback)
{
    if (const auto value = AbsoluteVariable(variable))
        return *value;
    return Joined(Home(), fallback);
}

// A folder from the user's user-dirs.dirs, whose lines read XDG_VIDEOS_DIR="$HOME/Videos".
std::string UserFolder(const std::string& key, const char* fallback)
{
    std::ifstream settings(Joined(BaseFolder("XDG_CONFIG_HOME", ".config"), "user-dirs.dirs"));
    const std::string prefix = key + "=\"";
    for (std::string line; std::getline(settings, line);) {
        if (!line.starts_with(prefix) || !line.ends_with('"'))
            continue;
        // Takes what lies between the quotes: for XDG_VIDEOS_DIR="$HOME/Videos" the prefix is 16
        // characters of a 29-character line, which leaves the 12 of $HOME/Videos.
        std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
        // "$HOMEfoo" is no folder of the home folder (nor a sibling of it).
        if (value == "$HOME" || value.starts_with("$HOME/"))
            value = Home() + value.substr(5);
        // The home folder itself means the user wants none of that kind.
        if (value.starts_with('/') && value != Home() && value != Home() + "/")
            return value;
    }
    return Joined(Home(), fallback);
}

bool IsWritableFolder(const std::string& path)
{
    ItemInfo info;
    // Making an entry in a folder takes search permission as well as write permission.
    return GetItemInfo(path, info) == kNoErr && info.kind == ItemKind::kFolder &&
           ::access(path.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

std::string RandomName(size_t length)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name(length, 'x');
    std::vector<uint8_t> random(length);
    size_t filled = 0;
    // getrandom may be interrupted by a signal or return fewer bytes than asked, so the loop goes
    // on from where the last call ended.
    while (filled < random.size()) {
        const ssize_t got = ::getrandom(random.data() + filled, random.size() - filled, 0);
        if (got < 0 && errno != EINTR)
            break;
        if (got > 0)
            filled += size_t(got);
    }
    // sizeof counts the closing NUL, hence the minus one: with 36 letters, a byte of 40 gives
    // index 4, "e".
    for (size_t i = 0; i < length; ++i)
        name[i] = kLetters[random[i] % (sizeof kLetters - 1)];
    return name;
}

int32_t MakeTemporaryFolder(const std::string& parent, const std::string& prefix, std::string& path)
{
    path.clear();
    // A slash in the prefix would place the new folder somewhere other than directly in the
    // parent.
    if (parent.empty() || prefix.find('/') != std::string::npos)
        return kErrParam;
    // mkdtemp varies six letters; ten more from the system's random source make the name unguessable.
    std::string name = Joined(parent, prefix + RandomName(10) + "XXXXXX");
    // mkdtemp writes the chosen letters into name itself and makes the folder with mode 0700. The
    // caller's path is set only after that, so it stays empty on failure.
    if (!::mkdtemp(name.data()))
        return ErrorFromErrno(errno);
    path = std::move(name);
    return kNoErr;
}

int32_t GetStandardFolder(StandardFolder kind, std::string& path)
{
    switch (kind) {
    case StandardFolder::kHome: path = Home(); break;
    case StandardFolder::kConfig: path = BaseFolder("XDG_CONFIG_HOME", ".config"); break;
    case StandardFolder::kData: path = BaseFolder("XDG_DATA_HOME", ".local/share"); break;
    case StandardFolder::kCache: path = BaseFolder("XDG_CACHE_HOME", ".cache"); break;
    case StandardFolder::kState: path = BaseFolder("XDG_STATE_HOME", ".local/state"); break;
    // The one kind without a fallback: when the variable is unusable, the path is emptied and an
    // error returned.
    case StandardFolder::kRuntime: {
        const auto runtime = AbsoluteVariable("XDG_RUNTIME_DIR");
        path = runtime.value_or("");
        return runtime ? kNoErr : kErrFolderNotFound;
    }
    case StandardFolder::kDesktop: path = UserFolder("XDG_DESKTOP_DIR", "Desktop"); break;
    case StandardFolder::kPictures: path = UserFolder("XDG_PICTURES_DIR", "Pictures"); break;
    case StandardFolder::kVideos: path = UserFolder("XDG_VIDEOS_DIR", "Videos"); break;
    case StandardFolder::kTrash:
        path = Joined(BaseFolder("XDG_DATA_HOME", ".local/share"), "Trash/files");
        break;
    }
    // Success means only that a path was worked out; nothing here checks that the folder exists.
    return kNoErr;
}

bool IsMemoryBacked(const std::string& path)
{
    struct statfs volume = {};
    // A volume that cannot be asked about counts as not memory-backed.
    if (::statfs(path.c_str(), &volume) != 0)
        return false;
    return volume.f_type == TMPFS_MAGIC || volume.f_type == RAMFS_MAGIC;
}

int32_t GetLargeTemporaryFolder(std::string& path)
{
    // Tried in order: the user's own choice, then /var/tmp before /tmp. A /tmp on tmpfs is passed
    // over, since large files there would use up memory.
    std::vector<std::string> candidates;
    if (const auto folder = AbsoluteVariable("TMPDIR"))
        candidates.push_back(*folder);
    candidates.insert(candidates.end(), {"/var/tmp", "/tmp"});
    for (const std::string& candidate : candidates)
        if (IsWritableFolder(candidate) && !IsMemoryBacked(candidate)) {
            path = candidate;
            return kNoErr;
        }
    // With no candidate left, the user's cache folder serves, and it is made if missing.
    GetStandardFolder(StandardFolder::kCache, path);
    return MakeFolders(path, 0700);
}

}  // namespace platform
