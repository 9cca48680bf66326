/*
 * Re-quantises a buffer of MPEG video in one pass over its start codes. Run has the reader parse
 * each header into a struct, keeps in fState what later slices depend on, and has the writer put
 * the header out again; HandleSlice does the slices with the settings gathered so far. CheckMedia
 * must make the reader and writer before levels are set or data is passed. TranscodeData and
 * CountData share the pass and differ in how they set up the writer. A long run of index 0 in
 * SetCodingTableIndex makes both refuse until another index is set.
 */
#include "dvdengine/requant/CController.h"
#include "core/ScopeExit.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace dvdengine {
namespace {

constexpr uint8_t kFirstSliceCode = 0x01;
constexpr uint8_t kLastSliceCode = 0xAF;
constexpr uint8_t kPictureStartCode = 0x00;
constexpr uint8_t kUserDataCode = 0xB2;
constexpr uint8_t kSequenceHeaderCode = 0xB3;
constexpr uint8_t kExtensionCode = 0xB5;
constexpr uint8_t kSequenceEndCode = 0xB7;
constexpr uint8_t kGopCode = 0xB8;

// Beyond this many consecutive settings of index 0 the rate control has nothing left to gain.
constexpr int32_t kZeroRunForAllZero = 10;
// The run is counted to one past this, 16, and that last step raises fStopped.
constexpr int32_t kZeroRunForStop = 15;
// The cut-off of the zero run's rows.
constexpr uint8_t kGentleCutOff = 48;
// The columns of a coding-table row that choose the quantiser matrices.
constexpr size_t kIntraMatrixColumn = 5;
constexpr size_t kNonIntraMatrixColumn = 6;

// Compares the half-open ranges as integers, since ordering pointers into different arrays is not
// defined by the language. Ranges that merely touch do not overlap: 10 bytes at 100 and 5 bytes at
// 110 fail on 110 < 110. An empty range overlaps nothing.
bool Overlap(const uint8_t* a, int64_t aLength, const uint8_t* b, int64_t bLength)
{
    const auto aStart = reinterpret_cast<uintptr_t>(a);
    const auto bStart = reinterpret_cast<uintptr_t>(b);
    return aLength > 0 && bLength > 0 && aStart < bStart + uint64_t(bLength) &&
           bStart < aStart + uint64_t(aLength);
}

}  // namespace

// A cut-off drops every coefficient of a predicted block past a position, whatever it is worth: only the
// two strongest indexes, which take a copy to its smallest, have one. Levels chosen by cost leave out the
// coefficients that cost more than they give; under the plain rule the coarser levels of the next index
// save as much for less. On a cartoon's hard edges a cut-off of 48 at index 1 took the picture to 41.5 dB
// at seven tenths of its size, where index 4 without one gave 45.6 dB at less; on grainy footage and on
// dark scenes the gentler cut-offs lost 1 to 2 dB as well.
const uint8_t CController::m_bCompressionTable[kCodingTableSize][7] = {
    {0, 0, 0, 63, 0, 3, 0}, {0, 0, 1, 63, 0, 1, 0}, {0, 0, 2, 63, 0, 1, 0}, {0, 1, 2, 63, 0, 1, 0},
    {0, 1, 3, 63, 0, 1, 0}, {1, 1, 2, 63, 0, 0, 0}, {1, 2, 2, 63, 0, 0, 0}, {1, 3, 3, 63, 0, 0, 0},
    {2, 2, 3, 63, 0, 0, 0}, {2, 3, 4, 63, 0, 0, 0}, {2, 4, 4, 63, 0, 0, 0}, {3, 3, 3, 63, 1, 0, 0},
    {3, 4, 4, 63, 1, 0, 0}, {4, 4, 4, 63, 1, 0, 0}, {5, 5, 6, 27, 1, 0, 0}, {6, 7, 7, 15, 1, 0, 0},
};

CController::CController() = default;
CController::~CController() = default;

// The first B picture ends the look.
bool CController::HoldsBPictures(const uint8_t* in, int64_t length)
{
    // The coding type follows the 10 bits of temporal reference after the start code, so it sits
    // in bits 5 to 3 of byte 5, and the bound keeps that byte inside the buffer. A byte of 0x1F
    // gives 0x1F >> 3 = 3, a B picture.
    for (int64_t i = 0; i + 5 < length; ++i)
        if (in[i] == 0 && in[i + 1] == 0 && in[i + 2] == 1 && in[i + 3] == kPictureStartCode &&
            ((in[i + 5] >> 3) & 7) == kPictureB)
            return true;
    return false;
}

// Tells the two formats apart by the picture coding extension (id 8), which MPEG-2 has and MPEG-1
// lacks. The look ends at the first slice, because that extension comes before the slices of its
// picture. Video with a sequence header but no such extension counts as MPEG-1; without a sequence
// header, or with null data, the answer is kMpegNone.
MPEGType CController::DetectMpegType(const uint8_t* data, int64_t length)
{
    bool sequence = false;
    for (int64_t i = 0; data != nullptr && i + 3 < length; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1)
            continue;
        const uint8_t code = data[i + 3];
        if (code >= kFirstSliceCode && code <= kLastSliceCode)
            break;
        if (code == kSequenceHeaderCode)
            sequence = true;
        else if (code == kExtensionCode && sequence && i + 4 < length && (data[i + 4] >> 4) == 8)
            return kMpeg2;
        // Together with the loop's own step this moves four bytes on, past the code byte.
        i += 3;
    }
    return sequence ? kMpeg1 : kMpegNone;
}

// Drops the old reader and writer before looking at the type, so an unsupported one returns 1 and
// leaves neither; the calls that check for them then fail instead of working with the former
// format.
int32_t CController::CheckMedia(MPEGType type)
{
    fReader.reset();
    fWriter.reset();
    fType = kMpegNone;
    if (type == kMpeg1) {
        fReader = std::make_unique<CMpg1Rdr>();
        fWriter = std::make_unique<CMpg1Wrt>();
    } else if (type == kMpeg2) {
        fReader = std::make_unique<CMpg2Rdr>();
        fWriter = std::make_unique<CMpg2Wrt>();
    } else {
        return 1;
    }
    // 63 is the last of a block's 64 positions, so this cut-off drops no coefficient.
    fWriter->SetCutOffLevel(63);
    fType = type;
    return 0;
}

// Sets fixed levels without the table. The run of index 0 and fStopped stay as they are, so a stop
// already raised still holds afterwards.
int32_t CController::SetDefaultCodingLevels()
{
    if (!fReader || !fWriter)
        return kRequantUnexpected;
    SetCodingLevelIFrame(0);
    SetCodingLevelPFrame(2);
    SetCodingLevelBFrame(4);
    SetCodingLevelDFrame(0);
    SetMbSkippingEnabled(0);
    SetIntraMatrixSelector(0);
    SetNonIntraMatrixSelector(0);
    fWriter->SetCutOffLevel(63);
    return kRequantOk;
}

// The columns are, in order, the levels of I, P and B pictures, the cut-off, macroblock skipping,
// and the intra and non-intra matrix selectors. The caller must have checked fWriter.
void CController::ApplyRow(const uint8_t* row)
{
    SetCodingLevelIFrame(row[0]);
    SetCodingLevelPFrame(row[1]);
    SetCodingLevelBFrame(row[2]);
    SetCodingLevelDFrame(0);
    fWriter->SetCutOffLevel(row[3]);
    SetMbSkippingEnabled(row[4]);
    SetIntraMatrixSelector(row[5]);
    SetNonIntraMatrixSelector(row[6]);
}

int32_t CController::SetCodingTableIndex(int32_t index)
{
    return SetCodingTableIndex(index, index);
}

// Takes the levels, cut-off and skipping from one row and the two matrix selectors from another.
// Index 14 with the matrices of 1 applies {5, 5, 6, 27, 1, 1, 0}: row 14, but with the intra
// selector 1 of row 1.
int32_t CController::SetCodingTableIndex(int32_t index, int32_t matricesOf)
{
    if (!fWriter)
        return kRequantUnexpected;
    // The casts turn a negative index into a huge one, so a single comparison catches both ends of
    // the range.
    if (uint32_t(index) >= uint32_t(kCodingTableSize) || uint32_t(matricesOf) >= uint32_t(kCodingTableSize))
        return kRequantInvalidIndex;
    // The count saturates at 16, so a run of whatever length cannot overflow it. An index other
    // than 0 ends the run and lifts the stop.
    if (index == 0) {
        if (fZeroCount <= kZeroRunForStop)
            ++fZeroCount;
    } else {
        fZeroCount = 0;
        fStopped = 0;
    }
    // In a run of index 0, calls 1 to 10 apply row 0 as it stands, calls 11 to 15 apply kNothing
    // with the cut-off of the current level rule, and call 16 raises fStopped.
    if (fZeroCount <= kZeroRunForAllZero) {
        uint8_t row[sizeof m_bCompressionTable[0]];
        std::memcpy(row, m_bCompressionTable[index], sizeof row);
        row[kIntraMatrixColumn] = m_bCompressionTable[matricesOf][kIntraMatrixColumn];
        row[kNonIntraMatrixColumn] = m_bCompressionTable[matricesOf][kNonIntraMatrixColumn];
        ApplyRow(row);
        return kRequantOk;
    }
    // Row 0 selects intra matrix 3, whereas this row leaves both selectors at 0; matricesOf has no
    // influence once the run is this long.
    static constexpr uint8_t kNothing[7] = {0, 0, 0, 63, 0, 0, 0};
    ApplyRow(kNothing);
    if (fZeroCount <= kZeroRunForStop) {
        fWriter->SetCutOffLevel(fLevelRule == LevelRule::kRateDistortion ? 63 : kGentleCutOff);
    } else {
        // From here on TranscodeData and CountData return kTranscodeStopped before any data is
        // read.
        fStopped = 1;
    }
    return kRequantOk;
}

// Coarsens an intra matrix by the additions of the selected table. The first entry is copied
// because the intra DC coefficient is scaled by its own precision and not by the matrix. Sums are
// capped to fit a byte: 250 + 10 becomes 255, where a plain cast would wrap to 4.
void CController::ModifyQuantMatrix(const uint8_t* source, uint8_t* target) const
{
    const auto& additions = g_AddQuantMatrixIntra[GetIntraMatrixSelector()];
    target[0] = source[0];
    for (int i = 1; i < 64; ++i) {
        const int value = source[i] + additions[i];
        target[i] = uint8_t(value > 255 ? 255 : value);
    }
}

void CController::StartSequence()
{
    // Starting from a fresh state matters for the sequence extension, which ORs its high bits into
    // the sizes and rates set below; leftovers from an earlier sequence would be mixed in.
    fState = SequGlobalData{};
    fHaveSequence = true;
    fState.horizontalSize = fSequHdr.horizontalSize;
    fState.verticalSize = fSequHdr.verticalSize;
    // Rounds up to whole macroblocks: 720 gives 45, 721 gives 46.
    fState.macroblockWidth = (fState.horizontalSize + 15) / 16;
    fState.aspectRatio = fSequHdr.aspectRatio;
    fState.frameRateCode = fSequHdr.frameRateCode;
    fState.bitRate = fSequHdr.bitRate;
    fState.vbvBufferSize = fSequHdr.vbvBufferSize;
    fState.constrainedParameters = fSequHdr.constrainedParameters;
    fState.loadIntraMatrix = fSequHdr.loadIntraMatrix;
    fState.loadNonIntraMatrix = fSequHdr.loadNonIntraMatrix;
    // Four luma and two chroma blocks, and whole frames: what MPEG-1 always has, as it carries no
    // extension that would say otherwise.
    fState.blocksPerMacroblock = 6;
    fState.pictureStructure = 3;
    // A temporal reference has 10 bits and cannot equal this, so the next picture is not taken for
    // a second field.
    fState.lastTemporalReference = 0xFFFF;
    fPreviousType = 0;
    fTypeBeforePrevious = 0;
    fProtected = 0;

    // A header without a matrix of its own means the standard's default one. The source matrix has
    // to be saved before the header's copy is overwritten below.
    std::memcpy(fState.sourceIntra, fSequHdr.loadIntraMatrix ? fSequHdr.intraMatrix : g_IntraQuantMatrix, 64);
    std::memcpy(fState.sourceChromaIntra, fState.sourceIntra, 64);
    ModifyQuantMatrix(fState.sourceIntra, fState.targetIntra);
    std::memcpy(fState.targetChromaIntra, fState.targetIntra, 64);
    // The decoder must scale back with the matrix the levels were made for. The header is
    // therefore made to carry the modified one, even where the source relied on the default and
    // sent none. Run writes the header after this for the same reason.
    if (GetIntraMatrixSelector() != 0) {
        fSequHdr.loadIntraMatrix = 1;
        std::memcpy(fSequHdr.intraMatrix, fState.targetIntra, 64);
    }
    std::memcpy(fState.sourceNonIntra,
                fSequHdr.loadNonIntraMatrix ? fSequHdr.nonIntraMatrix : g_NonIntraQuantMatrix, 64);
    std::memcpy(fState.sourceChromaNonIntra, fState.sourceNonIntra, 64);
    // Non-intra matrices are passed on unchanged, so source and target are equal whatever the
    // non-intra selector says.
    std::memcpy(fState.targetNonIntra, fState.sourceNonIntra, 64);
    std::memcpy(fState.targetChromaNonIntra, fState.sourceNonIntra, 64);
}

void CController::HandlePicture()
{
    // Both types move back by one before the new header is read; fState still holds the type of
    // the picture before.
    fTypeBeforePrevious = fPreviousType;
    fPreviousType = fState.pictureCodingType;
    fReader->GetPictureHeader(&fPictHdr);
    fReader->AlignToByte();
    fProtected = 0;
    // Two pictures in a row with the same temporal reference are the two fields of one frame.
    if (fPictHdr.temporalReference == fState.lastTemporalReference) {
        // The second field of a frame whose first field was an I picture is what the first predicts from.
        if (fPreviousType == kPictureI && fPictHdr.codingType == kPictureP)
            fProtected = 1;
    } else {
        fState.lastTemporalReference = fPictHdr.temporalReference;
        // Protects a P picture that follows two others, then clears the type so that the count
        // starts over. In I P P P P P, the third and the fifth P are protected: at the fourth,
        // fTypeBeforePrevious is 0.
        if (fTypeBeforePrevious == kPictureP && fPreviousType == kPictureP &&
            fPictHdr.codingType == kPictureP) {
            fProtected = 1;
            fPreviousType = 0;
        }
    }
    fState.pictureCodingType = fPictHdr.codingType;
    // The first slice takes this up, not the header, because the picture coding extension that
    // completes fState is still to come.
    fPictureStarts = true;
    // MPEG-1 has one code per direction, used both horizontally and vertically. In MPEG-2 the
    // picture coding extension replaces all four.
    fState.fCode[0][0] = fState.fCode[0][1] = fPictHdr.forwardFCode;
    fState.fCode[1][0] = fState.fCode[1][1] = fPictHdr.backwardFCode;
    fWriter->WritePictureHeader(&fPictHdr);
}

// The marker is only looked at before anything is written, so other user data leaves no trace in
// the output, and Run's search passes over it.
void CController::CopyUserData()
{
    fReader->AlignToByte();
    if (fReader->ShowBits(16) != 0x4343)
        return;  // only closed captions are kept
    fWriter->WriteUserDataStartCode();
    fWriter->PutBits(fReader->GetBits(16), 16);
    fWriter->PutBits(fReader->GetBits(16), 16);
    // The count byte is copied whole, but its low six bits alone give the number of three-byte
    // entries: 0x8F means 15 entries, 45 bytes.
    const uint32_t count = fReader->GetBits(8);
    fWriter->PutBits(count, 8);
    for (uint32_t i = 0; i < (count & 0x3F); ++i)
        fWriter->PutBits(fReader->GetBits(24), 24);
}

// Handles the extension whose 4-bit id comes next, with the reader left on a byte boundary. False,
// which ends the pass with kTranscodeBadHeader, comes from a quantiser matrix or picture coding
// extension that could not be read.
bool CController::HandleExtension()
{
    CMpegRdr& reader = *fReader;
    CMpegWrt& writer = *fWriter;
    switch (reader.GetBits(4)) {
    case 1:
        reader.GetSequHeaderExt(&fSequExt);
        reader.AlignToByte();
        // The header holds the low 12 bits of each size and the extension the bits above: an
        // extension value of 1 adds 4096. Bit rate and buffer size continue in the same way above
        // 18 and 10 bits.
        fState.horizontalSize |= uint32_t(fSequExt.horizontalSizeExt) << 12;
        fState.verticalSize |= uint32_t(fSequExt.verticalSizeExt) << 12;
        fState.bitRate |= uint32_t(fSequExt.bitRateExt) << 18;
        fState.vbvBufferSize |= uint32_t(fSequExt.vbvBufferSizeExt) << 10;
        fState.macroblockWidth = (fState.horizontalSize + 15) / 16;
        fState.frameRateExtN = fSequExt.frameRateExtN;
        fState.frameRateExtD = fSequExt.frameRateExtD;
        fState.profileAndLevel = fSequExt.profileAndLevel;
        fState.progressiveSequence = fSequExt.progressiveSequence;
        fState.chromaFormat = fSequExt.chromaFormat;
        // Chroma format 1 (4:2:0) has 6 blocks, 2 (4:2:2) has 8 and 3 (4:4:4) has 12.
        fState.blocksPerMacroblock = fSequExt.chromaFormat == 2 ? 8 : (fSequExt.chromaFormat == 3 ? 12 : 6);
        fState.lowDelay = fSequExt.lowDelay;
        writer.WriteSequHeaderExt(&fSequExt);
        return true;
    case 2:
        reader.GetSequDisplExt(&fSequDisplExt);
        reader.AlignToByte();
        writer.WriteSequDisplExt(&fSequDisplExt);
        return true;
    case 3: {
        const bool read = reader.GetQuantMtrExt(&fQuantMtrExt);
        reader.AlignToByte();
        if (!read)
            return false;
        QuantMtrExtData& ext = fQuantMtrExt;
        // A luma matrix also sets the chroma one. The chroma matrices are therefore handled after
        // the luma ones, so that a chroma matrix in the same extension wins.
        if (ext.loadIntra) {
            std::memcpy(fState.sourceIntra, ext.intra, 64);
            std::memcpy(fState.sourceChromaIntra, ext.intra, 64);
            ModifyQuantMatrix(ext.intra, fState.targetIntra);
            std::memcpy(fState.targetChromaIntra, fState.targetIntra, 64);
        }
        if (ext.loadNonIntra) {
            for (uint8_t* matrix : {fState.sourceNonIntra, fState.targetNonIntra, fState.sourceChromaNonIntra,
                                    fState.targetChromaNonIntra})
                std::memcpy(matrix, ext.nonIntra, 64);
        }
        if (ext.loadChromaIntra) {
            std::memcpy(fState.sourceChromaIntra, ext.chromaIntra, 64);
            ModifyQuantMatrix(ext.chromaIntra, fState.targetChromaIntra);
        }
        if (ext.loadChromaNonIntra) {
            std::memcpy(fState.sourceChromaNonIntra, ext.chromaNonIntra, 64);
            std::memcpy(fState.targetChromaNonIntra, ext.chromaNonIntra, 64);
        }
        // The extension's matrices are replaced only now, after the source copies were taken from
        // them. Matrices that were not loaded stay out of the output as well.
        if (GetIntraMatrixSelector() != 0) {
            if (ext.loadIntra)
                std::memcpy(ext.intra, fState.targetIntra, 64);
            if (ext.loadChromaIntra)
                std::memcpy(ext.chromaIntra, fState.targetChromaIntra, 64);
        }
        writer.WriteQuantMtrExt(&ext);
        return true;
    }
    case 4:
        reader.GetCopyrightExt(&fCopyrightExt);
        reader.AlignToByte();
        writer.WriteCopyrightExt(&fCopyrightExt);
        return true;
    case 5:
        reader.GetSequScaleExt(&fSequScaleExt);
        reader.AlignToByte();
        // HandleSlice refuses scalable streams, so the next slice ends the pass.
        fState.scalable = 1;
        fState.scalableMode = fSequScaleExt.scalableMode;
        writer.WriteSequScaleExt(&fSequScaleExt);
        return true;
    case 7: {
        // The extension does not say how many offsets it holds; the count follows from the picture
        // coding extension read before it. An interlaced sequence's frame picture with a repeated
        // first field has 3, a single field picture 1.
        uint32_t count = 1;
        if (fState.progressiveSequence)
            count = fState.repeatFirstField ? (fState.topFieldFirst ? 3 : 2) : 1;
        else if (fState.pictureStructure == 3)
            count = fState.repeatFirstField ? 3 : 2;
        const bool read = reader.GetPictureDisplExt(count, &fPictDisplExt);
        reader.AlignToByte();
        // An extension that could not be read is left out of the output, and the pass goes on.
        if (read)
            writer.WritePictureDisplExt(count, &fPictDisplExt);
        return true;
    }
    case 8: {
        const bool read = reader.GetPictCodingExt(&fPictCodingExt);
        reader.AlignToByte();
        if (!read)
            return false;  // no picture structure: nothing that follows can be read
        const PictCodingExtData& ext = fPictCodingExt;
        // Replaces the codes that HandlePicture took from the picture header.
        std::memcpy(fState.fCode, ext.fCode, sizeof fState.fCode);
        fState.intraDcPrecision = ext.intraDcPrecision;
        fState.pictureStructure = ext.pictureStructure;
        fState.topFieldFirst = ext.topFieldFirst;
        fState.framePredFrameDct = ext.framePredFrameDct;
        fState.concealmentMotionVectors = ext.concealmentMotionVectors;
        fState.qScaleType = ext.qScaleType;
        fState.intraVlcFormat = ext.intraVlcFormat;
        fState.alternateScan = ext.alternateScan;
        fState.repeatFirstField = ext.repeatFirstField;
        fState.progressiveFrame = ext.progressiveFrame;
        fState.intraDcMult = reader.GetIntraDcMult(ext.intraDcPrecision);
        writer.WritePictCodingExt(&ext);
        return true;
    }
    case 9:
        reader.GetPictSpatScaleExt(&fPictSpatScaleExt);
        reader.AlignToByte();
        writer.WritePictSpatScaleExt(&fPictSpatScaleExt);
        return true;
    case 10:
        reader.GetPictTempScaleExt(&fPictTempScaleExt);
        reader.AlignToByte();
        writer.WritePictTempScaleExt(&fPictTempScaleExt);
        return true;
    // Extensions with other ids are not written; the search for the next start code skips the rest
    // of them.
    default: reader.AlignToByte(); return true;
    }
}

bool CController::HandleSlice(uint8_t startCode)
{
    // Without a sequence header, the quantiser matrices the levels depend on are unknown. Pictures
    // taller than 2800 lines and scalable streams have slice fields that are not read.
    if (!fHaveSequence || fState.verticalSize > 2800 || fState.scalable ||
        !fReader->GetSliceHeader(&fSliceHdr))
        return false;
    // A slice's start code is its macroblock row counted from 1, so 0x01 is the top row.
    fSliceHdr.verticalPosition = startCode;
    if (fLevelRule == LevelRule::kRateDistortion && fType == kMpeg2) {
        // By the first slice the headers of the picture have been read, so the compensator sees
        // its complete state.
        if (fPictureStarts)
            fCompensator.StartPicture(fState);
        if (fCompensator.Following())
            fCompensator.StartSlice(startCode);
    }
    fPictureStarts = false;
    // The header must carry the new quantiser code, since the decoder scales the slice's
    // coefficients by it; hence it is changed before the header is written.
    fSliceHdr.quantScaleCode = ProcessQuantFact(&fState, fSliceHdr.quantScaleCode, 0);
    fWriter->WriteSliceHeader(&fSliceHdr);
    // The result is kept until both sides are back on a byte boundary: start codes begin on whole
    // bytes, in the input as in the output.
    const bool processed = ProcessAllSliceData();
    fReader->AlignToByte();
    fWriter->StuffToByte();
    return processed;
}

// Lets the next pass predict from the pictures that another controller followed. Both must choose
// levels by rate and distortion; otherwise nothing is taken over and the next pass begins without
// references. The permission lasts for one call of TranscodeData or CountData.
bool CController::ContinueFrom(const CController& last)
{
    if (fLevelRule != LevelRule::kRateDistortion || last.fLevelRule != LevelRule::kRateDistortion)
        return false;
    fCompensator.TakeReferencesOf(last.fCompensator);
    fContinues = true;
    return true;
}

// On entry *outLength is the room in out; on kTranscodeOk it becomes the bytes written, and with
// other results it keeps its value. The buffers may not overlap, because output is written while
// input is still being read.
int32_t CController::TranscodeData(uint8_t* out, const uint8_t* in, int64_t inLength, int64_t* outLength,
                                   std::vector<StartCodeAt>* codes)
{
    // Taken and cleared before the arguments are checked, so a refused call uses up the permission
    // too.
    const bool continues = std::exchange(fContinues, false);
    if (!fReader || !fWriter || outLength == nullptr || inLength < 0 || *outLength < 0 ||
        (in == nullptr && inLength > 0) || (out == nullptr && *outLength > 0) ||
        Overlap(out, *outLength, in, inLength))
        return kTranscodeBadArguments;
    if (fStopped)
        return kTranscodeStopped;
    fWriter->SetBuffer(out, *outLength);
    return Noting(codes, [&] { return Run(in, inLength, outLength, codes, continues); });
}

// Runs the same pass as TranscodeData with the writer set to count, so there is no output buffer
// to check. The size comes back in *outLength.
int32_t CController::CountData(const uint8_t* in, int64_t inLength, int64_t* outLength,
                               std::vector<StartCodeAt>* codes)
{
    const bool continues = std::exchange(fContinues, false);
    if (!fReader || !fWriter || outLength == nullptr || inLength < 0 || *outLength < 0 ||
        (in == nullptr && inLength > 0))
        return kTranscodeBadArguments;
    if (fStopped)
        return kTranscodeStopped;
    fWriter->SetCounting(*outLength);
    return Noting(codes, [&] { return Run(in, inLength, outLength, codes, continues); });
}

// Points the writer at the caller's list for the length of one pass and detaches it on whichever
// way out, so that the writer does not hold on to a list the caller may since have destroyed. With
// null, no codes are noted.
template <typename Pass>
int32_t CController::Noting(std::vector<StartCodeAt>* codes, Pass pass)
{
    if (codes)
        codes->clear();
    fWriter->NoteStartCodes(codes);
    ScopeExit unnote([writer = fWriter.get()] { writer->NoteStartCodes(nullptr); });
    return pass();
}

int32_t CController::Run(const uint8_t* in, int64_t inLength, int64_t* outLength,
                         std::vector<StartCodeAt>* codes, bool continues)
{
    CMpegRdr& reader = *fReader;
    CMpegWrt& writer = *fWriter;
    reader.SetBuffer(in, inLength);
    // Ends the tape on every return below, including those for bad data.
    ScopeExit pass([tape = fTape] {
        if (tape)
            tape->End();
    });
    if (fTape)
        fTape->Begin(in, inLength);
    // The pictures before this buffer, which its first ones may predict from, were not followed here,
    // unless it was said to continue them.
    if (!continues)
        fCompensator.Reset();

    while (!reader.IsReadBufferLow()) {
        // Checked on each turn, so output that overflowed in a header is noticed before the next
        // code is read.
        if (writer.Overflowed())
            return kTranscodeOutputFull;
        // The search moves in whole bytes and finds a start code only from a byte boundary, which
        // is why the handlers leave the reader aligned.
        if (reader.ShowBits(24) != 0x000001) {
            reader.SkipBits(8);
            continue;
        }
        reader.SkipBits(24);
        const uint8_t code = uint8_t(reader.GetBits(8));
        // What is written for this start code was written for the one read here.
        const struct Noted {
            std::vector<StartCodeAt>* codes;
            // Size of the list before the handler runs; entries from here on are the ones it
            // added.
            size_t before;
            // Byte offset of the start code in the input. For one at byte 100, 832 bits are
            // consumed once it is read, and 832 / 8 - 4 = 100.
            int64_t input;
            ~Noted()
            {
                // Done in the destructor so that it happens however the turn ends, by continue,
                // break or return. If one code read led to several written, they all get the same
                // offset.
                if (codes)
                    for (size_t i = before; i < codes->size(); ++i)
                        (*codes)[i].input = input;
            }
        } noted{codes, codes ? codes->size() : 0, reader.ConsumedBits() / 8 - 4};
        if (code >= kFirstSliceCode && code <= kLastSliceCode) {
            // A slice can fail because the output is full, so that is reported ahead of bad data.
            if (!HandleSlice(code))
                return writer.Overflowed() ? kTranscodeOutputFull : kTranscodeBadData;
            continue;
        }
        switch (code) {
        case kPictureStartCode: HandlePicture(); break;
        case kUserDataCode: CopyUserData(); break;
        case kSequenceHeaderCode: {
            const bool read = fReader->GetSequHeader(&fSequHdr);
            reader.AlignToByte();
            if (!read)
                return kTranscodeBadHeader;
            // Has to precede the writing, as it may put the modified intra matrix into fSequHdr.
            StartSequence();
            writer.WriteSequHeader(&fSequHdr);
            break;
        }
        case kExtensionCode:
            if (!HandleExtension())
                return kTranscodeBadHeader;
            break;
        case kSequenceEndCode:
            reader.AlignToByte();
            writer.WriteSequEndCode();
            break;
        case kGopCode:
            reader.GetGopHeader(&fGopHdr);
            reader.AlignToByte();
            // Temporal references start over with each group. Without this, a group of one picture
            // numbered 0 followed by a group that also begins with 0 would look like two fields of
            // one frame.
            fState.lastTemporalReference = 0xFFFF;
            writer.WriteGopHeader(&fGopHdr);
            break;
        default: break;  // skipped up to the next start code
        }
    }
    reader.AlignToByte();
    // Flushing comes before the length is taken, and the check after it covers both the flush and
    // the last start code, for which the loop has no further turn.
    writer.Flush();
    if (writer.Overflowed())
        return kTranscodeOutputFull;
    *outLength = writer.BytesWritten();
    return kTranscodeOk;
}

}  // namespace dvdengine
