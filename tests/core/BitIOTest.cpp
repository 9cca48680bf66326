/*
 * Tests BitIO, a reader and writer of bit fields that keeps a byte and a bit position over a
 * buffer, highest bit first. Fixed examples come first: reads, Exp-Golomb codes, writes, alignment
 * and scanning. Then AtEveryPlace runs reads and writes over small buffers at each offset and
 * width and compares them with a slow bit-by-bit model. Two rules run through the tests: a read
 * that starts inside the buffer moves by its full width even if the data runs out, while a write
 * happens whole or not at all.
 */
#include "core/BitIO.h"

#include <gmock/gmock.h>

#include <random>
#include <vector>

using testing::ElementsAre;

TEST(BitIO, ReadsFieldsAcrossBytes)
{
    std::vector<uint8_t> bytes{0xE0, 0x01};
    BitIO io(bytes);
    // The bits are 111 and then 0000000000001, which makes 7 and 1 and ends exactly at the end of
    // the buffer.
    EXPECT_EQ(io.GetBits(3), 7u);
    EXPECT_EQ(io.GetBits(13), 1u);
    EXPECT_EQ(io.GetBytePosition(), 2);
    EXPECT_EQ(io.GetBitPosition(), 0);

    std::vector<uint8_t> five{0x12, 0x34, 0x56, 0x78, 0x9A};
    BitIO wide(five);
    wide.SetBitPosition(5);
    // A 32-bit field at bit 5 touches five bytes: 27 bits from the first four and the top 5 of
    // 0x9A, giving 0x468ACF13. NextBits only looks, so GetBits must return the same value again.
    EXPECT_EQ(wide.NextBits(32), (0x12345678u << 5) | (0x9Au >> 3));
    EXPECT_EQ(wide.GetBits(32), (0x12345678u << 5) | (0x9Au >> 3));
    EXPECT_EQ(wide.GetBytePosition(), 4);
    EXPECT_EQ(wide.GetBitPosition(), 5);

    // Byte-sized reads keep the bit position.
    wide.SetBytePosition(0);
    // The bit position has to be set after the byte position, because SetBytePosition returns it
    // to 0.
    wide.SetBitPosition(4);
    EXPECT_EQ(wide.GetUInt16(), 0x2345u);
    EXPECT_EQ(wide.GetBitPosition(), 4);
    EXPECT_EQ(wide.GetBytePosition(), 2);
}

TEST(BitIO, ReadsAtTheEndGiveZeroAndNeverReachPastIt)
{
    BitIO empty = BitIO::ForReading({});
    EXPECT_EQ(empty.GetBit(), 0u);
    EXPECT_EQ(empty.GetBytePosition(), 0);
    // With no data there is no 1 bit to end the run of leading zeros, so the code reader has to
    // stop by itself and give 0.
    EXPECT_EQ(empty.GetBitsUE(), 0u);

    // A field that starts inside and runs out gets zero bits and moves its full width. The buffer sits
    // in a larger one whose bytes after it must not show up.
    const std::vector<uint8_t> larger{0xFF, 0xFF, 0xFF, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    BitIO io = BitIO::ForReading(std::span(larger).first(3));
    // A bit position above 7 carries into the byte: 20 becomes byte 2, bit 4. The read of 8 then
    // finds four ones and gets four zeros, which gives 0xF0 and ends at bit 28, or 3:4.
    io.SetBitPosition(20);
    EXPECT_EQ(io.GetBits(8), 0xF0u);
    EXPECT_EQ(io.GetBytePosition(), 3);
    EXPECT_EQ(io.GetBitPosition(), 4);
    // This read starts outside the buffer, so it gives 0 and does not move.
    EXPECT_EQ(io.GetBits(8), 0u);
    EXPECT_EQ(io.GetBytePosition(), 3);
    EXPECT_LE(io.GetBytesAvailable(), 0);

    // A position set before the start reads nothing either.
    io.SetBytePosition(-1);
    EXPECT_EQ(io.GetUInt32(), 0u);
    EXPECT_EQ(io.GetBytePosition(), -1);

    io.SetBytePosition(1);
    uint8_t out[3] = {9, 9, 9};
    // GetBytes copies the full count or nothing: three bytes from position 1 would need four in
    // the buffer, so `out` stays as it was.
    EXPECT_EQ(io.GetBytes(out, 3), 0);
    EXPECT_THAT(out, ElementsAre(9, 9, 9));
    EXPECT_EQ(io.GetBytes(out, 2), 2);
    EXPECT_EQ(io.GetBytePosition(), 3);
}

TEST(BitIO, ExpGolombCodes)
{
    // 1, 010, 011, 00100 and a final 1.
    std::vector<uint8_t> bytes{0b10100110, 0b01001000};
    BitIO io(bytes);
    EXPECT_EQ(io.GetBitsUE(), 0u);
    EXPECT_EQ(io.GetBitsUE(), 1u);
    EXPECT_EQ(io.GetBitsUE(), 2u);
    EXPECT_EQ(io.GetBitsUE(), 3u);
    io.SetBytePosition(0);
    // The signed reader maps the same codes 0, 1, 2, 3 to 0, 1, -1, 2.
    EXPECT_EQ(io.GetBitsSE(), 0);
    EXPECT_EQ(io.GetBitsSE(), 1);
    EXPECT_EQ(io.GetBitsSE(), -1);
    EXPECT_EQ(io.GetBitsSE(), 2);

    std::vector<uint8_t> buffer(16);
    BitIO out(buffer);
    ASSERT_TRUE(out.PutBitsUE(0));
    EXPECT_EQ(out.GetBitPosition(), 1);
    ASSERT_TRUE(out.PutBitsUE(0xFFFFFFFF));
    // The value plus one is 2^32, which has 33 bits and is preceded by 32 zeros: 65 bits, after
    // the single bit of the first code.
    EXPECT_EQ(out.GetBytePosition() * 8 + out.GetBitPosition(), 66);
    out.SetBytePosition(0);
    EXPECT_EQ(out.GetBitsUE(), 0u);
    EXPECT_EQ(out.GetBitsUE(), 0xFFFFFFFFu);

    // Written whole or not at all.
    std::vector<uint8_t> small(2);
    BitIO tight(small);
    tight.SetBitPosition(2);
    // 300 + 1 has 9 bits and needs 8 zeros before it, but only 14 bits are left.
    EXPECT_FALSE(tight.PutBitsUE(300));  // 17 bits
    EXPECT_EQ(tight.GetBitPosition(), 2);
    EXPECT_THAT(small, ElementsAre(0, 0));
    // The one signed value whose code does not fit 32 bits.
    EXPECT_FALSE(out.PutBitsSE(INT32_MIN));
}

TEST(BitIO, RandomFieldsRoundTrip)
{
    // The fixed seed gives the same fields on each run, so a failure can be repeated.
    std::mt19937 random(5);
    struct Field {
        int kind = 0;  // 0 bits, 1 ue, 2 se, 3 bytes
        int width = 0;
        uint32_t value = 0;
    };
    std::vector<Field> fields(4000);
    for (Field& field : fields) {
        field.kind = int(random() % 4);
        field.width = 1 + int(random() % 32);
        // The random shift spreads the unsigned codes over many lengths; without it nearly all
        // values would be large and their codes close to the longest.
        field.value = random() >> (field.kind == 1 ? random() % 32 : 0);
        // PutBits writes only the low `width` bits, so the value is cut to what can be read back.
        // Width 32 is handled apart because shifting a 32-bit value by 32 is undefined.
        if (field.kind == 0)
            field.value &= field.width == 32 ? ~0u : (1u << field.width) - 1;
        // PutBitsSE refuses this value, which would fail the ASSERT below.
        if (field.kind == 2 && int32_t(field.value) == INT32_MIN)
            field.value = 0;
    }
    // Large enough for the worst case: 4000 codes of 65 bits take 32500 bytes.
    std::vector<uint8_t> buffer(64 * 1024, 0x5A);
    BitIO out(buffer);
    for (const Field& field : fields) {
        switch (field.kind) {
        case 0: ASSERT_TRUE(out.PutBits(field.width, field.value)); break;
        case 1: ASSERT_TRUE(out.PutBitsUE(field.value)); break;
        case 2: ASSERT_TRUE(out.PutBitsSE(int32_t(field.value))); break;
        case 3: ASSERT_TRUE(out.PutUInt32(field.value)); break;
        }
    }
    BitIO in = BitIO::ForReading(buffer);
    // The stream carries no kinds or widths, so the fields must be read in the order and with the
    // widths they were written.
    for (const Field& field : fields) {
        switch (field.kind) {
        case 0: ASSERT_EQ(in.GetBits(field.width), field.value); break;
        case 1: ASSERT_EQ(in.GetBitsUE(), field.value); break;
        case 2: ASSERT_EQ(in.GetBitsSE(), int32_t(field.value)); break;
        case 3: ASSERT_EQ(in.GetUInt32(), field.value); break;
        }
    }
    EXPECT_EQ(in.GetBytePosition(), out.GetBytePosition());
    EXPECT_EQ(in.GetBitPosition(), out.GetBitPosition());
    // Whatever was not written keeps its bits.
    EXPECT_EQ(in.GetBits(8 - in.GetBitPosition()), 0x5Au & (0xFFu >> in.GetBitPosition()));
}

TEST(BitIO, WritesReplaceOnlyTheirBitsAndStopAtTheLimit)
{
    // Writing into zeros shows where the set bits land; the second half clears inside ones, to
    // show that the four bits before and after the range survive.
    std::vector<uint8_t> zeros(3);
    BitIO io(zeros);
    io.SetBitPosition(4);
    const uint8_t pair[] = {0xAB, 0xCD};
    ASSERT_TRUE(io.PutBytes(pair, 2));
    EXPECT_THAT(zeros, ElementsAre(0x0A, 0xBC, 0xD0));
    EXPECT_EQ(io.GetBytePosition(), 2);
    EXPECT_EQ(io.GetBitPosition(), 4);
    io.SetBytePosition(0);
    io.SetBitPosition(4);
    uint8_t back[2] = {};
    EXPECT_EQ(io.GetBytes(back, 2), 2);
    EXPECT_THAT(back, ElementsAre(0xAB, 0xCD));

    std::vector<uint8_t> ones{0xFF, 0xFF, 0xFF};
    BitIO clear(ones);
    clear.SetBitPosition(4);
    ASSERT_TRUE(clear.ClearBytes(2));
    EXPECT_THAT(ones, ElementsAre(0xF0, 0x00, 0x0F));
}

TEST(BitIO, RefusedWritesLeaveEverything)
{
    std::vector<uint8_t> bytes{1, 2, 3, 4, 5, 6};
    // The span ends at byte 3 of 6, so the bytes behind it would reveal a write past the limit.
    BitIO io{std::span(bytes).first(3)};
    EXPECT_FALSE(io.PutUInt32(0xFFFFFFFF));
    EXPECT_EQ(io.GetBytePosition(), 0);
    io.SetBitPosition(1);
    // 24 bits would fit from bit 0, but starting at bit 1 they end at bit 25 of 24.
    EXPECT_FALSE(io.PutBits(24, 0));
    const uint8_t three[] = {9, 9, 9};
    EXPECT_FALSE(io.PutBytes(three, 3));
    EXPECT_FALSE(io.ClearBytes(3));
    io.SkipBytes(10);
    // The skip has moved the position beyond the end, where even a single bit is refused.
    EXPECT_FALSE(io.PutBit(1));
    io.SetBytePosition(-2);
    EXPECT_FALSE(io.PutByte(0));
    EXPECT_THAT(bytes, ElementsAre(1, 2, 3, 4, 5, 6));

    // Writes into a capacity beyond the length are allowed.
    BitIO roomy(bytes.data(), 2, 4);
    roomy.SetBytePosition(2);
    EXPECT_TRUE(roomy.PutUInt16(0xBEEF));
    EXPECT_THAT(bytes, ElementsAre(1, 2, 0xBE, 0xEF, 5, 6));

    // A reader of constant bytes writes nothing at all.
    const std::vector<uint8_t> fixed{0, 0};
    BitIO reader = BitIO::ForReading(fixed);
    EXPECT_FALSE(reader.PutByte(0xFF));
    // Already on a byte boundary, so there is nothing to clear and the position stays.
    EXPECT_EQ(reader.Align(true), 0);
}

TEST(BitIO, Alignment)
{
    std::vector<uint8_t> bytes{0xFF, 0xFF};
    BitIO io(bytes);
    io.SetBitPosition(3);
    // Align returns the new byte position. With true it clears the skipped bits 3 to 7, turning
    // 0xFF into 0xE0; with false it only moves.
    EXPECT_EQ(io.Align(true), 1);
    EXPECT_EQ(bytes[0], 0xE0);
    io.SetBitPosition(3);
    EXPECT_EQ(io.Align(false), 2);
    EXPECT_EQ(bytes[1], 0xFF);

    std::vector<uint8_t> sector(4096, 0xEE);
    BitIO pad(sector);
    pad.SetBytePosition(100);
    EXPECT_EQ(pad.AlignToBytes(2048, true), 2048);
    // From 100 up to the boundary are 2048 - 100 = 1948 bytes; the checks on both neighbours show
    // that the fill stops there.
    EXPECT_EQ(std::count(sector.begin() + 100, sector.begin() + 2048, 0), 1948);
    EXPECT_EQ(sector[99], 0xEE);
    EXPECT_EQ(sector[2048], 0xEE);
    // On a boundary the call neither moves nor clears, so repeating it adds no second sector.
    EXPECT_EQ(pad.AlignToBytes(2048, true), 2048);
    EXPECT_EQ(sector[2048], 0xEE);
    pad.SetBytePosition(2049);
    EXPECT_EQ(pad.AlignToBytes(2048, false), 4096);
    EXPECT_EQ(pad.GetBytePosition(), 4096);
    EXPECT_EQ(sector[2049], 0xEE);
}

TEST(BitIO, Scanning)
{
    const std::vector<uint8_t> stream{0x00, 0x00, 0x00, 0x01, 0xB3};
    BitIO io = BitIO::ForReading(stream);
    EXPECT_TRUE(io.ScanStartCode(5));
    // The prefix 00 00 01 begins at byte 1, since byte 0 is an extra zero. The scan stops on the
    // first byte of the prefix, not behind it.
    EXPECT_EQ(io.GetBytePosition(), 1);

    const std::vector<uint8_t> two{0x00, 0x00};
    BitIO shortOne = BitIO::ForReading(two);
    EXPECT_FALSE(shortOne.ScanStartCode(2));
    // An end past the buffer is cut to the buffer.
    EXPECT_FALSE(shortOne.ScanStartCode(1000));
    EXPECT_LE(shortOne.GetBytePosition(), 2);

    const std::vector<uint8_t> pack{0xAA, 0x00, 0x00, 0x01, 0xB9, 0x00, 0x00, 0x01, 0xBA, 0x11};
    BitIO scan = BitIO::ForReading(pack);
    // The third argument is a second value to stop at, and it comes first here, at byte 1.
    EXPECT_TRUE(scan.ScanLong(0x000001BA, 10, 0x000001B9));
    EXPECT_EQ(scan.GetBytePosition(), 1);
    // A hit leaves the position on the match, so without this step the next scan would find the
    // same one again.
    scan.SkipBytes(1);
    EXPECT_TRUE(scan.ScanLong(0x000001BA, 10, 0x000001B9));
    EXPECT_EQ(scan.GetBytePosition(), 5);
    scan.SkipBytes(1);
    EXPECT_FALSE(scan.ScanLong(0x000001B9, 10));
    // A failed scan stops where only three bytes remain, too few for a four-byte value.
    EXPECT_EQ(scan.GetBytePosition(), 7);
}

namespace {

// What a field of the buffer is, bit by bit, with zeros outside it: the model the readers are held to.
uint32_t ModelBits(const std::vector<uint8_t>& bytes, int64_t firstBit, int count)
{
    // Bits are counted from the highest bit of byte 0. With one byte 0xFF, first bit 4 and count
    // 8, four ones and then four zeros give 0xF0.
    uint32_t value = 0;
    for (int64_t bit = firstBit; bit < firstBit + count; ++bit) {
        const int64_t byte = bit >> 3;
        const bool set =
            byte >= 0 && byte < int64_t(bytes.size()) && (bytes[size_t(byte)] >> (7 - (bit & 7))) & 1;
        value = value << 1 | (set ? 1 : 0);
    }
    return value;
}

// Every field width at every bit offset, from before the start to past the end of buffers of 1 to 12
// bytes: the inline paths for whole bytes and for fields inside the buffer, and the careful ones at the
// edges, all answer as the model does.
template <class Visit>
void AtEveryPlace(Visit visit)
{
    for (size_t size = 1; size <= 12; ++size) {
        const std::vector<uint8_t> bytes = [size] {
            std::vector<uint8_t> random(size);
            // Seeding with the size gives each buffer the same contents on each run.
            std::mt19937 generator{unsigned(size)};
            for (uint8_t& byte : random)
                byte = uint8_t(generator());
            return random;
        }();
        // Two places beyond the last byte and one before the first are included, which makes 29184
        // visits over the twelve sizes.
        for (int64_t byte = -1; byte <= int64_t(size) + 1; ++byte)
            for (int bit = 0; bit < 8; ++bit)
                for (int count = 1; count <= 32; ++count)
                    visit(bytes, byte, bit, count);
    }
}

}  // namespace

TEST(BitIO, FieldReadsMatchTheModelEverywhere)
{
    AtEveryPlace([](const std::vector<uint8_t>& bytes, int64_t byte, int bit, int count) {
        BitIO io = BitIO::ForReading(bytes);
        io.SetBytePosition(byte);
        io.SetBitPosition(bit);
        // Only the start decides: a field that begins outside reads as 0, even where its later
        // bits would lie inside the buffer.
        const bool starts = byte >= 0 && byte < int64_t(bytes.size());
        const uint32_t expected = starts ? ModelBits(bytes, byte * 8 + bit, count) : 0;
        SCOPED_TRACE(testing::Message()
                     << bytes.size() << " bytes, at " << byte << ":" << bit << ", " << count);
        EXPECT_EQ(io.NextBits(count), expected);
        EXPECT_EQ(io.GetBits(count), expected);
        // A read that starts outside does not move; one that starts inside moves by its full width.
        const int64_t end = byte * 8 + bit + (starts ? count : 0);
        EXPECT_EQ(io.GetBytePosition() * 8 + io.GetBitPosition(), end);

        // There are byte-sized readers to compare for 8, 16 and 32 bits. They must agree with
        // GetBits at any bit offset and keep that offset.
        if (count % 8 == 0 && count != 24) {
            BitIO bytewise = BitIO::ForReading(bytes);
            bytewise.SetBytePosition(byte);
            bytewise.SetBitPosition(bit);
            const uint32_t value = count == 8    ? bytewise.GetByte()
                                   : count == 16 ? bytewise.GetUInt16()
                                                 : bytewise.GetUInt32();
            EXPECT_EQ(value, expected);
            EXPECT_EQ(bytewise.GetBytePosition(), byte + (starts ? count / 8 : 0));
            EXPECT_EQ(bytewise.GetBitPosition(), bit);
        }
    });
}

TEST(BitIO, FieldWritesMatchTheModelEverywhere)
{
    AtEveryPlace([](const std::vector<uint8_t>& bytes, int64_t byte, int bit, int count) {
        // The bits above `count` are left set on purpose, so PutBits has to ignore them: for a
        // count of 1 the value is 0xA4C2F10E and only its lowest bit, 0, may be written.
        const uint32_t value = 0xA5C3F00Fu ^ uint32_t(count * 0x01010101u);
        std::vector<uint8_t> written = bytes;
        BitIO io(written);
        io.SetBytePosition(byte);
        io.SetBitPosition(bit);
        const int64_t first = byte * 8 + bit;
        // Unlike a read, a write needs its end inside the buffer as well as its start.
        const bool fits = byte >= 0 && first + count <= int64_t(bytes.size()) * 8;
        SCOPED_TRACE(testing::Message()
                     << bytes.size() << " bytes, at " << byte << ":" << bit << ", " << count);
        EXPECT_EQ(io.PutBits(count, value), fits);

        std::vector<uint8_t> expected = bytes;
        if (fits)
            for (int i = 0; i < count; ++i) {
                // The highest of the `count` bits goes first, so step i takes bit count - 1 - i.
                const int64_t at = first + i;
                const uint8_t mask = uint8_t(0x80u >> (at & 7));
                const bool set = (value >> (count - 1 - i)) & 1;
                expected[size_t(at >> 3)] =
                    uint8_t(set ? expected[size_t(at >> 3)] | mask : expected[size_t(at >> 3)] & ~mask);
            }
        EXPECT_EQ(written, expected);
        EXPECT_EQ(io.GetBytePosition() * 8 + io.GetBitPosition(), first + (fits ? count : 0));
    });
}

TEST(BitIO, SkippedBitsMoveAsReadsOfWholeFieldsWould)
{
    // Skipping 70 bits is reading fields of 32, 32 and 6: each moves while it starts inside the buffer.
    const std::vector<uint8_t> bytes(10);
    for (int64_t start = -1; start <= 11; ++start)
        for (int bit = 0; bit < 8; ++bit) {
            BitIO skipped = BitIO::ForReading(bytes);
            BitIO read = BitIO::ForReading(bytes);
            for (BitIO* io : {&skipped, &read}) {
                io->SetBytePosition(start);
                io->SetBitPosition(bit);
            }
            // From byte 5 of the 10 the fields go from bit 40 to 72 and then to 104; the last 6
            // start outside and do not move. The result is 13:0 and not bit 110, so adding 70 in
            // one step would be wrong.
            skipped.SkipBits(70);
            read.GetBits(32);
            read.GetBits(32);
            read.GetBits(6);
            EXPECT_EQ(skipped.GetBytePosition(), read.GetBytePosition()) << start << ":" << bit;
            EXPECT_EQ(skipped.GetBitPosition(), read.GetBitPosition()) << start << ":" << bit;
        }
}

TEST(BitIO, DirectBytesOnlyInsideTheBufferAtAByteBoundary)
{
    std::vector<uint8_t> bytes(8);
    BitIO io(bytes);
    io.SetBytePosition(3);
    // Bytes 3 to 7 are exactly the five that remain, so asking for six gives null rather than a
    // shorter range.
    EXPECT_EQ(io.ReadableBytes(5), bytes.data() + 3);
    EXPECT_EQ(io.WritableBytes(5), bytes.data() + 3);
    EXPECT_EQ(io.ReadableBytes(6), nullptr);
    io.SetBitPosition(1);
    // A plain pointer cannot express a bit offset, so off a byte boundary the answer is null even
    // with enough bytes left.
    EXPECT_EQ(io.ReadableBytes(1), nullptr);
    io.SetBytePosition(-1);
    EXPECT_EQ(io.ReadableBytes(1), nullptr);
    const BitIO reader = BitIO::ForReading(bytes);
    EXPECT_EQ(reader.ReadableBytes(8), bytes.data());
    // A reader made by ForReading hands out no writable pointer, even at a place where reading is
    // possible.
    EXPECT_EQ(reader.WritableBytes(1), nullptr);
}
