#include "dvdengine/requant/CController.h"

#include "dvdengine/requant/MacroblockReading.h"
#include "dvdengine/requant/MacroblockWriting.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace dvdengine {
namespace {

// n / d truncated toward zero, for |n| below 2^30 and d from 1 to 2^15, without a hardware division:
// the quotient through the reciprocal is off by at most one and is corrected exactly.
inline int32_t Divide(int32_t n, int32_t d, double reciprocal)
{
    const int32_t magnitude = n < 0 ? -n : n;
    int32_t q = int32_t(double(magnitude) * reciprocal);
    if (q * d > magnitude)
        --q;
    else if ((q + 1) * d <= magnitude)
        ++q;
    return n < 0 ? -q : q;
}

// n / d rounded to the nearest, halves away from zero, within the same bounds.
inline int32_t DivideRounded(int32_t n, int32_t d, double reciprocal)
{
    const int32_t magnitude = n < 0 ? -n : n;
    const int32_t q = Divide(2 * magnitude + d, 2 * d, reciprocal / 2);
    return n < 0 ? -q : q;
}

// 1 / w for every matrix weight.
const std::array<double, 256>& WeightReciprocals()
{
    static const std::array<double, 256> table = [] {
        std::array<double, 256> values{};
        for (size_t w = 1; w < values.size(); ++w)
            values[w] = 1.0 / double(w);
        return values;
    }();
    return table;
}

// From this many coded levels a block is scaled whole: a loop over its coded positions alone costs more
// in the mispredicted end of every block than the uncoded positions cost.
constexpr int kDenseLevels = 12;

// Levels of one block from `first` to its last scan position, scaled by numerator / denominator (per
// position when matrices are given); the last position becomes the last non-zero one.
void ScaleBlock(int32_t* levels, const uint8_t* scan, uint32_t* lastPosition, uint64_t* nonZero,
                int32_t numerator, int32_t denominator, const uint8_t* sourceMatrix = nullptr,
                const uint8_t* targetMatrix = nullptr)
{
    // Levels are at most 2047, weights 255 and scales 112: the products stay within 32 bits.
    uint64_t kept = *nonZero;
    if (sourceMatrix) {
        const double reciprocal = 1.0 / double(denominator);
        const std::array<double, 256>& weights = WeightReciprocals();
        for (uint64_t mask = kept; mask != 0; mask &= mask - 1) {
            const int position = __builtin_ctzll(mask);
            const int raster = scan[position];
            const int32_t weight = targetMatrix[raster];
            // Rounded to the nearest: an intra level stands for level x weight x scale, and a weight
            // only a little coarser must move it a little, not take a whole step off every level as
            // truncating would.
            const int32_t divisor = weight * denominator;
            const int32_t scaled = DivideRounded(levels[position] * sourceMatrix[raster] * numerator, divisor,
                                                 reciprocal * weights[size_t(weight)]);
            levels[position] = scaled;
            kept &= ~(uint64_t(scaled == 0) << position);
        }
    } else if (__builtin_popcountll(kept) >= kDenseLevels) {
        kept = ScaleCodedLevels(levels, kept, numerator, denominator);
    } else {
        // The reader's levels are at most 2047 and scales at most 112, so |level| x scale is below 2^18:
        // (n x m) >> 25 with m = 2^25 / d + 1 is n / d, truncated, for every such n and d up to 128 (the
        // error, below n / 2^25, stays under 1 / d).
        // The numerator goes into the multiplier: below 2^43, the product is the same, with one
        // multiplication a level.
        constexpr int kShift = 25;
        const uint64_t multiplier = (uint64_t(1) << kShift) / uint64_t(denominator) + 1;
        const uint64_t factor = multiplier * uint64_t(numerator);
        for (uint64_t mask = kept; mask != 0; mask &= mask - 1) {
            const int position = __builtin_ctzll(mask);
            const int32_t level = levels[position];
            // Neither the sign nor whether a level vanishes can be foretold: no branch on either.
            const uint32_t sign = uint32_t(level >> 31);
            const uint64_t magnitude = uint64_t((uint32_t(level) ^ sign) - sign);
            const uint32_t quotient = uint32_t((magnitude * factor) >> kShift);
            levels[position] = int32_t((quotient ^ sign) - sign);
            kept ^= uint64_t(quotient == 0) << position;
        }
    }
    *nonZero = kept;
    *lastPosition = kept ? uint32_t(63 - __builtin_clzll(kept)) : 0;
}

// Squared error that a bit of a block's codes is worth, per square of the target's quantiser scale, by
// picture type and by the picture's coding level (how far its scale moves from the source's): an error
// left in an I or P picture is seen again in the pictures that predict from it, one left in a B picture
// only once. Near the source's scales the source's encoder chose its coefficients for about the same
// scale, and few are worth dropping; the farther off, the more the grain of the scene costs in bits
// against what it saves, above all in the P pictures of a stream with no B picture, each of which
// carries it afresh. The weight moves from near to far with the square of the level, far from
// kFarLevel on: a light cut keeps nearly the near weights, under which it was sharper. These are the
// weights that left grainy footage from either kind of stream sharpest, short and long, at a half, at
// seven tenths and at nine tenths of its size.
float LambdaFactor(PictCodingType type, uint8_t level, bool bPictures)
{
    constexpr float kFarLevel = 5;
    constexpr float kNear[3] = {0.1f, 0.2f, 0.3f};
    constexpr float kFar[3] = {0.3f, 0.3f, 0.4f};
    constexpr float kFarChainedP = 0.4f;
    const int column = type >= kPictureI && type <= kPictureB ? type - 1 : 2;
    const float far = type == kPictureP && !bPictures ? kFarChainedP : kFar[column];
    const float share = std::min(1.0f, float(level) * float(level) / (kFarLevel * kFarLevel));
    return kNear[column] + (far - kNear[column]) * share;
}

// The writer trims no block of the macroblock by its cut-off.
bool WithinCutOff(const MacroblockOutParam& out, int blockCount, int cutOff)
{
    if (cutOff >= 63 || (out.type & kMbIntra))
        return true;
    for (int b = 0; b < blockCount; ++b)
        if ((out.codedBlockPattern & (1u << (blockCount - 1 - b))) && out.lastPosition[b] > uint32_t(cutOff))
            return false;
    return true;
}

// The bits that sending a quantiser code of its own adds to a macroblock's type code.
int QuantTypeBits(PictCodingType picture, uint32_t type)
{
    if (type & kMbIntra)
        return 1;
    if (picture == kPictureP)
        return (type & kMbForward) ? 4 : 3;
    return (type & kMbForward) && !(type & kMbBackward) ? 2 : 3;
}

}  // namespace

QLV_HOT_CLONES uint8_t CController::ChooseMacroblockLevels(MacroblockOutParam& out, bool intra,
                                                           uint32_t readType, uint8_t codeInForce,
                                                           bool weighsScales, int blockCount,
                                                           const DriftCompensator::BlockTarget& target)
{
    // Only 4:2:0 macroblocks are chosen for.
    constexpr int kBlocks = 6;
    constexpr int kCodeBits = 5;
    const SequGlobalData& state = fState;
    const int scaleTable = state.qScaleType ? 1 : 0;
    DriftCompensator::BlockTarget targets[2] = {target, target};  // luminance, chrominance
    targets[0].sourceMatrix = intra ? state.sourceIntra : state.sourceNonIntra;
    targets[0].matrix = intra ? state.targetIntra : state.targetNonIntra;
    targets[1].sourceMatrix = intra ? state.sourceChromaIntra : state.sourceChromaNonIntra;
    targets[1].matrix = intra ? state.targetChromaIntra : state.targetChromaNonIntra;

    DriftCompensator::BlockValues values[kBlocks];
    uint32_t blocks = 0;
    for (int b = 0; b < blockCount && b < kBlocks; ++b) {
        if (!intra && !(out.codedBlockPattern & (1u << (blockCount - 1 - b))))
            continue;
        blocks |= 1u << b;
        fCompensator.FormBlockValues(b, intra, fBlocks[b], out.nonZero[b], targets[b < 4 ? 0 : 1],
                                     &values[b]);
    }

    // The target's code first: of equal costs it stays. Beside it, the next coarser code, and the next
    // finer one unless that is finer than the source's scale, below which nothing is gained. An intra
    // macroblock also weighs its source's own code: there the levels it keeps stay exact and only the
    // ones that cost most go, where a scale a step or two coarser re-quantises every level. A finely
    // quantised intra picture cut to four fifths at the coarser scales was 1.1 dB under a fresh encode
    // of its size, and 1 dB over it at the source's. Such a macroblock weighs only the target's code
    // beside its source's: the source's won four in five of them, the codes a step either side of the
    // target's few, and leaving those out kept the picture as sharp at the same size.
    const uint8_t code = state.targetQuantCode;
    const uint8_t sourceCode = state.sourceQuantCode;
    constexpr int kMostCodes = 3;
    uint8_t codes[kMostCodes] = {code, 0, 0};
    int count = 1;
    if (weighsScales && intra && sourceCode >= 1 && sourceCode + 1 < code) {
        codes[count++] = sourceCode;
    } else if (weighsScales) {
        // An intra macroblock near its source's code is not weighed at the coarser one: that won one
        // in sixty of them.
        if (code < 31 && !intra)
            codes[count++] = uint8_t(code + 1);
        if (code > 1 && DecQuantScaleCode[scaleTable][code - 1] >= target.sourceScale)
            codes[count++] = uint8_t(code - 1);
    }
    const float sendBits =
        float(kCodeBits + QuantTypeBits(PictCodingType(state.pictureCodingType), out.type));
    int32_t levels[kMostCodes][kBlocks][64];
    uint64_t kept[kMostCodes][kBlocks] = {};
    int best = 0;
    float bestCost = INFINITY;
    // A macroblock that codes nothing at the target's code is not weighed at the coarser one, where its
    // levels are coarser still: that hardly ever won, and leaving it out changed no copy's sharpness.
    // Nor is a predicted block that codes nothing at the target's code weighed at the others: it codes
    // nothing there either in all but one of a thousand at the coarser code and two in a hundred at the
    // finer, and such blocks were half of all that were weighed.
    bool targetCodes = intra;
    uint32_t codedAtTarget = 0;
    for (int k = 0; k < count; ++k) {
        if (!targetCodes && codes[k] > code)
            continue;
        const int32_t scale = DecQuantScaleCode[scaleTable][codes[k]];
        for (DriftCompensator::BlockTarget& t : targets) {
            t.scale = scale;
            fCompensator.TakeSteps(t);
        }
        float total = 0;
        bool coded = intra;
        const uint32_t weighed = k == 0 || intra ? blocks : blocks & codedAtTarget;
        for (uint32_t left = weighed; left != 0; left &= left - 1) {
            const int b = __builtin_ctz(left);
            float cost = 0;
            kept[k][b] = fCompensator.ChooseBlockLevels(values[b], intra, targets[b < 4 ? 0 : 1],
                                                        levels[k][b], count > 1 ? &cost : nullptr);
            total += cost;
            coded = coded || kept[k][b] != 0;
            if (k == 0 && kept[k][b] != 0)
                codedAtTarget |= 1u << b;
        }
        if (coded && codes[k] != codeInForce && !(readType & kMbQuant))
            total += target.lambda * sendBits;
        targetCodes = targetCodes || (k == 0 && coded);
        if (total < bestCost) {
            bestCost = total;
            best = k;
        }
    }

    for (DriftCompensator::BlockTarget& t : targets) {
        t.scale = DecQuantScaleCode[scaleTable][codes[best]];
        t.scannedWeights = nullptr;
        t.inverseSteps = nullptr;
    }
    for (uint32_t left = blocks; left != 0; left &= left - 1) {
        const int b = __builtin_ctz(left);
        const uint64_t chosen = kept[best][b];
        for (uint64_t mask = chosen; mask != 0; mask &= mask - 1) {
            const int p = __builtin_ctzll(mask);
            fBlocks[b][p] = levels[best][b][p];
        }
        out.nonZero[b] = chosen;
        out.lastPosition[b] = chosen ? uint32_t(63 - __builtin_clzll(chosen)) : 0;
        fCompensator.KeepBlockError(b, intra, values[b], fBlocks[b], chosen, targets[b < 4 ? 0 : 1]);
        if (!intra && chosen == 0)
            out.codedBlockPattern &= ~(1u << (blockCount - 1 - b));
    }
    return codes[best];
}

QLV_HOT_CLONES bool CController::ProcessAllSliceData()
{
    // MPEG-2, what a copy re-quantises and the shrink measure counts, writes its macroblocks in this loop,
    // and reads them here too where no tape replays them.
    if (fType == kMpeg2) {
        CMpg2Rdr& reader = static_cast<CMpg2Rdr&>(*fReader);
        CMpg2Wrt& writer = static_cast<CMpg2Wrt&>(*fWriter);
        const auto write = [&](MacroblockInParam* in, MotionVectorsInParam* vectorsIn,
                               MacroblockOutParam* out, MotionVectorsOutParam* vectorsOut) {
            return writer.EmitMacroblock(in, vectorsIn, out, vectorsOut, fBlocks);
        };
        if (fTape != nullptr)
            return SliceLoop(
                [&](MacroblockInParam* in, MotionVectorsInParam* vectorsIn, MacroblockOutParam* out,
                    MotionVectorsOutParam* vectorsOut) {
                    return fTape->Read(reader, in, vectorsIn, out, vectorsOut, fBlocks);
                },
                write);
        return SliceLoop(
            [&](MacroblockInParam* in, MotionVectorsInParam* vectorsIn, MacroblockOutParam* out,
                MotionVectorsOutParam* vectorsOut) {
                return reader.ReadMacroblock(in, vectorsIn, out, vectorsOut, fBlocks);
            },
            write);
    }
    return SliceLoop(
        [&](MacroblockInParam* in, MotionVectorsInParam* vectorsIn, MacroblockOutParam* out,
            MotionVectorsOutParam* vectorsOut) {
            return fTape ? fTape->Read(*fReader, in, vectorsIn, out, vectorsOut, fBlocks)
                         : fReader->GetMacroblock(in, vectorsIn, out, vectorsOut, fBlocks);
        },
        [&](MacroblockInParam* in, MotionVectorsInParam* vectorsIn, MacroblockOutParam* out,
            MotionVectorsOutParam* vectorsOut) {
            return fWriter->WriteMacroblock(in, vectorsIn, out, vectorsOut, fBlocks);
        });
}

template <typename Read, typename Write>
inline bool CController::SliceLoop(Read read, Write write)
{
    CMpegRdr& reader = *fReader;
    CMpegWrt& writer = *fWriter;
    SequGlobalData& state = fState;
    const PictCodingType pictureType = PictCodingType(state.pictureCodingType);
    const bool pPicture = pictureType == kPictureP;
    const int scaleTable = state.qScaleType ? 1 : 0;
    const uint8_t* scan = ZigZagScan[state.alternateScan ? 1 : 0];

    uint8_t sliceCode = state.targetQuantCode;
    int32_t sliceScale = state.targetQuantScale;
    uint8_t pictureLevel = 0;
    GetChangedQuantScaleCode(pictureType, 0, scaleTable, &pictureLevel);
    const bool intraMatrixChanges = GetIntraMatrixSelector() != 0;
    const bool choosing =
        fLevelRule == LevelRule::kRateDistortion && fType == kMpeg2 && state.blocksPerMacroblock == 6;
    // The references' errors are followed through every picture that changes, or that predicts from
    // one that did.
    const bool following = choosing && fCompensator.Following() &&
                           (pictureLevel != 0 || intraMatrixChanges || fCompensator.ReferencesCarryErrors());
    DriftCompensator::BlockTarget blockTarget;
    blockTarget.scan = scan;
    blockTarget.tableOne = state.intraVlcFormat != 0;
    // Where every picture keeps its levels, those chosen by cost are the nearest ones, bits or no.
    const bool keepsLevels =
        GetCodingLevel(kPictureI) == 0 && GetCodingLevel(kPictureP) == 0 && GetCodingLevel(kPictureB) == 0;
    const float lambdaFactor =
        keepsLevels ? 0.0f : LambdaFactor(pictureType, GetCodingLevel(pictureType), fBPictures);
    // A macroblock may take a scale beside the picture's where its bits and error come out cheaper there.
    const bool weighsScales = choosing && !keepsLevels;
    // The code the decoder applies to a macroblock that does not bring its own.
    uint8_t codeInForce = sliceCode;
    uint32_t droppedIncrement = 0;
    bool restoreSliceQuant = false;
    bool firstMacroblock = true;
    bool predictorNonZero = false;
    uint32_t carriedLevel = 0;

    MacroblockInParam in;
    in.pictureCodingType = state.pictureCodingType;
    in.concealmentMotionVectors = state.concealmentMotionVectors;
    in.pictureStructure = state.pictureStructure;
    in.framePredFrameDct = state.framePredFrameDct;
    in.qScaleType = state.qScaleType;
    in.blockCount = state.blocksPerMacroblock;
    in.intraVlcFormat = state.intraVlcFormat;
    in.alternateScan = state.alternateScan;
    MotionVectorsInParam vectorsIn;
    std::memcpy(vectorsIn.fCode, state.fCode, sizeof vectorsIn.fCode);
    MacroblockOutParam out;
    MotionVectorsOutParam vectorsOut;
    const int blockCount = in.blockCount > kMaxBlocks ? kMaxBlocks : in.blockCount;

    bool failed = false;
    // The blocks are not cleared between macroblocks: the reader stores every level it reports in a
    // block's non-zero mask and the DC of every intra block, and nothing here or in the writer looks at
    // any other position.
    const int cutOff = writer.GetCutOffLevel();
    while (reader.ShowBits(23) != 0) {
        const int64_t firstBit = reader.ConsumedBits();
        if (!read(&in, &vectorsIn, &out, &vectorsOut)) {
            failed = true;
            break;
        }
        const int64_t bits = reader.ConsumedBits() - firstBit;
        const uint32_t readType = out.type;
        const uint32_t readIncrement = out.addressIncrement;
        bool passedThrough = false;
        const bool lastMacroblock = reader.ShowBits(23) == 0;
        const bool intra = out.type & kMbIntra;
        const bool rescaleIntraMatrix = intra && intraMatrixChanges;
        if (following)
            fCompensator.StartMacroblock(out, vectorsIn, vectorsOut, intra && in.concealmentMotionVectors);

        if (pictureLevel == 0 && !rescaleIntraMatrix && !following) {
            // Nothing changes in this picture: the macroblock keeps its own code.
            if (out.type & kMbQuant) {
                state.sourceQuantCode = state.targetQuantCode = out.quantScaleCode;
                state.sourceQuantScale = state.targetQuantScale =
                    DecQuantScaleCode[scaleTable][out.quantScaleCode];
                sliceCode = state.targetQuantCode;
                sliceScale = state.targetQuantScale;
            }
            out.quantScaleCodeOut = out.quantScaleCode;
            passedThrough = true;
        } else {
            if (out.type & kMbQuant) {
                out.quantScaleCodeOut = ProcessQuantFact(&state, out.quantScaleCode, intra);
                sliceCode = state.targetQuantCode;
                sliceScale = state.targetQuantScale;
            }
            if (pPicture && out.addressIncrement >= 2)
                predictorNonZero = false;

            // A P macroblock whose levels would all vanish may rather get a finer quantiser of its own.
            if (out.codedBlockPattern != 0 && pPicture && !intra) {
                const bool lower = (lastMacroblock && !(out.type & kMbForward)) || fProtected != 0 ||
                                   (predictorNonZero && !GetMbSkippingEnabled());
                if (lower) {
                    for (int b = 0; b < blockCount; ++b)
                        if (out.maxLevel[b] != 0)
                            carriedLevel = out.maxLevel[b];
                    const int64_t scale = int64_t(carriedLevel) * state.sourceQuantScale;
                    const uint8_t candidate = uint8_t(scale > 112 ? 31 : QuantScaleLookup[scaleTable][scale]);
                    if (candidate < state.targetQuantCode) {
                        state.targetQuantCode = candidate;
                        state.targetQuantScale = DecQuantScaleCode[scaleTable][candidate];
                        restoreSliceQuant = true;
                    }
                }
            }

            const int32_t sourceScale = state.sourceQuantScale;
            const int32_t targetScale = state.targetQuantScale > 0 ? state.targetQuantScale : 1;
            if (choosing) {
                blockTarget.sourceScale = sourceScale;
                blockTarget.cutOff = cutOff;
                blockTarget.lambda = lambdaFactor * float(targetScale * targetScale);
                const uint8_t code = ChooseMacroblockLevels(out, intra, readType, codeInForce, weighsScales,
                                                            blockCount, blockTarget);
                if (code != state.targetQuantCode) {
                    state.targetQuantCode = code;
                    state.targetQuantScale = DecQuantScaleCode[scaleTable][code];
                    restoreSliceQuant = true;
                }
                if (following)
                    fCompensator.EndMacroblock();
            } else if (rescaleIntraMatrix) {
                for (int b = 0; b < blockCount; ++b) {
                    const bool luminance = b < 4;
                    ScaleBlock(fBlocks[b], scan, &out.lastPosition[b], &out.nonZero[b], sourceScale,
                               targetScale, luminance ? state.sourceIntra : state.sourceChromaIntra,
                               luminance ? state.targetIntra : state.targetChromaIntra);
                }
            } else {
                const uint32_t blocks = (uint32_t(1) << blockCount) - 1;
                for (uint32_t left = out.codedBlockPattern & blocks; left != 0;) {
                    const int b = TakeFirstBlock(left, blockCount);
                    const uint32_t bit = 1u << (blockCount - 1 - b);
                    if (int64_t(out.maxLevel[b]) * sourceScale < targetScale) {
                        if (intra) {
                            out.lastPosition[b] = 0;
                            out.nonZero[b] = 0;
                        } else {
                            out.codedBlockPattern &= ~bit;
                        }
                        continue;
                    }
                    // The same scale leaves every level as it is.
                    if (sourceScale != targetScale)
                        ScaleBlock(fBlocks[b], scan, &out.lastPosition[b], &out.nonZero[b], sourceScale,
                                   targetScale);
                }
            }
            if (!intra && out.codedBlockPattern == 0)
                out.type &= ~(kMbPattern | kMbQuant);
        }

        if (!(out.type & (kMbIntra | kMbPattern | kMbBackward | kMbForward))) {
            if (!pPicture || (!firstMacroblock && !lastMacroblock)) {
                // Skipped: the decoder predicts it from the reference with a zero vector.
                droppedIncrement += out.addressIncrement;
                predictorNonZero = false;
                firstMacroblock = false;
                continue;
            }
            // The first and the last macroblock of a slice cannot be skipped: a zero forward vector.
            out.type = kMbForward;
            out.dctTypePresent = 0;
            vectorsIn.vectorCount = 1;
            vectorsIn.dualPrime = 0;
            if (in.pictureStructure == 3) {
                out.frameMotionType = 2;
                vectorsIn.fieldFormat = 0;
            } else {
                out.fieldMotionType = 1;
                vectorsIn.fieldFormat = 1;
            }
        }

        out.addressIncrement += droppedIncrement;
        droppedIncrement = 0;
        // Levels are scaled for the target code: a coded macroblock that would be decoded under
        // another one carries the target itself.
        const bool coded = (out.type & kMbIntra) || out.codedBlockPattern != 0;
        if (coded) {
            if (!(out.type & kMbQuant) && codeInForce != state.targetQuantCode) {
                out.type |= kMbQuant;
                out.quantScaleCodeOut = state.targetQuantCode;
            } else if (out.type & kMbQuant) {
                out.quantScaleCodeOut = state.targetQuantCode;
            }
        } else {
            out.type &= ~kMbQuant;
        }
        // A macroblock that is to be written exactly as it was read is copied bit for bit, which is
        // what writing it would give, at a fraction of the cost.
        if (passedThrough && out.type == readType && out.addressIncrement == readIncrement &&
            WithinCutOff(out, blockCount, cutOff)) {
            writer.CopyBits(reader, firstBit, bits);
            if (writer.Overflowed()) {
                failed = true;
                break;
            }
        } else if (!write(&in, &vectorsIn, &out, &vectorsOut)) {
            failed = true;
            break;
        }
        if (out.type & kMbQuant)
            codeInForce = out.quantScaleCodeOut;
        if (pPicture)
            predictorNonZero = (out.type & kMbForward) || (intra && in.concealmentMotionVectors);
        firstMacroblock = false;
        if (restoreSliceQuant) {
            state.targetQuantCode = sliceCode;
            state.targetQuantScale = sliceScale;
            restoreSliceQuant = false;
        }
    }
    if (!failed && !reader.Overrun())
        return true;
    reader.AlignToByte();
    writer.StuffToByte();
    return false;
}

}  // namespace dvdengine
