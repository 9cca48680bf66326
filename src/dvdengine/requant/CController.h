#pragma once

#include "dvdengine/requant/CMpegRdr.h"
#include "dvdengine/requant/CMpegWrt.h"
#include "dvdengine/requant/CQuantizer.h"
#include "dvdengine/requant/DriftCompensator.h"
#include "dvdengine/requant/MacroblockTape.h"

#include <cstdint>
#include <memory>

namespace dvdengine {

// Results of `CController` calls that follow the engine's result codes.
inline constexpr int32_t kRequantOk = 0;
inline constexpr int32_t kRequantInvalidIndex = int32_t(0x80000003);
inline constexpr int32_t kRequantUnexpected = int32_t(0x8000FFFF);

// Results of `CController::TranscodeData`. Whatever is not kTranscodeOk leaves the output unusable:
// the caller keeps its source data.
enum TranscodeResult : int32_t {
    kTranscodeOk = 0,
    kTranscodeBadHeader = 1,     // a sequence header or quant matrix extension with a zero matrix value
    kTranscodeStopped = 2,       // the rate control has stopped re-quantisation; nothing was read
    kTranscodeBadData = 3,       // a macroblock that could not be read or written
    kTranscodeOutputFull = 4,    // the result does not fit the output capacity
    kTranscodeBadArguments = 5,  // no reader, a negative length, or input and output that overlap
};

// Re-quantises one buffer of MPEG video elementary stream (the video of one VOBU) into a smaller one:
// it copies headers, keeps the picture state, changes the quantiser of every slice and macroblock and,
// when the coding level asks for it, the intra quantiser matrices. The strength is one of sixteen rows
// of a coding table, chosen by the rate control.
//
// One controller serves one stream at a time, on one thread; it takes no locks. The picture state
// persists from one `TranscodeData` call to the next and is cleared by each sequence header, so data
// handed over should begin with one. Nothing is allocated per call.
class CController : public CQuantizer {
public:
    static constexpr int kCodingTableSize = 16;
    // Columns: I, P and B level, cut-off, MB skipping, intra matrix selector, non-intra matrix selector.
    static const uint8_t m_bCompressionTable[kCodingTableSize][7];

    CController();
    ~CController() override;

    // Scans the start of a stream up to its first slice: 1 for a sequence header alone, 2 when a
    // picture coding extension follows one, 0 when there is no sequence header.
    static MPEGType DetectMpegType(const uint8_t* data, int64_t length);

    // Makes the reader and writer of the given type: 0, or 1 (no reader and writer) for another type.
    int32_t CheckMedia(MPEGType type);
    MPEGType GetMpegType() const { return fType; }
    CMpegRdr* Reader() const { return fReader.get(); }
    CMpegWrt* Writer() const { return fWriter.get(); }

    static int32_t GetCodingTableSize() { return kCodingTableSize; }
    int32_t SetDefaultCodingLevels();
    // 0; 0x80000003 for an index outside 0..15; 0x8000FFFF without a writer.
    int32_t SetCodingTableIndex(int32_t index);
    // The levels of `index` with the quantiser matrices of `matricesOf`: the pictures of one sequence are
    // decoded with the matrices its header gives, whichever index re-quantised each of them.
    int32_t SetCodingTableIndex(int32_t index, int32_t matricesOf);
    bool IsStopped() const { return fStopped != 0; }

    // How the levels of a re-quantised MPEG-2 4:2:0 block are chosen: by the plain rule, each level
    // scaled by the ratio of the scales and truncated, the quickest; or by what they cost in bits against
    // the error they leave, with the error that re-quantised references pass on to the pictures that
    // predict from them undone, which deep copies use (several times the work). MPEG-1 keeps the plain
    // rule.
    // By cost, the bits of a stream whose P pictures predict in chains with no B picture between them
    // (`bPictures` false) are weighed as such a stream's pictures pay them back.
    enum class LevelRule { kPlain, kRateDistortion };
    void SetLevelRule(LevelRule rule, bool bPictures = true)
    {
        fLevelRule = rule;
        fBPictures = bPictures;
    }
    LevelRule GetLevelRule() const { return fLevelRule; }
    // Whether a buffer of video holds a B picture: one with none is of a stream whose P pictures each
    // predict from the last, in long chains.
    static bool HoldsBPictures(const uint8_t* in, int64_t length);
    // The next buffer continues the pictures last given to `last` (this controller, or one that
    // re-quantises the same video beside it), and the copy holds what `last` made of them: the errors of
    // the references it left are followed into the buffer's pictures, which a buffer otherwise starts
    // without. False, with nothing done, where the levels are chosen by the plain rule, which follows
    // no errors.
    bool ContinueFrom(const CController& last);

    // Re-quantises `inLength` bytes of `in` into `out`, which holds `*outLength` bytes; on success
    // `*outLength` becomes the bytes written. Input and output must not overlap. Trailing zero bytes of
    // the input are allowed and ignored. With `codes`, where each start code it writes begins, and
    // where the one of the input that it was written for does, as `CountData` gives them.
    int32_t TranscodeData(uint8_t* out, const uint8_t* in, int64_t inLength, int64_t* outLength,
                          std::vector<StartCodeAt>* codes = nullptr);
    // What `TranscodeData` would give, with nothing written: on success `*outLength` becomes the bytes
    // that it would write. The codes are counted by their lengths, so that a size is had for a fraction
    // of the cost of the bytes. The count stops, with kTranscodeOutputFull, once it passes the
    // `*outLength` given, as a write into that much room would; the picture state moves on as it does.
    // With `codes`, where each start code it would write begins, and where the one of the input that
    // it was written for does.
    int32_t CountData(const uint8_t* in, int64_t inLength, int64_t* outLength,
                      std::vector<StartCodeAt>* codes = nullptr);

    // The target intra matrix of a source matrix for the current intra matrix selector; values are
    // limited to 255.
    void ModifyQuantMatrix(const uint8_t* source, uint8_t* target) const;

    // Re-quantises the macroblocks of the current slice: true at the end of the slice, false when a
    // macroblock could not be read or written.
    bool ProcessAllSliceData();

    const SequGlobalData& State() const { return fState; }
    const DriftCompensator& Drift() const { return fCompensator; }

    // Reads the macroblocks of each buffer through `tape` (null: none): a buffer re-quantised again,
    // by this controller or another one, is then not parsed again. The tape outlives its use here.
    void UseTape(MacroblockTape* tape) { fTape = tape; }

private:
    // Reads `inLength` bytes of `in` into the writer as it was set up; the references' errors followed
    // before are kept when it `continues` them.
    int32_t Run(const uint8_t* in, int64_t inLength, int64_t* outLength, std::vector<StartCodeAt>* codes,
                bool continues);
    // Runs `pass`, a write or a count, with the writer noting its start codes in `codes` (null: none).
    template <typename Pass>
    int32_t Noting(std::vector<StartCodeAt>* codes, Pass pass);
    // The loop of `ProcessAllSliceData`, with the reading and the writing of a macroblock given.
    template <typename Read, typename Write>
    bool SliceLoop(Read read, Write write);
    // Chooses the levels of the macroblock's coded blocks by their cost against `target` (its scale
    // and lambda those of the picture), keeping the errors they leave, and returns the quantiser code
    // they are for. With `weighsScales` the codes beside the target's are weighed too, each with the
    // bits of the code it has to send where the one in force differs; `readType` is the type read.
    uint8_t ChooseMacroblockLevels(MacroblockOutParam& out, bool intra, uint32_t readType,
                                   uint8_t codeInForce, bool weighsScales, int blockCount,
                                   const DriftCompensator::BlockTarget& target);
    void ApplyRow(const uint8_t* row);
    void StartSequence();
    bool HandleExtension();
    void HandlePicture();
    bool HandleSlice(uint8_t startCode);
    void CopyUserData();

    std::unique_ptr<CMpegRdr> fReader;
    std::unique_ptr<CMpegWrt> fWriter;
    MPEGType fType = kMpegNone;
    CoefficientBlocks fBlocks = {};
    SequGlobalData fState;
    SequHdrData fSequHdr;
    SequExtData fSequExt;
    SequDisplExtData fSequDisplExt;
    SequScaleExtData fSequScaleExt;
    GopHdrData fGopHdr;
    PictHdrData fPictHdr;
    PictDisplExtData fPictDisplExt;
    PictCodingExtData fPictCodingExt;
    PictTempScaleExtData fPictTempScaleExt;
    PictSpatScaleExtData fPictSpatScaleExt;
    QuantMtrExtData fQuantMtrExt;
    CopyrightExtData fCopyrightExt;
    SliceHdrData fSliceHdr;
    uint32_t fPreviousType = 0;
    uint32_t fTypeBeforePrevious = 0;
    int32_t fProtected = 0;
    int32_t fZeroCount = 0;
    int32_t fStopped = 0;
    bool fHaveSequence = false;  // the matrices and sizes of a sequence header are known
    MacroblockTape* fTape = nullptr;
    LevelRule fLevelRule = LevelRule::kPlain;
    bool fBPictures = true;
    DriftCompensator fCompensator;
    bool fPictureStarts = false;  // no slice of the current picture has come yet
    bool fContinues = false;      // the next buffer keeps the references' errors (ContinueFrom)
};

}  // namespace dvdengine
