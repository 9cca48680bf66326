#pragma once

#include "dvdengine/requant/CMpegRdr.h"
#include "dvdengine/requant/MpegRecords.h"

#include <cstdint>
#include <vector>

namespace dvdengine {

// A start code of the output and the one of the input it was written for: where each begins (its
// 00 00 01). The headers after them are the same, so that what follows a start code of an output that
// was only counted can be read in the input.
struct StartCodeAt {
    int64_t output = 0;
    int64_t input = 0;
};

// Bits on their way to the output, and where they go. A plain value, so that the hottest loop can keep
// a copy in registers.
struct BitSink {
    uint64_t accumulator = 0;  // the low `pending` bits are not yet written
    int pending = 0;
    uint8_t* out = nullptr;
    uint8_t* end = nullptr;
    int64_t written = 0;
    bool overflow = false;
    // A sink that only counts: nothing is stored, `written` is what would have been, and the sink
    // overflows once that passes `limit`. Its `out` and `end` stay null, so that the counting takes the
    // path of a full output and costs the writing sink nothing.
    bool counting = false;
    int64_t limit = 0;

    void Put(uint32_t value, int count)
    {
        accumulator = (accumulator << count) | (value & uint32_t((uint64_t(1) << count) - 1));
        pending += count;
        if (pending >= 32) {
            pending -= 32;
            PutWord(uint32_t(accumulator >> pending));
        }
    }
    void PutWord(uint32_t word)
    {
        if (overflow || end - out < 4) {
            if (counting && !overflow)
                Counted(4);
            else
                overflow = true;
            return;
        }
        out[0] = uint8_t(word >> 24);
        out[1] = uint8_t(word >> 16);
        out[2] = uint8_t(word >> 8);
        out[3] = uint8_t(word);
        out += 4;
        written += 4;
    }
    // Bits that a counting sink takes as if they were put.
    void Count(int64_t bits)
    {
        const int64_t total = pending + bits;
        pending = int(total & 31);
        Counted((total >> 5) * 4);
    }
    void Counted(int64_t bytes)
    {
        written += bytes;
        overflow = written > limit;
    }
};

// Writes the records of the reader back as an MPEG-1 or MPEG-2 video elementary stream. Its only coding
// decision of its own is the high-frequency cut-off of non-intra blocks.
//
// The writer is bounded by the capacity it is given: a write that does not fit writes nothing more and
// marks the writer full (`Overflowed`); the output is then incomplete and the caller keeps its source.
class CMpegWrt {
public:
    CMpegWrt() = default;
    CMpegWrt(const CMpegWrt&) = delete;
    CMpegWrt& operator=(const CMpegWrt&) = delete;
    virtual ~CMpegWrt() = default;

    void SetBuffer(uint8_t* out, int64_t capacity);
    // Writes nothing from here on and counts the bytes that would be written, up to `limit` bytes:
    // past them the writer is full, as a buffer of that capacity would be.
    void SetCounting(int64_t limit);
    bool Counting() const { return fBits.counting; }
    // Notes where each start code written from here on begins in the output (null: none are noted);
    // their `input` is left for the caller.
    void NoteStartCodes(std::vector<StartCodeAt>* codes) { fStartCodes = codes; }
    // Clamped to 1..63.
    void SetCutOffLevel(int level);
    int GetCutOffLevel() const { return fCutOff; }
    // Pads with zero bits to the next byte boundary.
    void StuffToByte();
    // Pads to a byte and writes the bytes still held.
    void Flush();
    int64_t BytesWritten() const { return fBits.written; }
    bool Overflowed() const { return fBits.overflow; }

    void PutBits(uint32_t value, int count) { fBits.Put(value, count); }
    // Writes `count` bits of what `reader` reads, from its bit `first` on, as they stand.
    void CopyBits(const CMpegRdr& reader, int64_t first, int64_t count);

    // Defined in MacroblockWriting.h.
    static bool EncodeMacroblockType(uint32_t flags, PictCodingType type, VLCtype* out);

    bool WriteSequHeader(const SequHdrData* header);
    bool WriteSequEndCode();
    bool WriteGopHeader(const GopHdrData* header);
    bool WritePictureHeader(const PictHdrData* header);
    // 00 00 01 B2, for user data that the caller copies.
    bool WriteUserDataStartCode();

    virtual bool WriteSequHeaderExt(const SequExtData* ext) = 0;
    virtual bool WriteSequDisplExt(const SequDisplExtData* ext) = 0;
    virtual bool WriteSequScaleExt(const SequScaleExtData* ext) = 0;
    virtual bool WritePictCodingExt(const PictCodingExtData* ext) = 0;
    virtual bool WritePictureDisplExt(uint32_t count, const PictDisplExtData* ext) = 0;
    virtual bool WritePictTempScaleExt(const PictTempScaleExtData* ext) = 0;
    virtual bool WritePictSpatScaleExt(const PictSpatScaleExtData* ext) = 0;
    virtual bool WriteCopyrightExt(const CopyrightExtData* ext) = 0;
    virtual bool WriteQuantMtrExt(const QuantMtrExtData* ext) = 0;
    virtual bool WriteSliceHeader(const SliceHdrData* header) = 0;
    // False when the macroblock type has no code in the picture type, or the output is full.
    virtual bool WriteMacroblock(const MacroblockInParam* in, const MotionVectorsInParam* vectorsIn,
                                 MacroblockOutParam* out, const MotionVectorsOutParam* vectorsOut,
                                 const CoefficientBlocks& blocks) = 0;

protected:
    // The functions that write a macroblock are defined in MacroblockWriting.h.
    bool Stuffed()
    {
        StuffToByte();
        return !fBits.overflow;
    }
    void PutStartCode(uint8_t code);
    void PutMatrix(const uint8_t* matrix);
    void PutAddressIncrement(uint32_t increment);
    void PutMotionComponent(uint8_t fCode, int32_t code, uint32_t residual);
    void PutIntraDc(int block, const MacroblockOutParam* out, const CoefficientBlocks& blocks);
    // The coefficients of one block from its first AC (intra) or first coefficient (non-intra), and
    // its end of block.
    void PutCoefficients(int block, bool intra, bool tableOne, bool mpeg1, const MacroblockOutParam* out,
                         const CoefficientBlocks& blocks);

protected:
    // A block's codes: at most 64 of 28 bits and its end, 228 bytes; with this much room no word of it
    // can overflow.
    static constexpr int64_t kUncheckedBlockBytes = 256;
    template <typename Unchecked>
    void PutBlock(int block, bool intra, bool tableOne, bool mpeg1, const MacroblockOutParam* out,
                  const CoefficientBlocks& blocks, Unchecked);
    // The bits of a block's codes by their lengths alone, for a counting writer.
    void CountBlock(int block, bool intra, bool tableOne, bool mpeg1, const MacroblockOutParam* out,
                    const CoefficientBlocks& blocks);
    // Puts the codes of a block into `sink`, anything with `Put(value, count)`.
    template <typename Sink>
    void CodeBlock(Sink& sink, int block, bool intra, bool tableOne, bool mpeg1,
                   const MacroblockOutParam* out, const CoefficientBlocks& blocks) const;

    BitSink fBits;
    int fCutOff = 63;
    std::vector<StartCodeAt>* fStartCodes = nullptr;
};

class CMpg1Wrt final : public CMpegWrt {
public:
    // MPEG-1 has no extensions: they only stuff to a byte.
    bool WriteSequHeaderExt(const SequExtData*) override { return Stuffed(); }
    bool WriteSequDisplExt(const SequDisplExtData*) override { return Stuffed(); }
    bool WriteSequScaleExt(const SequScaleExtData*) override { return Stuffed(); }
    bool WritePictCodingExt(const PictCodingExtData*) override { return Stuffed(); }
    bool WritePictureDisplExt(uint32_t, const PictDisplExtData*) override { return Stuffed(); }
    bool WritePictTempScaleExt(const PictTempScaleExtData*) override { return Stuffed(); }
    bool WritePictSpatScaleExt(const PictSpatScaleExtData*) override { return Stuffed(); }
    bool WriteCopyrightExt(const CopyrightExtData*) override { return Stuffed(); }
    bool WriteQuantMtrExt(const QuantMtrExtData*) override { return Stuffed(); }
    bool WriteSliceHeader(const SliceHdrData* header) override;
    bool WriteMacroblock(const MacroblockInParam* in, const MotionVectorsInParam* vectorsIn,
                         MacroblockOutParam* out, const MotionVectorsOutParam* vectorsOut,
                         const CoefficientBlocks& blocks) override;

private:
    // The body of `WriteMacroblock`: a virtual function cannot be built in two processor forms.
    bool EmitMacroblock(const MacroblockInParam* in, const MotionVectorsInParam* vectorsIn,
                        const MacroblockOutParam* out, const MotionVectorsOutParam* vectorsOut,
                        const CoefficientBlocks& blocks);
};

class CMpg2Wrt final : public CMpegWrt {
public:
    bool WriteSequHeaderExt(const SequExtData* ext) override;
    bool WriteSequDisplExt(const SequDisplExtData* ext) override;
    bool WriteSequScaleExt(const SequScaleExtData* ext) override;
    bool WritePictCodingExt(const PictCodingExtData* ext) override;
    bool WritePictureDisplExt(uint32_t count, const PictDisplExtData* ext) override;
    bool WritePictTempScaleExt(const PictTempScaleExtData* ext) override;
    bool WritePictSpatScaleExt(const PictSpatScaleExtData* ext) override;
    bool WriteCopyrightExt(const CopyrightExtData* ext) override;
    bool WriteQuantMtrExt(const QuantMtrExtData* ext) override;
    bool WriteSliceHeader(const SliceHdrData* header) override;
    bool WriteMacroblock(const MacroblockInParam* in, const MotionVectorsInParam* vectorsIn,
                         MacroblockOutParam* out, const MotionVectorsOutParam* vectorsOut,
                         const CoefficientBlocks& blocks) override;
    // What `WriteMacroblock` does, for a caller that includes its definition (MacroblockWriting.h) and
    // builds it into its own loop.
    bool EmitMacroblock(const MacroblockInParam* in, const MotionVectorsInParam* vectorsIn,
                        MacroblockOutParam* out, const MotionVectorsOutParam* vectorsOut,
                        const CoefficientBlocks& blocks);

private:
    // The fields and blocks of a macroblock of the given type into `sink`; `putBlock(b, intra, tableOne)`
    // puts the codes of block b.
    template <typename Sink, typename Blocks>
    static void PutMacroblock(Sink& sink, const MacroblockInParam* in, const MotionVectorsInParam* vectorsIn,
                              const MacroblockOutParam* out, const MotionVectorsOutParam* vectorsOut,
                              const CoefficientBlocks& blocks, VLCtype type, Blocks putBlock);
};

}  // namespace dvdengine
