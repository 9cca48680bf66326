#pragma once

#include "core/types/TFSSpec.h"
#include "platform/Plist.h"

#include <cstdint>

// The description file of another program's library: a property list read whole.
namespace LibraryFile {

// Files outside these sizes are no library's.
constexpr uint64_t kLeastBytes = 100;
constexpr uint64_t kMostBytes = 524288000;

// The file's dictionary; false for a file of another size, one that cannot be read, or no dictionary.
bool Load(const TFSSpec& file, platform::PlistValue& root);
// When the file last changed, as one number; 0 when it cannot be told.
int64_t Modified(const TFSSpec& file);

}  // namespace LibraryFile
