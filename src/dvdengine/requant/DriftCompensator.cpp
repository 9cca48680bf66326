#include "dvdengine/requant/DriftCompensator.h"

#include "dvdengine/requant/CMpegRdr.h"
#include "dvdengine/requant/LevelChoice.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace dvdengine {
namespace {

constexpr uint32_t kFramePicture = 3;
constexpr uint32_t kIntraFlag = 0x02;
constexpr uint32_t kForwardFlag = 0x10;
constexpr uint32_t kBackwardFlag = 0x08;
// The largest picture followed: DVD's is 720 x 576, and high-definition MPEG-2 stays within this.
constexpr uint32_t kLargestWidth = 1920;
constexpr uint32_t kLargestHeight = 1152;
// Where each plane of a macroblock starts in its sample arrays: luminance 16 x 16, then 8 x 8 each.
constexpr int kPlaneOffset[3] = {0, 256, 320};

// Errors are kept in halves of a sample: rounded to whole samples, the rounding of every prediction from
// them would add up down a chain of P pictures.
constexpr float kErrorUnits = 2.0f;

using Floats = float __attribute__((vector_size(32)));
using Ints = int32_t __attribute__((vector_size(32)));
using ShortLine = int16_t __attribute__((vector_size(16)));

// The orthonormal 8 x 8 DCT that MPEG-2 defines its coefficients by: basis[k][n] = a(k) cos((2n + 1) k
// pi / 16), with a(0) = sqrt(1/8) and a(k) = 1/2 otherwise. byRow[k] holds basis[k][0..7], byColumn[n]
// holds basis[0..7][n].
struct Basis {
    Floats byRow[8];
    Floats byColumn[8];
    float at[8][8];
};

const Basis& TheBasis()
{
    static const Basis basis = [] {
        Basis b{};
        for (int k = 0; k < 8; ++k)
            for (int n = 0; n < 8; ++n) {
                const double a = k == 0 ? std::sqrt(0.125) : 0.5;
                b.at[k][n] = float(a * std::cos((2 * n + 1) * k * M_PI / 16));
                b.byRow[k][n] = b.at[k][n];
                b.byColumn[n][k] = b.at[k][n];
            }
        return b;
    }();
    return basis;
}

// Coefficients, raster order (vertical frequency by row), of an 8 x 8 block of samples.
void ForwardDct(const int16_t* block, float* coefficients)
{
    const Basis& basis = TheBasis();
    // The samples are made floats a line at a time first: each is then taken from memory as it is
    // spread over a vector, where converting it there cost a conversion and a move of its own.
    alignas(32) float samples[64];
    for (int y = 0; y < 8; ++y) {
        ShortLine line;
        std::memcpy(&line, block + 8 * y, sizeof line);
        const Floats converted = __builtin_convertvector(line, Floats);
        std::memcpy(samples + 8 * y, &converted, sizeof converted);
    }
    Floats rows[8];
    for (int y = 0; y < 8; ++y) {
        Floats sum = {};
        for (int x = 0; x < 8; ++x)
            sum += samples[y * 8 + x] * basis.byColumn[x];
        rows[y] = sum * (1.0f / kErrorUnits);
    }
    for (int v = 0; v < 8; ++v) {
        Floats sum = {};
        for (int y = 0; y < 8; ++y)
            sum += basis.at[v][y] * rows[y];
        std::memcpy(coefficients + 8 * v, &sum, sizeof sum);
    }
}

// Samples of coefficients, in halves, rounded to the nearest; false when they all round to 0.
bool InverseDct(const float* coefficients, int16_t* block)
{
    const Basis& basis = TheBasis();
    Floats columns[8];
    for (int v = 0; v < 8; ++v) {
        Floats sum = {};
        for (int u = 0; u < 8; ++u)
            sum += coefficients[v * 8 + u] * basis.byRow[u];
        columns[v] = sum;
    }
    Ints any = {};
    for (int y = 0; y < 8; ++y) {
        Floats sum = {};
        for (int v = 0; v < 8; ++v)
            sum += basis.at[v][y] * columns[v];
        sum *= kErrorUnits;
        const Floats half = sum < 0 ? Floats{} - 0.5f : Floats{} + 0.5f;
        Floats clamped = sum + half;
        clamped = clamped < -32768.0f ? Floats{} - 32768.0f : clamped;
        clamped = clamped > 32767.0f ? Floats{} + 32767.0f : clamped;
        const Ints rounded = __builtin_convertvector(clamped, Ints);
        // A line at once: the samples are within 16 bits already.
        const ShortLine line = __builtin_convertvector(rounded, ShortLine);
        std::memcpy(block + 8 * y, &line, sizeof line);
        any |= rounded;
    }
    for (int x = 0; x < 8; ++x)
        if (any[x] != 0)
            return true;
    return false;
}

// A line of `width` samples as a plane keeps them, and as a macroblock's prediction and error hold them.
template <int width>
struct Lanes;
template <>
struct Lanes<16> {
    using Bytes = int8_t __attribute__((vector_size(16)));
    using Shorts = int16_t __attribute__((vector_size(32)));
};
template <>
struct Lanes<8> {
    using Bytes = int8_t __attribute__((vector_size(8)));
    using Shorts = int16_t __attribute__((vector_size(16)));
};

// Adds `width` samples to `sum` (by reference: a vector of AVX's width is not passed by value where AVX
// may be missing).
template <int width>
inline void AddSamples(const int8_t* samples, typename Lanes<width>::Shorts& sum)
{
    typename Lanes<width>::Bytes bytes;
    std::memcpy(&bytes, samples, sizeof bytes);
    sum += __builtin_convertvector(bytes, typename Lanes<width>::Shorts);
}

// One line of a prediction, `width` samples from the lines `a` and `b` below it (the same line without
// a vertical half sample), at horizontal and vertical half-sample offsets `fx` and `fy`, averaged with
// what `to` holds when `average`: a line at a time, as the vectors of the lanes hold it.
template <int width>
inline void PredictLine(const int8_t* a, const int8_t* b, int fx, int fy, bool average, int16_t* to)
{
    using Shorts = typename Lanes<width>::Shorts;
    Shorts line{};
    AddSamples<width>(a, line);
    if (fx && fy) {
        AddSamples<width>(a + 1, line);
        AddSamples<width>(b, line);
        AddSamples<width>(b + 1, line);
        line = (line + 2) >> 2;
    } else if (fx) {
        AddSamples<width>(a + 1, line);
        line = (line + 1) >> 1;
    } else if (fy) {
        AddSamples<width>(b, line);
        line = (line + 1) >> 1;
    }
    if (average) {
        Shorts there;
        std::memcpy(&there, to, sizeof there);
        line = (there + line + 1) >> 1;
    }
    std::memcpy(to, &line, sizeof line);
}

// The error of a line of `width` samples as a plane keeps it, within what a sample of the plane holds.
template <int width>
inline void StoreLine(const int16_t* from, int8_t* to)
{
    using Shorts = typename Lanes<width>::Shorts;
    constexpr int16_t kLargest = 127;
    Shorts line;
    std::memcpy(&line, from, sizeof line);
    line = line > kLargest ? Shorts{} + kLargest : line;
    line = line < -kLargest ? Shorts{} - kLargest : line;
    const auto bytes = __builtin_convertvector(line, typename Lanes<width>::Bytes);
    std::memcpy(to, &bytes, sizeof bytes);
}

// The line `y` of block `b` among a macroblock's samples (`samples` as fPrediction and fError hold them),
// with luminance blocks of field lines where the macroblock's DCT is of fields.
template <typename Sample>
Sample* BlockLine(Sample* samples, int b, int y, bool fieldDct)
{
    if (b >= 4)
        return samples + kPlaneOffset[b - 3] + 8 * y;
    if (fieldDct)
        return samples + (2 * y + (b >> 1)) * 16 + (b & 1) * 8;
    return samples + ((b >> 1) * 8 + y) * 16 + (b & 1) * 8;
}

}  // namespace

DriftCompensator::DriftCompensator() = default;
DriftCompensator::~DriftCompensator() = default;

void DriftCompensator::Allocate(int width, int height)
{
    fPictures.assign(2, Picture{});
    for (Picture& picture : fPictures) {
        for (int c = 0; c < 3; ++c) {
            Plane& plane = picture.planes[c];
            plane.width = c == 0 ? width : width / 2;
            plane.height = c == 0 ? height : height / 2;
            plane.samples.assign(size_t(plane.width) * size_t(plane.height), 0);
        }
        picture.dirty.assign(size_t(width / 16) * size_t(height / 16), 0);
    }
    fOlder = 0;
    fNewer = 1;
}

void DriftCompensator::Clear(Picture& picture)
{
    if (!picture.any)
        return;
    const int widthInMacroblocks = picture.planes[0].width / 16;
    for (size_t m = 0; m < picture.dirty.size(); ++m) {
        if (!picture.dirty[m])
            continue;
        const int mbx = int(m % size_t(widthInMacroblocks));
        const int mby = int(m / size_t(widthInMacroblocks));
        for (int c = 0; c < 3; ++c) {
            Plane& plane = picture.planes[c];
            const int size = c == 0 ? 16 : 8;
            for (int y = 0; y < size; ++y)
                std::memset(&plane.samples[size_t(mby * size + y) * size_t(plane.width) + size_t(mbx * size)],
                            0, size_t(size));
        }
        picture.dirty[m] = 0;
    }
    picture.any = false;
}

void DriftCompensator::Reset()
{
    for (Picture& picture : fPictures)
        Clear(picture);
    fPendingFieldParity = -1;
    fFollowing = false;
}

void DriftCompensator::TakeReferencesOf(const DriftCompensator& other)
{
    if (&other == this)
        return;
    // The planes keep their room: a copy of equal sizes reuses it.
    fPictures = other.fPictures;
    fOlder = other.fOlder;
    fNewer = other.fNewer;
    fPendingFieldParity = other.fPendingFieldParity;
    fFollowing = false;
}

bool DriftCompensator::StartPicture(const SequGlobalData& state)
{
    fFollowing = false;
    const uint32_t width = state.macroblockWidth * 16;
    // Room for the fields of an interlaced picture, whose macroblock rows come in pairs.
    const uint32_t height = (state.verticalSize + 31) / 32 * 32;
    const uint32_t type = state.pictureCodingType;
    if (state.chromaFormat != 1 || state.blocksPerMacroblock != 6 || width == 0 || height == 0 ||
        width > kLargestWidth || height > kLargestHeight || type < uint32_t(kPictureI) ||
        type > uint32_t(kPictureB) || state.pictureStructure < 1 || state.pictureStructure > 3) {
        Reset();
        return false;
    }
    if (fPictures.empty() || fPictures[0].planes[0].width != int(width) ||
        fPictures[0].planes[0].height != int(height))
        Allocate(int(width), int(height));

    fPictureType = type;
    fStructure = state.pictureStructure;
    fFramePredFrameDct = state.framePredFrameDct != 0;
    std::memcpy(fCode, state.fCode, sizeof fCode);
    fMacroblockWidth = int(state.macroblockWidth);
    const int parity = fStructure == 1 ? 0 : (fStructure == 2 ? 1 : -1);
    fSecondField = parity >= 0 && fPendingFieldParity >= 0 && parity != fPendingFieldParity;
    fPendingFieldParity = fSecondField ? -1 : parity;
    fMacroblockRows = int(height) / (parity < 0 ? 16 : 32);
    fReference = type == uint32_t(kPictureI) || type == uint32_t(kPictureP);
    if (fReference && !fSecondField) {
        // The newer reference becomes the older, and this picture takes the room of the one before.
        std::swap(fOlder, fNewer);
        Clear(fPictures[size_t(fNewer)]);
    }
    fFollowing = true;
    return true;
}

bool DriftCompensator::ReferencesCarryErrors() const
{
    if (!fFollowing || fPictureType == uint32_t(kPictureI))
        return false;
    const bool older = fPictures[size_t(fOlder)].any;
    const bool newer = fPictures[size_t(fNewer)].any;
    if (fPictureType == uint32_t(kPictureP))
        return older || (fSecondField && newer);
    return older || newer;
}

void DriftCompensator::StartSlice(uint8_t verticalPosition)
{
    fAddress = uint32_t(verticalPosition - 1) * uint32_t(fMacroblockWidth);
    fSliceStart = true;
    std::memset(fPmv, 0, sizeof fPmv);
}

void DriftCompensator::SkipTo(uint32_t address)
{
    // Skipped macroblocks of a P picture are their reference's with no vector and no residual.
    while (fAddress + 1 < address) {
        ++fAddress;
        if (fPictureType == uint32_t(kPictureP)) {
            PredictZero();
            std::memcpy(fError, fPrediction, sizeof fError);
            fErrorZero = fPredictionZero;
            EndMacroblock();
        }
    }
    fAddress = address;
}

void DriftCompensator::StartMacroblock(const MacroblockOutParam& out, const MotionVectorsInParam& vectorsIn,
                                       const MotionVectorsOutParam& vectors, bool concealment)
{
    if (fSliceStart) {
        fAddress += out.addressIncrement - 1;
        fSliceStart = false;
    } else {
        // A P picture's skipped macroblock resets the vector predictors; a B picture's keeps them.
        if (out.addressIncrement > 1 && fPictureType == uint32_t(kPictureP))
            std::memset(fPmv, 0, sizeof fPmv);
        SkipTo(fAddress + out.addressIncrement);
    }
    const bool frame = fStructure == kFramePicture;
    fDctField = frame && out.dctTypePresent && out.dctType;
    fPredictionZero = true;
    if (out.type & kIntraFlag) {
        if (concealment)
            DecodeVectors(out, vectorsIn, vectors, true);
        else
            std::memset(fPmv, 0, sizeof fPmv);
        std::memset(fPrediction, 0, sizeof fPrediction);
    } else if (fPictureType == uint32_t(kPictureP) && !(out.type & kForwardFlag)) {
        std::memset(fPmv, 0, sizeof fPmv);
        PredictZero();
    } else {
        DecodeVectors(out, vectorsIn, vectors, false);
        const int motionType = frame ? (fFramePredFrameDct ? 2 : out.frameMotionType) : out.fieldMotionType;
        const bool forward = out.type & kForwardFlag;
        if (forward)
            Predict(0, motionType, vectorsIn.fieldFormat != 0, vectorsIn.dualPrime != 0, vectors, false);
        if (out.type & kBackwardFlag)
            Predict(1, motionType, vectorsIn.fieldFormat != 0, vectorsIn.dualPrime != 0, vectors, forward);
    }
    std::memcpy(fError, fPrediction, sizeof fError);
    fErrorZero = fPredictionZero;
}

void DriftCompensator::DecodeVectors(const MacroblockOutParam& out, const MotionVectorsInParam& vectorsIn,
                                     const MotionVectorsOutParam& vectors, bool concealment)
{
    const bool frame = fStructure == kFramePicture;
    for (int s = 0; s < 2; ++s) {
        const bool present =
            s == 0 ? ((out.type & kForwardFlag) || concealment) : (out.type & kBackwardFlag) != 0;
        if (!present)
            continue;
        for (int r = 0; r < vectorsIn.vectorCount && r < 2; ++r)
            for (int t = 0; t < 2; ++t) {
                const int code = fCode[s][t];
                if (code < 1 || code > 9) {
                    fVector[r][s][t] = 0;
                    continue;
                }
                const int f = 1 << (code - 1);
                const int motionCode = vectors.motionCode[r][s][t];
                int delta = motionCode;
                if (f != 1 && motionCode != 0) {
                    delta = ((motionCode < 0 ? -motionCode : motionCode) - 1) * f +
                            int(vectors.motionResidual[r][s][t]) + 1;
                    if (motionCode < 0)
                        delta = -delta;
                }
                // A field vector of a frame picture is predicted from half the frame predictor.
                const bool halved = vectorsIn.fieldFormat && t == 1 && frame;
                int vector = (halved ? fPmv[r][s][t] >> 1 : fPmv[r][s][t]) + delta;
                if (vector < -16 * f)
                    vector += 32 * f;
                else if (vector > 16 * f - 1)
                    vector -= 32 * f;
                fPmv[r][s][t] = halved ? vector * 2 : vector;
                fVector[r][s][t] = vector;
            }
        if (vectorsIn.vectorCount == 1) {
            fPmv[1][s][0] = fPmv[0][s][0];
            fPmv[1][s][1] = fPmv[0][s][1];
        }
    }
}

const DriftCompensator::Picture& DriftCompensator::ReferenceOf(int s, int fieldParity) const
{
    if (s == 1)
        return fPictures[size_t(fNewer)];
    // The second field of a reference predicts the other parity from the first field of its own frame.
    const int parity = fStructure == 1 ? 0 : 1;
    if (fStructure != kFramePicture && fPictureType == uint32_t(kPictureP) && fSecondField &&
        fieldParity != parity)
        return fPictures[size_t(fNewer)];
    return fPictures[size_t(fOlder)];
}

void DriftCompensator::PredictZero()
{
    const int mbx = int(fAddress % uint32_t(fMacroblockWidth));
    const int mby = int(fAddress / uint32_t(fMacroblockWidth));
    const int parity = fStructure == kFramePicture ? -1 : (fStructure == 1 ? 0 : 1);
    const Picture& reference = ReferenceOf(0, parity);
    bool any = PredictArea(reference, 0, parity, 32 * mbx, 32 * mby, 16, 16, fPrediction, 16, false);
    for (int c = 1; c < 3; ++c)
        any |= PredictArea(reference, c, parity, 16 * mbx, 16 * mby, 8, 8, fPrediction + kPlaneOffset[c], 8,
                           false);
    fPredictionZero = !any;
}

void DriftCompensator::Predict(int s, int motionType, bool fieldFormat, bool dualPrime,
                               const MotionVectorsOutParam& vectors, bool average)
{
    const int mbx = int(fAddress % uint32_t(fMacroblockWidth));
    const int mby = int(fAddress / uint32_t(fMacroblockWidth));
    const int x = 32 * mbx;  // in half samples
    const int cx = 16 * mbx;
    bool any = false;
    if (fStructure == kFramePicture) {
        const Picture& reference = ReferenceOf(s, -1);
        if (!fieldFormat) {
            const int vx = fVector[0][s][0];
            const int vy = fVector[0][s][1];
            any |= PredictArea(reference, 0, -1, x + vx, 32 * mby + vy, 16, 16, fPrediction, 16, average);
            for (int c = 1; c < 3; ++c)
                any |= PredictArea(reference, c, -1, cx + vx / 2, 16 * mby + vy / 2, 8, 8,
                                   fPrediction + kPlaneOffset[c], 8, average);
        } else {
            // Each field of the macroblock from a field of the reference; dual prime's from the field of
            // the same parity alone, which is most of what it predicts from.
            for (int r = 0; r < 2; ++r) {
                const int vector = dualPrime ? 0 : r;
                const int select = dualPrime ? r : int(vectors.verticalFieldSelect[r][s]);
                const int vx = fVector[vector][s][0];
                const int vy = fVector[vector][s][1];
                any |= PredictArea(reference, 0, select, x + vx, 16 * mby + vy, 16, 8, fPrediction + 16 * r,
                                   32, average);
                for (int c = 1; c < 3; ++c)
                    any |= PredictArea(reference, c, select, cx + vx / 2, 8 * mby + vy / 2, 8, 4,
                                       fPrediction + kPlaneOffset[c] + 8 * r, 16, average);
            }
        }
    } else {
        // A field picture's macroblock is 16 field lines: whole, or in halves of 8 (16 x 8 prediction).
        const int parity = fStructure == 1 ? 0 : 1;
        const int parts = motionType == 2 ? 2 : 1;
        const int lines = 16 / parts;
        for (int r = 0; r < parts; ++r) {
            const int select = dualPrime ? parity : int(vectors.verticalFieldSelect[r][s]);
            const Picture& reference = ReferenceOf(s, select);
            const int vx = fVector[r][s][0];
            const int vy = fVector[r][s][1];
            any |= PredictArea(reference, 0, select, x + vx, 32 * mby + 2 * lines * r + vy, 16, lines,
                               fPrediction + 16 * lines * r, 16, average);
            for (int c = 1; c < 3; ++c)
                any |= PredictArea(reference, c, select, cx + vx / 2, 16 * mby + lines * r + vy / 2, 8,
                                   lines / 2, fPrediction + kPlaneOffset[c] + 4 * lines * r, 8, average);
        }
    }
    if (any)
        fPredictionZero = false;
}

QLV_HOT_CLONES bool DriftCompensator::PredictArea(const Picture& reference, int c, int parity, int hx, int hy,
                                                  int width, int height, int16_t* out, int outStride,
                                                  bool average)
{
    const Plane& plane = reference.planes[c];
    const int ix = hx >> 1;
    const int iy = hy >> 1;
    const int fx = hx & 1;
    const int fy = hy & 1;
    const int lines = parity < 0 ? plane.height : plane.height / 2;
    const int size = c == 0 ? 16 : 8;  // of a macroblock in this plane
    const int widthInMacroblocks = reference.planes[0].width / 16;
    const int rowsInMacroblocks = reference.planes[0].height / 16;

    // Only what may hold an error is read.
    bool any = false;
    if (reference.any) {
        const int firstRow = parity < 0 ? iy : 2 * iy + parity;
        const int lastRow = parity < 0 ? iy + height - 1 + fy : 2 * (iy + height - 1 + fy) + parity;
        const int mx0 = std::clamp(ix / size, 0, widthInMacroblocks - 1);
        const int mx1 = std::clamp((ix + width - 1 + fx) / size, 0, widthInMacroblocks - 1);
        const int my0 = std::clamp(firstRow / size, 0, rowsInMacroblocks - 1);
        const int my1 = std::clamp(lastRow / size, 0, rowsInMacroblocks - 1);
        for (int my = my0; my <= my1 && !any; ++my)
            for (int mx = mx0; mx <= mx1 && !any; ++mx)
                any = reference.dirty[size_t(my * widthInMacroblocks + mx)] != 0;
    }
    if (!any) {
        for (int y = 0; y < height; ++y) {
            int16_t* to = out + y * outStride;
            if (!average)
                std::memset(to, 0, size_t(width) * sizeof(int16_t));
            else
                for (int x = 0; x < width; ++x)
                    to[x] = int16_t((to[x] + 1) >> 1);
        }
        return false;
    }

    // Vectors of a well-made stream stay within the picture; a damaged one's are held to its edges.
    const bool inside = ix >= 0 && iy >= 0 && ix + width + fx <= plane.width && iy + height + fy <= lines;
    const size_t lineStride = size_t(plane.width) * (parity < 0 ? 1 : 2);
    const int8_t* origin = plane.samples.data() + (parity > 0 ? size_t(plane.width) : 0);
    int8_t row[2][17];
    for (int y = 0; y < height; ++y) {
        const int8_t* lineSamples[2];
        for (int l = 0; l <= fy; ++l) {
            const int line = iy + y + l;
            if (inside) {
                lineSamples[l] = origin + size_t(line) * lineStride + size_t(ix);
                continue;
            }
            const int8_t* from = origin + size_t(std::clamp(line, 0, lines - 1)) * lineStride;
            for (int x = 0; x <= width; ++x)
                row[l][x] = from[std::clamp(ix + x, 0, plane.width - 1)];
            lineSamples[l] = row[l];
        }
        int16_t* to = out + y * outStride;
        const int8_t* a = lineSamples[0];
        const int8_t* b = fy ? lineSamples[1] : lineSamples[0];
        if (width == 16)
            PredictLine<16>(a, b, fx, fy, average, to);
        else
            PredictLine<8>(a, b, fx, fy, average, to);
    }
    return true;
}

QLV_HOT_CLONES void DriftCompensator::FormBlockValues(int b, bool intra, const int32_t* levels,
                                                      uint64_t nonZero, const BlockTarget& target,
                                                      BlockValues* out)
{
    float* values = out->values;
    std::memset(values, 0, sizeof out->values);
    bool predicted = false;
    if (fFollowing && !intra && !fPredictionZero) {
        int16_t block[64];
        int16_t any = 0;
        for (int y = 0; y < 8; ++y) {
            std::memcpy(block + 8 * y, BlockLine(fPrediction, b, y, fDctField), 8 * sizeof(int16_t));
            for (int x = 0; x < 8; ++x)
                any |= block[8 * y + x];
        }
        predicted = any != 0;
        if (predicted)
            ForwardDct(block, values);
    }
    // The values in scan order: the prediction's are put in order before the levels are added to
    // both, and a block without one, most of those of a picture, is in order from the start, with
    // nothing to move.
    const uint8_t* scan = target.scan;
    float* scanned = out->scanned;
    if (predicted) {
        for (int p = 0; p < 64; ++p)
            scanned[p] = values[scan[p]];
    } else {
        std::memset(scanned, 0, sizeof out->scanned);
    }
    const uint64_t source = nonZero & (intra ? ~uint64_t(1) : ~uint64_t(0));
    for (uint64_t mask = source; mask != 0; mask &= mask - 1) {
        const int p = __builtin_ctzll(mask);
        const int r = scan[p];
        const float level =
            float(ReconstructLevel(levels[p], target.sourceMatrix[r], target.sourceScale, intra));
        values[r] += level;
        scanned[p] += level;
    }
    // With a prediction, any position may take a level that undoes the error it brings.
    out->positions = predicted ? (intra ? ~uint64_t(1) : ~uint64_t(0)) : source;
}

QLV_HOT_CLONES uint64_t DriftCompensator::ChooseBlockLevels(const BlockValues& values, bool intra,
                                                            const BlockTarget& target, int32_t* levels,
                                                            float* cost)
{
    const uint8_t* weights = target.scannedWeights;
    const float* inverse = target.inverseSteps;
    if (weights == nullptr || inverse == nullptr) {
        const StepCache& steps = Steps(target.matrix, target.scale, target.scan);
        weights = steps.scannedWeights;
        inverse = steps.inverse;
    }
    return ChooseLevels(values.scanned, values.positions, weights, inverse, target.scale, intra,
                        intra && target.tableOne, intra ? 63 : target.cutOff, target.lambda, levels, cost);
}

QLV_HOT_CLONES void DriftCompensator::KeepBlockError(int b, bool intra, const BlockValues& values,
                                                     const int32_t* levels, uint64_t kept,
                                                     const BlockTarget& target)
{
    if (!fFollowing || !fReference)
        return;
    // What the copy's decoder will be off by in this block: the values less what the levels give.
    alignas(32) float residual[64];
    std::memcpy(residual, values.values, sizeof residual);
    for (uint64_t mask = kept; mask != 0; mask &= mask - 1) {
        const int p = __builtin_ctzll(mask);
        const int r = target.scan[p];
        residual[r] -= float(ReconstructLevel(levels[p], target.matrix[r], target.scale, intra));
    }
    int16_t error[64];
    const bool any = InverseDct(residual, error);
    if (!any && fPredictionZero)
        return;  // the block's error is already none
    for (int y = 0; y < 8; ++y)
        std::memcpy(BlockLine(fError, b, y, fDctField), error + 8 * y, 8 * sizeof(int16_t));
    fErrorZero = fErrorZero && !any;
}

void DriftCompensator::TakeSteps(BlockTarget& target)
{
    const StepCache& steps = Steps(target.matrix, target.scale, target.scan);
    target.scannedWeights = steps.scannedWeights;
    target.inverseSteps = steps.inverse;
}

const DriftCompensator::StepCache& DriftCompensator::Steps(const uint8_t* matrix, int32_t scale,
                                                           const uint8_t* scan)
{
    for (const StepCache& cached : fSteps)
        if (cached.scale == scale && cached.scan == scan &&
            std::memcmp(cached.weights, matrix, sizeof cached.weights) == 0)
            return cached;
    StepCache& cached = fSteps[fNextStep];
    fNextStep = (fNextStep + 1) % fSteps.size();
    std::memcpy(cached.weights, matrix, sizeof cached.weights);
    cached.scale = scale;
    cached.scan = scan;
    for (int p = 0; p < 64; ++p) {
        const uint8_t weight = matrix[scan[p]];
        cached.scannedWeights[p] = weight;
        cached.inverse[p] = 16.0f / float(weight * scale);
    }
    return cached;
}

std::span<const int8_t> DriftCompensator::NewestReferenceError(int c, int* width) const
{
    *width = 0;
    if (fPictures.empty() || c < 0 || c > 2)
        return {};
    const Plane& plane = fPictures[size_t(fNewer)].planes[c];
    *width = plane.width;
    return plane.samples;
}

QLV_HOT_CLONES void DriftCompensator::EndMacroblock()
{
    if (!fFollowing || !fReference || fErrorZero)
        return;
    const int mbx = int(fAddress % uint32_t(fMacroblockWidth));
    const int mby = int(fAddress / uint32_t(fMacroblockWidth));
    if (mby >= fMacroblockRows)
        return;
    Picture& picture = fPictures[size_t(fNewer)];
    const bool frame = fStructure == kFramePicture;
    const int parity = fStructure == 1 ? 0 : 1;
    for (int c = 0; c < 3; ++c) {
        Plane& plane = picture.planes[c];
        const int size = c == 0 ? 16 : 8;
        const int16_t* from = fError + kPlaneOffset[c];
        for (int y = 0; y < size; ++y) {
            const int row = frame ? mby * size + y : 2 * (mby * size + y) + parity;
            int8_t* to = &plane.samples[size_t(row) * size_t(plane.width) + size_t(mbx * size)];
            if (c == 0)
                StoreLine<16>(from + y * size, to);
            else
                StoreLine<8>(from + y * size, to);
        }
    }
    const int widthInMacroblocks = picture.planes[0].width / 16;
    picture.dirty[size_t((frame ? mby : 2 * mby) * widthInMacroblocks + mbx)] = 1;
    if (!frame)
        picture.dirty[size_t((2 * mby + 1) * widthInMacroblocks + mbx)] = 1;
    picture.any = true;
}

}  // namespace dvdengine
