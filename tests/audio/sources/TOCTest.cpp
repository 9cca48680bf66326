/*
 * Builds raw READ TOC answers from lists of points and checks what the table of contents class
 * derives from them. FullTOC encodes the points, Parsed feeds the bytes to a new table, and the
 * tests compare its sizes, sessions and ids with times turned into blocks by Block. Further tests
 * cover empty and DVD tables, a cut answer and equality. MemoryStore keeps saved records in
 * memory, so that they can be measured, restored and damaged.
 */
#include "TOCFixtures.h"

#include "audio/sources/CTOC.h"
#include "platform/Errors.h"

#include <gtest/gtest.h>
#include <map>

namespace {

// Blocks of minute, second and frame as absolute times (block 0 lies at 00:02:00).
constexpr int32_t Block(int m, int s, int f)
{
    // Block(3, 0, 0) is 180 x 75 - 150 = 13,350. In a difference of two results the 150 cancels
    // out.
    return (m * 60 + s) * 75 + f - 150;
}

// The third argument of InitializeFromDeviceTOC is true for binary values, hence the negation. The
// 7 is an arbitrary extra value that GetExtra must hand back.
CTOC Parsed(const std::vector<TOCPoint>& points, bool bcd)
{
    std::vector<uint8_t> toc = FullTOC(points, bcd);
    CTOC table;
    table.InitializeFromDeviceTOC(toc.data(), int32_t(toc.size()), !bcd, 7);
    return table;
}

TEST(TableOfContents, ACDExtraEndsEachSessionAtItsLeadOutInBinaryAndBCD)
{
    for (const bool bcd : {false, true}) {
        SCOPED_TRACE(bcd ? "BCD" : "binary");
        const CTOC toc = Parsed(CDExtraPoints(), bcd);
        ASSERT_EQ(toc.GetNumTracks(), 4);
        EXPECT_EQ(toc.GetLastSession(), 2);
        EXPECT_EQ(toc.GetDiscType(), 0x20);
        EXPECT_EQ(toc.GetExtra(), 7);
        // Comes from the 0xB0 point of session 1, not from the lead-out of either session.
        EXPECT_EQ(toc.GetOutermostLeadOut(), Block(12, 30, 0));
        EXPECT_EQ(toc.TrackStart(1), 0);
        EXPECT_EQ(toc.TrackSize(1), Block(3, 0, 0));
        // Track 3 ends at its own session's lead-out, not where track 4 starts at 12:32:00: 44,850
        // - 29,100 = 15,750 blocks.
        EXPECT_EQ(toc.TrackSize(3), Block(10, 0, 0) - Block(6, 30, 0));
        EXPECT_EQ(toc.Track(4).fTrackNumber, 4);
        EXPECT_EQ(toc.Track(4).fSession, 2);
        EXPECT_EQ(toc.TrackSize(4), Block(20, 0, 0) - Block(12, 32, 0));
        EXPECT_TRUE(toc.IsDataTrack(4));
        EXPECT_TRUE(toc.IsAudioSession(1));
        EXPECT_TRUE(toc.IsDataSession(2));
        EXPECT_EQ(toc.NumAudioTracksInSession(1), 3);
        EXPECT_EQ(toc.NumDataTracksInSession(2), 1);
        EXPECT_EQ(toc.LastTrackNumInSession(1), 3);
        EXPECT_EQ(toc.FirstAudioTrackNumInSession(1), 1);
        // Track numbers start at 1, so 0 stands for no audio track in the session.
        EXPECT_EQ(toc.FirstAudioTrackNumInSession(2), 0);
        EXPECT_EQ(toc.LeadOutStart(1), Block(10, 0, 0));
        EXPECT_EQ(toc.LeadOutStart(3), 0);
        // The disc ends at the last session's lead-out, 90,000 - 150 = 89,850 blocks.
        EXPECT_EQ(toc.DiscSize(), Block(20, 0, 0));
        // Three audio tracks, the first session's lead-out at 10:00:00.
        EXPECT_EQ(toc.GetDiscID(), 0x030A0000u);
    }
}

TEST(TableOfContents, BlocksAreFoundInTracksAndInTheSessionPause)
{
    const CTOC toc = Parsed(CDExtraPoints(), false);
    int32_t offset = 99;
    EXPECT_EQ(toc.FindTrack(Block(3, 0, 5), &offset), 2);
    EXPECT_EQ(offset, 5);
    // 100 blocks before the second session's first track.
    EXPECT_EQ(toc.FindTrack(Block(12, 32, 0) - 100, &offset), 4);
    EXPECT_EQ(offset, -100);
    // Set again so that the check below can tell an untouched offset from one that was written.
    // 11:00:00 lies after the first lead-out and 6,900 blocks before track 4, so it belongs to no
    // track.
    offset = 99;
    EXPECT_EQ(toc.FindTrack(Block(11, 0, 0), &offset), 0);
    EXPECT_EQ(offset, 99);
}

TEST(TableOfContents, EmptyCDiAndDVDTables)
{
    CTOC empty;
    EXPECT_EQ(empty.DiscSize(), 0);
    EXPECT_EQ(empty.GetDiscID(), 0u);
    EXPECT_EQ(empty.LeadOutStart(1), 0);
    EXPECT_EQ(empty.FindTrack(10), 0);
    EXPECT_EQ(empty.GetMediaType(), 128);
    EXPECT_EQ(empty.GetExtra(), -1);

    // This answer has no track points, only 0xA0 and 0xA2. The table must still list one track,
    // with the control value of those points.
    const CTOC cdi = Parsed({{1, 0x14, 0xA0, 1, 0x10, 0}, {1, 0x14, 0xA2, 5, 0, 0}}, false);
    ASSERT_EQ(cdi.GetNumTracks(), 1);
    EXPECT_EQ(cdi.Track(1).fControl, 0x14);
    EXPECT_EQ(cdi.Track(1).fSession, 1);

    CTOC dvd;
    dvd.CreateDVDTOC(2295104);
    EXPECT_TRUE(dvd.IsMadeForDVD());
    EXPECT_EQ(dvd.GetNumTracks(), 1);
    EXPECT_EQ(dvd.DiscSize(), 2295104);
    EXPECT_TRUE(dvd.IsDataTrack(1));
}

TEST(TableOfContents, AnAnswerLongerThanItsBufferIsCut)
{
    std::vector<uint8_t> toc = FullTOC(CDExtraPoints(), false);
    CTOC table;
    // Room for the header and the first six descriptors only.
    table.InitializeFromDeviceTOC(toc.data(), 4 + 6 * 11 + 2, true, -1);
    // The header still announces all eleven descriptors, but the 72 bytes end two bytes into the
    // seventh. The first six are 0xA0, 0xA1, 0xA2 and tracks 1 to 3.
    EXPECT_EQ(table.GetNumTracks(), 3);
    // The 0xB0 point is the seventh descriptor, so it is lost and the value stays 0.
    EXPECT_EQ(table.GetOutermostLeadOut(), 0);
}

// Holds each record under its type and id; saving again under the same pair replaces the whole
// record.
class MemoryStore : public CTOCStore {
public:
    void SaveConfiguration(uint32_t type, int16_t id, const void* buffer, int32_t length) override
    {
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        fRecords[{type, id}].assign(bytes, bytes + length);
    }
    bool GetConfigurationResource(uint32_t type, int16_t id, bool) override
    {
        return fRecords.count({type, id}) != 0;
    }
    int32_t GetConfiguration(uint32_t type, int16_t id, void* buffer, int32_t size) override
    {
        // Throws when there is no such record, so a caller has to ask GetConfigurationResource
        // first.
        const std::vector<uint8_t>& record = fRecords.at({type, id});
        // Copies no more than the caller's buffer holds and returns the number of bytes copied,
        // which may be less than the record.
        const int32_t n = std::min<int32_t>(size, int32_t(record.size()));
        std::copy_n(record.begin(), n, static_cast<uint8_t*>(buffer));
        return n;
    }
    std::map<std::pair<uint32_t, int16_t>, std::vector<uint8_t>> fRecords;
};

TEST(TableOfContents, RecordsRoundTripAndBadOnesAreRefused)
{
    MemoryStore store;
    CTOC().Save(store, 1);
    // A record is a 6-byte header followed by 12 bytes for each track, so an empty table saves the
    // header alone.
    EXPECT_EQ(store.fRecords.at({kTOCResourceType, 1}).size(), 6u);
    const CTOC toc = Parsed(CDExtraPoints(), false);
    toc.Save(store, 2);
    EXPECT_EQ(store.fRecords.at({kTOCResourceType, 2}).size(), 6u + 4 * 12);
    CTOC back;
    // Nothing was saved under id 3.
    EXPECT_FALSE(back.Restore(store, 3));
    EXPECT_TRUE(back.Restore(store, 2));
    EXPECT_EQ(back.GetNumTracks(), 4);
    EXPECT_EQ(back.GetLastSession(), 2);
    EXPECT_EQ(back.TrackSize(4), toc.TrackSize(4));
    EXPECT_EQ(back.GetDiscID(), toc.GetDiscID());
    // A restored record brings no medium kind, lead-out point or extra value.
    EXPECT_FALSE(back == toc);

    std::vector<uint8_t> tooMany = {0, 101, 0, 1, 0, 0};
    // The record gets the full length for its 101 tracks, so it is the count that is refused and
    // not a missing byte.
    tooMany.resize(6 + 101 * 12);
    EXPECT_EQ(back.ReadRecord(tooMany), kErrParam);
    std::vector<uint8_t> truncated = store.fRecords.at({kTOCResourceType, 2});
    // Now 53 bytes, one short of what four tracks need.
    truncated.pop_back();
    EXPECT_EQ(back.ReadRecord(truncated), kErrParam);
}

// Equal tables list the same tracks of the same medium; the slots past the track count do not count.
TEST(TableOfContents, TablesAreEqualWhenTheyListTheSameTracks)
{
    const CTOC toc = Parsed(CDExtraPoints(), false);
    const CTOC copy = toc;
    EXPECT_TRUE(copy == toc);
    EXPECT_TRUE(Parsed(CDExtraPoints(), true) == toc) << "BCD and binary answers of one disc";
    EXPECT_TRUE(CTOC() == CTOC());

    std::vector<TOCPoint> moved = CDExtraPoints();
    moved[5].psec = 31;  // track 3 starts a second later
    EXPECT_FALSE(Parsed(moved, false) == toc);
    CTOC otherMedium = toc;
    // The tracks stay the same; a different medium alone makes the tables unequal.
    otherMedium.SetMediaType(CTOC::kMediaUnknown + 1);
    EXPECT_FALSE(otherMedium == toc);

    // A table emptied after holding tracks equals a new one, whatever its slots still hold.
    CTOC emptied = toc;
    emptied.Flush();
    EXPECT_TRUE(emptied == CTOC());
    EXPECT_FALSE(emptied == toc);
}

}  // namespace
