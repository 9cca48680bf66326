#pragma once

#include "core/types/TFSSpec.h"
#include "platform/Plist.h"

#include <QStandardPaths>

#include <cstdint>
#include <optional>
#include <string>

// The description file of another program's library: a property list read whole, and read again when
// it changes.
namespace LibraryFile {

// Files outside these sizes are no library's.
constexpr uint64_t kLeastBytes = 100;
constexpr uint64_t kMostBytes = 524288000;

// The file `name` in the folder `folder` (or where a link of that name leads) of one of the user's
// folders, made when missing; 0, or kErrFileNotFound.
int32_t Locate(QStandardPaths::StandardLocation where, const char* folder, const char* name, TFSSpec& file);
// The file's dictionary; false for a file of another size, one that cannot be read, or no dictionary.
bool Load(const TFSSpec& file, platform::PlistValue& root);
// When the file last changed, as one number; 0 when it cannot be told.
int64_t Modified(const TFSSpec& file);

// The preference `key` of another program, from its own preferences file "<domain>.plist" in the user's
// configuration folder; nothing when the file or the key is missing. The file is only read.
std::optional<platform::PlistValue> OtherProgramPreference(const std::string& domain, const std::string& key);

// A library file that a reader follows: the file found once and the date it was last read at.
class Watched {
public:
    // Notes the file and its date; true when its dictionary was read into `root`.
    bool Open(const TFSSpec& file, platform::PlistValue& root);
    // False when no file was noted or it has not changed since. Otherwise its new date is noted, and
    // `read` says whether its dictionary was read into `root`.
    bool Reread(platform::PlistValue& root, bool& read);

private:
    TFSSpec fFile;
    int64_t fModified = 0;
};

}  // namespace LibraryFile
