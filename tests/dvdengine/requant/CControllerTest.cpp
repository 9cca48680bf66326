/*
 * The tests drive a CController with MPEG-1 streams assembled bit by bit and check what it writes,
 * either by parsing the output again with CMpg1Rdr or by comparing bytes. The small builders
 * return byte vectors that are joined with + in stream order: sequence header, picture, slice.
 * Transcode passes such a stream through the controller, and ReadSlice turns the first output
 * slice back into macroblock types and levels. A controller must accept a medium through
 * CheckMedia before coding levels can be set or data transcoded, so most tests start from a helper
 * or fixture that does this.
 */
#include "dvdengine/requant/CController.h"

#include "BitsForTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace dvdengine {
namespace {

using test::Bits;
using test::operator+;

std::vector<uint8_t> StartCode(uint8_t code)
{
    return {0x00, 0x00, 0x01, code};
}

// An MPEG-1 sequence header of 32 x 16 pixels at 25 frames per second.
std::vector<uint8_t> SequenceHeader(const uint8_t* intraMatrix = nullptr)
{
    // The fields are width 32, height 16, aspect code 1, rate code 3 (25 frames per second), bit
    // rate 63, a marker bit, buffer size 20 and the constrained flag. With the two matrix flags
    // this makes 64 bits, or 576 with an intra matrix, so the header ends on a byte boundary
    // either way.
    std::string bits = "000000100000 000000010000 0001 0011 000000000000111111 1 0000010100 0";
    bits += intraMatrix ? "1" : "0";
    // A matrix travels in zigzag order, highest bit first, while the array is in raster order,
    // hence the lookup through ZigZagScan. With a null matrix the loop does not run.
    for (int k = 0; intraMatrix && k < 64; ++k)
        for (int bit = 7; bit >= 0; --bit)
            bits += (intraMatrix[ZigZagScan[0][k]] >> bit & 1) ? '1' : '0';
    // This flag says that no non-intra matrix follows.
    bits += "0";
    return StartCode(0xB3) + Bits(bits);
}

std::vector<uint8_t> Picture(PictCodingType type)
{
    std::string bits = "0000000000 ";
    bits += type == kPictureI ? "001" : "010";
    bits += " 1111111111111111";
    // Only a P picture carries the forward vector fields: full-pel flag 0 and f_code 1. ReadSlice
    // relies on that f_code when it parses vectors.
    if (type == kPictureP)
        bits += " 0 001";
    return StartCode(0x00) + Bits(bits + " 0");
}

// A slice with quantiser scale code 4 (scale 8) and the given macroblocks.
std::vector<uint8_t> Slice(const std::string& macroblocks)
{
    // The four zero bytes supply the run of at least 23 zero bits that marks the end of a slice.
    // They do not reach the output, which matters when input and output are compared byte for
    // byte.
    return StartCode(0x01) + Bits("00100 0 " + macroblocks) + std::vector<uint8_t>(4, 0);
}

// Macroblocks of an MPEG-1 P picture with forward f_code 1.
const std::string kForwardZero = "1 001 1 1 ";          // forward motion, zero vector, no coefficients
// The pattern code 1010 selects block 0 alone. The first "10" is a level of +1, because a
// non-intra block cannot begin with an end-of-block code; the second "10" is that end code.
const std::string kSmallResidual = "1 01 1010 10 10 ";  // no motion, block 0 with one level of +1

struct Output {
    int32_t result = -1;
    std::vector<uint8_t> bytes;
};

Output Transcode(CController& controller, const std::vector<uint8_t>& input, int64_t capacity = 65536)
{
    Output output;
    // The 0xEE filling makes bytes that were not written recognisable. After a failure the buffer
    // keeps its full capacity, so its size means something only when the result is kTranscodeOk.
    output.bytes.assign(size_t(capacity), 0xEE);
    // The length goes in as the capacity and comes back as the number of bytes produced.
    int64_t length = capacity;
    output.result =
        controller.TranscodeData(output.bytes.data(), input.data(), int64_t(input.size()), &length);
    if (output.result == kTranscodeOk)
        output.bytes.resize(size_t(length));
    return output;
}

// CheckMedia has to come first, since SetDefaultCodingLevels fails without a medium. EXPECT is
// used because ASSERT cannot appear in a function that returns a value.
std::unique_ptr<CController> Mpeg1Controller()
{
    auto controller = std::make_unique<CController>();
    EXPECT_EQ(controller->CheckMedia(kMpeg1), 0);
    EXPECT_EQ(controller->SetDefaultCodingLevels(), 0);
    return controller;
}

// The macroblocks of the first slice of a P picture in MPEG-1 output.
struct SliceContent {
    uint8_t quantScaleCode = 0;
    std::vector<MacroblockOutParam> macroblocks;
    std::vector<int32_t> firstLevels;   // block 0, raster position 0
    std::vector<int32_t> secondLevels;  // block 0, scan position 1
    std::vector<int32_t> lastLevels;    // block 0, raster position 63
};

SliceContent ReadSlice(const std::vector<uint8_t>& stream, PictCodingType type = kPictureP)
{
    SliceContent content;
    const std::vector<uint8_t> code = StartCode(0x01);
    const auto at = std::search(stream.begin(), stream.end(), code.begin(), code.end());
    EXPECT_NE(at, stream.end());
    if (at == stream.end())
        return content;
    CMpg1Rdr reader;
    reader.SetBuffer(&*at + 4, stream.end() - at - 4);
    SliceHdrData header;
    EXPECT_TRUE(reader.GetSliceHeader(&header));
    content.quantScaleCode = header.quantScaleCode;
    MacroblockInParam in;
    in.pictureCodingType = type;
    MotionVectorsInParam vectorsIn;
    // Both forward components use f_code 1, as written by Picture; another value would make the
    // reader expect extra vector bits.
    vectorsIn.fCode[0][0] = vectorsIn.fCode[0][1] = 1;
    MotionVectorsOutParam vectorsOut;
    // No macroblock starts with 23 zero bits, so they end the slice. The limit of 10 stops the
    // loop if a damaged output never reaches that point.
    while (reader.ShowBits(23) != 0 && content.macroblocks.size() < 10) {
        MacroblockOutParam out;
        // The blocks are cleared for each macroblock, so a level left by the previous one cannot
        // be taken for a result of this one.
        CoefficientBlocks blocks = {};
        EXPECT_TRUE(reader.GetMacroblock(&in, &vectorsIn, &out, &vectorsOut, blocks));
        content.macroblocks.push_back(out);
        content.firstLevels.push_back(blocks[0][0]);
        content.lastLevels.push_back(blocks[0][63]);
        content.secondLevels.push_back(blocks[0][1]);
    }
    return content;
}

TEST(CController, ZeroBytesGiveNothing)
{
    const std::unique_ptr<CController> owner = Mpeg1Controller();
    CController& controller = *owner;
    const Output output = Transcode(controller, std::vector<uint8_t>(1000, 0));
    EXPECT_EQ(output.result, kTranscodeOk);
    EXPECT_TRUE(output.bytes.empty());
}

TEST(CController, CodingIndexBoundsAndTheRunOfZeros)
{
    CController unready;
    EXPECT_EQ(unready.SetCodingTableIndex(3), kRequantUnexpected);
    EXPECT_EQ(unready.SetDefaultCodingLevels(), kRequantUnexpected);

    const std::unique_ptr<CController> owner = Mpeg1Controller();
    CController& controller = *owner;
    EXPECT_EQ(CController::GetCodingTableSize(), 16);
    ASSERT_EQ(controller.SetCodingTableIndex(9), kRequantOk);
    EXPECT_EQ(controller.SetCodingTableIndex(16), kRequantInvalidIndex);
    EXPECT_EQ(controller.SetCodingTableIndex(-1), kRequantInvalidIndex);
    // The two rejected indexes leave the row chosen by index 9 in force.
    EXPECT_EQ(controller.GetCodingLevel(kPictureP), 3);
    EXPECT_EQ(controller.Writer()->GetCutOffLevel(), 63);

    // Index 0 is counted over consecutive calls. Calls 1 to 10 apply row 0 as it stands, and call
    // 11 drops the matrix selector to 0 and the cut-off level to 48. Calls 12 to 15 do not stop
    // the controller yet, but call 16 does.
    for (int i = 0; i < 10; ++i)
        controller.SetCodingTableIndex(0);
    EXPECT_EQ(controller.GetIntraMatrixSelector(), 3);  // row 0 still applies
    controller.SetCodingTableIndex(0);
    EXPECT_EQ(controller.GetIntraMatrixSelector(), 0);
    EXPECT_EQ(controller.GetCodingLevel(kPictureB), 0);
    EXPECT_EQ(controller.Writer()->GetCutOffLevel(), 48);
    for (int i = 0; i < 4; ++i)
        controller.SetCodingTableIndex(0);
    EXPECT_FALSE(controller.IsStopped());
    controller.SetCodingTableIndex(0);
    EXPECT_TRUE(controller.IsStopped());
    EXPECT_EQ(controller.Writer()->GetCutOffLevel(), 63);
    const std::vector<uint8_t> input = SequenceHeader();
    EXPECT_EQ(Transcode(controller, input).result, kTranscodeStopped);

    // An index other than 0 lifts the stop, and the same controller transcodes again.
    controller.SetCodingTableIndex(3);
    EXPECT_FALSE(controller.IsStopped());
    EXPECT_EQ(controller.GetCodingLevel(kPictureB), 2);
    EXPECT_EQ(Transcode(controller, input).result, kTranscodeOk);
}

TEST(CController, IntraMatrixFollowsTheSelectorUpTo255)
{
    const std::unique_ptr<CController> owner = Mpeg1Controller();
    CController& controller = *owner;
    controller.SetCodingTableIndex(0);  // intra matrix selector 3
    uint8_t high[64];
    std::memset(high, 253, sizeof high);
    struct Case {
        const uint8_t* source;
        const uint8_t* expected;
    };
    uint8_t plusThree[64];
    uint8_t clamped[64];
    // Entry 0, the DC weight, receives no addition. The sum is formed as an int, so 253 + 4 at the
    // last position gives 257 and is limited to 255 instead of wrapping round to 1.
    for (int i = 0; i < 64; ++i) {
        plusThree[i] = uint8_t(g_IntraQuantMatrix[i] + (i ? g_AddQuantMatrixIntra[3][i] : 0));
        clamped[i] = uint8_t(std::min(255, 253 + (i ? g_AddQuantMatrixIntra[3][i] : 0)));
    }
    // A null source means a header without a matrix. The output must still load one explicitly,
    // because a decoder would otherwise use the unmodified default weights.
    for (const Case& c : {Case{nullptr, plusThree}, Case{high, clamped}}) {
        const Output output = Transcode(controller, SequenceHeader(c.source));
        ASSERT_EQ(output.result, kTranscodeOk);
        CMpg1Rdr reader;
        reader.SetBuffer(output.bytes.data() + 4, int64_t(output.bytes.size()) - 4);
        SequHdrData header;
        ASSERT_TRUE(reader.GetSequHeader(&header));
        EXPECT_EQ(header.loadIntraMatrix, 1u);
        EXPECT_EQ(0, std::memcmp(header.intraMatrix, c.expected, 64));
    }
}

TEST(CController, KeepsOnlyClosedCaptionUserData)
{
    const std::vector<uint8_t> captions = {'C', 'C', 0x01, 0xF8, 0x02, 1, 2, 3, 4, 5, 6};
    const std::vector<uint8_t> other = {'G', 'A', '9', '4', 9, 9, 9};
    const std::unique_ptr<CController> owner = Mpeg1Controller();
    CController& controller = *owner;
    const Output output =
        Transcode(controller, SequenceHeader() + StartCode(0xB2) + captions + StartCode(0xB2) + other);
    ASSERT_EQ(output.result, kTranscodeOk);
    const std::vector<uint8_t> code = StartCode(0xB2);
    const auto at = std::search(output.bytes.begin(), output.bytes.end(), code.begin(), code.end());
    ASSERT_NE(at, output.bytes.end());
    // Comparing everything from the first user data code to the end of the output also proves that
    // the second block was dropped.
    EXPECT_EQ(std::vector<uint8_t>(at + 4, output.bytes.end()), captions);
}

TEST(CController, RefusesWhatItCannotDoSafely)
{
    const std::vector<uint8_t> stream =
        SequenceHeader() + Picture(kPictureI) + Slice("1 1 100 10 100 10 100 10 100 10 00 10 00 10");
    CController unready;
    EXPECT_EQ(Transcode(unready, stream).result, kTranscodeBadArguments);

    const std::unique_ptr<CController> owner = Mpeg1Controller();
    CController& controller = *owner;
    // The unchanged stream succeeds first, so the refusals below come from the condition each of
    // them alters.
    ASSERT_EQ(Transcode(controller, stream).result, kTranscodeOk);
    // Output that overlaps the input.
    std::vector<uint8_t> shared = stream;
    // Three times the stream size leaves room for the offset of 8 plus the stated capacity of
    // twice the size, so the overlap is the only reason to refuse.
    shared.resize(stream.size() * 3);
    int64_t length = int64_t(stream.size()) * 2;
    EXPECT_EQ(controller.TranscodeData(shared.data() + 8, shared.data(), int64_t(stream.size()), &length),
              kTranscodeBadArguments);
    // Output that does not fit: nothing is written past the capacity.
    std::vector<uint8_t> small(40, 0xEE);
    // Only 20 of the 40 bytes are offered; the other 20 act as a guard area.
    length = 20;
    EXPECT_EQ(controller.TranscodeData(small.data(), stream.data(), int64_t(stream.size()), &length),
              kTranscodeOutputFull);
    EXPECT_TRUE(std::all_of(small.begin() + 20, small.end(), [](uint8_t byte) { return byte == 0xEE; }));
    // A macroblock type that I pictures do not have keeps the source.
    EXPECT_EQ(Transcode(controller, SequenceHeader() + Picture(kPictureI) + Slice("1 000000 1")).result,
              kTranscodeBadData);
    // A slice without a sequence header before it.
    std::unique_ptr<CController> fresh = Mpeg1Controller();
    // A new controller is needed because the first one has already been given sequence headers.
    EXPECT_EQ(
        Transcode(*fresh, Picture(kPictureI) + Slice("1 1 100 10 100 10 100 10 100 10 00 10 00 10")).result,
        kTranscodeBadData);
}

// The fixture makes a +1 residual vanish: 1 x 8 / 10 is 0.8 of the coarser step, which is not
// rounded up. The tests then differ in where the emptied macroblock stands in the slice.
class SliceRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        fController = std::make_unique<CController>();
        // A fatal failure in SetUp keeps the test body from running on a controller that is not
        // ready.
        ASSERT_EQ(fController->CheckMedia(kMpeg1), 0);
        fController->SetDefaultCodingLevels();
        fController->SetCodingLevelPFrame(1);  // code 4 (scale 8) becomes 5 (scale 10)
        fController->SetMbSkippingEnabled(1);
    }

    SliceContent Run(const std::string& macroblocks)
    {
        const Output output =
            Transcode(*fController, SequenceHeader() + Picture(kPictureP) + Slice(macroblocks));
        EXPECT_EQ(output.result, kTranscodeOk);
        return ReadSlice(output.bytes);
    }

    std::unique_ptr<CController> fController;
};

TEST_F(SliceRules, AMacroblockThatLosesEverythingIsSkipped)
{
    const SliceContent slice = Run(kForwardZero + kSmallResidual + kForwardZero);
    EXPECT_EQ(slice.quantScaleCode, 5);
    ASSERT_EQ(slice.macroblocks.size(), 2u);
    EXPECT_EQ(slice.macroblocks[0].type, uint32_t(kMbForward));
    EXPECT_EQ(slice.macroblocks[1].type, uint32_t(kMbForward));
    // The emptied macroblock leaves no bits of its own; the increment of 2 on the next one steps
    // over it. In a P picture a skipped macroblock means a zero vector without coefficients, which
    // is what remained.
    EXPECT_EQ(slice.macroblocks[1].addressIncrement, 2u);
}

// MPEG does not allow the last macroblock of a slice to be skipped. It keeps its level of +1 by
// carrying its own scale code 4 while the slice runs at 5.
TEST_F(SliceRules, TheLastMacroblockGetsAFinerQuantiserInstead)
{
    const SliceContent slice = Run(kForwardZero + kSmallResidual);
    ASSERT_EQ(slice.macroblocks.size(), 2u);
    EXPECT_EQ(slice.macroblocks[1].type, uint32_t(kMbPattern | kMbQuant));
    EXPECT_EQ(slice.macroblocks[1].quantScaleCode, 4);
    EXPECT_EQ(slice.firstLevels[1], 1);
}

// The first macroblock of a slice cannot be skipped either. A forward type with a zero vector
// predicts the same samples and needs no coefficients.
TEST_F(SliceRules, AnEmptyFirstMacroblockBecomesAZeroVector)
{
    const SliceContent slice = Run(kSmallResidual + kForwardZero);
    ASSERT_EQ(slice.macroblocks.size(), 2u);
    EXPECT_EQ(slice.macroblocks[0].type, uint32_t(kMbForward));
    EXPECT_EQ(slice.macroblocks[0].addressIncrement, 1u);
}

// An intra macroblock of an I picture: block 0 with DC size 1 (differential +1) and the given AC codes.
std::string IntraMacroblock(const std::string& ac)
{
    // In the luma blocks "00" is DC size 1 and "100" is size 0, whereas in the two chroma blocks
    // "00" is size 0. Each "10" ends a block.
    return "1 1  00 1 " + ac + " 10  100 10  100 10  100 10  00 10  00 10 ";
}

TEST(CController, IntraBlocksKeepTheirDcAndFollowTheMatrix)
{
    const auto owner = Mpeg1Controller();
    CController& controller = *owner;
    // Code 4 (scale 8) becomes 7 (scale 14): a level of 1 vanishes, the DC stays.
    controller.SetCodingLevelIFrame(3);
    // After the DC, "110" is run 0 with level +1. At the new scale it is worth 1 x 8 / 14 = 0.57
    // and is dropped.
    Output output =
        Transcode(controller, SequenceHeader() + Picture(kPictureI) + Slice(IntraMacroblock("110")));
    ASSERT_EQ(output.result, kTranscodeOk);
    SliceContent slice = ReadSlice(output.bytes, kPictureI);
    ASSERT_EQ(slice.macroblocks.size(), 1u);
    EXPECT_EQ(slice.macroblocks[0].codedBlockPattern, 0x3Fu);
    EXPECT_EQ(slice.macroblocks[0].dcSize[0], 1u);
    EXPECT_EQ(slice.firstLevels[0], 1);
    EXPECT_EQ(slice.secondLevels[0], 0);

    // Level 0 with intra matrix selector 3: a level of 10 at the last position, weight 83 there, becomes
    // 10 x 83 / 87 = 9.54, rounded to the nearest; truncated it would lose a whole step, and so would
    // every level the slightly coarser weight touches.
    controller.SetCodingLevelIFrame(0);
    controller.SetIntraMatrixSelector(3);
    // The AC code is an escape with run 62 and level 10. Counting from the DC at scan position 0,
    // the run passes positions 1 to 62 and places the level at 63.
    output = Transcode(controller, SequenceHeader() + Picture(kPictureI) +
                                       Slice(IntraMacroblock("000001 111110 00001010")));
    ASSERT_EQ(output.result, kTranscodeOk);
    slice = ReadSlice(output.bytes, kPictureI);
    // The scale code is unchanged, so the matrix weight is the only thing that could have altered
    // the level.
    ASSERT_EQ(slice.quantScaleCode, 4);
    ASSERT_EQ(slice.macroblocks.size(), 1u);
    EXPECT_EQ(slice.lastLevels[0], 10);
    EXPECT_EQ(slice.firstLevels[0], 1);
}

// Skipping is still enabled here, but with the scale unchanged no macroblock is emptied, so none
// is skipped or given its own quantiser.
TEST_F(SliceRules, AtLevelZeroEverythingStays)
{
    fController->SetCodingLevelPFrame(0);
    const SliceContent slice = Run(kForwardZero + kSmallResidual + kForwardZero);
    EXPECT_EQ(slice.quantScaleCode, 4);
    ASSERT_EQ(slice.macroblocks.size(), 3u);
    EXPECT_EQ(slice.macroblocks[1].type, uint32_t(kMbPattern));
    EXPECT_EQ(slice.firstLevels[1], 1);
}

}  // namespace
}  // namespace dvdengine

namespace dvdengine {
namespace {

TEST_F(SliceRules, AMacroblockThatStaysIsCopiedAsItWasCoded)
{
    // Block 0 carries run 0, level +1 through an escape, where a short code exists: what passes through
    // keeps the source's own bits, what is re-quantised is coded anew.
    const std::string escaped = "1 01 1010 000001 000000 00000001 10 ";
    const std::vector<uint8_t> input =
        SequenceHeader() + Picture(kPictureP) + Slice(kForwardZero + escaped + kForwardZero);
    fController->SetCodingLevelPFrame(0);
    const Output kept = Transcode(*fController, input);
    ASSERT_EQ(kept.result, kTranscodeOk);
    // The output equals the input without the four zero bytes that Slice appends.
    EXPECT_EQ(kept.bytes, std::vector<uint8_t>(input.begin(), input.end() - 4));
    EXPECT_EQ(ReadSlice(kept.bytes).firstLevels[1], 1);

    fController->SetCodingLevelPFrame(1);
    // With skipping off, the smaller size cannot be put down to a skipped macroblock. The escape
    // takes 6 + 6 + 8 = 20 bits where the short code for the same level takes 2.
    fController->SetMbSkippingEnabled(0);
    const Output coded = Transcode(*fController, input);
    ASSERT_EQ(coded.result, kTranscodeOk);
    EXPECT_LT(coded.bytes.size(), kept.bytes.size());
}

}  // namespace
}  // namespace dvdengine
