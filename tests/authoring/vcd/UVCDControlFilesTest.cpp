/*
 * Checks the byte layouts of the info, entries, tracks and search files, and the sector arithmetic
 * that goes with them. The files are plain buffers which the setters change in place, so the tests
 * compare slices at literal offsets. Numbers of several bytes stand high byte first; disc times
 * are minute, second and frame in decimal-coded bytes, with 75 frames to a second.
 */
#include "authoring/vcd/UVCDControlFiles.h"

#include "platform/Errors.h"
#include "support/ErrorOf.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>

namespace {

using U = UVCDControlFiles;
using ::testing::ElementsAre;

// The range must lie within the bytes, as nothing here checks it.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t at, size_t count)
{
    return {bytes.begin() + static_cast<ptrdiff_t>(at), bytes.begin() + static_cast<ptrdiff_t>(at + count)};
}

TEST(UVCDControlFiles, FreshFilesCarryTheirIdentifiers)
{
    const std::vector<uint8_t> info = U::NewInfo(false, "A long album name here");
    ASSERT_EQ(info.size(), 2048u);
    EXPECT_EQ(std::string(info.begin(), info.begin() + 8), "VIDEO_CD");
    EXPECT_EQ(info[8], 2);
    // The album name has 16 bytes: a longer one is cut, a shorter one filled up with spaces.
    EXPECT_EQ(std::string(info.begin() + 10, info.begin() + 26), "A long album nam");
    EXPECT_THAT(Slice(info, 26, 4), ElementsAre(0, 1, 0, 1));
    const std::vector<uint8_t> super = U::NewInfo(true, "X");
    EXPECT_EQ(std::string(super.begin(), super.begin() + 8), "SUPERVCD");
    EXPECT_EQ(std::string(super.begin() + 10, super.begin() + 26), "X               ");
    const std::vector<uint8_t> entries = U::NewEntries(true);
    EXPECT_EQ(std::string(entries.begin(), entries.begin() + 8), "ENTRYVCD");
    EXPECT_EQ(entries[8], 1);
    EXPECT_EQ(U::NewTracks().size(), 2048u) << "a whole sector, as the Video CD tools ask";
    const std::vector<uint8_t> search = U::NewSearch();
    EXPECT_EQ(search.size(), 98314u);
    EXPECT_THAT(Slice(search, 0, 13), ElementsAre('S', 'E', 'A', 'R', 'C', 'H', 'S', 'V', 1, 0, 0, 0, 1));
}

TEST(UVCDControlFiles, InfoTakesPALFlagsAndPlaybackControl)
{
    std::vector<uint8_t> info = U::NewInfo(false, "");
    // Index n is bit n % 8 of byte 30 + n / 8, so 97 is bit 1 of byte 42. The last index is 97,
    // although the 13 bytes have room for 104 bits.
    U::SetPALFlag(info, 0);
    U::SetPALFlag(info, 9);
    U::SetPALFlag(info, 97);
    EXPECT_EQ(info[30], 0x01);
    EXPECT_EQ(info[31], 0x02);
    EXPECT_EQ(info[42], 0x02);
    EXPECT_EQ(ErrorOf([&] { U::SetPALFlag(info, 98); }), kErrParam);
    U::ClearPALFlags(info);
    EXPECT_EQ(std::count(info.begin() + 30, info.begin() + 43, 0), 13);

    // A PSD of 1,000 bytes takes one sector; the segments start at 225, which is 0:05:00 with the lead-in.
    const uint8_t contents[] = {8, 8, 24};
    U::WritePlaybackControl(info, 1000, U::FirstSegmentSector(1), 6, contents);
    // After the size (0x03E8) and the start time come 8, the 6 passed in, the number of contents
    // and then the contents themselves. Byte 56, the first of these, is in both slices.
    EXPECT_THAT(Slice(info, 44, 13), ElementsAre(0, 0, 0x03, 0xE8, 0x00, 0x05, 0x00, 8, 0, 6, 0, 3, 8));
    EXPECT_THAT(Slice(info, 56, 4), ElementsAre(8, 8, 24, 0));
    const std::vector<uint8_t> tooMany(1981, 8);
    EXPECT_EQ(ErrorOf([&] { U::WritePlaybackControl(info, 0, 225, 1, tooMany); }), kErrParam);
    EXPECT_EQ(U::SegmentContentByte(false, false), 8);
    EXPECT_EQ(U::SegmentContentByte(false, true), 24);
    EXPECT_EQ(U::SegmentContentByte(true, false), 4);
    EXPECT_EQ(U::SegmentContentByte(true, true), 20);
}

TEST(UVCDControlFiles, EntriesHoldFiveHundredTracks)
{
    std::vector<uint8_t> entries = U::NewEntries(false);
    // Old bytes in the count and all 500 entries of four bytes; without a working clear, the count
    // below would not come out as 2.
    std::fill(entries.begin() + 10, entries.begin() + 2012, uint8_t(0xAA));
    U::ClearEntries(entries);
    U::AppendEntry(entries, 2, 1234);
    U::AppendEntry(entries, 12, 0);
    // 1234 + 150 sectors is 0:18:34.
    EXPECT_THAT(Slice(entries, 10, 10), ElementsAre(0, 2, 0x02, 0x00, 0x18, 0x34, 0x12, 0x00, 0x02, 0x00));
    // Two entries are in already, so this fills the list to 500 and the next one must be refused.
    for (int i = 2; i < 500; ++i)
        U::AppendEntry(entries, 2, 0);
    EXPECT_EQ(ErrorOf([&] { U::AppendEntry(entries, 2, 0); }), kErrParam);
    EXPECT_EQ(ErrorOf([&] { U::ClearEntries(std::span<uint8_t>(entries).first(100)); }), kErrParam);
}

TEST(UVCDControlFiles, TracksListTimesThenContents)
{
    std::vector<uint8_t> tracks = U::NewTracks();
    std::fill(tracks.begin() + 10, tracks.end(), 0xEE);
    U::ClearTracks(tracks);
    EXPECT_EQ(std::count(tracks.begin() + 10, tracks.end(), 0xEE), 0);
    // 4,578 sectors are 1:01:03; unlike the entries, playing times get no 150 sectors of lead-in.
    U::SetTrackPlayingTime(tracks, 0, 75 * 61 + 3);
    U::SetTrackPlayingTime(tracks, 1, 75);
    // Contents are given before the count is set, yet must land right behind the two times, at
    // bytes 17 and 18.
    U::SetTrackContent(tracks, 0, 2, false);
    U::SetTrackContent(tracks, 1, 2, true);
    U::SetTrackCount(tracks, 2);
    EXPECT_THAT(Slice(tracks, 10, 9), ElementsAre(2, 0x01, 0x01, 0x03, 0x00, 0x01, 0x00, 0x0D, 0x1D));
    EXPECT_EQ(ErrorOf([&] { U::SetTrackContent(tracks, 2, 2, true); }), kErrParam);
}

TEST(UVCDControlFiles, SegmentAreaAndItemPadding)
{
    EXPECT_EQ(U::FirstSegmentSector(1), 225);
    EXPECT_EQ(U::FirstSegmentSector(2), 225);
    EXPECT_EQ(U::FirstSegmentSector(41), 225);
    // The start moves in steps of 75 sectors, and 42 is the first size here to need the next step.
    EXPECT_EQ(U::FirstSegmentSector(42), 300);
    // An item ends on a multiple of 150 with at least two sectors to spare: 148 still fits in 150,
    // 149 goes on to 300.
    const std::pair<int32_t, int32_t> items[] = {{1, 150},   {148, 150}, {149, 300},
                                                 {150, 300}, {298, 300}, {299, 450}};
    for (const auto& [sectors, end] : items)
        EXPECT_EQ(U::SegmentItemEnd(sectors), end) << sectors << " sectors";
}

TEST(UVCDControlFiles, ScanPointsTakeTheNearestEntry)
{
    // Entries every 0.4 seconds; a tie goes to the later entry, and the last stretch, after the last
    // point written, has none.
    std::vector<U::tScanEntry> entries;
    for (int i = 0; i <= 10; ++i)
        entries.push_back({i * 36000, 1000 + i});
    // Points lie 45,000 ticks apart. The one at 90,000 is midway between entries 1002 and 1003 and
    // takes 1003.
    EXPECT_THAT(U::ScanPoints(entries), ElementsAre(1000, 1001, 1003, 1004, 1005, 1006, 1008, 1009));
    // Across a gap, the first entry after it stands for every grid point it passes.
    const std::vector<U::tScanEntry> gap = {{0, 1}, {40000, 2}, {220000, 3}, {225000, 4}, {400000, 5}};
    // The point at 90,000 is nearer to entry 2 but takes 3, the first after the gap.
    EXPECT_THAT(U::ScanPoints(gap), ElementsAre(1, 2, 3, 3, 3, 4));
    EXPECT_TRUE(U::ScanPoints({}).empty());

    std::vector<uint8_t> search = U::NewSearch();
    const int32_t points[] = {0, 225};
    U::WriteScanPoints(search, points);
    // Two points, the interval byte still 1, then each sector as a time with the lead-in added:
    // 225 becomes 0:05:00.
    EXPECT_THAT(Slice(search, 10, 9), ElementsAre(0, 2, 1, 0x00, 0x02, 0x00, 0x00, 0x05, 0x00));
}

}  // namespace
