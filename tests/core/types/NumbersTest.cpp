/*
 * Checks the arithmetic of the 64-bit integer class and the routines that reverse byte order. The
 * division table covers zero divisors and overflow, for which plain integers have no defined
 * result. The swap tests start from bytes with known positions and look at what lies past the
 * swapped length as well.
 */
#include "core/types/ByteSwap.h"
#include "core/types/Int64.h"

#include <gmock/gmock.h>

#include <numeric>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Bytes 1, 2, 3 and so on, so each value in a result tells which position it came from.
Bytes Counting(size_t count)
{
    Bytes bytes(count);
    std::iota(bytes.begin(), bytes.end(), uint8_t(1));
    return bytes;
}

TEST(Int64, DivisionRules)
{
    struct Case {
        int64_t a, b, quotient, remainder;
    };
    // Dividing by 0 gives the dividend back as quotient and as remainder. Otherwise the quotient
    // is cut toward zero and the remainder takes the dividend's sign: -7 / 2 is -3, remainder -1.
    // INT64_MIN / -1 wraps to itself.
    for (const Case& c : {Case{7, 0, 7, 7}, Case{-7, 2, -3, -1}, Case{int64_t(1) << 32, 16, 1 << 28, 0},
                          Case{INT64_MIN, -1, INT64_MIN, 0}, Case{7, -2, -3, 1}}) {
        EXPECT_EQ(Int64(c.a) / Int64(c.b), c.quotient) << c.a << " / " << c.b;
        EXPECT_EQ(Int64(c.a) % c.b, c.remainder) << c.a << " % " << c.b;
    }
    Int64 value = 9;
    value /= 0;
    EXPECT_EQ(value, 9);
}

TEST(Int64, ArithmeticWrapsAndMixesWithIntegers)
{
    // Past either end the value wraps around, where plain signed arithmetic would be undefined.
    EXPECT_EQ(Int64(INT64_MAX) + 1, INT64_MIN);
    EXPECT_EQ(Int64(INT64_MIN) - 1, INT64_MAX);
    EXPECT_EQ(-Int64(INT64_MIN), INT64_MIN);
    EXPECT_EQ(Int64(3) * 4u, 12);
    EXPECT_EQ(5 - Int64(7), -2);
    EXPECT_LT(Int64(-1), 0);
    EXPECT_GT(Int64(int64_t(1) << 40), INT32_MAX);
    Int64 counter = 0;
    counter += 5;
    ++counter;
    EXPECT_EQ(counter++, 6);
    EXPECT_EQ(counter, 7);
    const int64_t plain = counter;
    EXPECT_EQ(plain, 7);
    EXPECT_EQ(Int64(1) << 40, int64_t(1) << 40);
    // Two readings may fall within the same microsecond, so a difference of 0 has to pass.
    const Int64 before = Int64::Microseconds();
    EXPECT_GE(Int64::Microseconds() - before, 0);
}

TEST(ByteSwap, WholeValuesOnly)
{
    struct Case {
        void (*swap)(void*, int64_t);
        size_t length;
        Bytes expected;
    };
    // Whole groups are swapped and a remainder stays as it is: of 5 bytes taken as shorts, two
    // pairs turn and the fifth remains, and 7 bytes hold no 64-bit value at all.
    for (const Case& c : {
             Case{SwapBytesShort, 5, {2, 1, 4, 3, 5}},
             Case{SwapBytesShort, 1, {1}},
             Case{SwapBytesShort, 7, {2, 1, 4, 3, 6, 5, 7}},
             Case{SwapBytesLong, 6, {4, 3, 2, 1, 5, 6}},
             Case{SwapBytesLong, 3, {1, 2, 3}},
             Case{SwapBytes24, 7, {3, 2, 1, 6, 5, 4, 7}},
             Case{SwapBytes64, 8, {8, 7, 6, 5, 4, 3, 2, 1}},
             Case{SwapBytes64, 7, {1, 2, 3, 4, 5, 6, 7}},
         }) {
        // A guard byte past the end shows that nothing beyond the length is touched.
        Bytes bytes = Counting(c.length);
        bytes.push_back(0xEE);
        c.swap(bytes.data(), int64_t(c.length));
        Bytes expected = c.expected;
        expected.push_back(0xEE);
        EXPECT_EQ(bytes, expected) << c.length;
    }
}

TEST(ByteSwap, SectorsAndSwappedCopies)
{
    Bytes sectors(3 * kCDAudioSectorSize, 0);
    for (size_t i = 0; i < sectors.size(); ++i)
        sectors[i] = uint8_t(i);
    const Bytes original = sectors;
    SwapSectors(reinterpret_cast<char*>(sectors.data()), 2);
    // The bytes trade places within each pair, and i ^ 1 is the partner's index: 0 with 1, 2 with
    // 3. The third sector is outside the count of 2 and must stay the same.
    for (size_t i = 0; i < 2 * kCDAudioSectorSize; ++i)
        ASSERT_EQ(sectors[i], original[i ^ 1]) << i;
    EXPECT_TRUE(std::equal(sectors.begin() + 2 * kCDAudioSectorSize, sectors.end(),
                           original.begin() + 2 * kCDAudioSectorSize));
    // A negative count has no result to compare; the call just has to return.
    SwapSectors(reinterpret_cast<char*>(sectors.data()), -1);

    // The copy moves whole pairs: the odd third byte is not carried over, so the target keeps its
    // 0xEE there.
    const Bytes from = Counting(3);
    Bytes to(4, 0xEE);
    BlockMoveDataSwappedShort(from.data(), to.data(), 3);
    EXPECT_EQ(to, (Bytes{2, 1, 0xEE, 0xEE}));

    uint32_t word = 0x11223344;
    UPlatforms::Swap(word);
    EXPECT_EQ(word, 0x44332211u);
    int64_t wide = 0x0102030405060708;
    UPlatforms::Swap(wide);
    EXPECT_EQ(wide, 0x0807060504030201);
    // -2 is 0xFFFFFFFE. A signed value must swap by its bits, without the sign being spread into
    // the other bytes.
    int32_t negative = -2;
    UPlatforms::Swap(negative);
    EXPECT_EQ(uint32_t(negative), 0xFEFFFFFFu);
}

}  // namespace
