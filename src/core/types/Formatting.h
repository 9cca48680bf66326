#pragma once

#include "core/types/Int64.h"
#include "core/types/PStrings.h"
#include "core/types/TCFString.h"

#include <concepts>
#include <cstdarg>
#include <cstdint>
#include <string>

// ---- Sizes ---------------------------------------------------------------------------------------
// A size text is a number followed directly by a unit name of string list 1500; units are powers of
// 1000.
constexpr int16_t kUnitNamesListID = 1500;
constexpr int16_t kUnitTerabytes = 1;
constexpr int16_t kUnitGigabytes = 2;
constexpr int16_t kUnitMegabytes = 3;
constexpr int16_t kUnitKilobytes = 4;
constexpr int16_t kUnitBytes = 5;

// The value with `precision` decimals and unit name `unit`.
TCFString BytesDoubleToString(double value, int16_t precision, int16_t unit);
// The byte count in terabytes (unit 1), gigabytes (2) or megabytes (3).
TCFString BytesToString(Int64 bytes, int16_t precision, int16_t unit);
TCFString BytesToMBString(Int64 bytes, int16_t precision);
TCFString BytesToKBString(int32_t bytes);
TCFString Blocks512ToMBString(uint32_t blocks, int16_t precision);
// The unit that suits the size, with no trailing zero decimals. With `exactBelow10K`, counts below
// 10,000 (and negative ones) are shown in bytes.
TCFString BytesToSmartMBString(Int64 bytes, bool exactBelow10K);
// `bytes` plus one step of the smart size text's resolution, so that two sizes that must differ also
// read differently.
Int64 IncreaseBytesIfStringsAreEqual(Int64 bytes);

// The forms for 32-bit counts take exactly a uint32_t, so that a 64-bit size never narrows into them.
TCFString BytesToMBString32(uint32_t bytes, int16_t precision);
TCFString BytesToSmartMBString32(uint32_t bytes);
template <std::same_as<uint32_t> T>
TCFString BytesToMBString(T bytes, int16_t precision)
{
    return BytesToMBString32(bytes, precision);
}
template <std::same_as<uint32_t> T>
TCFString BytesToSmartMBString(T bytes)
{
    return BytesToSmartMBString32(bytes);
}

// ---- Disc addresses --------------------------------------------------------------------------------
// 75 frames (sectors) a second. A logical block address counts from the program area, 150 frames after
// the absolute address 00:00:00; absolute minutes of 90 and more stand for the lead-in, below -150.
constexpr int32_t kFramesPerSecond = 75;
constexpr int32_t kFramesPerMinute = 4500;
constexpr int32_t kLeadInOffset = 150;
constexpr int32_t kLeadInWrap = 450000;
constexpr uint8_t kNoAddressMinute = 0xFF;  // in the minute byte of a missing address

// Appends n in at least two digits.
void AddTwoDigits(int16_t n, Str255 text);
// MM:SS or MM:SS:FF of a sector count.
void SectorsToTime(int32_t sectors, Str255 out, bool withFrames);
TCFString SectorsToTime(int32_t sectors, bool withFrames);
// The absolute address of a logical block address.
void SectorsToDiscLocation(int32_t lba, Str255 out, bool withFrames);
TCFString SectorsToDiscLocation(int32_t lba, bool withFrames);
// Minute, second, frame to a logical block address, and back.
int32_t MSF2Long(const unsigned char msf[3]);
int32_t HMSF2Long(const unsigned char msf[3], unsigned char hours);
void Long2MSF(int32_t lba, unsigned char out[3]);
unsigned char BCD2Decimal(unsigned char bcd);
unsigned char Decimal2BCD(unsigned char value);
int32_t BCD2Long(const unsigned char bcd[3]);
void Long2BCD(int32_t lba, unsigned char out[3]);
// A relative address: the size of the offset as minute, second, frame in BCD, without the lead-in.
void Long2BCDOffset(int32_t offset, unsigned char out[3]);

// ---- Versions ------------------------------------------------------------------------------------
// The packed version of a text such as "8.0.3b2": major, minor × 16 + fix, stage (0x20 development,
// 0x40 alpha, 0x60 beta, 0x80 release), revision, most significant first.
uint32_t VersionStrToNum(const char* text);

// ---- Formatting into a standard string --------------------------------------------------------------
// Replace `out` with the formatted text; answer its length, or -1 when formatting fails.
int sprintf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
int vsprintf(std::string& out, const char* format, va_list arguments) __attribute__((format(printf, 2, 0)));
