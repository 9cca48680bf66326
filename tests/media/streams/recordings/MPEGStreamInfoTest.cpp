// The recorder's index side file: cleaned, rebased, marked with scene changes and chapter points, and
// bounded by the bytes of the file.
#include "media/streams/recordings/MPEGStreamInfo.h"

#include "core/LException.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <vector>

namespace {

constexpr int64_t kGOP = 15 * 3003;

MPEGInfoPacket Key(int64_t position, int64_t time)
{
    MPEGInfoPacket record;
    record.marker = MPEGInfoPacket::kMarker;
    record.type = MPEGInfoPacket::kPictureEntry;
    record.position = position;
    record.time = time;
    record.flags = MPEGInfoPacket::kRandomAccess;
    return record;
}

std::vector<uint8_t> FileOf(const std::vector<MPEGInfoPacket>& records)
{
    std::vector<uint8_t> bytes(records.size() * MPEGInfoPacket::kSize);
    for (size_t i = 0; i < records.size(); ++i)
        records[i].Write(std::span(bytes).subspan(i * MPEGInfoPacket::kSize));
    return bytes;
}

// Regular GOPs from `start`, `count` of them.
std::vector<MPEGInfoPacket> Regular(int64_t start, int count)
{
    std::vector<MPEGInfoPacket> records;
    for (int i = 0; i < count; ++i)
        records.push_back(Key(int64_t(i) * 300000, start + int64_t(i) * kGOP));
    return records;
}

std::vector<int64_t> MarkedTimes(const MPEGStreamInfo& index)
{
    std::vector<int64_t> times;
    for (const auto& record : index.Records())
        if (record.flags & MPEGInfoPacket::kMarked)
            times.push_back(record.time);
    return times;
}

}  // namespace

TEST(MPEGStreamInfo, LoadingRepairsTheEndsRebasesAndDropsTheLastRecord)
{
    auto records = Regular(1000000, 10);
    records[0].time = records[1].time + 5;  // later than the second
    records.push_back(Key(3000000, 10));    // earlier than the one before
    MPEGStreamInfo index;
    index.LoadFromBytes(FileOf(records));
    // The repaired first record takes the second's time and is the first key: time 0.
    ASSERT_EQ(index.Count(), 9);
    EXPECT_EQ(index.Records()[0].time, 0);
    EXPECT_EQ(index.Records()[1].time, 0);
    EXPECT_EQ(index.Records()[8].time, 7 * kGOP);
    EXPECT_EQ(index.GetDuration90000(), 8 * kGOP);
    EXPECT_TRUE(index.IsValid());
    MPEGInfoPacket record;
    EXPECT_THROW(index.GetPacket(9, record), LException);
    EXPECT_THROW(index.GetPacket(-1, record), LException);
}

TEST(MPEGStreamInfo, ScenesAreMarkedWhereAGOPEndsEarlyAndLongStretchesGetChapters)
{
    // Nine minutes of 0.5 s GOPs with one short GOP at 60 s: a scene change after it, and chapter points
    // every 10 s or more in the stretches over 20 s, none closer than 10 s to the next mark.
    std::vector<MPEGInfoPacket> records;
    int64_t t = 0;
    for (int i = 0; t < 9 * 60 * 90000; ++i) {
        records.push_back(Key(int64_t(i) * 100000, t));
        t += i == 120 ? 6 * 3003 : kGOP;
    }
    MPEGStreamInfo index;
    index.LoadFromBytes(FileOf(records));
    const auto marks = MarkedTimes(index);
    ASSERT_GE(marks.size(), 40u);
    EXPECT_EQ(marks[0], 0);
    EXPECT_TRUE(std::count(marks.begin(), marks.end(), 121 * kGOP - 9 * 3003) == 1);
    for (size_t i = 1; i < marks.size(); ++i) {
        EXPECT_GE(marks[i] - marks[i - 1], 900000 - kGOP) << i;
        EXPECT_LE(marks[i] - marks[i - 1], 1800000) << i;
    }
    MPEGInfoPacket record;
    EXPECT_EQ(index.FindGOPPacket(record, true, Int64(-1)), -1);
    ASSERT_GE(index.FindGOPPacket(record, true, Int64(95 * 90000)), 0);
    EXPECT_EQ(index.FindGOPStart(95 * 90000, true), record.time);
    EXPECT_LE(record.time, 95 * 90000);
    EXPECT_GT(record.time, 75 * 90000);
}

TEST(MPEGStreamInfo, TheFileBoundsTheRecordsAndSurvivesAWriteAndRead)
{
    TempFolder folder;
    const auto records = Regular(500000, 6);
    std::vector<uint8_t> bytes = FileOf(records);
    bytes.resize(bytes.size() + 17, 0xEE);  // a torn last record
    WriteBytes(folder / "show.kavrii", bytes);
    MPEGStreamInfo index;
    index.SetFSSpec(TFSSpec::FromPOSIXPath((folder / "show.kavrii").string()));
    index.ReadAll();
    EXPECT_EQ(index.Count(), 5);
    index.SetFSSpec(TFSSpec::FromPOSIXPath((folder / "copy.kavrii").string()));
    index.WriteAll();
    EXPECT_EQ(ReadBytes(folder / "copy.kavrii").size(), 5u * MPEGInfoPacket::kSize);
    MPEGStreamInfo reread;
    reread.SetFSSpec(TFSSpec::FromPOSIXPath((folder / "copy.kavrii").string()));
    reread.ReadAll();
    EXPECT_EQ(reread.Count(), 4);

    MPEGStreamInfo missing;
    missing.SetFSSpec(TFSSpec::FromPOSIXPath((folder / "none.kavrii").string()));
    missing.ReadAll();
    EXPECT_EQ(missing.Count(), 0);
    EXPECT_FALSE(missing.IsValid());
    EXPECT_EQ(missing.GetDuration90000(), 0);
}

TEST(MPEGStreamInfo, ThePeakBitRateIgnoresRecordsThatDoNotAdvance)
{
    MPEGStreamInfo index;
    for (const auto& record : Regular(0, 4))
        index.AddPacket(record);
    index.AddPacket(Key(300000, 4 * kGOP));  // goes back: no rate
    // 300,000 bytes a GOP of 45,045 ticks.
    EXPECT_EQ(index.BitRate(), int32_t(300000LL * 720000 / kGOP));
}
