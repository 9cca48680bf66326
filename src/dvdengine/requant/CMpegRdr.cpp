/*
 * Reads the headers, extensions and macroblocks of MPEG-1 and MPEG-2 video from a memory buffer,
 * bit by bit. CMpegRdr keeps the bit window and reads the headers both standards share, while
 * CMpg1Rdr and CMpg2Rdr add their own slice headers and macroblocks, the latter also the MPEG-2
 * extensions. After SetBuffer, each call takes its fields in stream order from the current
 * position, so the caller must already stand behind the start code and, for an extension, its
 * identifier. The header methods clear their result first, so a field absent from the stream stays
 * zero. A false result can leave the output partly filled and the position inside the element.
 */
#include "dvdengine/requant/CMpegRdr.h"

#include "dvdengine/requant/MacroblockReading.h"
#include "dvdengine/requant/VlcTables.h"

namespace dvdengine {

// Keeps pointers into the caller's bytes without copying them, so the buffer must outlive the
// reading.
void CMpegRdr::SetBuffer(const uint8_t* data, int64_t length)
{
    // A null pointer or a negative length becomes an empty buffer, which keeps the end pointer
    // from lying before the start.
    if (data == nullptr || length < 0)
        length = 0;
    fBits = BitWindow{};
    fBits.next = fBits.start = data;
    fBits.end = data + length;
    fTotalBits = length * 8;
    fBits.Refill();
}

// Moves to an absolute bit position by refilling from the containing byte and dropping the bits
// before the target. Bit 19, for example, loads from byte 2 and skips 3 bits. Negative positions
// go to the start.
void CMpegRdr::SeekToBit(int64_t bit)
{
    const int64_t length = fBits.end - fBits.start;
    const int64_t byte = bit < 0 ? 0 : bit / 8;
    // The old window has to be emptied before the refill, or its leftover bits would be read ahead
    // of those at the new position.
    fBits.window = 0;
    fBits.validBits = 0;
    fBits.next = fBits.start + (byte < length ? byte : length);
    // A target beyond the data is kept as a count of virtual zero bytes: with 10 bytes, bit 100
    // gives next at the end, 2 zero bytes and a skip of 4 bits.
    fBits.zeroBytes = byte < length ? 0 : byte - length;
    fBits.Refill();
    if (bit > 0)
        fBits.Skip(int(bit % 8));
}

// Looks at count bits from an absolute position without moving the reader. count must lie between
// 1 and 32: 0 would shift by 64, which is undefined, and more would not fit the result.
uint32_t CMpegRdr::BitsAt(int64_t first, int count) const
{
    const int64_t size = fBits.end - fBits.start;
    // The arithmetic shift rounds down, so it matches the mask used below for negative positions
    // too: -3 gives byte -1 and offset 5.
    const int64_t byte = first >> 3;
    uint64_t bits = 0;
    if (byte >= 0 && byte + 8 <= size) {
        std::memcpy(&bits, fBits.start + byte, 8);
        // The stream has its most significant bit first, so the eight bytes loaded on a
        // little-endian machine are reversed.
        bits = __builtin_bswap64(bits);
    } else {
        // Near either edge the bytes are gathered singly, with zero standing for those outside the
        // buffer, so no memory beyond it is touched.
        for (int64_t k = 0; k < 8; ++k)
            bits = bits << 8 | (byte + k >= 0 && byte + k < size ? fBits.start[byte + k] : 0);
    }
    // The left shift drops the bits before the position, the right shift those after the field.
    // For first 13 and count 4, byte 1 is loaded, 5 bits fall away and bits 13 to 16 remain.
    return uint32_t((bits << (first & 7)) >> (64 - count));
}

void CMpegRdr::AlignToByte()
{
    // After 13 consumed bits partial is 5 and 3 are skipped; an aligned position does not move.
    const int partial = int(fBits.Consumed() & 7);
    if (partial != 0)
        SkipBits(8 - partial);
}

bool CMpegRdr::ReadMatrix(uint8_t* matrix)
{
    for (int k = 0; k < 64; ++k) {
        const uint32_t value = GetBits(8);
        // Zero is not a legal matrix entry. As bits past the end read as zero, a matrix cut short
        // also fails here.
        if (value == 0)
            return false;
        // The entries arrive in zigzag order, and the scan table gives the place of each in the
        // matrix.
        matrix[ZigZagScan[0][k]] = uint8_t(value);
    }
    return true;
}

uint32_t CMpegRdr::SkipExtraInformation()
{
    // Past the end of the data the bits are zero, which ends the loop.
    while (GetBits(1))
        SkipBits(8);
    // The loop has consumed the closing 0 flag as well, and that flag is the value handed back.
    return 0;
}

bool CMpegRdr::GetSequHeader(SequHdrData* header)
{
    *header = SequHdrData{};
    header->horizontalSize = uint16_t(GetBits(12));
    header->verticalSize = uint16_t(GetBits(12));
    header->aspectRatio = uint8_t(GetBits(4));
    header->frameRateCode = uint8_t(GetBits(4));
    header->bitRate = GetBits(18);
    // Marker bit, passed over without a check of its value.
    SkipBits(1);
    header->vbvBufferSize = GetBits(10);
    header->constrainedParameters = GetBits(1);
    header->loadIntraMatrix = GetBits(1);
    // The matrix follows its flag directly, so it must be read before the next flag is fetched.
    if (header->loadIntraMatrix && !ReadMatrix(header->intraMatrix))
        return false;
    header->loadNonIntraMatrix = GetBits(1);
    if (header->loadNonIntraMatrix && !ReadMatrix(header->nonIntraMatrix))
        return false;
    return !Overrun();
}

bool CMpegRdr::GetGopHeader(GopHdrData* header)
{
    *header = GopHdrData{};
    header->dropFrame = GetBits(1);
    header->hours = uint8_t(GetBits(5));
    header->minutes = uint8_t(GetBits(6));
    SkipBits(1);
    header->seconds = uint8_t(GetBits(6));
    header->pictures = uint8_t(GetBits(6));
    header->closedGop = GetBits(1);
    header->brokenLink = GetBits(1);
    return true;
}

bool CMpegRdr::GetPictureHeader(PictHdrData* header)
{
    *header = PictHdrData{};
    header->temporalReference = uint16_t(GetBits(10));
    header->codingType = GetBits(3);
    header->vbvDelay = uint16_t(GetBits(16));
    // Only P and B pictures carry the forward vector fields, and only B pictures the backward
    // ones; reading them for other types would shift everything behind them.
    if (header->codingType == kPictureP || header->codingType == kPictureB) {
        header->fullPelForward = GetBits(1);
        header->forwardFCode = uint8_t(GetBits(3));
    }
    if (header->codingType == kPictureB) {
        header->fullPelBackward = GetBits(1);
        header->backwardFCode = uint8_t(GetBits(3));
    }
    header->extraBit = SkipExtraInformation();
    return true;
}

// ---- MPEG-1 ------------------------------------------------------------------------------------

bool CMpg1Rdr::GetSliceHeader(SliceHdrData* header)
{
    *header = SliceHdrData{};
    header->quantScaleCode = uint8_t(GetBits(5));
    header->extraBit = SkipExtraInformation();
    // A quantiser scale code of 0 is forbidden, so such a slice is refused.
    return header->quantScaleCode != 0;
}

bool CMpg1Rdr::GetMacroblock(const MacroblockInParam* in, MotionVectorsInParam* vectorsIn,
                             MacroblockOutParam* out, MotionVectorsOutParam* vectorsOut,
                             CoefficientBlocks& blocks)
{
    // Decoding works on a local copy of the window. It is stored back even after a failure, and
    // before Overrun() is asked, so that the check sees the bits this macroblock used.
    BitWindow bits = Window();
    const bool read = ReadMacroblock(bits, in, vectorsIn, out, vectorsOut, blocks);
    Window() = bits;
    return read && !Overrun();
}

QLV_HOT_CLONES bool CMpg1Rdr::ReadMacroblock(BitWindow& bits, const MacroblockInParam* in,
                                             MotionVectorsInParam* vectorsIn, MacroblockOutParam* out,
                                             MotionVectorsOutParam* vectorsOut, CoefficientBlocks& blocks)
{
    ClearMacroblock(*out, *vectorsOut);
    // MPEG-1 has only 4:2:0 video: four luminance and two chrominance blocks.
    if (in->blockCount != 6 || !ReadAddressIncrement(bits, &out->addressIncrement, true))
        return false;
    VLCtype type;
    const PictCodingType pictureType = PictCodingType(in->pictureCodingType);
    // No macroblock type code is longer than 6 bits, so 6 are shown, and then only the real length
    // of the matched code is skipped.
    if (!DecodeMacroblockType(bits.Show(6), pictureType, &type))
        return false;
    bits.Skip(type.length);
    const uint32_t flags = uint32_t(type.value);
    out->type = flags;
    if (!ReadQuantiserCode(bits, flags, out))
        return false;
    // MPEG-1 has one frame vector for each direction, without field or dual prime prediction, so
    // these inputs are overwritten with fixed values.
    vectorsIn->vectorCount = 1;
    vectorsIn->fieldFormat = 0;
    vectorsIn->dualPrime = 0;
    for (int s = 0; s < 2; ++s) {
        if (!(flags & (s == 0 ? kMbForward : kMbBackward)))
            continue;
        // The MPEG-1 picture header stores this code in 3 bits, so 7 is the largest possible
        // value. One code serves both the horizontal and the vertical component.
        if (vectorsIn->fCode[s][0] > 7)
            return false;
        for (int t = 0; t < 2; ++t)
            if (!ReadMotionComponent(bits, vectorsIn->fCode[s][0], &vectorsOut->motionCode[0][s][t],
                                     &vectorsOut->motionResidual[0][s][t]))
                return false;
    }
    if (!ReadPattern(bits, flags, out))
        return false;
    const bool intra = flags & kMbIntra;
    // Each turn takes one coded block out of the pattern, so a pattern of 0 reads no blocks.
    for (uint32_t left = out->codedBlockPattern & 0x3F; left != 0;) {
        const int b = TakeFirstBlock(left, 6);
        // Blocks 0 to 3 are luminance, 4 and 5 chrominance. In an intra block the DC stands before
        // the other coefficients and has to be read first.
        if (intra && !ReadIntraDc(bits, b, b < 4, 8, out, blocks))
            return false;
        // D pictures carry the DC alone, without end of block.
        if (pictureType != kPictureD && !ReadCoefficients(bits, b, intra, false, true, out, blocks))
            return false;
    }
    // A macroblock of a D picture closes with a single bit that must be 1.
    if (pictureType == kPictureD && bits.Get(1) != 1)
        return false;
    return true;
}

// ---- MPEG-2 ------------------------------------------------------------------------------------

bool CMpg2Rdr::GetSequHeaderExt(SequExtData* ext)
{
    *ext = SequExtData{};
    ext->profileAndLevel = uint8_t(GetBits(8));
    ext->progressiveSequence = GetBits(1);
    ext->chromaFormat = uint8_t(GetBits(2));
    // These are the bits above the 12-bit sizes of the sequence header, left for the caller to
    // join: an extension of 1 with a size of 904 means 4096 + 904 = 5000.
    ext->horizontalSizeExt = uint8_t(GetBits(2));
    ext->verticalSizeExt = uint8_t(GetBits(2));
    ext->bitRateExt = uint16_t(GetBits(12));
    SkipBits(1);
    ext->vbvBufferSizeExt = uint8_t(GetBits(8));
    ext->lowDelay = GetBits(1);
    ext->frameRateExtN = uint8_t(GetBits(2));
    ext->frameRateExtD = uint8_t(GetBits(5));
    return true;
}

bool CMpg2Rdr::GetSequDisplExt(SequDisplExtData* ext)
{
    *ext = SequDisplExtData{};
    ext->videoFormat = uint8_t(GetBits(3));
    ext->colourDescription = GetBits(1);
    if (ext->colourDescription) {
        ext->colourPrimaries = uint8_t(GetBits(8));
        ext->transferCharacteristics = uint8_t(GetBits(8));
        ext->matrixCoefficients = uint8_t(GetBits(8));
    }
    ext->displayHorizontalSize = uint16_t(GetBits(14));
    SkipBits(1);
    ext->displayVerticalSize = uint16_t(GetBits(14));
    return true;
}

bool CMpg2Rdr::GetSequScaleExt(SequScaleExtData* ext)
{
    *ext = SequScaleExtData{};
    ext->scalableMode = GetBits(2);
    ext->layerId = uint8_t(GetBits(4));
    // Mode 1 is spatial and mode 3 temporal scalability; the other two modes have no further
    // fields here.
    if (ext->scalableMode == 1) {
        ext->lowerLayerHorizontalSize = uint16_t(GetBits(14));
        SkipBits(1);
        ext->lowerLayerVerticalSize = uint16_t(GetBits(14));
        ext->horizontalSubsamplingM = uint8_t(GetBits(5));
        ext->horizontalSubsamplingN = uint8_t(GetBits(5));
        ext->verticalSubsamplingM = uint8_t(GetBits(5));
        ext->verticalSubsamplingN = uint8_t(GetBits(5));
    } else if (ext->scalableMode == 3) {
        ext->pictureMuxEnable = GetBits(1);
        if (ext->pictureMuxEnable)
            ext->muxToProgressive = GetBits(1);
        ext->pictureMuxOrder = uint8_t(GetBits(3));
        ext->pictureMuxFactor = uint8_t(GetBits(3));
    }
    return true;
}

bool CMpg2Rdr::GetPictCodingExt(PictCodingExtData* ext)
{
    *ext = PictCodingExtData{};
    // Forward codes come before backward ones, and horizontal before vertical within each
    // direction.
    for (auto& direction : ext->fCode)
        for (uint8_t& fCode : direction)
            fCode = uint8_t(GetBits(4));
    ext->intraDcPrecision = uint8_t(GetBits(2));
    ext->pictureStructure = GetBits(2);
    ext->topFieldFirst = GetBits(1);
    ext->framePredFrameDct = GetBits(1);
    ext->concealmentMotionVectors = GetBits(1);
    ext->qScaleType = GetBits(1);
    ext->intraVlcFormat = GetBits(1);
    ext->alternateScan = GetBits(1);
    ext->repeatFirstField = GetBits(1);
    ext->chroma420Type = GetBits(1);
    ext->progressiveFrame = GetBits(1);
    ext->compositeDisplay = GetBits(1);
    if (ext->compositeDisplay) {
        ext->vAxis = uint8_t(GetBits(1));
        ext->fieldSequence = uint8_t(GetBits(3));
        ext->subCarrier = GetBits(1);
        ext->burstAmplitude = uint8_t(GetBits(7));
        ext->subCarrierPhase = uint8_t(GetBits(8));
    }
    // Structure 0 is reserved; 1 and 2 are the single fields and 3 is a whole frame.
    return ext->pictureStructure != 0;
}

bool CMpg2Rdr::GetPictureDisplExt(uint32_t count, PictDisplExtData* ext)
{
    *ext = PictDisplExtData{};
    // The number of offsets is not in the extension itself, so the caller supplies it. More than
    // three is refused before any bit is read.
    if (count > 3)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        // The cast makes the 16 bits signed: 0xFFF0 becomes -16. A marker bit follows each offset.
        ext->horizontalOffset[i] = int16_t(GetBits(16));
        SkipBits(1);
        ext->verticalOffset[i] = int16_t(GetBits(16));
        SkipBits(1);
    }
    return true;
}

bool CMpg2Rdr::GetPictTempScaleExt(PictTempScaleExtData* ext)
{
    *ext = PictTempScaleExtData{};
    ext->referenceSelectCode = uint8_t(GetBits(2));
    ext->forwardTemporalReference = uint16_t(GetBits(10));
    SkipBits(1);
    ext->backwardTemporalReference = uint16_t(GetBits(10));
    return true;
}

bool CMpg2Rdr::GetPictSpatScaleExt(PictSpatScaleExtData* ext)
{
    *ext = PictSpatScaleExtData{};
    ext->lowerLayerTemporalReference = uint16_t(GetBits(10));
    SkipBits(1);
    ext->lowerLayerHorizontalOffset = uint16_t(GetBits(15));
    SkipBits(1);
    ext->lowerLayerVerticalOffset = uint16_t(GetBits(15));
    ext->spatialTemporalWeightCodeTableIndex = uint8_t(GetBits(2));
    ext->lowerLayerProgressiveFrame = GetBits(1);
    ext->lowerLayerDeinterlacedFieldSelect = GetBits(1);
    return true;
}

bool CMpg2Rdr::GetCopyrightExt(CopyrightExtData* ext)
{
    *ext = CopyrightExtData{};
    ext->copyrightFlag = GetBits(1);
    ext->copyrightIdentifier = uint8_t(GetBits(8));
    ext->originalOrCopy = GetBits(1);
    SkipBits(8);
    ext->copyrightNumber1 = GetBits(20);
    SkipBits(1);
    ext->copyrightNumber2 = GetBits(22);
    SkipBits(1);
    ext->copyrightNumber3 = GetBits(22);
    return true;
}

bool CMpg2Rdr::GetQuantMtrExt(QuantMtrExtData* ext)
{
    *ext = QuantMtrExtData{};
    // Both arrays follow the stream order, where each flag stands directly before its own matrix.
    // A matrix that is not sent stays zero, so its load flag must be consulted before use.
    uint32_t* loads[] = {&ext->loadIntra, &ext->loadNonIntra, &ext->loadChromaIntra,
                         &ext->loadChromaNonIntra};
    uint8_t* matrices[] = {ext->intra, ext->nonIntra, ext->chromaIntra, ext->chromaNonIntra};
    for (int i = 0; i < 4; ++i) {
        *loads[i] = GetBits(1);
        if (*loads[i] && !ReadMatrix(matrices[i]))
            return false;
    }
    return !Overrun();
}

bool CMpg2Rdr::GetSliceHeader(SliceHdrData* header)
{
    *header = SliceHdrData{};
    header->quantScaleCode = uint8_t(GetBits(5));
    // A flag of 0 is at the same time the last extra bit of the slice.
    header->intraSliceFlag = GetBits(1);
    // With a flag of 0 the next bit already belongs to the first macroblock, so nothing more may
    // be consumed.
    if (header->intraSliceFlag) {
        header->intraSlice = GetBits(1);
        SkipBits(7);
        header->extraBit = SkipExtraInformation();
    }
    return header->quantScaleCode != 0;
}

namespace {

// A virtual function cannot be built in two processor forms: it calls one that is.
QLV_HOT_CLONES bool ReadMpeg2Macroblock(CMpg2Rdr& reader, const MacroblockInParam* in,
                                        MotionVectorsInParam* vectorsIn, MacroblockOutParam* out,
                                        MotionVectorsOutParam* vectorsOut, CoefficientBlocks& blocks)
{
    return reader.ReadMacroblock(in, vectorsIn, out, vectorsOut, blocks);
}

}  // namespace

bool CMpg2Rdr::GetMacroblock(const MacroblockInParam* in, MotionVectorsInParam* vectorsIn,
                             MacroblockOutParam* out, MotionVectorsOutParam* vectorsOut,
                             CoefficientBlocks& blocks)
{
    return ReadMpeg2Macroblock(*this, in, vectorsIn, out, vectorsOut, blocks);
}

}  // namespace dvdengine
