/*
 * Turns parsed header, slice and macroblock records back into the bits of an MPEG video stream.
 * Each write method lays its fields out in stream order through `PutBits` into the one shared sink
 * `fBits`, which holds up to 31 bits and stores the rest as whole big-endian words. The base class
 * writes the headers common to both standards, and the two subclasses add slices, macroblocks and,
 * for MPEG-2, extensions. The caller picks a target with `SetBuffer` or `SetCounting` first,
 * writes structures in the order of the stream, and ends with `Flush`, without which the last
 * bytes stay in the accumulator.
 */
#include "dvdengine/requant/CMpegWrt.h"

#include "dvdengine/requant/MacroblockWriting.h"
#include "dvdengine/requant/VlcTables.h"

namespace dvdengine {

// Starts a new output: bits still held, the byte count, the overflow mark and counting mode are
// all dropped, while the cut-off level and the start code list stay.
void CMpegWrt::SetBuffer(uint8_t* out, int64_t capacity)
{
    // With no room the writer still accepts calls, and the first full word marks it as overflowed.
    if (out == nullptr || capacity < 0)
        capacity = 0;
    fBits = BitSink{};
    fBits.out = out;
    fBits.end = out + capacity;
}

void CMpegWrt::SetCounting(int64_t limit)
{
    // The fresh sink has null `out` and `end`, which sends every word down the counting branch of
    // `PutWord`.
    fBits = BitSink{};
    fBits.counting = true;
    fBits.limit = limit < 0 ? 0 : limit;
}

void CMpegWrt::SetCutOffLevel(int level)
{
    fCutOff = level < 1 ? 1 : (level > 63 ? 63 : level);
}

// The reader's own position does not move, as `BitsAt` addresses bits absolutely. A counting sink
// does not look at the data at all.
void CMpegWrt::CopyBits(const CMpegRdr& reader, int64_t first, int64_t count)
{
    if (fBits.counting) {
        // Only the length matters here: with 10 bits pending, 100 more make 110, which is 3 words
        // (12 bytes) counted and 14 bits pending. Once full, the count stays where it passed the
        // limit.
        if (!fBits.overflow)
            fBits.Count(count);
        return;
    }
    for (; count >= 32; first += 32, count -= 32)
        PutBits(reader.BitsAt(first, 32), 32);
    // `BitsAt` takes 1 to 32 bits, so an empty remainder must not reach it. A copy of 70 bits goes
    // as 32, 32 and 6.
    if (count > 0)
        PutBits(reader.BitsAt(first, int(count)), int(count));
}

void CMpegWrt::StuffToByte()
{
    // Bits leave the accumulator in whole words, so the low three bits of `pending` give the
    // position within the current byte. With 13 pending, 3 zeros make it 16; at 29 they complete a
    // word and leave 0.
    if (fBits.pending & 7)
        PutBits(0, 8 - (fBits.pending & 7));
}

void CMpegWrt::Flush()
{
    StuffToByte();
    // The held bytes, at most three after stuffing, count against the limit too, and clearing
    // `pending` keeps the storing loop below from running.
    if (fBits.counting && !fBits.overflow) {
        fBits.Counted(fBits.pending / 8);
        fBits.pending = 0;
    }
    // Goes byte by byte because `PutWord` needs room for four: a 6-byte output fits a 6-byte
    // buffer as one word and two bytes here. The highest pending byte goes first, and the cast
    // cuts off older bits above it.
    for (; fBits.pending > 0; fBits.pending -= 8) {
        if (fBits.overflow || fBits.out == fBits.end) {
            fBits.overflow = true;
            break;
        }
        *fBits.out++ = uint8_t(fBits.accumulator >> (fBits.pending - 8));
        ++fBits.written;
    }
    // After an overflow this discards what did not fit.
    fBits.pending = 0;
}

void CMpegWrt::PutStartCode(uint8_t code)
{
    // Start codes must begin on a byte boundary, so whatever the previous structure left unaligned
    // is padded here, not by that structure.
    StuffToByte();
    // Must come after the stuffing and before the code itself is put. Bytes still in the
    // accumulator belong to the position: 8 written and 16 bits pending give offset 10.
    if (fStartCodes)
        fStartCodes->push_back({fBits.written + fBits.pending / 8, 0});
    PutBits(0x000001, 24);
    PutBits(code, 8);
}

void CMpegWrt::PutMatrix(const uint8_t* matrix)
{
    // The k-th value sent is the one at the k-th zigzag position. Scan table 0 is used even for
    // pictures whose blocks use the alternate scan.
    for (int k = 0; k < 64; ++k)
        PutBits(matrix[ZigZagScan[0][k]], 8);
}

bool CMpegWrt::WriteSequHeader(const SequHdrData* header)
{
    PutStartCode(0xB3);
    PutBits(header->horizontalSize, 12);
    PutBits(header->verticalSize, 12);
    PutBits(header->aspectRatio, 4);
    PutBits(header->frameRateCode, 4);
    PutBits(header->bitRate, 18);
    // A marker bit, here and in the structures below: a fixed 1 that keeps runs of zeros from
    // imitating a start code.
    PutBits(1, 1);
    PutBits(header->vbvBufferSize, 10);
    PutBits(header->constrainedParameters, 1);
    PutBits(header->loadIntraMatrix, 1);
    if (header->loadIntraMatrix)
        PutMatrix(header->intraMatrix);
    PutBits(header->loadNonIntraMatrix, 1);
    if (header->loadNonIntraMatrix)
        PutMatrix(header->nonIntraMatrix);
    // True means only that no word has failed to fit so far. Up to 31 bits may still be held, so
    // the final verdict is `Overflowed` after `Flush`.
    return !Overflowed();
}

bool CMpegWrt::WriteSequEndCode()
{
    PutStartCode(0xB7);
    return !Overflowed();
}

bool CMpegWrt::WriteUserDataStartCode()
{
    PutStartCode(0xB2);
    return !Overflowed();
}

bool CMpegWrt::WriteGopHeader(const GopHdrData* header)
{
    PutStartCode(0xB8);
    PutBits(header->dropFrame, 1);
    PutBits(header->hours, 5);
    PutBits(header->minutes, 6);
    PutBits(1, 1);
    PutBits(header->seconds, 6);
    PutBits(header->pictures, 6);
    PutBits(header->closedGop, 1);
    PutBits(header->brokenLink, 1);
    return !Overflowed();
}

bool CMpegWrt::WritePictureHeader(const PictHdrData* header)
{
    PutStartCode(0x00);
    PutBits(header->temporalReference, 10);
    PutBits(header->codingType, 3);
    PutBits(header->vbvDelay, 16);
    // P pictures carry the forward pair (4 bits) and B pictures both pairs (8 bits); other types
    // carry neither.
    if (header->codingType == kPictureP || header->codingType == kPictureB) {
        PutBits(header->fullPelForward, 1);
        PutBits(header->forwardFCode, 3);
    }
    if (header->codingType == kPictureB) {
        PutBits(header->fullPelBackward, 1);
        PutBits(header->backwardFCode, 3);
    }
    PutBits(0, 1);  // extra information is never written
    return !Overflowed();
}

// ---- MPEG-1: no extensions ---------------------------------------------------------------------

bool CMpg1Wrt::WriteSliceHeader(const SliceHdrData* header)
{
    // The slice's row is itself the start code value, so there is no separate field for it.
    PutStartCode(header->verticalPosition);
    PutBits(header->quantScaleCode, 5);
    // The zero says that no extra slice information follows.
    PutBits(0, 1);
    return !Overflowed();
}

bool CMpg1Wrt::WriteMacroblock(const MacroblockInParam* in, const MotionVectorsInParam* vectorsIn,
                               MacroblockOutParam* out, const MotionVectorsOutParam* vectorsOut,
                               const CoefficientBlocks& blocks)
{
    return EmitMacroblock(in, vectorsIn, out, vectorsOut, blocks);
}

QLV_HOT_CLONES bool CMpg1Wrt::EmitMacroblock(const MacroblockInParam* in,
                                             const MotionVectorsInParam* vectorsIn,
                                             const MacroblockOutParam* out,
                                             const MotionVectorsOutParam* vectorsOut,
                                             const CoefficientBlocks& blocks)
{
    const PictCodingType pictureType = PictCodingType(in->pictureCodingType);
    VLCtype type;
    // Checked before anything is put, so a type without a code leaves the output untouched.
    if (!EncodeMacroblockType(out->type, pictureType, &type))
        return false;
    PutAddressIncrement(out->addressIncrement);
    PutBits(uint32_t(type.value), type.length);
    const uint32_t flags = out->type;
    if (flags & kMbQuant)
        PutBits(out->quantScaleCodeOut, 5);
    for (int s = 0; s < 2; ++s) {
        // `s` is the direction, forward before backward, and `t` the component, horizontal before
        // vertical.
        if (!(flags & (s == 0 ? kMbForward : kMbBackward)))
            continue;
        // MPEG-1 has one f code per direction, so both components use entry 0.
        for (int t = 0; t < 2; ++t)
            PutMotionComponent(vectorsIn->fCode[s][0], vectorsOut->motionCode[0][s][t],
                               vectorsOut->motionResidual[0][s][t]);
    }
    const bool intra = flags & kMbIntra;
    // Without this flag no pattern is sent, yet `codedBlockPattern` still drives the block loop
    // below, so the record must hold the implied pattern, as for intra macroblocks.
    if (flags & kMbPattern) {
        const vlc::EncodeEntry& entry = vlc::EncCbp[out->codedBlockPattern & 63];
        PutBits(entry.code, entry.length);
    }
    for (uint32_t left = out->codedBlockPattern & 0x3F; left != 0;) {
        const int b = TakeFirstBlock(left, 6);
        if (intra)
            PutIntraDc(b, out, blocks);
        // Blocks of D pictures hold nothing but their DC value.
        if (pictureType != kPictureD)
            PutCoefficients(b, intra, false, true, out, blocks);
    }
    // The end-of-macroblock bit, which only D pictures have.
    if (pictureType == kPictureD)
        PutBits(1, 1);
    return !Overflowed();
}

// ---- MPEG-2 ------------------------------------------------------------------------------------

namespace {

// The 4-bit identifiers that follow start code B5 and tell a decoder which layout comes next; the
// MPEG-2 standard fixes the values.
enum ExtensionId : uint8_t {
    kSequenceExtension = 1,
    kSequenceDisplayExtension = 2,
    kQuantMatrixExtension = 3,
    kCopyrightExtension = 4,
    kSequenceScalableExtension = 5,
    kPictureDisplayExtension = 7,
    kPictureCodingExtension = 8,
    kPictureSpatialScalableExtension = 9,
    kPictureTemporalScalableExtension = 10,
};

}  // namespace

// Expands to two statements, so it cannot serve as the body of an `if` without braces.
#define QLV_EXTENSION_START(id)                                                                              \
    PutStartCode(0xB5);                                                                                      \
    PutBits(id, 4)

// The size, bit rate and buffer extensions are the high bits of sequence header fields, and the
// records must already hold them split: a width of 4100 is 1 here and 4 in the header's 12 bits.
bool CMpg2Wrt::WriteSequHeaderExt(const SequExtData* ext)
{
    QLV_EXTENSION_START(kSequenceExtension);
    PutBits(ext->profileAndLevel, 8);
    PutBits(ext->progressiveSequence, 1);
    PutBits(ext->chromaFormat, 2);
    PutBits(ext->horizontalSizeExt, 2);
    PutBits(ext->verticalSizeExt, 2);
    PutBits(ext->bitRateExt, 12);
    PutBits(1, 1);
    PutBits(ext->vbvBufferSizeExt, 8);
    PutBits(ext->lowDelay, 1);
    PutBits(ext->frameRateExtN, 2);
    PutBits(ext->frameRateExtD, 5);
    return !Overflowed();
}

bool CMpg2Wrt::WriteSequDisplExt(const SequDisplExtData* ext)
{
    QLV_EXTENSION_START(kSequenceDisplayExtension);
    PutBits(ext->videoFormat, 3);
    PutBits(ext->colourDescription, 1);
    if (ext->colourDescription) {
        PutBits(ext->colourPrimaries, 8);
        PutBits(ext->transferCharacteristics, 8);
        PutBits(ext->matrixCoefficients, 8);
    }
    PutBits(ext->displayHorizontalSize, 14);
    PutBits(1, 1);
    PutBits(ext->displayVerticalSize, 14);
    return !Overflowed();
}

bool CMpg2Wrt::WriteSequScaleExt(const SequScaleExtData* ext)
{
    QLV_EXTENSION_START(kSequenceScalableExtension);
    PutBits(ext->scalableMode, 2);
    PutBits(ext->layerId, 4);
    // Mode 1 is spatial and mode 3 temporal scalability; the other modes end after the layer
    // identifier.
    if (ext->scalableMode == 1) {
        PutBits(ext->lowerLayerHorizontalSize, 14);
        PutBits(1, 1);
        PutBits(ext->lowerLayerVerticalSize, 14);
        PutBits(ext->horizontalSubsamplingM, 5);
        PutBits(ext->horizontalSubsamplingN, 5);
        PutBits(ext->verticalSubsamplingM, 5);
        PutBits(ext->verticalSubsamplingN, 5);
    } else if (ext->scalableMode == 3) {
        PutBits(ext->pictureMuxEnable, 1);
        if (ext->pictureMuxEnable)
            PutBits(ext->muxToProgressive, 1);
        PutBits(ext->pictureMuxOrder, 3);
        PutBits(ext->pictureMuxFactor, 3);
    }
    return !Overflowed();
}

bool CMpg2Wrt::WritePictCodingExt(const PictCodingExtData* ext)
{
    QLV_EXTENSION_START(kPictureCodingExtension);
    // The order is forward horizontal, forward vertical, backward horizontal, backward vertical.
    for (const auto& direction : ext->fCode)
        for (uint8_t fCode : direction)
            PutBits(fCode, 4);
    PutBits(ext->intraDcPrecision, 2);
    PutBits(ext->pictureStructure, 2);
    PutBits(ext->topFieldFirst, 1);
    PutBits(ext->framePredFrameDct, 1);
    PutBits(ext->concealmentMotionVectors, 1);
    PutBits(ext->qScaleType, 1);
    PutBits(ext->intraVlcFormat, 1);
    PutBits(ext->alternateScan, 1);
    PutBits(ext->repeatFirstField, 1);
    PutBits(ext->chroma420Type, 1);
    PutBits(ext->progressiveFrame, 1);
    PutBits(ext->compositeDisplay, 1);
    if (ext->compositeDisplay) {
        PutBits(ext->vAxis, 1);
        PutBits(ext->fieldSequence, 3);
        PutBits(ext->subCarrier, 1);
        PutBits(ext->burstAmplitude, 7);
        PutBits(ext->subCarrierPhase, 8);
    }
    return !Overflowed();
}

// `count` is not stored in the stream: a decoder derives it from the sequence and picture flags,
// so it must agree with those. More than three offsets are cut to three.
bool CMpg2Wrt::WritePictureDisplExt(uint32_t count, const PictDisplExtData* ext)
{
    QLV_EXTENSION_START(kPictureDisplayExtension);
    for (uint32_t i = 0; i < count && i < 3; ++i) {
        // A negative offset goes out in two's complement: -2 becomes FFFE.
        PutBits(uint16_t(ext->horizontalOffset[i]), 16);
        PutBits(1, 1);
        PutBits(uint16_t(ext->verticalOffset[i]), 16);
        PutBits(1, 1);
    }
    return !Overflowed();
}

bool CMpg2Wrt::WritePictTempScaleExt(const PictTempScaleExtData* ext)
{
    QLV_EXTENSION_START(kPictureTemporalScalableExtension);
    PutBits(ext->referenceSelectCode, 2);
    PutBits(ext->forwardTemporalReference, 10);
    PutBits(1, 1);
    PutBits(ext->backwardTemporalReference, 10);
    return !Overflowed();
}

bool CMpg2Wrt::WritePictSpatScaleExt(const PictSpatScaleExtData* ext)
{
    QLV_EXTENSION_START(kPictureSpatialScalableExtension);
    PutBits(ext->lowerLayerTemporalReference, 10);
    PutBits(1, 1);
    PutBits(ext->lowerLayerHorizontalOffset, 15);
    PutBits(1, 1);
    PutBits(ext->lowerLayerVerticalOffset, 15);
    PutBits(ext->spatialTemporalWeightCodeTableIndex, 2);
    PutBits(ext->lowerLayerProgressiveFrame, 1);
    PutBits(ext->lowerLayerDeinterlacedFieldSelect, 1);
    return !Overflowed();
}

bool CMpg2Wrt::WriteCopyrightExt(const CopyrightExtData* ext)
{
    QLV_EXTENSION_START(kCopyrightExtension);
    PutBits(ext->copyrightFlag, 1);
    PutBits(ext->copyrightIdentifier, 8);
    PutBits(ext->originalOrCopy, 1);
    // Seven reserved bits, sent as zeros.
    PutBits(0, 7);
    PutBits(1, 1);
    PutBits(ext->copyrightNumber1, 20);
    PutBits(1, 1);
    PutBits(ext->copyrightNumber2, 22);
    PutBits(1, 1);
    PutBits(ext->copyrightNumber3, 22);
    return !Overflowed();
}

bool CMpg2Wrt::WriteQuantMtrExt(const QuantMtrExtData* ext)
{
    QLV_EXTENSION_START(kQuantMatrixExtension);
    const uint32_t loads[] = {ext->loadIntra, ext->loadNonIntra, ext->loadChromaIntra,
                              ext->loadChromaNonIntra};
    const uint8_t* matrices[] = {ext->intra, ext->nonIntra, ext->chromaIntra, ext->chromaNonIntra};
    for (int i = 0; i < 4; ++i) {
        // Any nonzero flag is sent as 1. Masked to one bit, a 2 would announce no matrix while 64
        // bytes of it followed.
        PutBits(loads[i] ? 1 : 0, 1);
        if (loads[i])
            PutMatrix(matrices[i]);
    }
    return !Overflowed();
}

#undef QLV_EXTENSION_START

bool CMpg2Wrt::WriteSliceHeader(const SliceHdrData* header)
{
    PutStartCode(header->verticalPosition);
    PutBits(header->quantScaleCode, 5);
    // When the flag is 0, this same bit ends the header, which then has 6 bits after its start
    // code instead of 15.
    PutBits(header->intraSliceFlag ? 1 : 0, 1);
    if (header->intraSliceFlag) {
        PutBits(header->intraSlice, 1);
        PutBits(0, 7);
        PutBits(0, 1);
    }
    return !Overflowed();
}

namespace {

// A virtual function cannot be built in two processor forms: it calls one that is.
QLV_HOT_CLONES bool WriteMpeg2Macroblock(CMpg2Wrt& writer, const MacroblockInParam* in,
                                         const MotionVectorsInParam* vectorsIn, MacroblockOutParam* out,
                                         const MotionVectorsOutParam* vectorsOut,
                                         const CoefficientBlocks& blocks)
{
    // Flattening builds this call into each processor form, so the macroblock code inside gets
    // that form's instructions.
    return writer.EmitMacroblock(in, vectorsIn, out, vectorsOut, blocks);
}

}  // namespace

bool CMpg2Wrt::WriteMacroblock(const MacroblockInParam* in, const MotionVectorsInParam* vectorsIn,
                               MacroblockOutParam* out, const MotionVectorsOutParam* vectorsOut,
                               const CoefficientBlocks& blocks)
{
    return WriteMpeg2Macroblock(*this, in, vectorsIn, out, vectorsOut, blocks);
}

}  // namespace dvdengine
