#include "media/convert/UMediaConvertedItems.h"

#include "core/LException.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include <QString>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

namespace {

std::mutex sFolderLock;
std::string sFolder;
std::function<std::string()> sFolderSource;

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

void UMediaConvertedItems::SetFolder(const std::string& folder)
{
    std::lock_guard guard(sFolderLock);
    sFolder = folder;
}

void UMediaConvertedItems::SetFolderSource(std::function<std::string()> source)
{
    std::lock_guard guard(sFolderLock);
    sFolderSource = std::move(source);
}

std::string UMediaConvertedItems::GetFolder()
{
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

std::string UMediaConvertedItems::GetDefaultFolder()
{
    std::string videos;
    if (const int32_t error = platform::GetStandardFolder(platform::StandardFolder::kVideos, videos))
        LException::Throw(error);
    return (std::filesystem::path(videos) / kDefaultFolderName).string();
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
    // Unique: a leftover of an interrupted run keeps its name until the folder is cleaned.
    for (int n = 1; std::filesystem::exists(candidate); ++n)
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
    if (std::rename(from.c_str(), to.c_str()) != 0)
        return false;
    permanent = SpecOf(to);
    return true;
}
