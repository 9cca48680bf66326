#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// A name the file system takes: anything but '/' and NUL, neither "." nor "..", and at most
// kMaxNameBytes bytes of UTF-8. kErrBadName otherwise.
constexpr size_t kMaxNameBytes = 255;
int32_t CheckItemName(std::string_view name);

// Where a name typed in a save chooser leads: the name in `folder`, or, when it holds a '/', the path it
// spells from there (an absolute one as it is). The text is taken as typed, quotes, spaces and all.
// kErrBadName for a name the file system cannot take, kErrFolderNotFound when the folders before the
// last '/' are not there.
int32_t ResolveTypedName(const std::string& folder, const std::string& typed, std::string& path);

}  // namespace platform
