#pragma once

#include "core/types/TCFString.h"

#include <QString>

#include <optional>
#include <string>
#include <string_view>

// Conversions between text and the bytes of the encodings that stored data uses. Mac Roman is
// converted with a table of our own, so that old names read the same on every system.
namespace TextEncoding {

// Whether the encoding is one that these conversions know.
bool IsKnown(CFStringEncoding encoding);

// The text of the bytes, or nothing when they are not valid in the encoding. With `external`, a UTF-16
// byte-order mark picks the order and is dropped (and a UTF-8 one is dropped).
std::optional<QString> Decode(std::string_view bytes, CFStringEncoding encoding, bool external = false);

// The bytes of the text. A character that the encoding cannot hold becomes `lossByte`, or when that is
// 0 ends the conversion: the result is then nothing and `converted` (when given) holds the bytes before
// that character. With `external` the UTF-16 forms start with a byte-order mark.
std::optional<std::string> Encode(const QString& text, CFStringEncoding encoding, char lossByte = 0,
                                  bool external = false, std::string* converted = nullptr);

// The length of the longest start of `bytes` (valid UTF-8) that holds at most `limit` bytes and ends
// between two characters.
size_t UTF8Cut(std::string_view bytes, size_t limit);

}  // namespace TextEncoding
