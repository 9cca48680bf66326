// The windowed bit reader over grainy bytes with start codes planted at the places where windows meet and
// where the stream ends.
#include "media/convert/probe/CFileBitIO.h"

#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr uint8_t kCode[] = {0x00, 0x00, 0x01, 0xBA};

// Random bytes without a 00 00 01 prefix anywhere, so that only planted codes are found.
std::vector<uint8_t> Noise(size_t size, unsigned seed = 7)
{
    std::vector<uint8_t> bytes = RandomBytes(size, seed);
    for (uint8_t& byte : bytes)
        if (byte == 0)
            byte = 0x5A;
    return bytes;
}

void Plant(std::vector<uint8_t>& bytes, int64_t at)
{
    std::copy(std::begin(kCode), std::end(kCode), bytes.begin() + at);
}

std::unique_ptr<CFileBitIO> Reader(const std::vector<uint8_t>& bytes)
{
    return std::make_unique<CFileBitIO>(std::make_unique<CMemoryMediaReader>(bytes));
}

TEST(CFileBitIO, ForwardScansFindCodesUpToTheLastPlaceTheyFit)
{
    const int64_t length = 0x50000 + 123;
    struct {
        int64_t at;
        bool found;
    } cases[] = {
        {5, true},
        {CFileBitIO::kWindowBytes - 2, true},  // across the first window's end
        {CFileBitIO::kBufferBytes - 1, true},  // just past the look-ahead
        {0x40000 + 17, true},
        {length - 5, true},
        {length - 4, false},  // ends with the last byte: no offset below length - 4 holds it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        std::vector<uint8_t> bytes = Noise(size_t(length));
        Plant(bytes, c.at);
        auto in = Reader(bytes);
        EXPECT_EQ(in->ScanLong(0x000001BA, length), c.found);
        EXPECT_EQ(in->GetBytePosition(), c.found ? c.at : length - 4);
        in->SetBytePosition(0);
        EXPECT_EQ(in->Scan24(1, length), c.at <= length - 4);
        if (c.found) {
            EXPECT_EQ(in->GetUInt32(), 0x000001BAu);
        }
    }
}

TEST(CFileBitIO, BackwardScansExamineTheLimitAndReloadWindowsBelow)
{
    std::vector<uint8_t> bytes = Noise(0x60000);
    Plant(bytes, 0x1000);
    Plant(bytes, 0x41FFE);
    auto in = Reader(bytes);
    in->SetBytePosition(0x5FFF0);
    ASSERT_TRUE(in->ScanLongReverse(0x000001BA, 0));
    EXPECT_EQ(in->GetBytePosition(), 0x41FFE);
    in->SetBytePosition(0x41FFD);
    ASSERT_TRUE(in->ScanLongReverse(0x000001BA, 0));
    EXPECT_EQ(in->GetBytePosition(), 0x1000);
    // The limit itself is examined, and nothing below it.
    in->SetBytePosition(0x1000);
    EXPECT_TRUE(in->ScanLongReverse(0x000001BA, 0x1000));
    in->SetBytePosition(0x0FFF);
    EXPECT_FALSE(in->ScanLongReverse(0x000001BA, 0x1000));
    EXPECT_EQ(in->GetBytePosition(), 0x0FFF);
    in->SetBytePosition(0x3000);
    EXPECT_FALSE(in->ScanLongReverse(0x000001BA, 0x1001));
    EXPECT_EQ(in->GetBytePosition(), 0x1001);
}

TEST(CFileBitIO, ReadsAcrossWindowsAndAtABitOffsetGiveTheStreamsBytes)
{
    const std::vector<uint8_t> bytes = RandomBytes(0x45000, 3);
    auto in = Reader(bytes);
    in->SetBytePosition(0x1FF00);
    std::vector<uint8_t> got(0x24000);
    ASSERT_EQ(in->GetBytes(got.data(), int64_t(got.size())), int64_t(got.size()));
    EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + 0x1FF00));
    EXPECT_EQ(in->GetBytePosition(), 0x1FF00 + 0x24000);
    // At the end: only what is left.
    in->SetBytePosition(0x45000 - 10);
    EXPECT_EQ(in->GetBytes(got.data(), 100), 10);

    in->SetBytePosition(100);
    in->GetBits(3);
    uint8_t shifted[4] = {};
    ASSERT_EQ(in->GetBytes(shifted, 4), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(shifted[i], uint8_t(bytes[size_t(100 + i)] << 3 | bytes[size_t(101 + i)] >> 5));
}

// Lengths and skips taken from a file may point anywhere: positions stay inside the stream and reads past
// the bytes held give zeros, never bytes from outside the buffer.
TEST(CFileBitIO, SkipsAndPositionsBeyondWhatIsHeldReadZeros)
{
    const std::vector<uint8_t> bytes = Noise(0x50000);
    auto in = Reader(bytes);
    in->SkipBytes(0x30000);  // far past the window and its look-ahead, without a reload
    EXPECT_EQ(in->GetBytePosition(), 0x30000);
    EXPECT_EQ(in->GetBits(32), 0u);
    EXPECT_EQ(in->NextBits(24), 0u);
    // Repositioning there loads the right window.
    in->SetBytePosition(0x30000);
    EXPECT_EQ(in->GetBits(8), bytes[0x30000]);

    in->SkipBytes(int64_t(1) << 40);
    EXPECT_EQ(in->GetBytePosition(), 0x50000);
    EXPECT_EQ(in->GetUInt32(), 0u);
    in->SkipBytes(-(int64_t(1) << 40));
    EXPECT_EQ(in->GetBytePosition(), 0);
    EXPECT_EQ(in->GetBits(8), bytes[0]);

    in->SetBytePosition(int64_t(1) << 50);
    EXPECT_EQ(in->GetBytePosition(), 0x50000);
    EXPECT_EQ(in->GetBits(32), 0u);
    in->SetBytePosition(-5);
    EXPECT_EQ(in->GetBytePosition(), 0);
}

TEST(CFileBitIO, ReadsAFileThroughItsReader)
{
    TempFolder folder;
    std::vector<uint8_t> bytes = Noise(0x23456);
    Plant(bytes, 0x22001);
    WriteBytes(folder / "stream.mpg", bytes);
    CFileBitIO in(TFSSpec::FromPOSIXPath((folder / "stream.mpg").string()));
    EXPECT_EQ(in.GetLength(), int64_t(bytes.size()));
    EXPECT_EQ(in.GetBits(16), uint32_t(bytes[0] << 8 | bytes[1]));
    ASSERT_TRUE(in.ScanLong(0x000001BA, in.GetLength()));
    EXPECT_EQ(in.GetBytePosition(), 0x22001);
}

}  // namespace
