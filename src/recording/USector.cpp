/*
 * Stamps consecutive addresses into raw CD sectors, counting in decimal and converting to BCD only
 * when writing.
 */
#include "recording/USector.h"

#include <algorithm>

namespace {

constexpr uint8_t kFramesPerSecond = 75;
constexpr uint8_t kSecondsPerMinute = 60;
constexpr uint8_t kMinutes = 100;

uint8_t Bcd(uint8_t value)
{
    // One decimal digit per nibble, for values to 99: 74 becomes 0x74.
    return uint8_t(((value / 10) << 4) | (value % 10));
}

}  // namespace

void USector::NextHeader(tHeader& header)
{
    // Carries like a clock: 00:02:74 is followed by 00:03:00.
    if (++header.frame < kFramesPerSecond)
        return;
    header.frame = 0;
    if (++header.second < kSecondsPerMinute)
        return;
    header.second = 0;
    header.minute = uint8_t((header.minute + 1) % kMinutes);
}

void USector::PatchHeader(std::span<uint8_t> sectors, int32_t count, tHeader& header)
{
    const size_t whole = sectors.size() / size_t(kRawSectorSize);
    // A negative count becomes 0 before the cast, which would otherwise make it huge.
    const size_t n = std::min(whole, size_t(std::max(count, 0)));
    for (size_t s = 0; s < n; ++s) {
        uint8_t* at = sectors.data() + s * size_t(kRawSectorSize) + kHeaderOffset;
        at[0] = Bcd(header.minute);
        at[1] = Bcd(header.second);
        at[2] = Bcd(header.frame);
        at[3] = header.mode;
        NextHeader(header);
    }
}
