#pragma once

#include "dvdengine/requant/MpegRecords.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace dvdengine {

// Re-quantising a picture that others predict from changes what they predict from: a decoder of the
// copy adds each predicted picture's residual to a reference that is no longer the source's, and the
// error of every re-quantised reference drifts on down the chain of P pictures that lean on it.
//
// The compensator keeps, for the two reference pictures of an MPEG-2 4:2:0 stream, what the copy's
// decoded picture differs from the source's, sample by sample. A predicted macroblock's blocks are then
// re-quantised from the source's coefficients plus the transform of the error its prediction carries,
// so that the copy's residual also undoes the error the decoder would otherwise inherit; the error left
// after that is kept for the pictures that predict from this one. Only the error is motion compensated:
// the source's own pictures are never decoded.
//
// One compensator serves one controller. Its planes are taken once for the largest picture met.
class DriftCompensator {
public:
    // What a block is re-quantised to, and how bits weigh against error in choosing its levels.
    struct BlockTarget {
        const uint8_t* scan = nullptr;          // raster position of each scan position
        const uint8_t* sourceMatrix = nullptr;  // raster order
        const uint8_t* matrix = nullptr;        // the target's
        int32_t sourceScale = 1;
        int32_t scale = 1;
        bool tableOne = false;  // intra blocks are coded in the intra VLC format's table
        int cutOff = 63;        // the last scan position a non-intra level may have
        float lambda = 0;       // squared error a bit is worth
        // The matrix's weights and 16 / (weight x scale) in scan order, as TakeSteps leaves them for
        // the blocks of one scale and matrix; looked up for each block where not given.
        const uint8_t* scannedWeights = nullptr;
        const float* inverseSteps = nullptr;
    };

    DriftCompensator();
    ~DriftCompensator();

    // Forgets the references: their errors count as none, as at the start of a buffer whose pictures
    // this compensator has not followed.
    void Reset();
    // Takes the references' errors of `other`, which followed the same pictures for another output that
    // the copy holds in place of this one's: the pictures after them predict from what it made.
    void TakeReferencesOf(const DriftCompensator& other);
    // Starts a picture under `state` (after its coding extension). False, and the picture is re-quantised
    // without its references' errors, which are forgotten, for what cannot be followed: another chroma
    // format, a picture larger than high definition, a picture structure or type that is not MPEG-2's.
    bool StartPicture(const SequGlobalData& state);
    bool Following() const { return fFollowing; }
    // Whether the picture's references carry errors, so that even a picture whose levels would stay as
    // they are must be re-quantised against them.
    bool ReferencesCarryErrors() const;

    // Starts a slice at macroblock row `verticalPosition` - 1.
    void StartSlice(uint8_t verticalPosition);
    // Moves to the next coded macroblock; the skipped ones before it take their references' errors in a
    // P picture. Then the macroblock's motion vectors are decoded and the error of its prediction formed.
    void StartMacroblock(const MacroblockOutParam& out, const MotionVectorsInParam& vectorsIn,
                         const MotionVectorsOutParam& vectors, bool concealment);
    // A coded block `b` of the macroblock is re-quantised in three steps, so that a macroblock's blocks
    // can be weighed at several scales, against the error of its prediction when the picture is followed;
    // without a picture followed they serve as the plain choice of levels. A block left out of the
    // pattern is its prediction, error and all. First what the block is to stand for, from its source
    // levels (scan order, `nonZero` as the reader gives them) and the error of its prediction; ...
    struct BlockValues {
        alignas(32) float values[64];   // raster order, in the units a decoder reconstructs
        alignas(32) float scanned[64];  // the same in scan order, as the levels are chosen
        uint64_t positions = 0;         // the scan positions that may take a level
    };
    void FormBlockValues(int b, bool intra, const int32_t* levels, uint64_t nonZero,
                         const BlockTarget& target, BlockValues* out);
    // ... the levels that cost least at the target's scale, written at their scan positions of `levels`,
    // with the positions that got one (never the DC of an intra block, which stays as it is) and, in
    // `cost` when given, what they cost as ChooseLevels weighs it, which compares between scales; ...
    uint64_t ChooseBlockLevels(const BlockValues& values, bool intra, const BlockTarget& target,
                               int32_t* levels, float* cost);
    // Gives `target` the steps of its matrix, scale and scan, so that its blocks need not look them up;
    // they stay valid until the steps of four other matrices or scales have been taken.
    void TakeSteps(BlockTarget& target);
    // ... and, for the levels chosen, the error the block leaves for the pictures that predict from it.
    void KeepBlockError(int b, bool intra, const BlockValues& values, const int32_t* levels, uint64_t kept,
                        const BlockTarget& target);
    // The macroblock is done: its error is kept when others predict from this picture.
    void EndMacroblock();

    // What the decoder of the copy will be off by in plane `c` (0 luminance, 1 and 2 chrominance) of the
    // newest reference picture, in halves of a sample, sample by sample in rows of `*width`; empty
    // before any picture.
    std::span<const int8_t> NewestReferenceError(int c, int* width) const;

private:
    struct Plane {
        // Errors past 63 samples, which a re-quantised picture seldom has, are held there: a byte a
        // sample keeps the planes of a worker's re-quantisers small.
        std::vector<int8_t> samples;
        int width = 0;
        int height = 0;
    };
    struct Picture {
        Plane planes[3];
        std::vector<uint8_t> dirty;  // per 16 x 16 of the frame: may hold a non-zero error
        bool any = false;            // some macroblock may hold one
    };

    void Allocate(int width, int height);
    void Clear(Picture& picture);
    void DecodeVectors(const MacroblockOutParam& out, const MotionVectorsInParam& vectorsIn,
                       const MotionVectorsOutParam& vectors, bool concealment);
    // The prediction of the current macroblock from direction `s` (0 forward, 1 backward), averaged
    // with what is there when `average`.
    void Predict(int s, int motionType, bool fieldFormat, bool dualPrime,
                 const MotionVectorsOutParam& vectors, bool average);
    // No vector: the same place of the forward reference (of the same parity in a field picture).
    void PredictZero();
    const Picture& ReferenceOf(int s, int fieldParity) const;
    // Predicts a width x height area of plane `c` of `reference`, read as the frame (parity -1) or one
    // field, from half-sample position (hx, hy) of that frame or field; false when all of it is 0.
    bool PredictArea(const Picture& reference, int c, int parity, int hx, int hy, int width, int height,
                     int16_t* out, int outStride, bool average);
    void SkipTo(uint32_t address);
    // The weights of `matrix` and 16 / (weight x scale), the levels a unit of value comes to, in the
    // order of `scan`, kept for the few matrices, scales and scans a picture uses.
    struct StepCache {
        uint8_t weights[64] = {};  // raster order, as the matrix is given
        int32_t scale = 0;         // 0: nothing kept
        const uint8_t* scan = nullptr;
        uint8_t scannedWeights[64] = {};
        float inverse[64] = {};
    };
    const StepCache& Steps(const uint8_t* matrix, int32_t scale, const uint8_t* scan);
    std::array<StepCache, 4> fSteps{};
    size_t fNextStep = 0;

    std::vector<Picture> fPictures;
    int fOlder = 0;  // the reference a P picture predicts from, and a B picture's forward one
    int fNewer = 1;  // a B picture's backward reference; the current one while a reference is made

    bool fFollowing = false;
    bool fReference = false;  // others predict from the current picture
    bool fSecondField = false;
    int fPendingFieldParity = -1;  // the parity of a first field whose second has not come
    uint32_t fPictureType = 0;
    uint32_t fStructure = 3;
    bool fFramePredFrameDct = false;
    uint8_t fCode[2][2] = {};
    int fMacroblockWidth = 0;
    int fMacroblockRows = 0;  // of the picture: a field picture has half as many
    uint32_t fAddress = 0;
    bool fSliceStart = true;
    int32_t fPmv[2][2][2] = {};     // the motion vector predictors [vector][direction][horizontal, vertical]
    int32_t fVector[2][2][2] = {};  // the macroblock's vectors, half samples
    bool fDctField = false;

    // The current macroblock: the error of its prediction and the error it leaves, in the order of its
    // lines (field lines in a field picture), luminance 16 x 16 then the two 8 x 8 of chrominance.
    int16_t fPrediction[384] = {};
    int16_t fError[384] = {};
    bool fPredictionZero = true;
    bool fErrorZero = true;
};

}  // namespace dvdengine
