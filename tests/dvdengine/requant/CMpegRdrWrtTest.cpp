/*
 * Tests the macroblock reader and writer for MPEG-1 and MPEG-2, first against bit strings written
 * by hand and then against each other. A Macroblock bundles the records both sides share: Read
 * fills out, vectorsOut and the blocks from bytes, and Written turns the same fields into bytes.
 * The last test joins the two, writing random macroblocks and expecting equal values back. The
 * values it draws must therefore be ones the bitstream can carry, or the comparison would fail
 * without any mistake in reader or writer.
 */
#include "dvdengine/requant/CMpegRdr.h"
#include "dvdengine/requant/CMpegWrt.h"

#include "BitsForTest.h"

#include <gtest/gtest.h>

#include <random>

namespace dvdengine {
namespace {

using test::Bits;

// The state of one macroblock. The names in and out follow the reader; when writing, a test sets
// out and vectorsOut itself, so there they are input.
struct Macroblock {
    MacroblockInParam in;
    MotionVectorsInParam vectorsIn;
    MacroblockOutParam out;
    MotionVectorsOutParam vectorsOut;
    CoefficientBlocks blocks = {};

    explicit Macroblock(PictCodingType type)
    {
        in.pictureCodingType = type;
        // With framePredFrameDct set, neither a motion type nor a DCT type stands in the bits, and
        // an f code of 1 means vectors without residual bits. That keeps the strings in the fixed
        // tests short.
        in.framePredFrameDct = 1;
        vectorsIn.vectorCount = 1;
        vectorsIn.fCode[0][0] = vectorsIn.fCode[0][1] = vectorsIn.fCode[1][0] = vectorsIn.fCode[1][1] = 1;
    }

    bool Read(CMpegRdr& reader, const std::vector<uint8_t>& bytes)
    {
        // The reader works on the caller's bytes, which have to live through the call. Setting the
        // buffer each time lets one reader serve several macroblocks.
        reader.SetBuffer(bytes.data(), int64_t(bytes.size()));
        return reader.GetMacroblock(&in, &vectorsIn, &out, &vectorsOut, blocks);
    }
};

std::vector<uint8_t> Written(CMpegWrt& writer, Macroblock& mb)
{
    // The longest level code here is the MPEG-1 escape of 28 bits, so six blocks of 64 levels take
    // 1344 bytes and 4096 leave ample room for the header.
    std::vector<uint8_t> bytes(4096);
    writer.SetBuffer(bytes.data(), int64_t(bytes.size()));
    EXPECT_TRUE(writer.WriteMacroblock(&mb.in, &mb.vectorsIn, &mb.out, &mb.vectorsOut, mb.blocks));
    // The count is taken after Flush, so that bits of a partly filled last byte are in the buffer
    // and counted.
    writer.Flush();
    bytes.resize(size_t(writer.BytesWritten()));
    return bytes;
}

// Six intra blocks with DC size 0 and no coefficients, under table B.14.
constexpr std::string_view kEmptyIntraBlocks = "100 10  100 10  100 10  100 10  00 10  00 10";

TEST(CMpegRdr, AddressIncrementsWithAndWithoutEscape)
{
    CMpg2Rdr reader;
    Macroblock escaped(kPictureI);
    ASSERT_TRUE(escaped.Read(reader, Bits("00000001000 1  1 " + std::string(kEmptyIntraBlocks))));
    EXPECT_EQ(escaped.out.addressIncrement, 34u);
    EXPECT_EQ(escaped.out.codedBlockPattern, 0x3Fu);  // intra without pattern: all six blocks
    Macroblock longest(kPictureI);
    // 33 is the largest increment with a code of its own, so no escape is needed until 34.
    ASSERT_TRUE(longest.Read(reader, Bits("00000011000  1 " + std::string(kEmptyIntraBlocks))));
    EXPECT_EQ(longest.out.addressIncrement, 33u);
}

TEST(CMpegRdr, FirstNonIntraCoefficientAndTableZero)
{
    CMpg2Rdr reader;
    Macroblock mb(kPictureP);
    // Increment 1, pattern only, pattern 32 (block 0), then 11 (first: -1), 111 (run 0, -1), end.
    ASSERT_TRUE(mb.Read(reader, Bits("1 01 1010 11 111 10")));
    EXPECT_EQ(mb.out.type, uint32_t(kMbPattern));
    EXPECT_EQ(mb.out.codedBlockPattern, 32u);
    // Run 0 with level 1 is coded as 1 for the first coefficient and as 11 for later ones, where
    // 10 already means end of block. The last bit of each code is the sign, and 1 is negative.
    EXPECT_EQ(mb.blocks[0][0], -1);
    EXPECT_EQ(mb.blocks[0][1], -1);
    EXPECT_EQ(mb.out.lastPosition[0], 1u);
    // The largest level counts by magnitude, so two levels of -1 give 1.
    EXPECT_EQ(mb.out.maxLevel[0], 1u);
}

TEST(CMpegRdr, RefusesInvalidCodes)
{
    CMpg2Rdr reader;
    // In three of the strings a valid increment of 1 comes first, followed where needed by a P
    // type with a pattern (01, or 00001 with a quantiser code), so that the reader gets as far as
    // the code it has to refuse.
    const char* invalid[] = {
        "1 01 000000001 10",         // pattern 0 has no code here
        "1 000000",                  // no P macroblock type starts with six zeros
        "00000010111 1 10",          // an increment prefix that is no code
        "1 00001 00000 1010 10 10",  // quantiser scale code 0
    };
    for (const char* bits : invalid) {
        Macroblock mb(kPictureP);
        EXPECT_FALSE(mb.Read(reader, Bits(bits))) << bits;
    }
}

TEST(CMpegRdr, Mpeg1Escapes)
{
    CMpg1Rdr reader;
    Macroblock negative(kPictureP);
    // After the escape 000001 and run 0, a first level byte of 10000000 announces a second byte
    // that holds the level plus 256: 128 - 256 = -128.
    ASSERT_TRUE(negative.Read(reader, Bits("1 01 1010 000001 000000 10000000 10000000 10")));
    EXPECT_EQ(negative.blocks[0][0], -128);
    Macroblock zero(kPictureP);
    // The same form with a second byte of 0 would mean -256, which is no MPEG-1 level.
    EXPECT_FALSE(zero.Read(reader, Bits("1 01 1010 000001 000000 10000000 00000000 10")));
}

TEST(CMpegRdr, StaysInsideItsBuffer)
{
    // A macroblock cut short reads zeros past the end and fails, however much it would need.
    const std::vector<uint8_t> bytes = Bits("1 01 1010 0000 01");
    CMpg2Rdr reader;
    Macroblock mb(kPictureP);
    EXPECT_FALSE(mb.Read(reader, bytes));
    EXPECT_TRUE(reader.IsReadBufferLow());
}

TEST(CMpegWrt, EscapesAndCutOff)
{
    CMpg2Wrt writer;
    Macroblock skipped(kPictureP);
    skipped.out.addressIncrement = 67;
    skipped.out.type = kMbForward;
    // 67 is 33 + 33 + 1, hence two escapes and the code for 1. The type 001 is forward without
    // pattern, and the last two bits are zero motion codes, horizontal and vertical.
    EXPECT_EQ(Written(writer, skipped), Bits("00000001000 00000001000 1  001  1 1"));

    // Cut off at 15, a non-intra block whose only level lies at scan position 40 keeps it.
    writer.SetCutOffLevel(15);
    Macroblock far(kPictureP);
    far.out.addressIncrement = 1;
    far.out.type = kMbPattern;
    far.out.codedBlockPattern = 32;
    far.out.lastPosition[0] = 40;
    far.blocks[0][40] = 3;
    far.out.nonZero[0] = uint64_t(1) << 40;
    // Without that level the pattern would announce a block with nothing in it, which a non-intra
    // block may not be. Run 40 has no short code, so it goes out as escape, 101000 for the run and
    // 12 bits for level 3.
    EXPECT_EQ(Written(writer, far), Bits("1 01 1010  000001 101000 000000000011  10"));

    // Intra blocks are never cut.
    writer.SetCutOffLevel(1);
    Macroblock intra(kPictureI);
    intra.out.addressIncrement = 1;
    intra.out.type = kMbIntra;
    intra.out.codedBlockPattern = 0x3F;
    intra.out.lastPosition[0] = 50;
    intra.blocks[0][50] = 1;
    intra.out.nonZero[0] = uint64_t(1) << 50;
    const std::vector<uint8_t> written = Written(writer, intra);
    CMpg2Rdr reader;
    Macroblock back(kPictureI);
    // Reading the bytes back is enough here, since only the survival of the level at position 50
    // is in question, not its code.
    ASSERT_TRUE(back.Read(reader, written));
    EXPECT_EQ(back.blocks[0][50], 1);
}

TEST(CMpegWrt, Mpeg1LongLevels)
{
    CMpg1Wrt writer;
    Macroblock mb(kPictureP);
    mb.out.addressIncrement = 1;
    mb.out.type = kMbPattern;
    mb.out.codedBlockPattern = 48;  // blocks 0 and 1
    mb.blocks[0][0] = 300;
    mb.blocks[1][0] = -300;
    mb.out.nonZero[0] = mb.out.nonZero[1] = 1;
    // MPEG-1 levels end at 255 either way, so both are clamped: 300 is written as a zero byte and
    // 255, and -300 as 10000000 and 1, which reads as 1 - 256 = -255.
    EXPECT_EQ(Written(writer, mb), Bits("1 01 10010  000001 000000 00000000 11111111 10"
                                        "  000001 000000 10000000 00000001 10"));
}

// What the writer writes, the reader reads back the same, through every code table.
TEST(CMpegRdrWrt, RandomMacroblocksRoundTrip)
{
    // The fixed seed repeats the same macroblocks on each run, so a round named in a failure can
    // be found again.
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        const bool mpeg1 = round % 5 == 0;
        const PictCodingType type = PictCodingType(1 + random() % 3);
        Macroblock mb(type);
        // MPEG-1 has no second intra table, alternate scan or motion type, so those rounds hold
        // the settings at the values that mean their absence.
        mb.in.intraVlcFormat = mpeg1 ? 0 : random() % 2;
        mb.in.alternateScan = mpeg1 ? 0 : random() % 2;
        mb.in.qScaleType = random() % 2;
        mb.in.framePredFrameDct = mpeg1 ? 1 : random() % 2;
        for (auto& direction : mb.vectorsIn.fCode)
            for (uint8_t& fCode : direction)
                fCode = uint8_t(1 + random() % (mpeg1 ? 7 : 9));
        // MPEG-1 has one f code per direction for both components, so the vertical one copies the
        // horizontal.
        if (mpeg1)
            mb.vectorsIn.fCode[0][1] = mb.vectorsIn.fCode[0][0],
            mb.vectorsIn.fCode[1][1] = mb.vectorsIn.fCode[1][0];
        const bool intra = type == kPictureI || random() % 4 == 0;
        MacroblockOutParam& out = mb.out;
        out.addressIncrement = 1 + random() % 80;
        if (intra) {
            out.type = kMbIntra | (random() % 2 ? uint32_t(kMbQuant) : 0u);
            out.codedBlockPattern = 0x3F;
        } else {
            out.type = (type == kPictureB ? (kMbForward | kMbBackward) : kMbForward) | kMbPattern;
            // The range is 1 to 63, as pattern 0 has no code for a macroblock that announces a
            // pattern.
            out.codedBlockPattern = 1 + random() % 63;
            // Motion types of frame and field pictures, with the vectors each implies.
            const bool field = !mpeg1 && random() % 3 == 0;
            if (field)
                mb.in.pictureStructure = 1 + random() % 2;
            // A frame picture with framePredFrameDct does not send the motion type; it is then 2,
            // one frame vector. Otherwise type 3, dual prime, is drawn for P pictures only.
            const bool implied = !field && mb.in.framePredFrameDct;
            const uint8_t motionType = implied ? 2 : uint8_t(1 + random() % (type == kPictureP ? 3 : 2));
            (field ? out.fieldMotionType : out.frameMotionType) = motionType;
            // Two vectors go with type 2 in a field picture and type 1 in a frame picture.
            mb.vectorsIn.vectorCount = uint8_t((field ? motionType == 2 : motionType == 1) ? 2 : 1);
            mb.vectorsIn.fieldFormat = field || motionType != 2 ? 1 : 0;
            mb.vectorsIn.dualPrime = motionType == 3 ? 1 : 0;
            if (mpeg1) {
                mb.vectorsIn.vectorCount = 1;
                mb.vectorsIn.fieldFormat = mb.vectorsIn.dualPrime = 0;
            }
        }
        // Concealment gives an intra macroblock a forward vector although its type lacks
        // kMbForward, which is why the comparison below asks for it separately.
        if (intra && !mpeg1 && random() % 3 == 0) {
            mb.in.concealmentMotionVectors = 1;
            mb.vectorsIn.fieldFormat = mb.in.pictureStructure == 3 ? 0 : 1;
        }
        out.quantScaleCode = out.quantScaleCodeOut = uint8_t(1 + random() % 31);
        for (int r = 0; r < mb.vectorsIn.vectorCount; ++r)
            for (int s = 0; s < 2; ++s) {
                // The field select bit is sent only with two vectors, or with one field vector
                // that is not dual prime. In other cases it has to be 0 here, because nothing in
                // the bits could carry a 1.
                mb.vectorsOut.verticalFieldSelect[r][s] =
                    mb.vectorsIn.vectorCount == 2 || (mb.vectorsIn.fieldFormat && !mb.vectorsIn.dualPrime)
                        ? random() % 2
                        : 0;
                for (int t = 0; t < 2; ++t) {
                    const int32_t code = int32_t(random() % 33) - 16;
                    mb.vectorsOut.motionCode[r][s][t] = code;
                    const int bits = mb.vectorsIn.fCode[s][mpeg1 ? 0 : t] - 1;
                    // A residual has one bit fewer than the f code, so f code 4 allows 0 to 7. For
                    // motion code 0 none is sent, so it must be 0.
                    mb.vectorsOut.motionResidual[r][s][t] =
                        code != 0 && bits > 0 ? random() % (1u << bits) : 0;
                }
            }
        if (mb.vectorsIn.dualPrime)
            for (int32_t& dm : mb.vectorsOut.dmVector)
                dm = int32_t(random() % 3) - 1;
        for (int b = 0; b < 6; ++b) {
            // Block 0 has the highest of the six pattern bits, 32, and block 5 the lowest, 1.
            if (!(out.codedBlockPattern & (1u << (5 - b))))
                continue;
            if (intra) {
                out.dcSize[b] = random() % (mpeg1 ? 9 : 12);
                // A DC difference of size n has a magnitude of exactly n bits: size 3 gives 4 plus
                // 0 to 3, so 4 to 7. Size 0 leaves the difference at 0.
                if (out.dcSize[b])
                    mb.blocks[b][0] =
                        (random() % 2 ? 1 : -1) *
                        int32_t((1u << (out.dcSize[b] - 1)) + random() % (1u << (out.dcSize[b] - 1)));
            }
            uint32_t last = 0;
            // Position 0 of an intra block holds the DC difference, which is coded by its size and
            // stays out of nonZero.
            for (int position = intra ? 1 : 0; position < 64; ++position) {
                if (random() % 3 != 0)
                    continue;
                // Three quarters of the levels stay at 45 or below to reach the code tables; the
                // rest run up to the format's limit and mostly need escapes.
                const int range = random() % 4 == 0 ? (mpeg1 ? 255 : 2047) : 45;
                int32_t level = 1 + int32_t(random() % uint32_t(range));
                mb.blocks[b][position] = random() % 2 ? level : -level;
                out.nonZero[b] |= uint64_t(1) << position;
                last = uint32_t(position);
            }
            // A non-intra block named in the pattern needs at least one level, so an empty draw
            // gets a 1 at position 0.
            if (!intra && out.nonZero[b] == 0) {
                mb.blocks[b][0] = 1;
                out.nonZero[b] = 1;
            }
            out.lastPosition[b] = last;
        }
        std::unique_ptr<CMpegWrt> writer =
            mpeg1 ? std::unique_ptr<CMpegWrt>(new CMpg1Wrt) : std::unique_ptr<CMpegWrt>(new CMpg2Wrt);
        std::unique_ptr<CMpegRdr> reader =
            mpeg1 ? std::unique_ptr<CMpegRdr>(new CMpg1Rdr) : std::unique_ptr<CMpegRdr>(new CMpg2Rdr);
        const std::vector<uint8_t> bytes = Written(*writer, mb);
        Macroblock back(type);
        back.in = mb.in;
        // Only the f codes are handed over, as picture data the bits do not hold. The vector count
        // and dual prime flag are left for the reader to work out, and are compared below.
        std::memcpy(back.vectorsIn.fCode, mb.vectorsIn.fCode, sizeof back.vectorsIn.fCode);
        ASSERT_TRUE(back.Read(*reader, bytes)) << "round " << round;
        EXPECT_EQ(back.out.addressIncrement, out.addressIncrement) << "round " << round;
        EXPECT_EQ(back.out.type, out.type) << "round " << round;
        EXPECT_EQ(back.out.codedBlockPattern, out.codedBlockPattern) << "round " << round;
        // Without kMbQuant the scale code is not in the bits, so there is nothing to compare.
        if (out.type & kMbQuant) {
            EXPECT_EQ(back.out.quantScaleCode, out.quantScaleCodeOut) << "round " << round;
        }
        EXPECT_EQ(back.vectorsIn.vectorCount, mb.vectorsIn.vectorCount) << "round " << round;
        EXPECT_EQ(back.vectorsIn.dualPrime, mb.vectorsIn.dualPrime) << "round " << round;
        for (int s = 0; s < 2; ++s) {
            const bool present = (out.type & (s == 0 ? kMbForward : kMbBackward)) ||
                                 (s == 0 && intra && mb.in.concealmentMotionVectors);
            for (int r = 0; present && r < mb.vectorsIn.vectorCount; ++r) {
                EXPECT_EQ(back.vectorsOut.verticalFieldSelect[r][s], mb.vectorsOut.verticalFieldSelect[r][s]);
                for (int t = 0; t < 2; ++t) {
                    EXPECT_EQ(back.vectorsOut.motionCode[r][s][t], mb.vectorsOut.motionCode[r][s][t]);
                    EXPECT_EQ(back.vectorsOut.motionResidual[r][s][t], mb.vectorsOut.motionResidual[r][s][t]);
                }
            }
        }
        if (mb.vectorsIn.dualPrime) {
            EXPECT_EQ(back.vectorsOut.dmVector[0], mb.vectorsOut.dmVector[0]);
            EXPECT_EQ(back.vectorsOut.dmVector[1], mb.vectorsOut.dmVector[1]);
        }
        // Blocks outside the pattern are compared too and must come back as zeros.
        for (int b = 0; b < 6; ++b)
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ(back.blocks[b][i], mb.blocks[b][i])
                    << "round " << round << " block " << b << " at " << i;
    }
}

}  // namespace
}  // namespace dvdengine
