#pragma once

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"

// Every name that comes from outside the file system (a recording's title, a tag, a description the
// user typed, a name read from a disc) passes through here before it names a file or folder, so that
// it is one component inside the folder chosen for it: no "/", NUL or control characters (each becomes
// "_"), never "", "." or "..", at most 255 bytes of UTF-8, cut between characters with the extension
// kept.
namespace USafeFileName {

constexpr int32_t kMaxNameBytes = 255;

// The safe form of `name`; `fallback` (itself made safe) stands for a name that has nothing left.
TCFString Make(const TCFString& name, const TCFString& fallback = TCFString("Untitled"));
// Whether `name` is already its own safe form.
bool IsSafe(const TCFString& name);
// The item of that name, made safe, inside `folder`.
TFSSpec ItemInFolder(const TFSSpec& folder, const TCFString& name);

}  // namespace USafeFileName
