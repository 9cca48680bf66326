#pragma once

// The texts of DVB service information (ETSI EN 300 468 Annex A): an optional first byte selects the
// character table, and control codes stand for line breaks and emphasis.

#include "core/BitIO.h"
#include "core/types/TCFString.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// What a text gives whose bytes are not valid in their table.
inline constexpr char kCannotDecodeText[] = "<CANNOT DECODE>";

// The text of the bytes after an 8-bit length field: empty for no bytes.
TCFString DecodeDVBText(std::span<const uint8_t> text);

// Reads an 8-bit length and that many text bytes, of which only those the reader holds are decoded; the
// reader moves past the stated length.
TCFString ReadDVBText(BitIO& reader);

// Bytes of HZ-GB-2312 (RFC 1843) as EUC-CN: "~{" ... "~}" enclose seven-bit GB 2312 pairs, "~~" is a
// tilde and "~" before a line break joins two lines. Eight-bit pairs outside the escapes pass as they
// are. Nothing when an escape or a pair is broken.
std::optional<std::string> HZToEUCCN(std::span<const uint8_t> bytes);
