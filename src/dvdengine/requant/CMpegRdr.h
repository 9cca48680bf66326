#pragma once

#include "dvdengine/requant/MpegRecords.h"

#include <cstdint>
#include <cstring>

namespace dvdengine {

// The hottest functions of the re-quantiser are built twice, for the processors of the last decade
// (variable shifts without flags, byte-swapping loads) and for any x86-64, and the loader picks one.
// The thread sanitizer's runtime is not up yet when the loader runs the picker, so its build takes one.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define QLV_HOT_CLONES __attribute__((target_clones("arch=x86-64-v3", "default"), flatten))
#else
#define QLV_HOT_CLONES
#endif

// The next bits of the data, at the top of a 64-bit window. It is a plain value so that the hottest
// loop can keep a copy in registers: levels stored through a pointer could otherwise alias its fields.
struct BitWindow {
    uint64_t window = 0;  // the next bits of the stream at the top
    int validBits = 0;
    const uint8_t* next = nullptr;
    const uint8_t* end = nullptr;
    const uint8_t* start = nullptr;
    int64_t zeroBytes = 0;  // loaded past the end

    // Counted from what was loaded, so that a skip need not count.
    int64_t Consumed() const { return (next - start + zeroBytes) * 8 - validBits; }

    uint32_t Show(int count) const { return uint32_t(window >> (64 - count)); }
    uint32_t Get(int count)
    {
        const uint32_t value = Show(count);
        Skip(count);
        return value;
    }
    void Skip(int count)
    {
        window <<= count;
        validBits -= count;
        if (validBits <= 32)
            Refill();
    }
    void Refill()
    {
        // Whole bytes go in below the valid bits; the part of a byte that does not fit is loaded again
        // next time, at the same place.
        if (end - next >= 8) {
            uint64_t bytes8 = 0;
            std::memcpy(&bytes8, next, 8);
            bytes8 = __builtin_bswap64(bytes8);
            const int bytes = (64 - validBits) >> 3;
            window |= bytes8 >> validBits;
            next += bytes;
            validBits += bytes * 8;
            return;
        }
        RefillAtTheEnd();
    }
    // Refills to at least 56 valid bits without a branch; at least 8 bytes must remain to be read, and
    // fewer than 64 bits be valid.
    // What it loads is what `Refill` would, so the two may be mixed.
    void RefillUnchecked()
    {
        uint64_t bytes8 = 0;
        std::memcpy(&bytes8, next, 8);
        window |= __builtin_bswap64(bytes8) >> validBits;
        next += (63 - validBits) >> 3;
        validBits |= 56;
    }
    // Consumes bits without refilling: the caller refills before the valid bits run out.
    void Drop(int count)
    {
        window <<= count;
        validBits -= count;
    }
    // Past the end of the data the window fills with zeros.
    void RefillAtTheEnd()
    {
        while (validBits <= 56) {
            uint64_t byte = 0;
            if (next < end)
                byte = *next++;
            else
                ++zeroBytes;
            window |= byte << (56 - validBits);
            validBits += 8;
        }
    }
};

// Reads an MPEG-1 or MPEG-2 video elementary stream held in memory, one syntax structure at a time, down
// to the quantised levels of every block. It never reconstructs pixels: the writer re-emits what it read.
//
// The reader is bounded by the buffer it is given: past the end it sees zero bits, which end every slice
// and fail every macroblock, and `Overrun` tells that a structure ran past the data. It allocates
// nothing, throws nothing, and never writes to the buffer. A read operation answers false on any invalid
// code or forbidden value; the position inside the structure is then undefined and the caller re-aligns
// and looks for the next start code.
class CMpegRdr {
public:
    CMpegRdr() = default;
    CMpegRdr(const CMpegRdr&) = delete;
    CMpegRdr& operator=(const CMpegRdr&) = delete;
    virtual ~CMpegRdr() = default;

    void SetBuffer(const uint8_t* data, int64_t length);
    // Fewer than 32 bits of the data remain unread.
    bool IsReadBufferLow() const { return fTotalBits - fBits.Consumed() < 32; }
    // More bits have been consumed than the data holds.
    bool Overrun() const { return fBits.Consumed() > fTotalBits; }
    int64_t ConsumedBits() const { return fBits.Consumed(); }
    // `count` (1 to 32) bits of the data from bit `first` on, wherever the reader stands; bits past the
    // end are zeros.
    uint32_t BitsAt(int64_t first, int count) const;
    void AlignToByte();
    // Moves the reader to bit `bit` of the data, as reading up to it would have left it.
    void SeekToBit(int64_t bit);

    // The next `count` bits (1 to 32) without consuming them.
    uint32_t ShowBits(int count) const { return fBits.Show(count); }
    uint32_t GetBits(int count) { return fBits.Get(count); }
    void SkipBits(int count) { fBits.Skip(count); }

    // Defined in MacroblockReading.h.
    static bool DecodeMacroblockType(uint32_t sixBits, PictCodingType type, VLCtype* out);

    // The bodies of the headers whose start code the caller has consumed.
    bool GetSequHeader(SequHdrData* header);
    bool GetGopHeader(GopHdrData* header);
    bool GetPictureHeader(PictHdrData* header);

    // Extensions, read after their 4-bit identifier.
    virtual bool GetSequHeaderExt(SequExtData* ext) = 0;
    virtual bool GetSequDisplExt(SequDisplExtData* ext) = 0;
    virtual bool GetSequScaleExt(SequScaleExtData* ext) = 0;
    virtual bool GetPictCodingExt(PictCodingExtData* ext) = 0;
    virtual bool GetPictureDisplExt(uint32_t count, PictDisplExtData* ext) = 0;
    virtual bool GetPictTempScaleExt(PictTempScaleExtData* ext) = 0;
    virtual bool GetPictSpatScaleExt(PictSpatScaleExtData* ext) = 0;
    virtual bool GetCopyrightExt(CopyrightExtData* ext) = 0;
    virtual bool GetQuantMtrExt(QuantMtrExtData* ext) = 0;
    virtual bool GetSliceHeader(SliceHdrData* header) = 0;
    // One macroblock with its blocks. The caller clears the blocks it passes.
    virtual bool GetMacroblock(const MacroblockInParam* in, MotionVectorsInParam* vectorsIn,
                               MacroblockOutParam* out, MotionVectorsOutParam* vectorsOut,
                               CoefficientBlocks& blocks) = 0;
    virtual uint8_t GetIntraDcMult(uint8_t intraDcPrecision) const = 0;

protected:
    // The functions that read a macroblock are defined in MacroblockReading.h. They read from a copy of
    // the window that the caller puts back.
    BitWindow& Window() { return fBits; }
    //
    // A matrix of 64 values in scan order; false on a zero value.
    bool ReadMatrix(uint8_t* matrix);
    // Extra information bytes after extra bits of 1.
    uint32_t SkipExtraInformation();
    // The address increment, escapes included; false on an invalid code.
    static bool ReadAddressIncrement(BitWindow& bits, uint32_t* increment, bool skipStuffing);
    // One motion code and its residual; false on an invalid code.
    static bool ReadMotionComponent(BitWindow& bits, uint8_t fCode, int32_t* code, uint32_t* residual);
    // The coefficients after the DC (intra) or from the first (non-intra) of one block.
    static bool ReadCoefficients(BitWindow& bits, int block, bool intra, bool tableOne, bool mpeg1,
                                 MacroblockOutParam* out, CoefficientBlocks& blocks);
    // What a macroblock record holds before it is read: all zero.
    static void ClearMacroblock(MacroblockOutParam& out, MotionVectorsOutParam& vectors);
    // The quantiser scale code of a macroblock that has one; false on code 0.
    static bool ReadQuantiserCode(BitWindow& bits, uint32_t flags, MacroblockOutParam* out);
    // The coded block pattern, or the one implied by the type.
    static bool ReadPattern(BitWindow& bits, uint32_t flags, MacroblockOutParam* out);
    template <typename Record>
    static bool Cleared(Record* record)
    {
        *record = Record{};
        return true;
    }
    static bool ReadIntraDc(BitWindow& bits, int block, bool luminance, int maxSize, MacroblockOutParam* out,
                            CoefficientBlocks& blocks);

private:
    BitWindow fBits;
    int64_t fTotalBits = 0;
};

class CMpg1Rdr final : public CMpegRdr {
public:
    // MPEG-1 has no extensions: they clear their record and consume nothing.
    bool GetSequHeaderExt(SequExtData* ext) override { return Cleared(ext); }
    bool GetSequDisplExt(SequDisplExtData* ext) override { return Cleared(ext); }
    bool GetSequScaleExt(SequScaleExtData* ext) override { return Cleared(ext); }
    bool GetPictCodingExt(PictCodingExtData* ext) override { return Cleared(ext); }
    bool GetPictureDisplExt(uint32_t, PictDisplExtData* ext) override { return Cleared(ext); }
    bool GetPictTempScaleExt(PictTempScaleExtData* ext) override { return Cleared(ext); }
    bool GetPictSpatScaleExt(PictSpatScaleExtData* ext) override { return Cleared(ext); }
    bool GetCopyrightExt(CopyrightExtData* ext) override { return Cleared(ext); }
    bool GetQuantMtrExt(QuantMtrExtData* ext) override { return Cleared(ext); }
    bool GetSliceHeader(SliceHdrData* header) override;
    bool GetMacroblock(const MacroblockInParam* in, MotionVectorsInParam* vectorsIn, MacroblockOutParam* out,
                       MotionVectorsOutParam* vectorsOut, CoefficientBlocks& blocks) override;
    uint8_t GetIntraDcMult(uint8_t) const override { return 8; }

private:
    static bool ReadMacroblock(BitWindow& bits, const MacroblockInParam* in, MotionVectorsInParam* vectorsIn,
                               MacroblockOutParam* out, MotionVectorsOutParam* vectorsOut,
                               CoefficientBlocks& blocks);
};

class CMpg2Rdr final : public CMpegRdr {
public:
    bool GetSequHeaderExt(SequExtData* ext) override;
    bool GetSequDisplExt(SequDisplExtData* ext) override;
    bool GetSequScaleExt(SequScaleExtData* ext) override;
    bool GetPictCodingExt(PictCodingExtData* ext) override;
    bool GetPictureDisplExt(uint32_t count, PictDisplExtData* ext) override;
    bool GetPictTempScaleExt(PictTempScaleExtData* ext) override;
    bool GetPictSpatScaleExt(PictSpatScaleExtData* ext) override;
    bool GetCopyrightExt(CopyrightExtData* ext) override;
    bool GetQuantMtrExt(QuantMtrExtData* ext) override;
    bool GetSliceHeader(SliceHdrData* header) override;
    bool GetMacroblock(const MacroblockInParam* in, MotionVectorsInParam* vectorsIn, MacroblockOutParam* out,
                       MotionVectorsOutParam* vectorsOut, CoefficientBlocks& blocks) override;
    // What `GetMacroblock` does, for a caller that includes its definition (MacroblockReading.h) and
    // builds it into its own loop.
    bool ReadMacroblock(const MacroblockInParam* in, MotionVectorsInParam* vectorsIn, MacroblockOutParam* out,
                        MotionVectorsOutParam* vectorsOut, CoefficientBlocks& blocks);

private:
    static bool ReadMacroblock(BitWindow& bits, const MacroblockInParam* in, MotionVectorsInParam* vectorsIn,
                               MacroblockOutParam* out, MotionVectorsOutParam* vectorsOut,
                               CoefficientBlocks& blocks);
    uint8_t GetIntraDcMult(uint8_t intraDcPrecision) const override
    {
        return uint8_t(8 >> (intraDcPrecision & 3));
    }
};

}  // namespace dvdengine
