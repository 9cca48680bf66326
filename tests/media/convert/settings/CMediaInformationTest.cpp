/*
 * Exercises the table that records where each unit of a multiplexed stream lies and when it
 * starts. Units go in through AddMediaInformation or a whole table through Append, and the table
 * keeps running totals of sectors and of first and last times. Entries are read back by a number
 * that starts at 1, while CreateTableInMemory gives an array from 0 with one closing entry more.
 * The tests check that these views agree, also for empty units and huge sector numbers.
 */
#include "media/convert/settings/CMediaInformation.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace {

// The last video sector is inclusive: first 10 and count 10 give 19. The sum is made in 64 bits
// and capped, since INT32_MAX - 1 plus 10 would overflow an int32_t.
MediaInformationEntry Unit(int32_t first, int32_t count, int64_t scr, int64_t video, int64_t audio)
{
    MediaInformationEntry entry;
    entry.mFirstSector = first;
    entry.mSectorCount = count;
    entry.mSCR = scr;
    entry.mVideoStart = video;
    entry.mAudioStart = audio;
    entry.mLastVideoSector = int32_t(std::min<int64_t>(int64_t(first) + count - 1, INT32_MAX));
    return entry;
}

TEST(CMediaInformationTest, AppendedUnitsFollowTheFirstTablesSectors)
{
    CMediaInformation first;
    first.AddMediaInformation(Unit(0, 100, 0, 3600, 3000));
    CMediaInformation second;
    MediaInformationEntry a = Unit(0, 10, 0, 0, 0);
    a.mReferenceEndSector[0] = 3;
    a.mReferenceEndSector[1] = 0;
    a.mReferenceEndSector[2] = 7;
    second.AddMediaInformation(a);
    second.AddMediaInformation(Unit(10, 10, 27000, 45000, 44000));

    first.Append(second);
    ASSERT_EQ(first.GetMediaInformationCount(), 3);
    MediaInformationEntry got;
    ASSERT_TRUE(first.GetIndMediaInformation(2, got));
    // The first table holds 100 sectors, so 100 is added to the sector numbers of each appended
    // unit: reference end 3 becomes 103 and last video sector 9 becomes 109.
    EXPECT_EQ(got.mFirstSector, 100);
    // A 0 ends the reference list: what follows it is not moved.
    EXPECT_EQ(got.mReferenceEndSector[0], 103);
    EXPECT_EQ(got.mReferenceEndSector[1], 0);
    EXPECT_EQ(got.mReferenceEndSector[2], 7);
    EXPECT_EQ(got.mLastVideoSector, 109);
    ASSERT_TRUE(first.GetIndMediaInformation(3, got));
    EXPECT_EQ(got.mFirstSector, 110);
    EXPECT_EQ(first.GetSectorCount(), 120);
    // Durations run from the earliest to the latest start over both tables. The appended unit
    // starts its video at 0, before the first table's 3600, so the span is 45000.
    EXPECT_EQ(first.GetVideoDuration(), 45000 - 0);
    EXPECT_EQ(first.GetMuxDuration(), 27000);
}

TEST(CMediaInformationTest, EmptyUnitsWidenTheTimesButAreNotKept)
{
    CMediaInformation table;
    table.AddMediaInformation(Unit(0, 5, 100, 9000, 9000));
    table.AddMediaInformation(Unit(5, 0, -50, 1000, 90000));
    EXPECT_EQ(table.GetMediaInformationCount(), 1);
    EXPECT_EQ(table.mFirstVideoTime, 1000);
    EXPECT_EQ(table.mLastAudioTime, 90000);
    EXPECT_EQ(table.mFirstSCR, -50);  // the first clock starts at 0: only a negative one moves it
    EXPECT_EQ(table.GetSectorCount(), 5);

    MediaInformationEntry untouched = Unit(7, 7, 7, 7, 7);
    // With one entry kept, number 1 is the only valid one. A refused read must leave the caller's
    // entry as it was.
    for (const int32_t n : {0, -1, 2}) {
        EXPECT_FALSE(table.GetIndMediaInformation(n, untouched));
        EXPECT_FALSE(table.SetIndMediaInformation(n, Unit(1, 1, 1, 1, 1)));
    }
    EXPECT_EQ(untouched.mFirstSector, 7);
    // Replacing an entry also renews the total: 0 + 40 sectors instead of 5.
    EXPECT_TRUE(table.SetIndMediaInformation(1, Unit(0, 40, 100, 9000, 9000)));
    EXPECT_EQ(table.GetSectorCount(), 40);

    // Sector counts from a damaged unit cannot wrap the total.
    table.AddMediaInformation(Unit(INT32_MAX - 1, 10, 0, 0, 0));
    // INT32_MAX - 1 plus 10 sectors is past the range, so the total stops at INT32_MAX.
    EXPECT_EQ(table.GetSectorCount(), INT32_MAX);
}

TEST(CMediaInformationTest, TableInMemoryEndsWithTheStreamsEnd)
{
    CMediaInformation still;
    still.SetVideoSettings(TMediaSettingsVideoStillPicture(3, 2, 720, 576, 5000000, false));
    auto empty = still.CreateTableInMemory();
    // Even without units the array has its closing entry, at index 0.
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty[0].mFirstSector, 0);
    EXPECT_EQ(empty[0].mSCR, 0);

    still.AddMediaInformation(Unit(0, 30, 5000, 3600, 3000));
    still.AddMediaInformation(Unit(30, 20, 9000, 7200, 6000));
    auto stills = still.CreateTableInMemory();
    EXPECT_EQ(stills[2].mFirstSector, 50);
    // For still pictures the closing entry's clock is 0, while the movie below carries on the last
    // unit's 9000. The video and audio starts are the last unit's in both.
    EXPECT_EQ(stills[2].mSCR, 0);
    EXPECT_EQ(stills[2].mVideoStart, 7200);
    EXPECT_EQ(stills[2].mAudioStart, 6000);

    CMediaInformation movie;
    movie.SetVideoSettings(TMediaSettingsVideoDVD(2));
    movie.AddMediaInformation(Unit(0, 30, 5000, 3600, 3000));
    movie.AddMediaInformation(Unit(30, 20, 9000, 7200, 6000));
    const CMediaInformation copy = movie;
    auto table = copy.CreateTableInMemory();
    EXPECT_EQ(table[1].mFirstSector, 30);
    EXPECT_EQ(table[2].mFirstSector, 50);
    EXPECT_EQ(table[2].mSCR, 9000);
    EXPECT_EQ(table[2].mVideoStart, 7200);
    EXPECT_EQ(table[2].mSectorCount, 0);
}

}  // namespace
