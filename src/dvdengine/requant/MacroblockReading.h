#pragma once

// The reading of macroblocks, visible to the slice loop so that it can be built into it: the calls of a
// block, each through a table of virtual functions and a picker of processor forms, with the reader's
// window stored and loaded around each, cost as much as a block's codes.
#include "dvdengine/requant/CMpegRdr.h"
#include "dvdengine/requant/VlcTables.h"

#include <cstdlib>
#include <type_traits>

namespace dvdengine {
namespace reading {

// No picture holds more macroblocks than this; a longer run of escapes is garbage.
inline constexpr uint32_t kMaxAddressIncrement = 0x10000;
// A block holds at most 64 codes and its end, each of at most 28 bits (228 bytes), and a refill loads 8
// bytes from up to 8 bytes ahead of what has been consumed: with this much left, no refill of the block
// can reach past the data.
inline constexpr int64_t kUncheckedBlockBytes = 256;
inline constexpr int kReadBlocks = 6;  // 4:2:0

}  // namespace reading

inline void CMpegRdr::ClearMacroblock(MacroblockOutParam& out, MotionVectorsOutParam& vectors)
{
    // Field by field: assigning the empty records would clear them with a string store, whose start-up
    // costs more than the clearing itself at this size, once per macroblock. Both readers read six
    // blocks; the entries of the others are never written and stay as the record was made.
    out.addressIncrement = 0;
    out.type = 0;
    out.quantScaleCode = out.quantScaleCodeOut = 0;
    out.codedBlockPattern = 0;
    out.frameMotionTypePresent = out.frameMotionType = 0;
    out.fieldMotionTypePresent = out.fieldMotionType = 0;
    out.dctTypePresent = out.dctType = 0;
    for (int b = 0; b < reading::kReadBlocks; ++b) {
        out.dcSize[b] = 0;
        out.lastPosition[b] = 0;
        out.maxLevel[b] = 0;
        out.nonZero[b] = 0;
    }
    for (int r = 0; r < 2; ++r)
        for (int s = 0; s < 2; ++s) {
            vectors.verticalFieldSelect[r][s] = 0;
            for (int t = 0; t < 2; ++t)
                vectors.motionCode[r][s][t] = 0, vectors.motionResidual[r][s][t] = 0;
        }
    vectors.dmVector[0] = vectors.dmVector[1] = 0;
}

inline bool CMpegRdr::DecodeMacroblockType(uint32_t sixBits, PictCodingType type, VLCtype* out)
{
    const vlc::DecodeEntry* table = nullptr;
    switch (type) {
    case kPictureI: table = vlc::DecMbTypeIFrame.data(); break;
    case kPictureP: table = vlc::DecMbTypePFrame.data(); break;
    case kPictureB: table = vlc::DecMbTypeBFrame.data(); break;
    case kPictureD:
        if (sixBits & 0x20) {
            *out = {kMbIntra, 1};
            return true;
        }
        *out = {-2, 0};
        return false;
    default: *out = {-2, 0}; return false;
    }
    const vlc::DecodeEntry& entry = table[sixBits & 63];
    *out = {entry.value, entry.length};
    return entry.length != 0;
}

inline bool CMpegRdr::ReadAddressIncrement(BitWindow& bits, uint32_t* increment, bool skipStuffing)
{
    uint32_t total = 0;
    for (;;) {
        const uint32_t next = bits.Show(11);
        if (next == vlc::kAddressEscape) {
            total += 33;
            bits.Skip(11);
            if (total > reading::kMaxAddressIncrement)
                return false;
            continue;
        }
        if (skipStuffing && next == vlc::kAddressStuffing) {
            bits.Skip(11);
            continue;
        }
        const vlc::DecodeEntry& entry = vlc::DecMBAI[next];
        if (entry.length == 0)
            return false;
        bits.Skip(entry.length);
        *increment = total + uint32_t(entry.value);
        return true;
    }
}

inline bool CMpegRdr::ReadMotionComponent(BitWindow& bits, uint8_t fCode, int32_t* code, uint32_t* residual)
{
    const vlc::DecodeEntry& entry = vlc::DecMotionCode[bits.Show(11)];
    if (entry.length == 0)
        return false;
    bits.Skip(entry.length);
    *code = entry.value;
    if (fCode == 0 || fCode > 9)
        return false;
    if (entry.value != 0 && fCode > 1)
        *residual = bits.Get(fCode - 1);
    return true;
}

inline bool CMpegRdr::ReadIntraDc(BitWindow& bits, int block, bool luminance, int maxSize,
                                  MacroblockOutParam* out, CoefficientBlocks& blocks)
{
    const vlc::DecodeEntry& entry =
        luminance ? vlc::DecDCLumSize[bits.Show(9)] : vlc::DecDCChromSize[bits.Show(10)];
    if (entry.length == 0 || entry.value > maxSize)
        return false;
    bits.Skip(entry.length);
    const int size = entry.value;
    out->dcSize[block] = uint32_t(size);
    int32_t value = 0;
    if (size != 0) {
        value = int32_t(bits.Get(size));
        if ((value >> (size - 1)) == 0)
            value = value - (1 << size) + 1;
    }
    blocks[block][0] = value;
    return true;
}

inline bool CMpegRdr::ReadCoefficients(BitWindow& bits, int block, bool intra, bool tableOne, bool mpeg1,
                                       MacroblockOutParam* out, CoefficientBlocks& blocks)
{
    // A copy of the window that stays in registers; it goes back however the block ends.
    BitWindow reader = bits;
    const vlc::DctDecoder& decoder = vlc::MPEG_RL[tableOne ? 1 : 0];
    const vlc::DctPair* pairs = vlc::DctPairs[tableOne ? 1 : 0].data();
    int32_t* levels = blocks[block];
    int position = intra ? 0 : -1;
    uint32_t largest = 0;
    uint64_t nonZero = 0;
    if (!intra && reader.Show(1)) {
        // The first coefficient of a non-intra block: 1s is run 0, level 1.
        const int32_t level = reader.Show(2) & 1 ? -1 : 1;
        reader.Skip(2);
        position = 0;
        levels[0] = level;
        largest = 1;
        nonZero = 1;
    }
    // Where the rest of the block cannot reach the end of the data, the window is refilled after
    // every code without a bounds check or a branch; near the end every refill is checked.
    //
    // A refill leaves at least 56 valid bits and no code is longer than 28, so the next code can be
    // decoded from the window as it was before the refill: the load of the refill then runs beside the
    // table look-up of the next code instead of ahead of it.
    const auto readLevels = [&](auto unchecked) {
        // From here on every refill must leave 56 valid bits, the first one too.
        if constexpr (unchecked)
            if (reader.validBits < 56)
                reader.RefillUnchecked();
        uint64_t peek = reader.window;
        const auto consume = [&](int count) {
            if constexpr (unchecked) {
                reader.Drop(count);
                peek = reader.window;
                reader.RefillUnchecked();
            } else {
                reader.Skip(count);
                peek = reader.window;
            }
        };
        for (;;) {
            const uint32_t bits = uint32_t(peek >> 32);
            int run = 0;
            int32_t level = 0;
            // The short codes (all but those that begin with six zeros and the escape) take one look-up
            // and one test for one or two of them; the rest are sorted out after it.
            const vlc::DctPair& pair = pairs[bits >> (32 - vlc::kPairBits)];
            if (pair.length != 0) [[likely]] {
                consume(pair.length);
                // An end, alone or after a code, is met once a block: one test for both.
                if (pair.end != vlc::kPairGoesOn) [[unlikely]] {
                    if (pair.end == vlc::kPairEndsFirst)
                        return true;
                    // The code before the end comes back as its own second.
                    const int first = position + pair.firstRun + 1;
                    if (first > 63)
                        return false;
                    levels[first] = pair.firstLevel;
                    nonZero |= uint64_t(1) << first;
                    if (pair.largest > largest)
                        largest = pair.largest;
                    position = first;
                    return true;
                }
                // One code alone comes back as its own second: the same level at the same position.
                const int first = position + pair.firstRun + 1;
                const int second = first + pair.secondRun + 1;
                if (second > 63)
                    return false;
                levels[first] = pair.firstLevel;
                levels[second] = pair.secondLevel;
                nonZero |= uint64_t(1) << first | uint64_t(1) << second;
                if (pair.largest > largest)
                    largest = pair.largest;
                position = second;
                continue;
            }
            if ((bits >> 26) == vlc::kDctEscape) {
                run = int(bits >> 20 & 63);
                if (mpeg1) {
                    const uint32_t first = bits >> 12 & 0xFF;
                    if (first == 0x00 || first == 0x80) {
                        const uint32_t second = bits >> 4 & 0xFF;
                        level = first == 0 ? int32_t(second) : int32_t(second) - 256;
                        consume(28);
                    } else {
                        level = int32_t(int8_t(first));
                        consume(20);
                    }
                    if (level == 0 || level < -255 || level > 255)
                        return false;
                } else {
                    level = int32_t(bits >> 8 & 0xFFF);
                    if ((level & 0x7FF) == 0)
                        return false;
                    if (level & 0x800)
                        level -= 0x1000;
                    consume(24);
                }
            } else {
                const vlc::DctEntry& longEntry = decoder.longCodes[bits >> 15 & 0x7FF];
                if ((bits >> 26) != 0 || longEntry.length == 0)
                    return false;
                consume(longEntry.length);
                if (longEntry.run < 0)
                    return true;
                run = longEntry.run;
                level = longEntry.level;
            }
            position += run + 1;
            if (position > 63)
                return false;
            levels[position] = level;
            nonZero |= uint64_t(1) << position;
            const uint32_t magnitude = uint32_t(std::abs(level));
            if (magnitude > largest)
                largest = magnitude;
        }
    };
    const bool read = reader.end - reader.next >= reading::kUncheckedBlockBytes
                          ? readLevels(std::true_type{})
                          : readLevels(std::false_type{});
    if (reader.validBits <= 32)
        reader.Refill();
    bits = reader;
    if (!read)
        return false;
    out->lastPosition[block] = uint32_t(position < 0 ? 0 : position);
    out->maxLevel[block] = largest;
    out->nonZero[block] = nonZero;
    return true;
}

inline bool CMpegRdr::ReadQuantiserCode(BitWindow& bits, uint32_t flags, MacroblockOutParam* out)
{
    if (flags & kMbQuant) {
        out->quantScaleCode = uint8_t(bits.Get(5));
        if (out->quantScaleCode == 0) {
            out->quantScaleCode = 1;
            return false;
        }
    }
    out->quantScaleCodeOut = out->quantScaleCode;
    return true;
}

inline bool CMpegRdr::ReadPattern(BitWindow& bits, uint32_t flags, MacroblockOutParam* out)
{
    if (!(flags & kMbPattern)) {
        out->codedBlockPattern = (flags & kMbIntra) ? 0x3F : 0;
        return true;
    }
    const vlc::DecodeEntry& entry = vlc::DecCbp[bits.Show(9)];
    if (entry.length == 0)
        return false;
    bits.Skip(entry.length);
    out->codedBlockPattern = uint32_t(entry.value);
    return true;
}

inline bool CMpg2Rdr::ReadMacroblock(const MacroblockInParam* in, MotionVectorsInParam* vectorsIn,
                                     MacroblockOutParam* out, MotionVectorsOutParam* vectorsOut,
                                     CoefficientBlocks& blocks)
{
    // A copy of the window that stays in registers: the records' fields, stored through pointers, could
    // otherwise be the window's, which would go back to memory and come again after each.
    BitWindow bits = Window();
    const bool read = ReadMacroblock(bits, in, vectorsIn, out, vectorsOut, blocks);
    Window() = bits;
    return read && !Overrun();
}

inline bool CMpg2Rdr::ReadMacroblock(BitWindow& bits, const MacroblockInParam* in,
                                     MotionVectorsInParam* vectorsIn, MacroblockOutParam* out,
                                     MotionVectorsOutParam* vectorsOut, CoefficientBlocks& blocks)
{
    ClearMacroblock(*out, *vectorsOut);
    if (in->blockCount != 6 || !ReadAddressIncrement(bits, &out->addressIncrement, false))
        return false;
    VLCtype type;
    if (!DecodeMacroblockType(bits.Show(6), PictCodingType(in->pictureCodingType), &type))
        return false;
    bits.Skip(type.length);
    const uint32_t flags = uint32_t(type.value);
    out->type = flags;
    const bool frame = in->pictureStructure == 3;
    const bool motion = flags & (kMbForward | kMbBackward);
    const bool intra = flags & kMbIntra;
    const bool concealment = intra && in->concealmentMotionVectors;
    if (motion) {
        if (frame && !in->framePredFrameDct) {
            out->frameMotionType = uint8_t(bits.Get(2));
            out->frameMotionTypePresent = 1;
        } else if (!frame) {
            out->fieldMotionType = uint8_t(bits.Get(2));
            out->fieldMotionTypePresent = 1;
        }
    }
    if (frame && !in->framePredFrameDct && (flags & (kMbIntra | kMbPattern))) {
        out->dctType = bits.Get(1);
        out->dctTypePresent = 1;
    }
    if (!ReadQuantiserCode(bits, flags, out))
        return false;

    vectorsIn->vectorCount = 1;
    vectorsIn->fieldFormat = frame ? 0 : 1;
    vectorsIn->dualPrime = 0;
    if (motion) {
        const int motionType =
            frame ? (in->framePredFrameDct ? 2 : out->frameMotionType) : out->fieldMotionType;
        switch (motionType) {
        case 1:
            vectorsIn->vectorCount = frame ? 2 : 1;
            vectorsIn->fieldFormat = 1;
            break;
        case 2:
            vectorsIn->vectorCount = frame ? 1 : 2;
            vectorsIn->fieldFormat = frame ? 0 : 1;
            break;
        case 3:
            vectorsIn->fieldFormat = 1;
            vectorsIn->dualPrime = 1;
            break;
        default: return false;
        }
    }
    for (int s = 0; s < 2; ++s) {
        const bool present = s == 0 ? ((flags & kMbForward) || concealment) : (flags & kMbBackward);
        if (!present)
            continue;
        for (int r = 0; r < vectorsIn->vectorCount; ++r) {
            if (vectorsIn->vectorCount == 2 || (vectorsIn->fieldFormat && !vectorsIn->dualPrime))
                vectorsOut->verticalFieldSelect[r][s] = bits.Get(1);
            for (int t = 0; t < 2; ++t) {
                if (!ReadMotionComponent(bits, vectorsIn->fCode[s][t], &vectorsOut->motionCode[r][s][t],
                                         &vectorsOut->motionResidual[r][s][t]))
                    return false;
                if (vectorsIn->dualPrime) {
                    const vlc::DecodeEntry& entry = vlc::DecDmVector[bits.Show(2)];
                    bits.Skip(entry.length);
                    vectorsOut->dmVector[t] = entry.value;
                }
            }
        }
    }
    if (concealment)
        bits.Skip(1);
    if (!ReadPattern(bits, flags, out))
        return false;
    const bool tableOne = intra && in->intraVlcFormat;
    for (uint32_t left = out->codedBlockPattern & 0x3F; left != 0;) {
        const int b = TakeFirstBlock(left, 6);
        if (intra && !ReadIntraDc(bits, b, b < 4, 11, out, blocks))
            return false;
        if (!ReadCoefficients(bits, b, intra, tableOne, false, out, blocks))
            return false;
    }
    return true;
}

}  // namespace dvdengine
