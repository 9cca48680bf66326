/*
 * Keeps named sets of preferences in memory, each backed by a property list file in the user's
 * configuration folder. Reads and changes work on the values in memory, loaded at first need, and
 * every change is also noted as pending. Synchronize reads the file again, applies the pending
 * changes on top and writes the result. Each domain guards its state with its own mutex, and the
 * methods ending in Locked expect the caller to hold it.
 */
#include "core/prefs/CPreferenceDomain.h"

#include "platform/Errors.h"
#include "platform/Files.h"

#include <memory>

namespace {

constexpr char kApplicationFolder[] = "Quilvar";
constexpr char kDomainExtension[] = ".plist";
constexpr char kDamagedExtension[] = ".damaged";

// The identifier becomes part of a path: a slash would place the file in another folder, and a
// zero byte would end the path early.
bool IsPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

// Creates the folder when needed, open to its owner only, and answers an empty string on failure.
std::string CPreferenceDomain::Folder()
{
    std::string config;
    if (platform::GetStandardFolder(platform::StandardFolder::kConfig, config) != kNoErr)
        return {};
    const std::string folder = config + "/" + kApplicationFolder;
    if (platform::MakeFolders(folder, 0700) != kNoErr)
        return {};
    return folder;
}

// Entries are never removed from the map and the domains are held by pointer, so the returned
// reference stays valid while others are added.
CPreferenceDomain& CPreferenceDomain::Named(const TCFString& identifier)
{
    static std::mutex mutex;
    // Keyed by the file, so that a program whose configuration folder changes (a test giving each case
    // a folder of its own) reads the file that is there now rather than one it read before. Domains
    // without a file are keyed by their identifier behind a zero byte, which no path holds.
    static std::map<std::string, std::unique_ptr<CPreferenceDomain>> domains;
    const std::string name = identifier.UTF8();
    std::string config;
    const bool hasFile = IsPlainFileName(name) &&
                         platform::GetStandardFolder(platform::StandardFolder::kConfig, config) == kNoErr;
    const std::string folder = config + "/" + kApplicationFolder;
    const std::string key = hasFile ? folder + "/" + name + kDomainExtension : std::string(1, '\0') + name;
    const std::lock_guard lock(mutex);
    auto& domain = domains[key];
    if (!domain) {
        // When the folder cannot be made, the domain gets an empty path and lives in memory only.
        // It stays that way, as later calls find the same entry.
        const bool usable = hasFile && platform::MakeFolders(folder, 0700) == kNoErr;
        domain = std::make_unique<CPreferenceDomain>(usable ? key : std::string());
    }
    return *domain;
}

CPreferenceDomain::CPreferenceDomain(std::string path) : fPath(std::move(path)) {}

std::optional<platform::PlistValue> CPreferenceDomain::Copy(const std::string& key)
{
    const std::lock_guard lock(fMutex);
    LoadLocked();
    const auto found = fValues.find(key);
    if (found == fValues.end())
        return std::nullopt;
    return found->second;
}

void CPreferenceDomain::Set(const std::string& key, std::optional<platform::PlistValue> value)
{
    const std::lock_guard lock(fMutex);
    LoadLocked();
    // The value is copied here because the pending entry below takes it by move; the order
    // matters.
    if (value)
        fValues.insert_or_assign(key, *value);
    else
        fValues.erase(key);
    // A removal is kept as an entry without a value, so that Synchronize knows to erase the key
    // from the file as well. A later change of the same key replaces the earlier one.
    fPending.insert_or_assign(key, std::move(value));
}

bool CPreferenceDomain::HasPendingChanges()
{
    const std::lock_guard lock(fMutex);
    return !fPending.empty();
}

bool CPreferenceDomain::WasDamaged()
{
    const std::lock_guard lock(fMutex);
    // Loads first, since the answer is known only after reading. It stays true until Synchronize
    // has written a new file.
    LoadLocked();
    return fDamaged;
}

void CPreferenceDomain::LoadLocked()
{
    if (fLoaded)
        return;
    // Set before reading, so a missing or damaged file is not tried again on every access; after
    // this only Synchronize reads the file.
    fLoaded = true;
    fDamaged = ReadFileLocked(fValues) == FileState::kDamaged;
}

CPreferenceDomain::FileState CPreferenceDomain::ReadFileLocked(platform::PlistDictionary& values)
{
    // Cleared first, so the result is empty unless the file was read whole.
    values.clear();
    if (fPath.empty())
        return FileState::kMissing;
    std::vector<uint8_t> bytes;
    const int32_t error = platform::ReadFile(fPath, bytes);
    if (error == kErrFileNotFound)
        return FileState::kMissing;
    platform::PlistValue root;
    // Any read error other than a missing file counts as damage, as does a list whose root is not
    // a dictionary.
    if (error != kNoErr || platform::ReadPlist(bytes, root) != kNoErr || !root.Dictionary())
        return FileState::kDamaged;
    values = std::move(*root.Dictionary());
    return FileState::kRead;
}

int32_t CPreferenceDomain::Synchronize()
{
    const std::lock_guard lock(fMutex);
    LoadLocked();
    // Without a file, pending changes cannot be saved: they remain pending and the call reports an
    // error.
    if (fPath.empty())
        return fPending.empty() ? kNoErr : kErrFileNotFound;

    platform::PlistDictionary merged;
    // Read again so that keys others wrote since loading survive. If we loaded A=1, another
    // program added B=2 and we set A=3, the file ends up with A=3 and B=2.
    const FileState state = ReadFileLocked(merged);
    if (fPending.empty()) {
        // Nothing of ours to write: take in what others wrote, and leave a damaged file alone.
        if (state != FileState::kDamaged)
            fValues = std::move(merged);
        return kNoErr;
    }
    if (state == FileState::kDamaged) {
        // Kept for whoever wants to see what it held.
        std::vector<uint8_t> damaged;
        if (platform::ReadFile(fPath, damaged) == kNoErr) {
            // If the copy cannot be written, the damaged file is left in place and our changes
            // stay pending.
            if (const int32_t error = platform::WriteFileAtomically(fPath + kDamagedExtension, damaged, 0600))
                return error;
        }
        // The file gives nothing to merge with, so the values in memory serve as the base.
        merged = fValues;
    }
    for (const auto& [key, value] : fPending) {
        if (value)
            merged.insert_or_assign(key, *value);
        else
            merged.erase(key);
    }
    // On failure neither the values nor the pending changes have been touched, so the next call
    // tries again.
    if (const int32_t error = WriteLocked(merged))
        return error;
    fValues = std::move(merged);
    fPending.clear();
    fDamaged = false;
    return kNoErr;
}

int32_t CPreferenceDomain::WriteLocked(const platform::PlistDictionary& values)
{
    std::vector<uint8_t> bytes;
    if (const int32_t error =
            platform::WritePlist(platform::PlistValue(values), platform::PlistFormat::kXml, bytes))
        return error;
    return platform::WriteFileAtomically(fPath, bytes, 0600);
}
