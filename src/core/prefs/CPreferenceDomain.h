#pragma once

#include "core/types/TCFString.h"
#include "platform/Plist.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

// One preference domain: named property-list values kept in a file of the user's configuration folder,
// "<config>/Quilvar/<domain>.plist". The file is read on first use. Changes are held in memory, where
// every thread sees them at once, until Synchronize writes them.
//
// A missing, unreadable or damaged file reads as an empty domain, and a damaged one is left as it is
// until there is something to save; then it is kept beside the new file as "<file>.damaged". Writing
// goes to a temporary file in the same folder, which is flushed and renamed over the old one, and it
// merges: the file is read again and only the keys this program changed are replaced, so two programs
// that share the domain keep each other's settings. A failed write keeps the changes for the next one.
class CPreferenceDomain {
public:
    // The domain of that identifier in the user's configuration folder as it is now, made on first use
    // and kept until the program ends. An identifier that is no plain file name ("", ".", "..", one with
    // "/") gives a domain without a file, which reads as empty and cannot be saved.
    static CPreferenceDomain& Named(const TCFString& identifier);
    // The folder of the domains and the preferences resource file, made when missing; empty when the
    // user has no configuration folder.
    static std::string Folder();

    // A domain over a file of one's own, for callers that keep settings elsewhere.
    explicit CPreferenceDomain(std::string path);
    CPreferenceDomain(const CPreferenceDomain&) = delete;
    CPreferenceDomain& operator=(const CPreferenceDomain&) = delete;

    const std::string& GetPath() const { return fPath; }

    std::optional<platform::PlistValue> Copy(const std::string& key);
    // No value removes the key.
    void Set(const std::string& key, std::optional<platform::PlistValue> value);
    // Writes the changes made since the last successful write and takes in those of others. Answers 0, or
    // the code of the failure, after which the changes stay pending.
    int32_t Synchronize();
    bool HasPendingChanges();
    // The file could not be used when it was last read.
    bool WasDamaged();

private:
    enum class FileState { kMissing, kRead, kDamaged };

    void LoadLocked();
    FileState ReadFileLocked(platform::PlistDictionary& values);
    int32_t WriteLocked(const platform::PlistDictionary& values);

    std::mutex fMutex;
    const std::string fPath;
    bool fLoaded = false;
    bool fDamaged = false;
    platform::PlistDictionary fValues;
    // Keys changed here since the last write, with their new values (none: removed).
    std::map<std::string, std::optional<platform::PlistValue>> fPending;
};
