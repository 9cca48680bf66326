#pragma once

#include "core/types/TCFString.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// Every "^0" to "^3" in `text` replaced by its parameter in one pass: a replacement is never looked at
// again, so a parameter that holds "^1" stays as it is. Messages and alerts take their texts so.
TCFString SubstituteParams(const TCFString& text, const std::array<TCFString, 4>& params);

// A new identifier of 16 random bytes.
void SmartCreateGuid(unsigned char out[16]);

// Language names by two-letter code.
struct UISO639Languages {
    static void LoadMap();
    // The name for the code, its letters in either case; the text for an unknown code otherwise.
    static TCFString GetLanguage1(char c1, char c2);
};

// Lists of UTF-16 strings in 'Uni#' resources of the current resource file.
struct UUnicodeResources {
    static int32_t GetUniCodeStringCount(int16_t id);
    static void GetUnicodeIndString(HFSUniStr255& out, int16_t id, int16_t index);
    static TCFString GetUnicodeIndString(int16_t id, int16_t index);
    // The 'Uni#' layout in host order.
    static std::vector<uint8_t> BuildUnicodeStringList(const std::vector<TCFString>& strings);
};

constexpr uint32_t kUnicodeStringListType = 0x556E6923;  // 'Uni#'
// Converts a 'Uni#' resource between file order and host order; registered at start-up.
int32_t FlipUnicodeStringList(int16_t id, std::span<uint8_t> bytes, bool toHost);
void RegisterUnicodeStringListFlipper();

// The switch of the video noise filter and its two bit counts.
struct UYUVConversion {
    static void InitYUVFilter(int32_t yBits, int32_t uvBits);
    static int32_t kYNoiseBits;
    static int32_t kUVNoiseBits;
    static bool sDoYUVFilter;
};

void ClearMem(void* memory, int32_t length);

class CVoidPtrArray;
// Appends the items of `source` to `destination`, in order.
void ConcatLists(CVoidPtrArray* destination, CVoidPtrArray* source);
// A new list of the same items.
std::unique_ptr<CVoidPtrArray> CopyList(CVoidPtrArray* source);
// The answer of a system query by selector; 0 for a selector this system does not answer.
int32_t GetGestaltResult(uint32_t selector);
bool AppIsJapanese();
// The text style for emphasis: plain where the script has no bold, else bold.
int16_t GetBoldFaceValue();
