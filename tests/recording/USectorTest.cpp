/*
 * Patches headers into a buffer of raw sectors filled with 0xA5, then reads them back through the
 * drive-side parser, so that writer and reader must agree on address and mode. The same start
 * stepped by NextHeader must end where PatchHeader left its header.
 */
#include "recording/USector.h"
#include "platform/scsi/CdSector.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint8_t kSync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};

TEST(USector, HeadersCarryOverSecondsAndMinutesAndLeaveTheRestAlone)
{
    // The second case crosses a minute at its third sector: 0:59:73, 0:59:74 and 1:00:00 are
    // sectors 4348, 4349 and 4350.
    const struct {
        tHeader start;
        uint32_t firstLba;  // as the drive-side reader counts, from 00:02:00
    } cases[] = {
        {{0, 2, 0, 2}, 0}, {{0, 59, 73, 2}, 59 * 75 + 73 - 150}, {{12, 59, 74, 1}, 12 * 4500 + 4499 - 150}};
    for (const auto& c : cases) {
        constexpr int32_t kCount = 3;
        // Four sectors and a bit: the last whole one and the tail are past the count.
        std::vector<uint8_t> sectors(size_t(USector::kRawSectorSize) * 4 + 100, 0xA5);
        for (int32_t s = 0; s < 4; ++s)
            std::copy(std::begin(kSync), std::end(kSync), sectors.begin() + s * USector::kRawSectorSize);
        tHeader header = c.start;
        USector::PatchHeader(sectors, kCount, header);
        for (int32_t s = 0; s < kCount; ++s) {
            const std::span<const uint8_t> sector(sectors.data() + s * USector::kRawSectorSize,
                                                  USector::kRawSectorSize);
            uint32_t lba = 0;
            ASSERT_TRUE(platform::scsi::cd::AddressOf(sector, lba));
            EXPECT_EQ(lba, c.firstLba + uint32_t(s)) << int(c.start.minute) << ":" << int(c.start.second);
            EXPECT_EQ(platform::scsi::cd::ModeOf(sector), c.start.mode);
            EXPECT_EQ(sector[16], 0xA5);
        }
        // Starts 12 bytes into the fourth sector because its sync was written above; its header
        // bytes must still be 0xA5.
        for (size_t at = size_t(kCount) * USector::kRawSectorSize + 12; at < sectors.size(); ++at)
            ASSERT_EQ(sectors[at], 0xA5) << at;
        // The next call carries on where this one stopped.
        tHeader next = c.start;
        for (int32_t s = 0; s < kCount; ++s)
            USector::NextHeader(next);
        EXPECT_EQ(header.minute, next.minute);
        EXPECT_EQ(header.second, next.second);
        EXPECT_EQ(header.frame, next.frame);
    }
    // The highest address that two decimal digits of minutes can hold; the step after it wraps to
    // 0:0:0.
    tHeader last{99, 59, 74, 2};
    USector::NextHeader(last);
    EXPECT_EQ(last.minute + last.second + last.frame, 0);
}

}  // namespace
