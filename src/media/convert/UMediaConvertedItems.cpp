#include "media/convert/UMediaConvertedItems.h"

#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include <QString>

#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

namespace {

std::mutex sFolderLock;
std::string sFolder;
UMediaConvertedItems::Items sFolderItems = UMediaConvertedItems::Items::kKept;
std::function<std::string()> sFolderSource;
thread_local std::string tThreadFolder;

constexpr char kUniqueMark[] = ".~";

TFSSpec SpecOf(const std::filesystem::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

bool EndsWithSuffix(const std::string& name)
{
    const std::string suffix = UMediaConvertedItems::kTemporarySuffix;
    return name.size() > suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

void UMediaConvertedItems::SetFolder(const std::string& folder, Items items)
{
    std::lock_guard guard(sFolderLock);
    sFolder = folder;
    sFolderItems = items;
}

void UMediaConvertedItems::SetFolderSource(std::function<std::string()> source)
{
    std::lock_guard guard(sFolderLock);
    sFolderSource = std::move(source);
}

UMediaConvertedItems::StThreadFolder::StThreadFolder(std::string folder)
    : fBefore(std::exchange(tThreadFolder, std::move(folder)))
{
}

UMediaConvertedItems::StThreadFolder::~StThreadFolder()
{
    tThreadFolder = std::move(fBefore);
}

std::string UMediaConvertedItems::GetFolder()
{
    if (!tThreadFolder.empty())
        return tThreadFolder;
    std::function<std::string()> source;
    {
        std::lock_guard guard(sFolderLock);
        source = sFolderSource;
    }
    // Asked outside the lock: the source may take locks of its own.
    if (source) {
        if (std::string folder = source(); !folder.empty())
            return folder;
    }
    {
        std::lock_guard guard(sFolderLock);
        if (!sFolder.empty())
            return sFolder;
    }
    return GetDefaultFolder();
}

bool UMediaConvertedItems::ItemsAreRemovedWithTheFolder()
{
    if (!tThreadFolder.empty())
        return false;
    std::function<std::string()> source;
    {
        std::lock_guard guard(sFolderLock);
        source = sFolderSource;
    }
    // A folder the source chooses is the user's, whose items are kept.
    if (source && !source().empty())
        return false;
    std::lock_guard guard(sFolderLock);
    return !sFolder.empty() && sFolderItems == Items::kRemovedWithTheFolder;
}

std::string UMediaConvertedItems::GetDefaultFolder()
{
    std::string videos;
    if (const int32_t error = platform::GetStandardFolder(platform::StandardFolder::kVideos, videos))
        LException::Throw(error);
    return (std::filesystem::path(videos) / kDefaultFolderName).string();
}

UMediaConvertedItems::OwnFolders::OwnFolders()
{
    std::vector<std::string> folders;
    if (!tThreadFolder.empty())
        folders.push_back(tThreadFolder);
    {
        std::lock_guard guard(sFolderLock);
        if (!sFolder.empty())
            folders.push_back(sFolder);
    }
    try {
        folders.push_back(GetDefaultFolder());
    } catch (const LException&) {
        // No videos folder: no default one in it either.
    }
    TFSSpec chosen;
    if (gPrefs && gPrefs->PeekConvertedItemsFolder(chosen) && chosen.IsValid())
        folders.push_back(chosen.GetPOSIXPath());
    for (const std::string& folder : folders) {
        std::error_code error;
        std::filesystem::path place = std::filesystem::weakly_canonical(folder, error);
        if (!error && !place.filename().empty())
            fFolders.push_back(std::move(place));
    }
}

bool UMediaConvertedItems::OwnFolders::Holds(const std::string& path) const
{
    const std::filesystem::path asked(path);
    for (const std::filesystem::path& folder : fFolders) {
        // Only a folder of that name is looked at on the disk.
        if (asked.filename() != folder.filename())
            continue;
        std::error_code error;
        if (std::filesystem::weakly_canonical(asked, error) == folder && !error)
            return true;
    }
    return false;
}

TFSSpec UMediaConvertedItems::GetItemSpec(const TCFString& name, int16_t)
{
    const std::filesystem::path folder = GetFolder();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        LException::Throw(kErrFolderNotFound);
    // A name never adds a path component.
    std::string leaf = name.UTF8();
    for (char& c : leaf)
        if (c == '/')
            c = ':';
    return SpecOf(folder / leaf);
}

TFSSpec UMediaConvertedItems::MakeFileTemporary(const TFSSpec& file)
{
    const std::filesystem::path path = file.GetPOSIXPath();
    std::filesystem::path candidate = path.string() + kTemporarySuffix;
    // Unique: a leftover of an interrupted run keeps its name until the folder is cleaned. Whatever is
    // at a name takes it, a link that leads nowhere too, so that no writer is sent through one.
    const auto taken = [](const std::filesystem::path& name) {
        std::error_code error;
        return std::filesystem::symlink_status(name, error).type() != std::filesystem::file_type::not_found;
    };
    for (int n = 1; taken(candidate); ++n)
        candidate = path.string() + kUniqueMark + std::to_string(n) + kTemporarySuffix;
    return SpecOf(candidate);
}

bool UMediaConvertedItems::MakeFilePermanent(const TFSSpec& temporary, TFSSpec& permanent)
{
    const std::string from = temporary.GetPOSIXPath();
    if (!EndsWithSuffix(from))
        return false;
    std::string to = from.substr(0, from.size() - (sizeof(kTemporarySuffix) - 1));
    // A unique temporary name carries its number behind a mark: the permanent name is the one asked for.
    const auto mark = to.rfind(kUniqueMark);
    const auto slash = to.find_last_of('/');
    const size_t digits = mark == std::string::npos ? 0 : mark + sizeof(kUniqueMark) - 1;
    if (mark != std::string::npos && (slash == std::string::npos || mark > slash) && digits < to.size() &&
        to.find_first_not_of("0123456789", digits) == std::string::npos)
        to.resize(mark);
    // Only the encode itself takes the name: a link put at the temporary name would hand the
    // permanent name to whatever it leads to.
    platform::ItemInfo item;
    if (platform::GetItemInfo(from, item, false) != kNoErr || item.kind == platform::ItemKind::kLink)
        return false;
    if (platform::RenameItem(from, to) != kNoErr)
        return false;
    permanent = SpecOf(to);
    return true;
}
