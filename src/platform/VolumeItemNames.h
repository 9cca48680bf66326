#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

// Names as disc volumes record them, made into names a Linux folder can list. Every volume reader takes
// its names through these, so that a character no Linux name can hold is shown the same way whichever
// file system the image has.
namespace platform {

// UTF-16 units (big- or little-endian already undone), with surrogate pairs joined, as one path
// component of UTF-8. A '/', a NUL or an unpaired surrogate becomes a visible stand-in, a name that
// comes out empty, "." or ".." becomes one too, and one longer than a Linux name is cut and ends in an
// ellipsis; nothing is dropped.
std::string ItemNameFromUTF16(std::span<const char16_t> units);
// The same for names of 8-bit characters (ISO 8859-1).
std::string ItemNameFromLatin1(std::span<const uint8_t> bytes);

// `name`, or when `taken` says a folder already holds it, the name with " (2)", " (3)"... after it: two
// entries of one name both stay reachable.
std::string UniqueItemName(const std::string& name, const std::function<bool(const std::string&)>& taken);

}  // namespace platform
