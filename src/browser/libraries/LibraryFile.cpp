/*
 * Finds, reads and follows the property list of another program's library, and looks up single
 * values in such a program's preferences. Locate turns a folder and a name into a file,
 * Watched::Open notes that file with its date and reads it through Load, and Reread loads it anew
 * once the date differs. Failures come back as false, an error code or an empty optional, and no
 * lock is held, so calls on one Watched must not overlap.
 */
#include "browser/libraries/LibraryFile.h"

#include "core/prefs/CPreferenceDomain.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

bool LibraryFile::Load(const TFSSpec& file, platform::PlistValue& root)
{
    std::error_code error;
    const uint64_t size = std::filesystem::file_size(file.GetPOSIXPath(), error);
    // The size is tested before any byte is read, which bounds the memory a read can take.
    if (error || size < kLeastBytes || size > kMostBytes)
        return false;
    std::ifstream in(file.GetPOSIXPath(), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Also catches a file that could not be opened, which gives no bytes, or one whose size
    // changed meanwhile.
    if (bytes.size() != size)
        return false;
    // Parsed into a local value, so a failed load leaves the caller's `root` as it was.
    platform::PlistValue value;
    if (platform::ReadPlist(bytes, value) != 0 || !value.Dictionary())
        return false;
    root = std::move(value);
    return true;
}

int64_t LibraryFile::Modified(const TFSSpec& file)
{
    std::error_code error;
    const auto time = std::filesystem::last_write_time(file.GetPOSIXPath(), error);
    // Watched compares this number for equality alone, so its unit and epoch do not matter.
    return error ? 0 : int64_t(time.time_since_epoch().count());
}

int32_t LibraryFile::Locate(QStandardPaths::StandardLocation where, const char* folder, const char* name,
                            TFSSpec& file)
{
    const QString base = QStandardPaths::writableLocation(where);
    if (base.isEmpty())
        return kErrFileNotFound;
    std::error_code error;
    std::filesystem::create_directories(base.toStdString(), error);
    // The library's folder may be a link to where the library lives.
    const std::filesystem::path resolved =
        std::filesystem::canonical(std::filesystem::path(base.toStdString()) / folder, error);
    // The canonical call needs an existing path and sets `error` afresh, so this covers a base
    // folder that could not be made as well as a missing library folder.
    if (error)
        return kErrFileNotFound;
    const std::filesystem::path found = resolved / name;
    if (!std::filesystem::is_regular_file(found, error))
        return kErrFileNotFound;
    file = TFSSpec::FromPOSIXPath(found.string());
    return kNoErr;
}

bool LibraryFile::Watched::Open(const TFSSpec& file, platform::PlistValue& root)
{
    fFile = file;
    // The date is taken before the read: a change made during the read then shows up as a new date
    // in Reread.
    fModified = Modified(file);
    return Load(file, root);
}

bool LibraryFile::Watched::Reread(platform::PlistValue& root, bool& read)
{
    read = false;
    if (!fFile.IsValid())
        return false;
    // A file that has vanished gives 0, which counts as a change once; `root` then keeps its old
    // dictionary.
    const int64_t modified = Modified(fFile);
    if (modified == fModified)
        return false;
    // A read that fails is tried again only once the file changes again.
    fModified = modified;
    read = Load(fFile, root);
    return true;
}

std::optional<platform::PlistValue> LibraryFile::OtherProgramPreference(const std::string& domain,
                                                                        const std::string& key)
{
    std::string config;
    // A slash in the domain would lead to a file in another folder.
    if (domain.empty() || domain.find('/') != std::string::npos ||
        platform::GetStandardFolder(platform::StandardFolder::kConfig, config) != kNoErr)
        return std::nullopt;
    const std::string file = config + "/" + domain + ".plist";
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        return std::nullopt;
    // Never saved: the other program's file stays as it is.
    CPreferenceDomain preferences(file);
    return preferences.Copy(key);
}
