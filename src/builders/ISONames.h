#pragma once

#include "core/types/TCFString.h"

#include <cstdint>

// The naming modes of the ISO 9660 builder.
enum : uint8_t {
    kISONamingLevel1 = 0,  // 8.3 names of d-characters
    kISONamingDOS = 1,     // 8.3 names that also take the DOS character set
    kISONamingLong = 2,    // names of up to 31 characters, keeping the item's own names where they fit
    kISONamingJoliet = 3,  // the long ISO names plus a Joliet tree of Unicode names
};

constexpr int32_t kISOLevel1BaseLength = 8;
constexpr int32_t kISOLevel1ExtensionLength = 3;
constexpr int32_t kISOLongNameLength = 31;  // with the "." and without the version
constexpr int32_t kJolietNameLength = 64;   // UTF-16 units
constexpr int32_t kJolietLongNameLength = 103;

// Whether the length-prefixed name is an ISO 9660 level-1 file name: a base of at most 8 characters, at
// most one "." and an extension of at most 3, then at most ";" and one digit. The characters are
// d-characters, or with `dos` the DOS file-name characters as well.
bool IsISODFileName(const unsigned char* name, bool dos);
bool IsISODFileName(const TCFString& name, bool dos);

// The base name and extension (length-prefixed, without the ".") that the builder would use for `name`
// in the 8.3 modes: upper case, characters outside the allowed set made "_", cut to 8 and 3.
void CreateISOName(const unsigned char* name, unsigned char* base, unsigned char* extension, bool dos);
void CreateISOName(const TCFString& name, TCFString& base, TCFString& extension, bool dos);

// The ISO 9660 identifier (without version) of an item for a naming mode; folders get no extension.
TCFString MakeISOIdentifier(const TCFString& name, uint8_t naming, bool isFolder);

// Equality by the ISO 9660 rules: case, a trailing "." and the version number do not count.
bool EqualISOName(const TCFString& a, const TCFString& b);

// Whether Joliet can store the name: 1 to 64 UTF-16 units, none of them a control character or one of
// * / : ; ? \. The first offending unit goes to `badChar` when asked (0 for a length fault).
bool IsValidJolietName(const TCFString& name, uint16_t* badChar = nullptr);
// The Joliet form of a name: forbidden characters made "_", cut to 64 units (103 with `longNames`)
// keeping the extension, never between the halves of a surrogate pair.
void MacToJolietName(const TCFString& name, HFSUniStr255& joliet, uint8_t longNames = 0);
TCFString MacToJolietName(const TCFString& name, bool longNames = false);

// Copies `count` characters of a blank-padded ISO 9660 field into a length-prefixed string, dropping
// trailing blanks and zero bytes.
void CopyISOToPString(const char* field, unsigned char* lengthPrefixed, int16_t count);

// True when the escape-sequence field of a supplementary descriptor starts with %/@, %/C or %/E (Joliet).
bool IsJolietEscape(const char* escapes);

// A counted UTF-16 name in big-endian storage order, as volume structures hold it.
struct HFSUniStr255BE {
    uint8_t length[2] = {};
    uint8_t unicode[255 * 2] = {};

    HFSUniStr255BE& operator=(const HFSUniStr255& name);
    operator HFSUniStr255() const;
};
