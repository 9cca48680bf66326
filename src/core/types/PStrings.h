#pragma once

#include <cstdint>

// Length-prefixed strings: a length byte and at most 255 bytes of text in the default encoding. Where
// text must be cut to fit, it is cut between characters, so that what is kept still converts.
using Str255 = unsigned char[256];
constexpr int kPStringMax = 255;

// Script codes for InterruptSafeCharacterByteType: Roman text has one byte per character; the system
// and current scripts are the default encoding, whose characters take one to four bytes.
constexpr int16_t kScriptRoman = 0;
constexpr int16_t kScriptSystem = -1;
constexpr int16_t kScriptCurrent = -2;

// Copies the length byte and the text.
void CopyPString(const void* src, void* dst);
// A C string to a length-prefixed one of at most 255 bytes, and back (terminated).
void FWKctopstrcpy(unsigned char* dst, const char* src);
void FWKptocstrcpy(char* dst, const unsigned char* src);
// Appends `src` to `dst`, as much as fits in 255 bytes.
void ConcatPStrings(unsigned char* dst, const unsigned char* src);
bool EqualMem(const void* a, const void* b, int64_t length);

bool PStrEqual(const unsigned char* a, const unsigned char* b);
// Both hold at least n bytes and the first n are equal.
bool PStrNEqual(const unsigned char* a, const unsigned char* b, int n);
// `part` is empty or occurs in `text` (bytes, case-sensitive).
bool PStrContains(const unsigned char* text, const unsigned char* part);
void PStrCopy(const unsigned char* src, unsigned char* dst);
// At most n bytes; `src` and `dst` may be the same buffer.
void PStrNCopy(const unsigned char* src, unsigned char* dst, int n);
void PStrCat(unsigned char* dst, const unsigned char* src);
// Append while the length is below 255.
void PAddChar(unsigned char* dst, char c);
void PAddBlank(unsigned char* dst);
void PAddNum(unsigned char* dst, int32_t n);
// Appends entry `index` of string list `listID`; nothing when it is missing.
void PAddIndString(unsigned char* dst, int16_t listID, int16_t index);
// Lower-cases the ASCII letters of a plain buffer.
void PLowerText(char* buffer, int32_t length);
// Removes leading blanks, but never the last byte.
void PStrStripLeadingBlanks(const unsigned char* src, unsigned char* dst);
// The number at the start of the text, or 0.
double PStr2Double(const unsigned char* text);
// Replaces "^0" ... "^3" by the parameters, every occurrence; a null parameter removes its marker.
// Output beyond 255 bytes is dropped.
void PPlugParams(unsigned char* text, const unsigned char* p0, const unsigned char* p1,
                 const unsigned char* p2, const unsigned char* p3);
// In place between the two forms; null gives null. A C string keeps at most its first 255 bytes.
char* PStrToCStr(unsigned char* s);
unsigned char* CStrToPStr(char* s);
// The kind of the byte at `offset` of a plain buffer: 0 a character of its own, -1 the first byte of a
// character of several bytes, 1 a later byte of one.
int InterruptSafeCharacterByteType(const char* text, int32_t offset, int16_t script);
