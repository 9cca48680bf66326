#pragma once

#include <cstdint>

// The syntax records of an MPEG-1 or MPEG-2 video elementary stream as the re-quantiser exchanges them
// between its reader, its controller and its writer. Each record holds the fields of one header or
// extension in stream order; nothing here is ever laid over stream bytes.
namespace dvdengine {

enum PictCodingType : int32_t { kPictureI = 1, kPictureP = 2, kPictureB = 3, kPictureD = 4 };
enum MPEGType : int32_t { kMpegNone = 0, kMpeg1 = 1, kMpeg2 = 2 };

// Macroblock type flags.
enum : uint32_t {
    kMbIntra = 0x02,
    kMbPattern = 0x04,
    kMbBackward = 0x08,
    kMbForward = 0x10,
    kMbQuant = 0x20,
};

// A variable-length code: its value (or flags) and its length in bits.
struct VLCtype {
    int32_t value = 0;
    uint8_t length = 0;
};

struct SequHdrData {
    uint16_t horizontalSize = 0;
    uint16_t verticalSize = 0;
    uint8_t aspectRatio = 0;
    uint8_t frameRateCode = 0;
    uint32_t bitRate = 0;
    uint32_t vbvBufferSize = 0;
    uint32_t constrainedParameters = 0;
    uint32_t loadIntraMatrix = 0;
    uint8_t intraMatrix[64] = {};  // natural order
    uint32_t loadNonIntraMatrix = 0;
    uint8_t nonIntraMatrix[64] = {};
};

struct GopHdrData {
    uint32_t dropFrame = 0;
    uint8_t hours = 0;
    uint8_t minutes = 0;
    uint8_t seconds = 0;
    uint8_t pictures = 0;
    uint32_t closedGop = 0;
    uint32_t brokenLink = 0;
};

struct PictHdrData {
    uint16_t temporalReference = 0;
    uint32_t codingType = 0;
    uint16_t vbvDelay = 0;
    uint32_t fullPelForward = 0;
    uint8_t forwardFCode = 0;
    uint32_t fullPelBackward = 0;
    uint8_t backwardFCode = 0;
    uint32_t extraBit = 0;
};

struct SequExtData {
    uint8_t profileAndLevel = 0;
    uint32_t progressiveSequence = 0;
    uint8_t chromaFormat = 0;
    uint8_t horizontalSizeExt = 0;
    uint8_t verticalSizeExt = 0;
    uint16_t bitRateExt = 0;
    uint8_t vbvBufferSizeExt = 0;
    uint32_t lowDelay = 0;
    uint8_t frameRateExtN = 0;
    uint8_t frameRateExtD = 0;
};

struct SequDisplExtData {
    uint8_t videoFormat = 0;
    uint32_t colourDescription = 0;
    uint8_t colourPrimaries = 0;
    uint8_t transferCharacteristics = 0;
    uint8_t matrixCoefficients = 0;
    uint16_t displayHorizontalSize = 0;
    uint16_t displayVerticalSize = 0;
};

struct SequScaleExtData {
    uint32_t scalableMode = 0;
    uint8_t layerId = 0;
    uint16_t lowerLayerHorizontalSize = 0;
    uint16_t lowerLayerVerticalSize = 0;
    uint8_t horizontalSubsamplingM = 0;
    uint8_t horizontalSubsamplingN = 0;
    uint8_t verticalSubsamplingM = 0;
    uint8_t verticalSubsamplingN = 0;
    uint32_t pictureMuxEnable = 0;
    uint32_t muxToProgressive = 0;
    uint8_t pictureMuxOrder = 0;
    uint8_t pictureMuxFactor = 0;
};

struct PictCodingExtData {
    uint8_t fCode[2][2] = {};
    uint8_t intraDcPrecision = 0;
    uint32_t pictureStructure = 0;
    uint32_t topFieldFirst = 0;
    uint32_t framePredFrameDct = 0;
    uint32_t concealmentMotionVectors = 0;
    uint32_t qScaleType = 0;
    uint32_t intraVlcFormat = 0;
    uint32_t alternateScan = 0;
    uint32_t repeatFirstField = 0;
    uint32_t chroma420Type = 0;
    uint32_t progressiveFrame = 0;
    uint32_t compositeDisplay = 0;
    uint8_t vAxis = 0;
    uint8_t fieldSequence = 0;
    uint32_t subCarrier = 0;
    uint8_t burstAmplitude = 0;
    uint8_t subCarrierPhase = 0;
};

struct PictDisplExtData {
    int16_t horizontalOffset[3] = {};
    int16_t verticalOffset[3] = {};
};

struct PictTempScaleExtData {
    uint8_t referenceSelectCode = 0;
    uint16_t forwardTemporalReference = 0;
    uint16_t backwardTemporalReference = 0;
};

struct PictSpatScaleExtData {
    uint16_t lowerLayerTemporalReference = 0;
    uint16_t lowerLayerHorizontalOffset = 0;
    uint16_t lowerLayerVerticalOffset = 0;
    uint8_t spatialTemporalWeightCodeTableIndex = 0;
    uint32_t lowerLayerProgressiveFrame = 0;
    uint32_t lowerLayerDeinterlacedFieldSelect = 0;
};

struct CopyrightExtData {
    uint32_t copyrightFlag = 0;
    uint8_t copyrightIdentifier = 0;
    uint32_t originalOrCopy = 0;
    uint32_t copyrightNumber1 = 0;
    uint32_t copyrightNumber2 = 0;
    uint32_t copyrightNumber3 = 0;
};

struct QuantMtrExtData {
    uint32_t loadIntra = 0;
    uint8_t intra[64] = {};
    uint32_t loadNonIntra = 0;
    uint8_t nonIntra[64] = {};
    uint32_t loadChromaIntra = 0;
    uint8_t chromaIntra[64] = {};
    uint32_t loadChromaNonIntra = 0;
    uint8_t chromaNonIntra[64] = {};
};

struct SliceHdrData {
    uint8_t verticalPosition = 0;
    uint8_t quantScaleCode = 0;
    uint32_t intraSliceFlag = 0;
    uint32_t intraSlice = 0;
    uint32_t extraBit = 0;
};

// The picture state that a macroblock is read and written under.
struct MacroblockInParam {
    uint32_t pictureCodingType = 0;
    uint32_t concealmentMotionVectors = 0;
    uint32_t pictureStructure = 3;  // 3: frame picture
    uint32_t framePredFrameDct = 0;
    uint32_t qScaleType = 0;
    uint8_t blockCount = 6;
    uint32_t intraVlcFormat = 0;
    uint32_t alternateScan = 0;
};

struct MotionVectorsInParam {
    uint8_t vectorCount = 0;   // 1 or 2
    uint32_t fieldFormat = 0;  // 1: field vectors
    uint32_t dualPrime = 0;
    uint8_t fCode[2][2] = {};  // [direction][horizontal, vertical]
};

constexpr int kMaxBlocks = 12;

struct MacroblockOutParam {
    uint32_t addressIncrement = 0;
    uint32_t type = 0;
    uint8_t quantScaleCode = 0;      // as read
    uint8_t quantScaleCodeOut = 0;   // as it is to be written
    uint32_t codedBlockPattern = 0;  // block b of n is bit n-1-b
    uint8_t frameMotionTypePresent = 0;
    uint8_t frameMotionType = 0;
    uint8_t fieldMotionTypePresent = 0;
    uint8_t fieldMotionType = 0;
    uint32_t dctTypePresent = 0;
    uint32_t dctType = 0;
    uint32_t dcSize[kMaxBlocks] = {};
    uint32_t lastPosition[kMaxBlocks] = {};  // scan position of the last coded coefficient
    uint32_t maxLevel[kMaxBlocks] = {};      // largest absolute level
    // Bit p set: the level at scan position p is not zero (the DC of an intra block is not counted).
    // The writer writes exactly these levels.
    uint64_t nonZero[kMaxBlocks] = {};
};

// Takes the first block of those left in `left`, a coded block pattern of `count` blocks whose block b
// is bit count-1-b, and returns it. A loop over the coded blocks alone ends with one branch that cannot
// be foretold, where testing every block's bit took one such branch for each.
inline int TakeFirstBlock(uint32_t& left, int count)
{
    const int block = __builtin_clz(left) - (32 - count);
    left ^= uint32_t(1) << (count - 1 - block);
    return block;
}

struct MotionVectorsOutParam {
    uint32_t verticalFieldSelect[2][2] = {};
    int32_t motionCode[2][2][2] = {};
    uint32_t motionResidual[2][2][2] = {};
    int32_t dmVector[2] = {};
};

// The levels of one macroblock's blocks in the order they are coded (scan order), so that reading,
// scaling and writing walk them without a scan table; position 0 of an intra block holds its DC
// differential as coded.
using CoefficientBlocks = int32_t[kMaxBlocks][64];

// Raster position of each scan position: row 0 the zigzag scan, row 1 the alternate scan.
inline constexpr uint8_t ZigZagScan[2][64] = {
    {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
     41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
     30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63},
    {0,  8,  16, 24, 1,  9,  2,  10, 17, 25, 32, 40, 48, 56, 57, 49, 41, 33, 26, 18, 3,  11,
     4,  12, 19, 27, 34, 42, 50, 58, 35, 43, 51, 59, 20, 28, 5,  13, 6,  14, 21, 29, 36, 44,
     52, 60, 37, 45, 53, 61, 22, 30, 7,  15, 23, 31, 38, 46, 54, 62, 39, 47, 55, 63},
};

// The controller's state of the current sequence and picture; cleared by every sequence header.
struct SequGlobalData {
    uint32_t horizontalSize = 0;
    uint32_t verticalSize = 0;
    uint32_t macroblockWidth = 0;
    uint8_t aspectRatio = 0;
    uint8_t frameRateCode = 0;
    uint8_t frameRateExtN = 0;
    uint8_t frameRateExtD = 0;
    uint32_t bitRate = 0;
    uint32_t vbvBufferSize = 0;
    uint32_t constrainedParameters = 0;
    uint32_t loadIntraMatrix = 0;
    uint32_t loadNonIntraMatrix = 0;
    uint8_t sourceIntra[64] = {};
    uint8_t sourceNonIntra[64] = {};
    uint8_t sourceChromaIntra[64] = {};
    uint8_t sourceChromaNonIntra[64] = {};
    uint8_t targetIntra[64] = {};
    uint8_t targetNonIntra[64] = {};
    uint8_t targetChromaIntra[64] = {};
    uint8_t targetChromaNonIntra[64] = {};
    uint16_t lastTemporalReference = 0xFFFF;
    uint32_t pictureCodingType = 0;
    uint8_t profileAndLevel = 0;
    uint32_t progressiveSequence = 0;
    uint8_t chromaFormat = 0;
    uint8_t blocksPerMacroblock = 6;
    uint32_t lowDelay = 0;
    uint32_t scalable = 0;
    uint32_t scalableMode = 0;
    uint8_t fCode[2][2] = {};
    uint8_t intraDcPrecision = 0;
    uint32_t pictureStructure = 3;
    uint32_t topFieldFirst = 0;
    uint32_t framePredFrameDct = 0;
    uint32_t intraVlcFormat = 0;
    uint32_t concealmentMotionVectors = 0;
    uint32_t qScaleType = 0;
    uint32_t alternateScan = 0;
    uint32_t repeatFirstField = 0;
    uint32_t progressiveFrame = 0;
    uint8_t sourceQuantCode = 0;
    uint8_t targetQuantCode = 0;
    uint8_t intraDcMult = 8;
    int32_t sourceQuantScale = 0;
    int32_t targetQuantScale = 0;
};

}  // namespace dvdengine
