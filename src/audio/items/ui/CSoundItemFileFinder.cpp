#include "audio/items/ui/CSoundItemFileFinder.h"

#include "audio/files/USoundFile.h"
#include "core/Log.h"
#include "core/threads/LXMainThreadSwitcher.h"
#include "core/ui/UMessenger.h"
#include "platform/Files.h"
#include "platform/Resources.h"
#include "platform/windowing/Choosers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <filesystem>
#include <set>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

std::string ParentOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string Join(const std::string& folder, const char* name)
{
    return folder == "/" ? "/" + std::string(name) : folder + "/" + name;
}

// The folder itself, a link not followed.
bool IsFolder(const std::string& path, struct stat& info)
{
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The old folder, or the nearest of its ancestors that is still there.
std::optional<std::string> NearestExistingFolder(const std::string& lastPath)
{
    if (lastPath.empty() || lastPath.front() != '/')
        return std::nullopt;
    std::string folder = ParentOf(lastPath);
    struct stat info {};
    while (!IsFolder(folder, info)) {
        if (folder == "/")
            return std::nullopt;
        folder = ParentOf(folder);
    }
    return folder;
}

// One search: the folders already walked are never walked again, so a subtree searched first is left out
// of its parent's, and a folder that a bind mount shows twice is read once.
class IDSearch {
public:
    IDSearch(uint64_t device, uint64_t fileID, const CSoundItemFileFinder::Bounds& bounds,
             CSoundItemFileFinder::Search& result)
        : fDevice(device), fFileID(fileID), fBounds(bounds), fResult(result), fStart(Clock::now())
    {
    }

    // Breadth first, so that what lies near the old place is met first. True when the search is over:
    // found, or out of bounds.
    bool Walk(const std::string& root)
    {
        std::deque<std::string> folders{root};
        while (!folders.empty()) {
            const std::string folder = std::move(folders.front());
            folders.pop_front();
            if (ReadFolder(folder, folders))
                return true;
        }
        return false;
    }

private:
    bool ReadFolder(const std::string& folder, std::deque<std::string>& later)
    {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct stat self {};
        if (::fstat(fd, &self) != 0 || uint64_t(self.st_dev) != fDevice ||
            !fWalked.insert({uint64_t(self.st_dev), uint64_t(self.st_ino)}).second) {
            ::close(fd);
            return false;
        }
        DIR* dir = ::fdopendir(fd);
        if (dir == nullptr) {
            ::close(fd);
            return false;
        }
        bool over = false;
        while (const dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            if (OutOfBounds()) {
                fResult.bounded = true;
                over = true;
                break;
            }
            ++fResult.entriesSeen;
            struct stat info {};
            if (::fstatat(::dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
                uint64_t(info.st_dev) != fDevice)
                continue;
            if (S_ISREG(info.st_mode) && uint64_t(info.st_ino) == fFileID) {
                fResult.path = Join(folder, name);
                over = true;
                break;
            }
            if (S_ISDIR(info.st_mode) && !fWalked.contains({uint64_t(info.st_dev), uint64_t(info.st_ino)}))
                later.push_back(Join(folder, name));
        }
        ::closedir(dir);
        return over;
    }

    bool OutOfBounds() const
    {
        return fResult.entriesSeen >= fBounds.entries || Clock::now() - fStart >= fBounds.time;
    }

    uint64_t fDevice = 0;
    uint64_t fFileID = 0;
    const CSoundItemFileFinder::Bounds& fBounds;
    CSoundItemFileFinder::Search& fResult;
    Clock::time_point fStart;
    std::set<std::pair<uint64_t, uint64_t>> fWalked;
};

// The chooser is a window: the main thread shows it for whichever thread asks.
class ChooseRequest : public LXMainThreadSwitcher {
public:
    ChooseRequest(TFSSpec& chosen, const TCFString& prompt, const std::optional<TFSSpec>& start,
                  CNavigationFilter* filter)
        : fChosen(chosen), fOwnFilter(filter), fPrompt(prompt), fStart(start)
    {
    }
    int Run() override
    {
        return UNavigation::AskChooseAnyFile(fChosen, nullptr, CSoundItemFileFinder::kChooserCode, &fPrompt,
                                             fOwnFilter != nullptr ? fOwnFilter : &fFilter,
                                             fStart ? &*fStart : nullptr, false)
                   ? 1
                   : 0;
    }

private:
    TFSSpec& fChosen;
    CAudioFileFilter fFilter;
    CNavigationFilter* fOwnFilter = nullptr;
    TCFString fPrompt;
    std::optional<TFSSpec> fStart;
};

TCFString Prompt(int32_t id, const TCFString& name)
{
    QString text = platform::GetSingleString(id).value_or(QString());
    text.replace(QStringLiteral("^0"), name.Ref());
    return TCFString(text);
}

// A file system gives a deleted file's id to the next file it makes, so a file of that id may be
// another one altogether (a settings file written since). One that kept the old name, or its kind at
// least, renamed or moved, is taken for it; any other is left for the user to locate.
bool CouldBeTheSameFile(const std::string& lastPath, const std::string& found)
{
    const std::filesystem::path was(lastPath), is(found);
    if (was.filename() == is.filename())
        return true;
    const auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        return text;
    };
    const std::string extension = lower(was.extension().string());
    return !extension.empty() && extension == lower(is.extension().string());
}

}  // namespace

CSoundItemFileFinder::Search CSoundItemFileFinder::FindByID(const std::string& lastPath, uint64_t device,
                                                            uint64_t fileID, const Bounds& bounds)
{
    Search result;
    const std::optional<std::string> start = NearestExistingFolder(lastPath);
    struct stat info {};
    if (fileID == 0 || !start || !IsFolder(*start, info))
        return result;
    // A volume no longer mounted leaves only the folder it was mounted on: nothing of it to find there.
    if (device == 0)
        device = uint64_t(info.st_dev);
    if (uint64_t(info.st_dev) != device)
        return result;
    IDSearch search(device, fileID, bounds, result);
    std::string root = *start;
    for (int level = 0; level <= bounds.levelsUp; ++level) {
        if (search.Walk(root) || root == "/")
            break;
        const std::string parent = ParentOf(root);
        if (!IsFolder(parent, info) || uint64_t(info.st_dev) != device)
            break;
        root = parent;
    }
    return result;
}

std::optional<TFSSpec> CSoundItemFileFinder::ResolveFileID(const MissingSoundFile& missing)
{
    uint64_t device = 0;
    platform::VolumeInfo volume;
    if (missing.volume != 0 && platform::GetVolume(missing.volume, volume) == 0)
        device = volume.device;
    const Search found = FindByID(missing.lastPath, device, missing.fileID, Bounds{});
    if (!found.path || !CouldBeTheSameFile(missing.lastPath, *found.path))
        return std::nullopt;
    // Renamed or moved, a file keeps its size and date; the one edited since is the user's to locate.
    if (missing.stamp && FileStamp::Of(*found.path) != missing.stamp)
        return std::nullopt;
    try {
        return TFSSpec::FromPOSIXPath(*found.path);
    } catch (...) {
        LogCaught();
        return std::nullopt;
    }
}

bool CSoundItemFileFinder::AskUserToLocate(const MissingSoundFile& missing, uint32_t fileType,
                                           TFSSpec& chosen)
{
    const bool movie = fileType == kMissingMovieFileType;
    const TCFString name = missing.GetName();
    const AlertParams params{name, TCFString(), TCFString(), TCFString()};
    if (UMessenger::PresentAlert(movie ? kMissingMovieAlert : kMissingFileAlert, kGoOnItem, params) !=
        kLocateItem)
        return false;
    const std::string start = NearestExistingFolder(missing.lastPath).value_or(std::string());
    if (movie)
        return Choose(chosen, Prompt(kLocateMoviePrompt, name), start,
                      fMovieFilter ? fMovieFilter.get() : &fAnyFile);
    return Choose(chosen, Prompt(kLocatePrompt, name), start);
}

bool CSoundItemFileFinder::AskUserForFile(TFSSpec& chosen, uint32_t)
{
    return Choose(chosen, Prompt(kChoosePrompt, TCFString()), std::string());
}

bool CSoundItemFileFinder::Choose(TFSSpec& chosen, const TCFString& prompt, const std::string& startFolder,
                                  CNavigationFilter* filter)
{
    constexpr int32_t kNoTimeout = -1;
    UMessenger::RequestInteraction(true, kNoTimeout);
    std::optional<TFSSpec> start;
    if (!startFolder.empty())
        try {
            start = TFSSpec::FromPOSIXPath(startFolder);
        } catch (...) {
            LogCaught();
            start.reset();
        }
    TFSSpec picked;
    ChooseRequest request(picked, prompt, start, filter);
    if (request.RunAsMain(false) != 1)
        return false;
    chosen = picked;
    return true;
}
