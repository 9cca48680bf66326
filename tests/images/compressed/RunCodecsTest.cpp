#include "images/compressed/RunCodecs.h"

#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <random>

using namespace udif;

namespace {

std::vector<uint8_t> Compressible(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t("the quick brown fox jumps over the lazy dog "[i % 44] + (i / 4096) % 3);
    return bytes;
}

udif::Run RunOf(uint32_t type, int64_t sectors)
{
    udif::Run run;
    run.type = type;
    run.sectorCount = sectors;
    return run;
}

TEST(RunCodecs, ADCCodesARepeatedByteAsOneLiteralAndTwoMatches)
{
    const std::vector<uint8_t> data(100, 'a');
    std::vector<uint8_t> out(200);
    int64_t room = int64_t(out.size());
    ASSERT_EQ(MLZCompressData(data, out, room), kNoErr);
    out.resize(size_t(room));
    EXPECT_THAT(out, testing::ElementsAre(0x82, 'a', 'a', 'a', 0x7F, 0x00, 0x02, 0x5A, 0x00, 0x02));
    std::vector<uint8_t> back(100);
    EXPECT_EQ(MLZDecompressData(out, back), kNoErr);
    EXPECT_EQ(back, data);
}

TEST(RunCodecs, EveryCodecRoundTripsAndLabelsItsRuns)
{
    struct Case {
        uint32_t requested;
        uint32_t stored;
    };
    for (const Case c : {Case{kRunADCOld, kRunADC}, Case{kRunADC, kRunADC}, Case{kRunZlib, kRunZlib},
                         Case{kRunBZip2, kRunBZip2}, Case{kRunKC, kRunRaw}, Case{0x12345678, kRunZlib}}) {
        SCOPED_TRACE(c.requested);
        const std::vector<uint8_t> data = Compressible(512 * 512);
        std::vector<uint8_t> stored(data.size());
        udif::Run run = RunOf(c.requested, 512);
        ASSERT_EQ(Compress(run, data, stored), kNoErr);
        EXPECT_EQ(run.type, c.stored);
        EXPECT_LE(run.storedLength, int64_t(data.size()));
        std::vector<uint8_t> back(data.size());
        ASSERT_EQ(Decompress(run, std::span<const uint8_t>(stored).first(size_t(run.storedLength)), back),
                  kNoErr);
        EXPECT_TRUE(back == data);
    }
}

TEST(RunCodecs, ZerosStoreNothingAndNoiseIsStoredRaw)
{
    std::vector<uint8_t> stored(512 * 512);
    udif::Run zeros = RunOf(kRunZlib, 512);
    zeros.storedOffset = 77;
    ASSERT_EQ(Compress(zeros, std::vector<uint8_t>(512 * 512, 0), stored), kNoErr);
    EXPECT_EQ(zeros.type, kRunZero);
    EXPECT_EQ(zeros.storedLength, 0);
    EXPECT_EQ(zeros.storedOffset, 0);
    for (const uint32_t type : {kRunADC, kRunZlib, kRunBZip2}) {
        udif::Run noise = RunOf(type, 16);
        ASSERT_EQ(Compress(noise, RandomBytes(16 * 512, type), stored), kNoErr);
        EXPECT_EQ(noise.type, kRunRaw);
        EXPECT_EQ(noise.storedLength, 16 * 512);
    }
}

// Damaged runs answer a code; nothing is written past the output or read before it.
TEST(RunCodecs, DamagedADCAndKCRunsAreRefused)
{
    std::vector<uint8_t> out(64);
    struct Case {
        const char* what;
        std::vector<uint8_t> in;
    };
    const Case cases[] = {
        {"a match before the first byte", {0x7F, 0x00, 0x02}},
        {"a short match farther back than the output", {0x80, 'x', 0x00, 0x05}},
        {"a literal cut short", {0x85, 'a', 'b'}},
        {"a match code cut short", {0x80, 'x', 0x40}},
        {"a literal past the output's end", {0xFF}},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MLZDecompressData(c.in, out), kErrRunDamaged);
    }
    // A KC stream of ones asks for the longest length at a distance before the start.
    EXPECT_EQ(KCDecompressData(std::vector<uint8_t>(8, 0xFF), out, 10240), kErrRunDamaged);
    // Input that ends reads as zero bits: a literal of one zero byte, then matches of zeros one back.
    std::vector<uint8_t> zeros(40, 0xAA);
    EXPECT_EQ(KCDecompressData({}, zeros, 10240), kNoErr);
    EXPECT_EQ(zeros, std::vector<uint8_t>(40, 0));
}

TEST(RunCodecs, KCDecodesAnyStreamAsItAlwaysHas)
{
    // Short random streams into outputs of every length: most of each output comes from the zero bits
    // past the stream's end. The sum of every result and every output byte holds the decoder to what it
    // gave when it read one bit at a time.
    std::mt19937 random(7);
    uint64_t sum = 0xCBF29CE484222325ull;
    const auto add = [&sum](uint64_t value) { sum = (sum ^ value) * 0x100000001B3ull; };
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> in(random() % 48);
        for (uint8_t& byte : in)
            byte = uint8_t(random() % 4 == 0 ? 0 : random());
        std::vector<uint8_t> out(1 + random() % 6000, 0xAA);
        add(uint64_t(int64_t(KCDecompressData(in, out, round % 2 ? 10240 : 65536))));
        for (const uint8_t byte : out)
            add(byte);
    }
    EXPECT_EQ(sum, 0x9927D118A19508A7ull) << std::hex << sum;
}

TEST(RunCodecs, LibraryRunsOfTheWrongLengthAndUnknownTypesFail)
{
    const std::vector<uint8_t> data = Compressible(4 * 512);
    std::vector<uint8_t> stored(data.size());
    udif::Run run = RunOf(kRunZlib, 4);
    ASSERT_EQ(Compress(run, data, stored), kNoErr);
    run.sectorCount = 8;  // the stored bytes give only half of it
    std::vector<uint8_t> back(8 * 512);
    EXPECT_NE(Decompress(run, std::span<const uint8_t>(stored).first(size_t(run.storedLength)), back),
              kNoErr);
    for (const uint32_t type : {uint32_t(kRunComment), uint32_t(kRunEnd), 0x80000002u}) {
        udif::Run other = RunOf(type, 1);
        EXPECT_EQ(Decompress(other, {}, back), kErrParam);
    }
}

}  // namespace
