#pragma once

// The writing of macroblocks, visible to the slice loop so that it can be built into it, as their reading
// is (MacroblockReading.h).
#include "dvdengine/requant/CMpegWrt.h"
#include "dvdengine/requant/VlcTables.h"

#include <cstring>
#include <type_traits>

namespace dvdengine {

inline bool CMpegWrt::EncodeMacroblockType(uint32_t flags, PictCodingType type, VLCtype* out)
{
    const vlc::EncodeEntry* table = nullptr;
    switch (type) {
    case kPictureI: table = vlc::EncMbTypeIFrame.data(); break;
    case kPictureP: table = vlc::EncMbTypePFrame.data(); break;
    case kPictureB: table = vlc::EncMbTypeBFrame.data(); break;
    case kPictureD:
        if (flags & kMbIntra) {
            *out = {1, 1};
            return true;
        }
        *out = {-2, 0};
        return false;
    default: *out = {-2, 0}; return false;
    }
    const vlc::EncodeEntry& entry = table[flags & 63];
    *out = entry.length ? VLCtype{int32_t(entry.code), entry.length} : VLCtype{-2, 0};
    return entry.length != 0;
}

namespace writing {

// Bits that go out without a check each, where the room left holds all that is to be put: whole bytes
// are stored after every code, without a branch, eight at a time, and the output moves on by those that
// are complete; the rest is stored again with what follows it. The accumulator stays in registers, as
// stores through a pointer could otherwise alias it.
struct UncheckedBits {
    BitSink& sink;
    uint64_t accumulator = sink.accumulator;
    int pending = sink.pending;
    uint8_t* next = sink.out;

    // The sink may hold up to 31 bits: its whole bytes go out first, so that at most 7 are pending
    // before every put.
    explicit UncheckedBits(BitSink& s) : sink(s) { Store(); }
    // `count` from 1 to 28.
    void Put(uint32_t value, int count)
    {
        accumulator = accumulator << count | (value & ((uint32_t(1) << count) - 1));
        pending += count;
        Store();
    }
    // `count` from 1 to 56, with no bits of `value` above it: two codes in one store.
    void PutWide(uint64_t value, int count)
    {
        accumulator = accumulator << count | value;
        pending += count;
        Store();
    }
    void Store()
    {
        // In two shifts, so that nothing pending is no shift by 64.
        const uint64_t bigEndian = __builtin_bswap64(accumulator << (63 - pending) << 1);
        std::memcpy(next, &bigEndian, 8);
        next += pending >> 3;
        pending &= 7;
    }
    void Finish()
    {
        sink.accumulator = accumulator;
        sink.pending = pending;
        sink.written += next - sink.out;
        sink.out = next;
    }
};

// Lengths alone: what a count adds up.
struct Lengths {
    int64_t bits = 0;
    void Put(uint32_t, int count) { bits += count; }
    void PutWide(uint64_t, int count) { bits += count; }
};

// Two codes, `first` ahead, each with no bits above its length: in one go where the sink takes as many
// bits at once.
template <typename Sink>
inline void PutTwo(Sink& sink, uint32_t first, int firstLength, uint32_t second, int secondLength)
{
    if constexpr (requires { sink.PutWide(uint64_t{}, 0); }) {
        sink.PutWide(uint64_t(first) << secondLength | second, firstLength + secondLength);
    } else {
        sink.Put(first, firstLength);
        sink.Put(second, secondLength);
    }
}

template <typename Sink>
inline void PutAddressIncrement(Sink& sink, uint32_t increment)
{
    while (increment > 33) {
        sink.Put(vlc::kAddressEscape, 11);
        increment -= 33;
    }
    const vlc::EncodeEntry& entry = vlc::EncMBAI[increment];
    sink.Put(entry.code, entry.length);
}

template <typename Sink>
inline void PutMotionComponent(Sink& sink, uint8_t fCode, int32_t code, uint32_t residual)
{
    const vlc::EncodeEntry& entry = vlc::EncMotionCode[code + 16];
    sink.Put(entry.code, entry.length);
    if (code != 0 && fCode > 1)
        sink.Put(residual, fCode - 1);
}

template <typename Sink>
inline void PutIntraDc(Sink& sink, int block, const MacroblockOutParam* out, const CoefficientBlocks& blocks)
{
    const uint32_t size = out->dcSize[block];
    const vlc::EncodeEntry& entry = block < 4 ? vlc::EncDCLumSize[size] : vlc::EncDCChromSize[size];
    sink.Put(entry.code, entry.length);
    if (size != 0) {
        const int32_t value = blocks[block][0];
        sink.Put(uint32_t(value < 0 ? value - 1 + (1 << size) : value), int(size));
    }
}

}  // namespace writing

inline void CMpegWrt::PutAddressIncrement(uint32_t increment)
{
    writing::PutAddressIncrement(fBits, increment);
}

inline void CMpegWrt::PutMotionComponent(uint8_t fCode, int32_t code, uint32_t residual)
{
    writing::PutMotionComponent(fBits, fCode, code, residual);
}

inline void CMpegWrt::PutIntraDc(int block, const MacroblockOutParam* out, const CoefficientBlocks& blocks)
{
    writing::PutIntraDc(fBits, block, out, blocks);
}

inline void CMpegWrt::PutCoefficients(int block, bool intra, bool tableOne, bool mpeg1,
                                      const MacroblockOutParam* out, const CoefficientBlocks& blocks)
{
    // Where the whole block fits in the room left, its words go out without a check each.
    if (!fBits.overflow && fBits.end - fBits.out >= kUncheckedBlockBytes)
        PutBlock(block, intra, tableOne, mpeg1, out, blocks, std::true_type{});
    else if (fBits.counting)
        CountBlock(block, intra, tableOne, mpeg1, out, blocks);
    else
        PutBlock(block, intra, tableOne, mpeg1, out, blocks, std::false_type{});
}

inline void CMpegWrt::CountBlock(int block, bool intra, bool tableOne, bool mpeg1,
                                 const MacroblockOutParam* out, const CoefficientBlocks& blocks)
{
    // Only the lengths add up: what the codes would be is never worked out.
    writing::Lengths sink;
    CodeBlock(sink, block, intra, tableOne, mpeg1, out, blocks);
    if (!fBits.overflow)
        fBits.Count(sink.bits);
}

template <typename Sink>
inline void CMpegWrt::CodeBlock(Sink& sink, int block, bool intra, bool tableOne, bool mpeg1,
                                const MacroblockOutParam* out, const CoefficientBlocks& blocks) const
{
    const vlc::RunLevelEncoder& table =
        mpeg1 ? vlc::EncMPEG1RunLevel : vlc::EncMPEG2RunLevel[tableOne ? 1 : 0];
    const int32_t* levels = blocks[block];
    uint64_t mask = out->nonZero[block] & (intra ? ~uint64_t(1) : ~uint64_t(0));
    if (!intra && fCutOff < 63) {
        const uint64_t kept = mask & ((uint64_t(2) << fCutOff) - 1);
        // A non-intra block past its cut-off still needs one coefficient: its first is coded.
        mask = kept != 0 ? kept : (mask & (~mask + 1));
    }
    int previous = intra ? 0 : -1;
    // The first coefficient of a non-intra block has a code of its own for run 0, level 1.
    if (!intra && (mask & 1) && (levels[0] == 1 || levels[0] == -1)) {
        sink.Put(levels[0] < 0 ? 0b11 : 0b10, 2);
        previous = 0;
        mask &= mask - 1;
    }
    const auto inTable = [](int32_t level) {
        return uint32_t(level + vlc::kLevelRange) <= uint32_t(2 * vlc::kLevelRange);
    };
    for (; mask != 0; mask &= mask - 1) {
        const int position = __builtin_ctzll(mask);
        const int run = position - previous - 1;
        previous = position;
        int32_t level = levels[position];
        // Dense blocks go out two table codes at a time: the store and the move of the output after
        // each code were the larger part of a code's cost.
        const uint64_t rest = mask & (mask - 1);
        if (rest != 0) {
            const int next = __builtin_ctzll(rest);
            const int32_t nextLevel = levels[next];
            if (inTable(level) && inTable(nextLevel)) [[likely]] {
                const uint32_t entry = table[run][vlc::kLevelRange + level];
                const uint32_t nextEntry = table[next - position - 1][vlc::kLevelRange + nextLevel];
                writing::PutTwo(sink, vlc::PackedCode(entry), vlc::PackedLength(entry),
                                vlc::PackedCode(nextEntry), vlc::PackedLength(nextEntry));
                previous = next;
                mask = rest;
                continue;
            }
        }
        if (inTable(level)) [[likely]] {
            const uint32_t entry = table[run][vlc::kLevelRange + level];
            sink.Put(vlc::PackedCode(entry), vlc::PackedLength(entry));
        } else if (!mpeg1) {
            level = level < -2047 ? -2047 : (level > 2047 ? 2047 : level);
            sink.Put(vlc::kDctEscape << 18 | uint32_t(run) << 12 | (uint32_t(level) & 0xFFF), 24);
        } else {
            level = level < -255 ? -255 : (level > 255 ? 255 : level);
            sink.Put(vlc::kDctEscape << 6 | uint32_t(run), 12);
            if (level >= -127 && level <= 127)
                sink.Put(uint32_t(level) & 0xFF, 8);
            else if (level > 0)
                sink.Put(uint32_t(level), 16);
            else
                sink.Put(0x8000 | (uint32_t(level) & 0xFF), 16);
        }
    }
    if (tableOne)
        sink.Put(vlc::kEndOfBlockOne, 4);
    else
        sink.Put(vlc::kEndOfBlockZero, 2);
}

template <typename Unchecked>
inline void CMpegWrt::PutBlock(int block, bool intra, bool tableOne, bool mpeg1,
                               const MacroblockOutParam* out, const CoefficientBlocks& blocks, Unchecked)
{
    if constexpr (Unchecked::value) {
        writing::UncheckedBits sink(fBits);
        CodeBlock(sink, block, intra, tableOne, mpeg1, out, blocks);
        sink.Finish();
    } else {
        // The accumulator stays in registers for the block. Every value put here has no bits above its
        // count.
        struct LocalBits {
            BitSink& sink;
            uint64_t accumulator = sink.accumulator;
            int pending = sink.pending;
            void Put(uint32_t value, int count)
            {
                accumulator = accumulator << count | value;
                pending += count;
                if (pending >= 32) {
                    pending -= 32;
                    sink.PutWord(uint32_t(accumulator >> pending));
                }
            }
        } sink{fBits};
        CodeBlock(sink, block, intra, tableOne, mpeg1, out, blocks);
        fBits.accumulator = sink.accumulator;
        fBits.pending = sink.pending;
    }
}

inline bool CMpg2Wrt::EmitMacroblock(const MacroblockInParam* in, const MotionVectorsInParam* vectorsIn,
                                     MacroblockOutParam* out, const MotionVectorsOutParam* vectorsOut,
                                     const CoefficientBlocks& blocks)
{
    VLCtype type;
    if (!EncodeMacroblockType(out->type, PictCodingType(in->pictureCodingType), &type))
        return false;
    // A macroblock's fields come to under 64 bytes, its blocks to 228 bytes each, and every 33 of its
    // address increment to an 11-bit escape.
    const int64_t largest = 64 + 6 * kUncheckedBlockBytes + out->addressIncrement / 16;
    if (!fBits.overflow && !fBits.counting && fBits.end - fBits.out >= largest) {
        writing::UncheckedBits sink(fBits);
        PutMacroblock(sink, in, vectorsIn, out, vectorsOut, blocks, type,
                      [&](int b, bool intra, bool tableOne) {
                          CodeBlock(sink, b, intra, tableOne, false, out, blocks);
                      });
        sink.Finish();
        return true;
    }
    if (fBits.counting) {
        // Only the lengths add up, the fields' as the blocks': no word of the codes is made.
        if (!fBits.overflow) {
            writing::Lengths sink;
            PutMacroblock(sink, in, vectorsIn, out, vectorsOut, blocks, type,
                          [&](int b, bool intra, bool tableOne) {
                              CodeBlock(sink, b, intra, tableOne, false, out, blocks);
                          });
            fBits.Count(sink.bits);
        }
        return !Overflowed();
    }
    PutMacroblock(fBits, in, vectorsIn, out, vectorsOut, blocks, type, [&](int b, bool intra, bool tableOne) {
        PutCoefficients(b, intra, tableOne, false, out, blocks);
    });
    return !Overflowed();
}

template <typename Sink, typename Blocks>
inline void CMpg2Wrt::PutMacroblock(Sink& sink, const MacroblockInParam* in,
                                    const MotionVectorsInParam* vectorsIn, const MacroblockOutParam* out,
                                    const MotionVectorsOutParam* vectorsOut, const CoefficientBlocks& blocks,
                                    VLCtype type, Blocks putBlock)
{
    writing::PutAddressIncrement(sink, out->addressIncrement);
    sink.Put(uint32_t(type.value), type.length);
    const uint32_t flags = out->type;
    const bool frame = in->pictureStructure == 3;
    const bool intra = flags & kMbIntra;
    const bool concealment = intra && in->concealmentMotionVectors;
    if (flags & (kMbForward | kMbBackward)) {
        if (frame && !in->framePredFrameDct)
            sink.Put(out->frameMotionType, 2);
        else if (!frame)
            sink.Put(out->fieldMotionType, 2);
    }
    if (frame && !in->framePredFrameDct && (flags & (kMbIntra | kMbPattern)))
        sink.Put(out->dctType, 1);
    if (flags & kMbQuant)
        sink.Put(out->quantScaleCodeOut, 5);
    for (int s = 0; s < 2; ++s) {
        const bool present = s == 0 ? ((flags & kMbForward) || concealment) : (flags & kMbBackward);
        if (!present)
            continue;
        for (int r = 0; r < vectorsIn->vectorCount && r < 2; ++r) {
            if (vectorsIn->vectorCount == 2 || (vectorsIn->fieldFormat && !vectorsIn->dualPrime))
                sink.Put(vectorsOut->verticalFieldSelect[r][s], 1);
            for (int t = 0; t < 2; ++t) {
                writing::PutMotionComponent(sink, vectorsIn->fCode[s][t], vectorsOut->motionCode[r][s][t],
                                            vectorsOut->motionResidual[r][s][t]);
                if (vectorsIn->dualPrime) {
                    const vlc::EncodeEntry& entry = vlc::EncDmVector[vectorsOut->dmVector[t] + 1];
                    sink.Put(entry.code, entry.length);
                }
            }
        }
    }
    if (concealment)
        sink.Put(1, 1);
    if (flags & kMbPattern) {
        const vlc::EncodeEntry& entry = vlc::EncCbp[out->codedBlockPattern & 63];
        sink.Put(entry.code, entry.length);
    }
    const bool tableOne = intra && in->intraVlcFormat;
    for (uint32_t left = out->codedBlockPattern & 0x3F; left != 0;) {
        const int b = TakeFirstBlock(left, 6);
        if (intra)
            writing::PutIntraDc(sink, b, out, blocks);
        putBlock(b, intra, tableOne);
    }
}

}  // namespace dvdengine
