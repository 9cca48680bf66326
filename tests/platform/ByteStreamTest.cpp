/*
 * Checks the byte readers and writers by running them over short fixed byte lists in both byte
 * orders and comparing values, positions and remaining room. FailureOf turns a thrown
 * platform::Error into its code, so a refused call can be compared like a return value. After many
 * refusals the tests look at the position or the bytes again, because a failed call must leave
 * them as they were.
 */
#include "platform/ByteStream.h"

#include <gmock/gmock.h>

namespace {

using platform::BigEndianReader;
using platform::BigEndianWriter;
using platform::LittleEndianReader;
using platform::LittleEndianWriter;

// The code a failure of the platform layer carries.
template <class Action>
int32_t FailureOf(Action&& action)
{
    // Only platform::Error is caught; an exception of another type leaves the helper and fails the
    // test. An action that throws nothing gives 0.
    try {
        action();
    } catch (const platform::Error& failure) {
        return failure.Code();
    }
    return 0;
}

const std::vector<uint8_t> kBytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                     0x08, 0xF0, 0xFF, 0x80, 0x00, 0xFE};

TEST(ByteStream, ReadsEachWidthInItsOrder)
{
    BigEndianReader big(kBytes);
    EXPECT_EQ(big.U8(), 0x01);
    EXPECT_EQ(big.U16(), 0x0203);
    EXPECT_EQ(big.U24(), 0x040506u);
    EXPECT_EQ(big.Position(), 6u);
    big.Seek(0);
    EXPECT_EQ(big.U64(), 0x0102030405060708u);
    // 0xF0 has its top bit set, so the signed read gives 0xF0 - 0x100 = -16.
    EXPECT_EQ(big.S8(), -16);
    EXPECT_EQ(big.S16(), -128);  // 0xFF80
    EXPECT_EQ(big.S16(), 0x00FE);
    EXPECT_EQ(big.Remaining(), 0u);

    LittleEndianReader little(kBytes);
    EXPECT_EQ(little.U32(), 0x04030201u);
    EXPECT_EQ(little.U24(), 0x070605u);
    little.Skip(1);
    EXPECT_EQ(little.S32(), int32_t(0x0080FFF0));
    little.Seek(8);
    EXPECT_EQ(little.S32(), int32_t(0x0080FFF0));
    EXPECT_EQ(little.Bytes(1)[0], 0xFE);
}

TEST(ByteStream, NothingIsReadPastTheEnd)
{
    BigEndianReader in(std::span<const uint8_t>(kBytes).first(5));
    const std::vector<std::pair<const char*, std::function<void()>>> reads = {
        {"U64", [&] { in.U64(); }},
        {"S64", [&] { in.S64(); }},
        {"Bytes", [&] { in.Bytes(6); }},
        {"Skip", [&] { in.Skip(6); }},
        {"Seek", [&] { in.Seek(6); }},
        {"Sub", [&] { in.Sub(6); }},
        {"huge", [&] { in.Bytes(SIZE_MAX); }},
    };
    for (const auto& [name, read] : reads) {
        in.Seek(0);
        EXPECT_EQ(FailureOf(read), kErrEndOfFile) << name;
        EXPECT_EQ(in.Position(), 0u) << name << ": a failed read moves nothing";
    }
    // One byte is left at 4, so the two-byte read is refused; the U8 after it shows that this byte
    // was not used up.
    in.Seek(4);
    EXPECT_EQ(FailureOf([&] { in.U16(); }), kErrEndOfFile);
    EXPECT_EQ(in.U8(), 0x05);
    in.Seek(5);  // the end itself is a place
    EXPECT_EQ(FailureOf([&] { in.U8(); }), kErrEndOfFile);
    in.Seek(1);
    // Sub moves the parent past the bytes it hands out, and the part ends after its own two
    // although the parent still has two more.
    BigEndianReader part = in.Sub(2);
    EXPECT_EQ(in.Position(), 3u);
    EXPECT_EQ(part.U16(), 0x0203);
    EXPECT_EQ(FailureOf([&] { part.U8(); }), kErrEndOfFile);
}

TEST(ByteStream, WriterAppendsAndPatches)
{
    std::vector<uint8_t> bytes = {0xAA};  // already there; offsets count from the writer's start
    BigEndianWriter out(bytes);
    out.U32(0);  // a length, known only at the end
    out.U16(0x0102);
    out.U24(0x030405);
    out.S8(-1);
    out.Bytes(std::vector<uint8_t>{9, 8});
    out.Zeros(2);
    // 4 + 2 + 3 + 1 + 2 + 2 = 14 bytes are written. Offset 0 is bytes[1] here, so the 0xAA in
    // front survives the patch.
    out.PatchU32(0, uint32_t(out.Position()));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0xAA, 0, 0, 0, 14, 1, 2, 3, 4, 5, 0xFF, 9, 8, 0, 0}));
    // Two bytes at 13 would end at 15, past the 14 written: a patch cannot make the data longer.
    EXPECT_EQ(FailureOf([&] { out.PatchU16(13, 0); }), kErrEndOfFile);
    EXPECT_EQ(FailureOf([&] { out.U24(0x1000000); }), kErrParam);
    // 15 + SIZE_MAX wraps round to 14, so an unchecked sum would shrink the vector. The size below
    // shows that it did not change.
    EXPECT_EQ(FailureOf([&] { out.Zeros(SIZE_MAX); }), kErrNotEnoughMemory);
    EXPECT_EQ(bytes.size(), 15u);

    std::vector<uint8_t> little;
    LittleEndianWriter lout(little);
    lout.U16(0x0102);
    lout.U24(0x030405);
    lout.S32(-2);
    lout.U64(0x0102030405060708);
    EXPECT_EQ(little, (std::vector<uint8_t>{2, 1, 5, 4, 3, 0xFE, 0xFF, 0xFF, 0xFF, 8, 7, 6, 5, 4, 3, 2, 1}));
    LittleEndianReader back(little);
    EXPECT_EQ(back.U16(), 0x0102);
    EXPECT_EQ(back.U24(), 0x030405u);
    EXPECT_EQ(back.S32(), -2);
    EXPECT_EQ(back.U64(), 0x0102030405060708u);
}

TEST(ByteStream, FixedWriterStopsAtItsEnd)
{
    std::array<uint8_t, 6> room = {};
    // The outer braces matter: with parentheses this line would declare a function taking a span
    // named room.
    BigEndianWriter out{std::span<uint8_t>(room)};
    out.U32(0x01020304);
    EXPECT_EQ(out.Remaining(), 2u);
    EXPECT_EQ(FailureOf([&] { out.U32(0); }), kErrEndOfFile);
    out.U16(0x0506);
    out.PatchU8(0, 0xFF);
    EXPECT_EQ(room, (std::array<uint8_t, 6>{0xFF, 2, 3, 4, 5, 6}));
    EXPECT_EQ(FailureOf([&] { out.U8(0); }), kErrEndOfFile);
}

TEST(ByteStream, SwapFieldTurnsByteOrderInPlace)
{
    std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6};
    platform::SwapField<uint16_t>(bytes, 0);
    platform::SwapField<uint32_t>(bytes, 2);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{2, 1, 6, 5, 4, 3}));
    // Four bytes from offset 3 would end at 7, past the 6 there are.
    EXPECT_EQ(FailureOf([&] { platform::SwapField<uint32_t>(bytes, 3); }), kErrEndOfFile);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{2, 1, 6, 5, 4, 3}));
}

}  // namespace
