#include "dvdengine/requant/CMpegRdr.h"

#include "dvdengine/requant/VlcTables.h"

#include <cstdlib>
#include <type_traits>

namespace dvdengine {
namespace {

// No picture holds more macroblocks than this; a longer run of escapes is garbage.
constexpr uint32_t kMaxAddressIncrement = 0x10000;
// A block holds at most 64 codes and its end, each of at most 28 bits (228 bytes), and a refill loads 8
// bytes from up to 8 bytes ahead of what has been consumed: with this much left, no refill of the block
// can reach past the data.
constexpr int64_t kUncheckedBlockBytes = 256;

}  // namespace

void CMpegRdr::SetBuffer(const uint8_t* data, int64_t length)
{
    if (data == nullptr || length < 0)
        length = 0;
    fBits = BitWindow{};
    fBits.next = fBits.start = data;
    fBits.end = data + length;
    fTotalBits = length * 8;
    fBits.Refill();
}

void CMpegRdr::SeekToBit(int64_t bit)
{
    const int64_t length = fBits.end - fBits.start;
    const int64_t byte = bit < 0 ? 0 : bit / 8;
    fBits.window = 0;
    fBits.validBits = 0;
    fBits.next = fBits.start + (byte < length ? byte : length);
    fBits.zeroBytes = byte < length ? 0 : byte - length;
    fBits.Refill();
    if (bit > 0)
        fBits.Skip(int(bit % 8));
}

namespace {
constexpr int kReadBlocks = 6;  // 4:2:0
}  // namespace

void CMpegRdr::ClearMacroblock(MacroblockOutParam& out, MotionVectorsOutParam& vectors)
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
    for (int b = 0; b < kReadBlocks; ++b) {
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

uint32_t CMpegRdr::BitsAt(int64_t first, int count) const
{
    const int64_t size = fBits.end - fBits.start;
    const int64_t byte = first >> 3;
    uint64_t bits = 0;
    if (byte >= 0 && byte + 8 <= size) {
        std::memcpy(&bits, fBits.start + byte, 8);
        bits = __builtin_bswap64(bits);
    } else {
        for (int64_t k = 0; k < 8; ++k)
            bits = bits << 8 | (byte + k >= 0 && byte + k < size ? fBits.start[byte + k] : 0);
    }
    return uint32_t((bits << (first & 7)) >> (64 - count));
}

void CMpegRdr::AlignToByte()
{
    const int partial = int(fBits.Consumed() & 7);
    if (partial != 0)
        SkipBits(8 - partial);
}

bool CMpegRdr::DecodeMacroblockType(uint32_t sixBits, PictCodingType type, VLCtype* out)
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

bool CMpegRdr::ReadMatrix(uint8_t* matrix)
{
    for (int k = 0; k < 64; ++k) {
        const uint32_t value = GetBits(8);
        if (value == 0)
            return false;
        matrix[ZigZagScan[0][k]] = uint8_t(value);
    }
    return true;
}

uint32_t CMpegRdr::SkipExtraInformation()
{
    // Past the end of the data the bits are zero, which ends the loop.
    while (GetBits(1))
        SkipBits(8);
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
    SkipBits(1);
    header->vbvBufferSize = GetBits(10);
    header->constrainedParameters = GetBits(1);
    header->loadIntraMatrix = GetBits(1);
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

bool CMpegRdr::ReadAddressIncrement(uint32_t* increment, bool skipStuffing)
{
    uint32_t total = 0;
    for (;;) {
        const uint32_t next = ShowBits(11);
        if (next == vlc::kAddressEscape) {
            total += 33;
            SkipBits(11);
            if (total > kMaxAddressIncrement)
                return false;
            continue;
        }
        if (skipStuffing && next == vlc::kAddressStuffing) {
            SkipBits(11);
            continue;
        }
        const vlc::DecodeEntry& entry = vlc::DecMBAI[next];
        if (entry.length == 0)
            return false;
        SkipBits(entry.length);
        *increment = total + uint32_t(entry.value);
        return true;
    }
}

bool CMpegRdr::ReadMotionComponent(uint8_t fCode, int32_t* code, uint32_t* residual)
{
    const vlc::DecodeEntry& entry = vlc::DecMotionCode[ShowBits(11)];
    if (entry.length == 0)
        return false;
    SkipBits(entry.length);
    *code = entry.value;
    if (fCode == 0 || fCode > 9)
        return false;
    if (entry.value != 0 && fCode > 1)
        *residual = GetBits(fCode - 1);
    return true;
}

bool CMpegRdr::ReadIntraDc(int block, bool luminance, int maxSize, MacroblockOutParam* out,
                           CoefficientBlocks& blocks)
{
    const vlc::DecodeEntry& entry =
        luminance ? vlc::DecDCLumSize[ShowBits(9)] : vlc::DecDCChromSize[ShowBits(10)];
    if (entry.length == 0 || entry.value > maxSize)
        return false;
    SkipBits(entry.length);
    const int size = entry.value;
    out->dcSize[block] = uint32_t(size);
    int32_t value = 0;
    if (size != 0) {
        value = int32_t(GetBits(size));
        if ((value >> (size - 1)) == 0)
            value = value - (1 << size) + 1;
    }
    blocks[block][0] = value;
    return true;
}

QLV_HOT_CLONES bool CMpegRdr::ReadCoefficients(int block, bool intra, bool tableOne, bool mpeg1,
                                               MacroblockOutParam* out, CoefficientBlocks& blocks)
{
    // A copy of the window that stays in registers; it goes back however the block ends.
    BitWindow reader = fBits;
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
                if (pair.end == vlc::kPairEndsFirst)
                    return true;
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
                if (pair.end == vlc::kPairEndsSecond)
                    return true;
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
    const bool read = reader.end - reader.next >= kUncheckedBlockBytes ? readLevels(std::true_type{})
                                                                       : readLevels(std::false_type{});
    if (reader.validBits <= 32)
        reader.Refill();
    fBits = reader;
    if (!read)
        return false;
    out->lastPosition[block] = uint32_t(position < 0 ? 0 : position);
    out->maxLevel[block] = largest;
    out->nonZero[block] = nonZero;
    return true;
}

bool CMpegRdr::ReadQuantiserCode(uint32_t flags, MacroblockOutParam* out)
{
    if (flags & kMbQuant) {
        out->quantScaleCode = uint8_t(GetBits(5));
        if (out->quantScaleCode == 0) {
            out->quantScaleCode = 1;
            return false;
        }
    }
    out->quantScaleCodeOut = out->quantScaleCode;
    return true;
}

bool CMpegRdr::ReadPattern(uint32_t flags, MacroblockOutParam* out)
{
    if (!(flags & kMbPattern)) {
        out->codedBlockPattern = (flags & kMbIntra) ? 0x3F : 0;
        return true;
    }
    const vlc::DecodeEntry& entry = vlc::DecCbp[ShowBits(9)];
    if (entry.length == 0)
        return false;
    SkipBits(entry.length);
    out->codedBlockPattern = uint32_t(entry.value);
    return true;
}

// ---- MPEG-1 ------------------------------------------------------------------------------------

bool CMpg1Rdr::GetSliceHeader(SliceHdrData* header)
{
    *header = SliceHdrData{};
    header->quantScaleCode = uint8_t(GetBits(5));
    header->extraBit = SkipExtraInformation();
    return header->quantScaleCode != 0;
}

bool CMpg1Rdr::GetMacroblock(const MacroblockInParam* in, MotionVectorsInParam* vectorsIn,
                             MacroblockOutParam* out, MotionVectorsOutParam* vectorsOut,
                             CoefficientBlocks& blocks)
{
    ClearMacroblock(*out, *vectorsOut);
    if (in->blockCount != 6 || !ReadAddressIncrement(&out->addressIncrement, true))
        return false;
    VLCtype type;
    const PictCodingType pictureType = PictCodingType(in->pictureCodingType);
    if (!DecodeMacroblockType(ShowBits(6), pictureType, &type))
        return false;
    SkipBits(type.length);
    const uint32_t flags = uint32_t(type.value);
    out->type = flags;
    if (!ReadQuantiserCode(flags, out))
        return false;
    vectorsIn->vectorCount = 1;
    vectorsIn->fieldFormat = 0;
    vectorsIn->dualPrime = 0;
    for (int s = 0; s < 2; ++s) {
        if (!(flags & (s == 0 ? kMbForward : kMbBackward)))
            continue;
        if (vectorsIn->fCode[s][0] > 7)
            return false;
        for (int t = 0; t < 2; ++t)
            if (!ReadMotionComponent(vectorsIn->fCode[s][0], &vectorsOut->motionCode[0][s][t],
                                     &vectorsOut->motionResidual[0][s][t]))
                return false;
    }
    if (!ReadPattern(flags, out))
        return false;
    const bool intra = flags & kMbIntra;
    for (int b = 0; b < 6; ++b) {
        if (!(out->codedBlockPattern & (1u << (5 - b))))
            continue;
        if (intra && !ReadIntraDc(b, b < 4, 8, out, blocks))
            return false;
        // D pictures carry the DC alone, without end of block.
        if (pictureType != kPictureD && !ReadCoefficients(b, intra, false, true, out, blocks))
            return false;
    }
    if (pictureType == kPictureD && GetBits(1) != 1)
        return false;
    return !Overrun();
}

// ---- MPEG-2 ------------------------------------------------------------------------------------

bool CMpg2Rdr::GetSequHeaderExt(SequExtData* ext)
{
    *ext = SequExtData{};
    ext->profileAndLevel = uint8_t(GetBits(8));
    ext->progressiveSequence = GetBits(1);
    ext->chromaFormat = uint8_t(GetBits(2));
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
    return ext->pictureStructure != 0;
}

bool CMpg2Rdr::GetPictureDisplExt(uint32_t count, PictDisplExtData* ext)
{
    *ext = PictDisplExtData{};
    if (count > 3)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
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
    if (header->intraSliceFlag) {
        header->intraSlice = GetBits(1);
        SkipBits(7);
        header->extraBit = SkipExtraInformation();
    }
    return header->quantScaleCode != 0;
}

bool CMpg2Rdr::GetMacroblock(const MacroblockInParam* in, MotionVectorsInParam* vectorsIn,
                             MacroblockOutParam* out, MotionVectorsOutParam* vectorsOut,
                             CoefficientBlocks& blocks)
{
    ClearMacroblock(*out, *vectorsOut);
    if (in->blockCount != 6 || !ReadAddressIncrement(&out->addressIncrement, false))
        return false;
    VLCtype type;
    if (!DecodeMacroblockType(ShowBits(6), PictCodingType(in->pictureCodingType), &type))
        return false;
    SkipBits(type.length);
    const uint32_t flags = uint32_t(type.value);
    out->type = flags;
    const bool frame = in->pictureStructure == 3;
    const bool motion = flags & (kMbForward | kMbBackward);
    const bool intra = flags & kMbIntra;
    const bool concealment = intra && in->concealmentMotionVectors;
    if (motion) {
        if (frame && !in->framePredFrameDct) {
            out->frameMotionType = uint8_t(GetBits(2));
            out->frameMotionTypePresent = 1;
        } else if (!frame) {
            out->fieldMotionType = uint8_t(GetBits(2));
            out->fieldMotionTypePresent = 1;
        }
    }
    if (frame && !in->framePredFrameDct && (flags & (kMbIntra | kMbPattern))) {
        out->dctType = GetBits(1);
        out->dctTypePresent = 1;
    }
    if (!ReadQuantiserCode(flags, out))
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
                vectorsOut->verticalFieldSelect[r][s] = GetBits(1);
            for (int t = 0; t < 2; ++t) {
                if (!ReadMotionComponent(vectorsIn->fCode[s][t], &vectorsOut->motionCode[r][s][t],
                                         &vectorsOut->motionResidual[r][s][t]))
                    return false;
                if (vectorsIn->dualPrime) {
                    const vlc::DecodeEntry& entry = vlc::DecDmVector[ShowBits(2)];
                    SkipBits(entry.length);
                    vectorsOut->dmVector[t] = entry.value;
                }
            }
        }
    }
    if (concealment)
        SkipBits(1);
    if (!ReadPattern(flags, out))
        return false;
    const bool tableOne = intra && in->intraVlcFormat;
    for (int b = 0; b < 6; ++b) {
        if (!(out->codedBlockPattern & (1u << (5 - b))))
            continue;
        if (intra && !ReadIntraDc(b, b < 4, 11, out, blocks))
            return false;
        if (!ReadCoefficients(b, intra, tableOne, false, out, blocks))
            return false;
    }
    return !Overrun();
}

}  // namespace dvdengine
