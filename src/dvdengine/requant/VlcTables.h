#pragma once

#include "dvdengine/requant/MpegRecords.h"

#include <array>
#include <cstdint>

// The variable-length codes of ISO/IEC 13818-2 Annex B (and their ISO/IEC 11172-2 subset), each written
// once as a list of codes; the decode tables (indexed by the next bits of the stream) and the encode
// tables (indexed by value) are both built from those lists at compile time, so the reader and the writer
// cannot disagree.
namespace dvdengine::vlc {

struct Code {
    uint16_t bits = 0;
    uint8_t length = 0;
    int16_t value = 0;
};

struct RunLevelCode {
    uint8_t run = 0;
    uint8_t level = 0;
    uint16_t bits = 0;
    uint8_t length = 0;  // without the sign bit
};

// Table B.1, without the escape (0000 0001 000) and the MPEG-1 stuffing (0000 0001 111).
inline constexpr Code kAddressIncrement[] = {
    {0b1, 1, 1},
    {0b011, 3, 2},
    {0b010, 3, 3},
    {0b0011, 4, 4},
    {0b0010, 4, 5},
    {0b00011, 5, 6},
    {0b00010, 5, 7},
    {0b0000111, 7, 8},
    {0b0000110, 7, 9},
    {0b00001011, 8, 10},
    {0b00001010, 8, 11},
    {0b00001001, 8, 12},
    {0b00001000, 8, 13},
    {0b00000111, 8, 14},
    {0b00000110, 8, 15},
    {0b0000010111, 10, 16},
    {0b0000010110, 10, 17},
    {0b0000010101, 10, 18},
    {0b0000010100, 10, 19},
    {0b0000010011, 10, 20},
    {0b0000010010, 10, 21},
    {0b00000100011, 11, 22},
    {0b00000100010, 11, 23},
    {0b00000100001, 11, 24},
    {0b00000100000, 11, 25},
    {0b00000011111, 11, 26},
    {0b00000011110, 11, 27},
    {0b00000011101, 11, 28},
    {0b00000011100, 11, 29},
    {0b00000011011, 11, 30},
    {0b00000011010, 11, 31},
    {0b00000011001, 11, 32},
    {0b00000011000, 11, 33},
};
inline constexpr uint32_t kAddressEscape = 0b00000001000;
inline constexpr uint32_t kAddressStuffing = 0b00000001111;

// Tables B.2 to B.4: macroblock type flags.
inline constexpr Code kMbTypeI[] = {{0b1, 1, 0x02}, {0b01, 2, 0x22}};
inline constexpr Code kMbTypeP[] = {{0b1, 1, 0x14},     {0b01, 2, 0x04},    {0b001, 3, 0x10},
                                    {0b00011, 5, 0x02}, {0b00010, 5, 0x34}, {0b00001, 5, 0x24},
                                    {0b000001, 6, 0x22}};
inline constexpr Code kMbTypeB[] = {{0b10, 2, 0x18},     {0b11, 2, 0x1C},    {0b010, 3, 0x08},
                                    {0b011, 3, 0x0C},    {0b0010, 4, 0x10},  {0b0011, 4, 0x14},
                                    {0b00011, 5, 0x02},  {0b00010, 5, 0x3C}, {0b000011, 6, 0x34},
                                    {0b000010, 6, 0x2C}, {0b000001, 6, 0x22}};

// Table B.9: coded block pattern.
inline constexpr Code kCodedBlockPattern[] = {
    {0b111, 3, 60},       {0b1101, 4, 4},       {0b1100, 4, 8},       {0b1011, 4, 16},
    {0b1010, 4, 32},      {0b10011, 5, 12},     {0b10010, 5, 48},     {0b10001, 5, 20},
    {0b10000, 5, 40},     {0b01111, 5, 28},     {0b01110, 5, 44},     {0b01101, 5, 52},
    {0b01100, 5, 56},     {0b01011, 5, 1},      {0b01010, 5, 61},     {0b01001, 5, 2},
    {0b01000, 5, 62},     {0b001111, 6, 24},    {0b001110, 6, 36},    {0b001101, 6, 3},
    {0b001100, 6, 63},    {0b0010111, 7, 5},    {0b0010110, 7, 9},    {0b0010101, 7, 17},
    {0b0010100, 7, 33},   {0b0010011, 7, 6},    {0b0010010, 7, 10},   {0b0010001, 7, 18},
    {0b0010000, 7, 34},   {0b00011111, 8, 7},   {0b00011110, 8, 11},  {0b00011101, 8, 19},
    {0b00011100, 8, 35},  {0b00011011, 8, 13},  {0b00011010, 8, 49},  {0b00011001, 8, 21},
    {0b00011000, 8, 41},  {0b00010111, 8, 14},  {0b00010110, 8, 50},  {0b00010101, 8, 22},
    {0b00010100, 8, 42},  {0b00010011, 8, 15},  {0b00010010, 8, 51},  {0b00010001, 8, 23},
    {0b00010000, 8, 43},  {0b00001111, 8, 25},  {0b00001110, 8, 37},  {0b00001101, 8, 26},
    {0b00001100, 8, 38},  {0b00001011, 8, 29},  {0b00001010, 8, 45},  {0b00001001, 8, 53},
    {0b00001000, 8, 57},  {0b00000111, 8, 30},  {0b00000110, 8, 46},  {0b00000101, 8, 54},
    {0b00000100, 8, 58},  {0b000000111, 9, 31}, {0b000000110, 9, 47}, {0b000000101, 9, 55},
    {0b000000100, 9, 59}, {0b000000011, 9, 27}, {0b000000010, 9, 39}, {0b000000001, 9, 0},
};

// Table B.10: motion codes 0..16 without their sign bit.
inline constexpr Code kMotionCode[] = {
    {0b1, 1, 0},
    {0b01, 2, 1},
    {0b001, 3, 2},
    {0b0001, 4, 3},
    {0b000011, 6, 4},
    {0b0000101, 7, 5},
    {0b0000100, 7, 6},
    {0b0000011, 7, 7},
    {0b000001011, 9, 8},
    {0b000001010, 9, 9},
    {0b000001001, 9, 10},
    {0b0000010001, 10, 11},
    {0b0000010000, 10, 12},
    {0b0000001111, 10, 13},
    {0b0000001110, 10, 14},
    {0b0000001101, 10, 15},
    {0b0000001100, 10, 16},
};

// Table B.11: dual-prime differential vectors.
inline constexpr Code kDmVector[] = {{0b0, 1, 0}, {0b10, 2, 1}, {0b11, 2, -1}};

// Tables B.12 and B.13: DC size.
inline constexpr Code kDcSizeLuminance[] = {
    {0b100, 3, 0},     {0b00, 2, 1},       {0b01, 2, 2},         {0b101, 3, 3},
    {0b110, 3, 4},     {0b1110, 4, 5},     {0b11110, 5, 6},      {0b111110, 6, 7},
    {0b1111110, 7, 8}, {0b11111110, 8, 9}, {0b111111110, 9, 10}, {0b111111111, 9, 11},
};
inline constexpr Code kDcSizeChrominance[] = {
    {0b00, 2, 0},       {0b01, 2, 1},        {0b10, 2, 2},           {0b110, 3, 3},
    {0b1110, 4, 4},     {0b11110, 5, 5},     {0b111110, 6, 6},       {0b1111110, 7, 7},
    {0b11111110, 8, 8}, {0b111111110, 9, 9}, {0b1111111110, 10, 10}, {0b1111111111, 10, 11},
};

// Table B.14 (DCT coefficients table zero), without end of block and escape. (0, 1) is 11s except as
// the first coefficient of a non-intra block, where it is 1s.
inline constexpr RunLevelCode kDctTableZero[] = {
    {0, 1, 0b11, 2},
    {1, 1, 0b011, 3},
    {0, 2, 0b0100, 4},
    {2, 1, 0b0101, 4},
    {0, 3, 0b00101, 5},
    {3, 1, 0b00111, 5},
    {4, 1, 0b00110, 5},
    {1, 2, 0b000110, 6},
    {5, 1, 0b000111, 6},
    {6, 1, 0b000101, 6},
    {7, 1, 0b000100, 6},
    {0, 4, 0b0000110, 7},
    {2, 2, 0b0000100, 7},
    {8, 1, 0b0000111, 7},
    {9, 1, 0b0000101, 7},
    {0, 5, 0b00100110, 8},
    {0, 6, 0b00100001, 8},
    {1, 3, 0b00100101, 8},
    {3, 2, 0b00100100, 8},
    {10, 1, 0b00100111, 8},
    {11, 1, 0b00100011, 8},
    {12, 1, 0b00100010, 8},
    {13, 1, 0b00100000, 8},
    {0, 7, 0b0000001010, 10},
    {1, 4, 0b0000001100, 10},
    {2, 3, 0b0000001011, 10},
    {4, 2, 0b0000001111, 10},
    {5, 2, 0b0000001001, 10},
    {14, 1, 0b0000001110, 10},
    {15, 1, 0b0000001101, 10},
    {16, 1, 0b0000001000, 10},
    {0, 8, 0b000000011101, 12},
    {0, 9, 0b000000011000, 12},
    {0, 10, 0b000000010011, 12},
    {0, 11, 0b000000010000, 12},
    {1, 5, 0b000000011011, 12},
    {2, 4, 0b000000010100, 12},
    {3, 3, 0b000000011100, 12},
    {4, 3, 0b000000010010, 12},
    {6, 2, 0b000000011110, 12},
    {7, 2, 0b000000010101, 12},
    {8, 2, 0b000000010001, 12},
    {17, 1, 0b000000011111, 12},
    {18, 1, 0b000000011010, 12},
    {19, 1, 0b000000011001, 12},
    {20, 1, 0b000000010111, 12},
    {21, 1, 0b000000010110, 12},
    {0, 12, 0b0000000011010, 13},
    {0, 13, 0b0000000011001, 13},
    {0, 14, 0b0000000011000, 13},
    {0, 15, 0b0000000010111, 13},
    {1, 6, 0b0000000010110, 13},
    {1, 7, 0b0000000010101, 13},
    {2, 5, 0b0000000010100, 13},
    {3, 4, 0b0000000010011, 13},
    {5, 3, 0b0000000010010, 13},
    {9, 2, 0b0000000010001, 13},
    {10, 2, 0b0000000010000, 13},
    {22, 1, 0b0000000011111, 13},
    {23, 1, 0b0000000011110, 13},
    {24, 1, 0b0000000011101, 13},
    {25, 1, 0b0000000011100, 13},
    {26, 1, 0b0000000011011, 13},
    {0, 16, 0b00000000011111, 14},
    {0, 17, 0b00000000011110, 14},
    {0, 18, 0b00000000011101, 14},
    {0, 19, 0b00000000011100, 14},
    {0, 20, 0b00000000011011, 14},
    {0, 21, 0b00000000011010, 14},
    {0, 22, 0b00000000011001, 14},
    {0, 23, 0b00000000011000, 14},
    {0, 24, 0b00000000010111, 14},
    {0, 25, 0b00000000010110, 14},
    {0, 26, 0b00000000010101, 14},
    {0, 27, 0b00000000010100, 14},
    {0, 28, 0b00000000010011, 14},
    {0, 29, 0b00000000010010, 14},
    {0, 30, 0b00000000010001, 14},
    {0, 31, 0b00000000010000, 14},
    {0, 32, 0b000000000011000, 15},
    {0, 33, 0b000000000010111, 15},
    {0, 34, 0b000000000010110, 15},
    {0, 35, 0b000000000010101, 15},
    {0, 36, 0b000000000010100, 15},
    {0, 37, 0b000000000010011, 15},
    {0, 38, 0b000000000010010, 15},
    {0, 39, 0b000000000010001, 15},
    {0, 40, 0b000000000010000, 15},
    {1, 8, 0b000000000011111, 15},
    {1, 9, 0b000000000011110, 15},
    {1, 10, 0b000000000011101, 15},
    {1, 11, 0b000000000011100, 15},
    {1, 12, 0b000000000011011, 15},
    {1, 13, 0b000000000011010, 15},
    {1, 14, 0b000000000011001, 15},
    {1, 15, 0b0000000000010011, 16},
    {1, 16, 0b0000000000010010, 16},
    {1, 17, 0b0000000000010001, 16},
    {1, 18, 0b0000000000010000, 16},
    {6, 3, 0b0000000000010100, 16},
    {11, 2, 0b0000000000011010, 16},
    {12, 2, 0b0000000000011001, 16},
    {13, 2, 0b0000000000011000, 16},
    {14, 2, 0b0000000000010111, 16},
    {15, 2, 0b0000000000010110, 16},
    {16, 2, 0b0000000000010101, 16},
    {27, 1, 0b0000000000011111, 16},
    {28, 1, 0b0000000000011110, 16},
    {29, 1, 0b0000000000011101, 16},
    {30, 1, 0b0000000000011100, 16},
    {31, 1, 0b0000000000011011, 16},
};

// Table B.15 (DCT coefficients table one): the codes that differ from table zero; every other pair
// keeps its table-zero code, except those whose table-zero codes table one gives to others.
inline constexpr RunLevelCode kDctTableOneOwn[] = {
    {0, 1, 0b10, 2},          {1, 1, 0b010, 3},        {0, 2, 0b110, 3},          {2, 1, 0b00101, 5},
    {0, 3, 0b0111, 4},        {3, 1, 0b00111, 5},      {4, 1, 0b000110, 6},       {1, 2, 0b00110, 5},
    {5, 1, 0b000111, 6},      {6, 1, 0b0000110, 7},    {7, 1, 0b0000100, 7},      {0, 4, 0b11100, 5},
    {2, 2, 0b0000111, 7},     {8, 1, 0b0000101, 7},    {9, 1, 0b1111000, 7},      {0, 5, 0b11101, 5},
    {0, 6, 0b000101, 6},      {1, 3, 0b1111001, 7},    {3, 2, 0b00100110, 8},     {10, 1, 0b1111010, 7},
    {11, 1, 0b00100001, 8},   {12, 1, 0b00100101, 8},  {13, 1, 0b00100100, 8},    {0, 7, 0b000100, 6},
    {1, 4, 0b00100111, 8},    {2, 3, 0b11111100, 8},   {4, 2, 0b11111101, 8},     {5, 2, 0b000000100, 9},
    {14, 1, 0b000000101, 9},  {15, 1, 0b000000111, 9}, {16, 1, 0b0000001101, 10}, {0, 8, 0b1111011, 7},
    {0, 9, 0b1111100, 7},     {0, 10, 0b00100011, 8},  {0, 11, 0b00100010, 8},    {1, 5, 0b00100000, 8},
    {2, 4, 0b0000001100, 10}, {0, 12, 0b11111010, 8},  {0, 13, 0b11111011, 8},    {0, 14, 0b11111110, 8},
    {0, 15, 0b11111111, 8},
};

inline constexpr uint32_t kEndOfBlockZero = 0b10;   // 2 bits
inline constexpr uint32_t kEndOfBlockOne = 0b0110;  // 4 bits
inline constexpr uint32_t kDctEscape = 0b000001;    // 6 bits

// ---- Decode tables -----------------------------------------------------------------------------

struct DecodeEntry {
    int32_t value = -2;
    uint8_t length = 0;
};

// A table entry that two codes claim means a code list that is not prefix-free: the throw stops the
// compilation of the table.
template <typename Entry>
constexpr void Claim(Entry& slot, const Entry& entry)
{
    if (slot.length != 0)
        throw "two codes share a prefix";
    slot = entry;
}

template <int Bits, size_t N>
constexpr std::array<DecodeEntry, (1u << Bits)> MakeDecoder(const Code (&codes)[N], int skipValue = 1000)
{
    std::array<DecodeEntry, (1u << Bits)> table{};
    for (const Code& code : codes) {
        if (code.value == skipValue)
            continue;
        const int free = Bits - code.length;
        for (uint32_t low = 0; low < (1u << free); ++low)
            Claim(table[(uint32_t(code.bits) << free) | low], DecodeEntry{code.value, code.length});
    }
    return table;
}

// Motion codes carry a sign bit after every code but that of 0.
constexpr std::array<DecodeEntry, 2048> MakeMotionDecoder()
{
    std::array<DecodeEntry, 2048> table{};
    for (const Code& code : kMotionCode) {
        const int length = code.length + (code.value ? 1 : 0);
        for (int sign = 0; sign < (code.value ? 2 : 1); ++sign) {
            const uint32_t bits = code.value ? (uint32_t(code.bits) << 1 | sign) : code.bits;
            const int free = 11 - length;
            for (uint32_t low = 0; low < (1u << free); ++low)
                Claim(table[(bits << free) | low],
                      DecodeEntry{sign ? -code.value : code.value, uint8_t(length)});
        }
    }
    return table;
}

// Four bytes, so that an entry is found by a scaled index alone: the look-up is on the reader's
// longest chain of dependent instructions.
struct DctEntry {
    int8_t run = 0;      // -1: end of block
    uint8_t length = 0;  // with the sign bit; 0: no code
    int16_t level = 0;   // with its sign
};
static_assert(sizeof(DctEntry) == 4);

// The pairs of table one: its own codes and the table-zero codes of the pairs it does not re-code,
// less the table-zero codes it reuses for its own.
constexpr bool InTableOne(const RunLevelCode& code)
{
    for (const RunLevelCode& own : kDctTableOneOwn)
        if (own.run == code.run && own.level == code.level)
            return false;
    return true;
}

template <size_t N>
constexpr void FillDct(std::array<DctEntry, 512>& shortCodes, std::array<DctEntry, 2048>& longCodes,
                       const RunLevelCode (&codes)[N], bool tableOne, bool own)
{
    for (const RunLevelCode& code : codes) {
        if (!own && tableOne && !InTableOne(code))
            continue;
        const int length = code.length + 1;
        for (int sign = 0; sign < 2; ++sign) {
            const uint32_t bits = uint32_t(code.bits) << 1 | sign;
            const DctEntry entry{int8_t(code.run), uint8_t(length), int16_t(sign ? -code.level : code.level)};
            const uint32_t firstSix = length >= 6 ? bits >> (length - 6) : bits << (6 - length);
            if (firstSix != 0) {
                for (uint32_t low = 0; low < (1u << (9 - length)); ++low)
                    Claim(shortCodes[(bits << (9 - length)) | low], entry);
            } else {
                const int rest = length - 6;  // bits after six leading zeros
                for (uint32_t low = 0; low < (1u << (11 - rest)); ++low)
                    Claim(longCodes[(bits << (11 - rest)) | low], entry);
            }
        }
    }
}

struct DctDecoder {
    std::array<DctEntry, 512> shortCodes{};  // next 9 bits, codes not starting with six zeros
    std::array<DctEntry, 2048> longCodes{};  // the 11 bits after six zeros
};

constexpr DctDecoder MakeDctDecoder(bool tableOne)
{
    DctDecoder decoder;
    FillDct(decoder.shortCodes, decoder.longCodes, kDctTableZero, tableOne, false);
    if (tableOne)
        FillDct(decoder.shortCodes, decoder.longCodes, kDctTableOneOwn, true, true);
    const int eobLength = tableOne ? 4 : 2;
    const uint32_t eob = tableOne ? kEndOfBlockOne : kEndOfBlockZero;
    for (uint32_t low = 0; low < (1u << (9 - eobLength)); ++low)
        Claim(decoder.shortCodes[(eob << (9 - eobLength)) | low], DctEntry{-1, uint8_t(eobLength), 0});
    return decoder;
}

// ---- Encode tables -----------------------------------------------------------------------------

struct EncodeEntry {
    uint32_t code = 0;
    uint8_t length = 0;  // 0: no code
};

template <int Size, size_t N>
constexpr std::array<EncodeEntry, Size> MakeEncoder(const Code (&codes)[N], int offset = 0)
{
    std::array<EncodeEntry, Size> table{};
    for (const Code& code : codes)
        table[code.value + offset] = {code.bits, code.length};
    return table;
}

constexpr std::array<EncodeEntry, 33> MakeMotionEncoder()
{
    std::array<EncodeEntry, 33> table{};
    for (const Code& code : kMotionCode) {
        if (code.value == 0) {
            table[16] = {code.bits, code.length};
            continue;
        }
        table[16 + code.value] = {uint32_t(code.bits) << 1, uint8_t(code.length + 1)};
        table[16 - code.value] = {uint32_t(code.bits) << 1 | 1, uint8_t(code.length + 1)};
    }
    return table;
}

inline constexpr int kLevelRange = 40;
// A run-level code packed in one word, the code above its length: `PackedCode(entry)` and
// `PackedLength(entry)`. Every run a block can hold has a row.
using RunLevelEncoder = std::array<std::array<uint32_t, 2 * kLevelRange + 1>, 64>;
constexpr uint32_t Packed(uint32_t code, int length)
{
    return code << 8 | uint32_t(length);
}
constexpr uint32_t PackedCode(uint32_t entry)
{
    return entry >> 8;
}
constexpr int PackedLength(uint32_t entry)
{
    return int(entry & 0xFF);
}

// Pairs without a code hold their escape: 24 bits in MPEG-2 (12-bit level), 20 in MPEG-1 (8-bit level).
template <size_t N>
constexpr void FillRunLevel(RunLevelEncoder& table, const RunLevelCode (&codes)[N], bool tableOne, bool own)
{
    for (const RunLevelCode& code : codes) {
        if (!own && tableOne && !InTableOne(code))
            continue;
        table[code.run][kLevelRange + code.level] = Packed(uint32_t(code.bits) << 1, code.length + 1);
        table[code.run][kLevelRange - code.level] = Packed(uint32_t(code.bits) << 1 | 1, code.length + 1);
    }
}

constexpr RunLevelEncoder MakeRunLevelEncoder(bool tableOne, bool mpeg1)
{
    RunLevelEncoder table{};
    for (int run = 0; run < 64; ++run)
        for (int level = -kLevelRange; level <= kLevelRange; ++level) {
            if (level == 0)
                continue;
            table[run][kLevelRange + level] =
                mpeg1 ? Packed(kDctEscape << 14 | uint32_t(run) << 8 | (uint32_t(level) & 0xFF), 20)
                      : Packed(kDctEscape << 18 | uint32_t(run) << 12 | (uint32_t(level) & 0xFFF), 24);
        }
    FillRunLevel(table, kDctTableZero, tableOne, false);
    if (tableOne)
        FillRunLevel(table, kDctTableOneOwn, true, true);
    return table;
}

// Named after the Annex B tables they hold.
inline constexpr auto DecMBAI = MakeDecoder<11>(kAddressIncrement);
inline constexpr auto DecMbTypeIFrame = MakeDecoder<6>(kMbTypeI);
inline constexpr auto DecMbTypePFrame = MakeDecoder<6>(kMbTypeP);
inline constexpr auto DecMbTypeBFrame = MakeDecoder<6>(kMbTypeB);
inline constexpr auto DecCbp = MakeDecoder<9>(kCodedBlockPattern, 0);  // pattern 0 is refused
inline constexpr auto DecMotionCode = MakeMotionDecoder();
inline constexpr auto DecDmVector = MakeDecoder<2>(kDmVector);
inline constexpr auto DecDCLumSize = MakeDecoder<9>(kDcSizeLuminance);
inline constexpr auto DecDCChromSize = MakeDecoder<10>(kDcSizeChrominance);
inline constexpr DctDecoder MPEG_RL[2] = {MakeDctDecoder(false), MakeDctDecoder(true)};
// The reader tells the escape from a short code by an empty short entry: no code may begin with it.
constexpr bool EscapeIsFree(const DctDecoder& decoder)
{
    for (uint32_t low = 0; low < 8; ++low)
        if (decoder.shortCodes[kDctEscape << 3 | low].length != 0)
            return false;
    return true;
}
static_assert(EscapeIsFree(MPEG_RL[0]) && EscapeIsFree(MPEG_RL[1]));

// Two short codes at once: the decoding of a code waits for the one before it, so reading the common
// short codes two by two halves the longest chain of a block. Indexed by the next `kPairBits` bits.
inline constexpr int kPairBits = 10;
enum PairEnd : uint8_t { kPairGoesOn = 0, kPairEndsFirst = 1, kPairEndsSecond = 2 };
struct DctPair {
    uint8_t length = 0;  // of the codes it holds; 0: the first is not a short code
    int8_t firstRun = 0;
    int8_t firstLevel = 0;
    int8_t secondRun = 0;  // -1, with the first level again, when the index holds one code only
    int8_t secondLevel = 0;
    uint8_t end = kPairGoesOn;
    uint8_t largest = 0;  // the larger magnitude of the two levels
    uint8_t unused = 0;   // eight bytes: found by a scaled index alone
};
static_assert(sizeof(DctPair) == 8);

// Short codes have levels of a few units.
constexpr uint8_t Magnitude(const DctEntry& entry)
{
    return uint8_t(entry.level < 0 ? -entry.level : entry.level);
}

constexpr std::array<DctPair, (1u << kPairBits)> MakeDctPairs(const DctDecoder& decoder)
{
    std::array<DctPair, (1u << kPairBits)> pairs{};
    for (uint32_t index = 0; index < pairs.size(); ++index) {
        const DctEntry& first = decoder.shortCodes[index >> (kPairBits - 9)];
        if (first.length == 0)
            continue;
        DctPair& pair = pairs[index];
        pair.length = first.length;
        if (first.run < 0) {
            pair.end = kPairEndsFirst;
            continue;
        }
        pair.firstRun = first.run;
        pair.firstLevel = int8_t(first.level);
        pair.secondRun = -1;
        pair.secondLevel = pair.firstLevel;
        pair.largest = Magnitude(first);
        // The bits after the first code, the unknown ones as zeros: a code they hold whole is the same
        // whatever follows.
        const int known = kPairBits - first.length;
        const uint32_t rest = (index << first.length) & ((1u << kPairBits) - 1);
        const DctEntry& second = decoder.shortCodes[rest >> (kPairBits - 9)];
        if (second.length == 0 || second.length > known)
            continue;
        pair.length = uint8_t(first.length + second.length);
        if (second.run < 0) {
            pair.end = kPairEndsSecond;
            continue;
        }
        pair.secondRun = second.run;
        pair.secondLevel = int8_t(second.level);
        if (Magnitude(second) > pair.largest)
            pair.largest = Magnitude(second);
    }
    return pairs;
}
inline constexpr std::array<DctPair, (1u << kPairBits)> DctPairs[2] = {MakeDctPairs(MPEG_RL[0]),
                                                                       MakeDctPairs(MPEG_RL[1])};

inline constexpr auto EncMBAI = MakeEncoder<34>(kAddressIncrement);
inline constexpr auto EncMbTypeIFrame = MakeEncoder<64>(kMbTypeI);
inline constexpr auto EncMbTypePFrame = MakeEncoder<64>(kMbTypeP);
inline constexpr auto EncMbTypeBFrame = MakeEncoder<64>(kMbTypeB);
inline constexpr auto EncCbp = MakeEncoder<64>(kCodedBlockPattern);
inline constexpr auto EncMotionCode = MakeMotionEncoder();
inline constexpr auto EncDmVector = MakeEncoder<3>(kDmVector, 1);
inline constexpr auto EncDCLumSize = MakeEncoder<12>(kDcSizeLuminance);
inline constexpr auto EncDCChromSize = MakeEncoder<12>(kDcSizeChrominance);
inline constexpr RunLevelEncoder EncMPEG2RunLevel[2] = {MakeRunLevelEncoder(false, false),
                                                        MakeRunLevelEncoder(true, false)};
inline constexpr RunLevelEncoder EncMPEG1RunLevel = MakeRunLevelEncoder(false, true);

}  // namespace dvdengine::vlc
