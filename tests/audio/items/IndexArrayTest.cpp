/*
 * Builds lists of index points from a sound file's markers and checks which markers are taken,
 * which points cannot be deleted, how points map to CD sectors, and how a list is stored as a
 * resource. Marker and Frames make the input, while Times and NameOf turn a list into values that
 * can be compared. Items are numbered from 1, and the track start is present from construction on.
 * The resource tests need the file that their fixture opens.
 */
#include "support/ErrorOf.h"
#include "support/TestFiles.h"

#include "audio/items/CIndexArray.h"
#include "audio/items/Qel6SoundItemParams.h"
#include "core/types/CFile.h"
#include "core/types/CResFile.h"
#include "platform/Errors.h"

#include <gmock/gmock.h>

#include <bit>
#include <cmath>
#include <limits>

namespace {

constexpr double kRate = 44100;
// The type under which WriteIndicesToResFile stores the points, needed here to fetch and replace
// the raw bytes.
const platform::ResType kIndexResource = platform::FourCharCode("TAml");

QelMarkerRec Marker(uint32_t frame, int16_t kind, const char* name = "")
{
    QelMarkerRec marker;
    marker.position = frame;
    marker.kind = kind;
    TCFString(name, kCFStringEncodingUTF8).HFSUniStr(marker.name);
    return marker;
}

// Expected times pass through this same conversion, which is why the tests can compare ticks
// exactly.
KDuration Frames(double frames)
{
    return KDuration::Frames(frames, kRate);
}

std::string NameOf(const IndexArrayElem& element)
{
    return TCFString(element.name).UTF8();
}

std::vector<double> Times(const CIndexArray& points)
{
    std::vector<double> times;
    for (int32_t i = 1; i <= points.GetNumItems(); ++i)
        times.push_back(points.GetIndex(i).time.ticks);
    return times;
}

TEST(IndexArray, MarkersInsideTheTrackBecomeIndexPoints)
{
    const std::vector<QelMarkerRec> markers = {
        Marker(44100, QelMarkerRec::kNamed, "Verse"),
        Marker(1000, QelMarkerRec::kNumbered),           // exactly at the start: taken
        Marker(5 * 44100, QelMarkerRec::kNamed, "Out"),  // exactly at the end: not
        Marker(999, QelMarkerRec::kNamed, "Before"),
        Marker(3 * 44100, 7, "Other kind"),
        Marker(2 * 44100, QelMarkerRec::kNamed, "Chorus"),
    };
    // The range includes its start and excludes its end: 1000 is taken, 999 and 220500 are not,
    // and kind 7 is ignored. The points come out sorted by time, behind a start at 0, and their
    // times are not shifted by the range's start.
    CIndexArray points(markers, kRate, Frames(1000), Frames(5 * 44100), true, true);
    EXPECT_THAT(Times(points),
                testing::ElementsAre(0, Frames(1000).ticks, Frames(44100).ticks, Frames(88200).ticks));
    EXPECT_EQ(NameOf(points.GetIndex(1)), "Start");
    EXPECT_EQ(NameOf(points.GetIndex(2)), "Marker");
    EXPECT_EQ(NameOf(points.GetIndex(3)), "Verse");

    // With the first flag false the numbered marker is left out, leaving the start, Verse and
    // Chorus.
    CIndexArray namedOnly(markers, kRate, Frames(1000), Frames(5 * 44100), false, true);
    EXPECT_EQ(namedOnly.GetNumIndexes(), 3);

    // A point at the time of another replaces it.
    IndexArrayElem renamed = points.GetIndex(3);
    TCFString("Second verse", kCFStringEncodingUTF8).HFSUniStr(renamed.name);
    points.PutIndex(&renamed);
    EXPECT_EQ(points.GetNumItems(), 4);
    EXPECT_EQ(NameOf(points.GetIndex(3)), "Second verse");
}

TEST(IndexArray, IndexZeroAndTheTrackStartStay)
{
    CIndexArray points;
    points.AddIndex0();
    // Adding index 0 a second time changes nothing.
    points.AddIndex0();
    EXPECT_TRUE(points.HasIndex0());
    // GetNumItems counts index 0 and GetNumIndexes does not. While it exists, index 0 is item 1
    // and the track start item 2, and neither can be deleted by number.
    EXPECT_EQ(points.GetNumItems(), 2);
    EXPECT_EQ(points.GetNumIndexes(), 1);
    EXPECT_EQ(NameOf(points.GetIndex(1)), "Pause");
    EXPECT_FALSE(points.DeleteIndex(1));
    EXPECT_FALSE(points.DeleteIndex(2));
    IndexArrayElem late{Frames(3000), {}};
    points.PutIndex(&late);
    // Index 0 and the track start lie at other times and are not tested. The range's start counts
    // as inside, and an empty range contains nothing.
    EXPECT_TRUE(points.AllIndicesAreIn(Frames(3000), Frames(3001)));
    EXPECT_FALSE(points.AllIndicesAreIn(Frames(3001), Frames(4000)));
    EXPECT_FALSE(points.AllIndicesAreIn(Frames(4000), Frames(4000)));
    // The point at 3000 lies inside this range and is the one removed; index 0 and the track start
    // stay.
    points.FilterIndicesNotIn(Frames(3000), Frames(5000));
    EXPECT_EQ(points.GetNumItems(), 2);
    EXPECT_TRUE(points.DeleteIndex0());
    EXPECT_FALSE(points.DeleteIndex0());
    EXPECT_EQ(points.GetMaxTime().ticks, 0);
}

TEST(IndexArray, PointsWithoutASectorOfTheirOwnAreDeleted)
{
    // A CD sector is 588 frames at 44100 Hz. 300 falls in sector 0, where the track start already
    // is; 2950, 3050 and 3150 all fall in sector 5, and 5292 is exactly the start of sector 9.
    const std::vector<QelMarkerRec> markers = {
        Marker(300, QelMarkerRec::kNumbered),            // in the first sector
        Marker(588 * 5 + 10, QelMarkerRec::kNumbered),   // sector 5
        Marker(588 * 5 + 110, QelMarkerRec::kNumbered),  // sector 5 again
        Marker(588 * 5 + 210, QelMarkerRec::kNumbered),  // and again
        Marker(588 * 9, QelMarkerRec::kNumbered),        // sector 9
    };
    CIndexArray points(markers, kRate, Frames(0), Frames(1e6), true, true);
    ASSERT_EQ(points.GetNumItems(), 6);
    uint32_t sectors[49] = {};
    // GetMarkers changes the list as it counts: points that share a sector with an earlier one are
    // deleted. The track start is not part of the result.
    EXPECT_EQ(points.GetMarkers(49, sectors, KDuration{0}), 2);
    EXPECT_THAT(std::vector<uint32_t>(sectors, sectors + 2), testing::ElementsAre(5, 9));
    // Every point that shared a sector went, the third of sector 5 as well as the second.
    EXPECT_THAT(Times(points), testing::ElementsAre(0, Frames(588 * 5 + 10).ticks, Frames(588 * 9).ticks));
    // The buffer may be null, and a second call on the thinned list gives the same count.
    EXPECT_EQ(points.GetMarkers(49, nullptr, KDuration{0}), 2);
    EXPECT_EQ(points.GetPositions()[1], 9u);

    std::vector<QelMarkerRec> fifty;
    // The points are ten sectors apart, so none is lost for sharing one; only the limit of 49 cuts
    // the fifty, even when 99 are asked for.
    for (uint32_t i = 1; i <= 50; ++i)
        fifty.push_back(Marker(i * 588 * 10, QelMarkerRec::kNumbered));
    CIndexArray many(fifty, kRate, Frames(0), Frames(1e9), true, true);
    EXPECT_EQ(many.GetMarkers(99, nullptr, KDuration{0}), 49);
    EXPECT_EQ(many.GetMarkers(3, sectors, KDuration{0}), 3);
}

// Gives each test a new resource file, open for writing. The resource calls name only a type and
// an id, so they depend on this file being open. The folder is declared first and thus outlives
// the file object.
class IndexResource : public testing::Test {
protected:
    void SetUp() override
    {
        fFile.Specify(TFSSpec::FromPOSIXPath((fFolder / "project").string()));
        fFile.CreateNew(platform::FourCharCode("Qlvr"), platform::FourCharCode("proj"));
        fFile.Open(kFileReadWritePermission);
    }
    void TearDown() override { fFile.Close(); }

    TempFolder fFolder;
    CResFile fFile;
};

TEST_F(IndexResource, PointsComeBackFromTheirResource)
{
    CIndexArray points(
        {Marker(44100, QelMarkerRec::kNamed, "Bridge"), Marker(90000, QelMarkerRec::kNumbered)}, kRate,
        Frames(0), Frames(1e6), true, true);
    points.AddIndex0();
    points.WriteIndicesToResFile(130);
    const std::vector<uint8_t> stored = UResFiles::Get1Resource(kIndexResource, 130).value();
    // A 12-byte header, then index 0, the track start and the two markers at 520 bytes each: 8 for
    // the time and 512 for the name. The header's second and third words are the number of entries
    // and their size.
    ASSERT_EQ(stored.size(), 12u + 4 * 520);
    platform::Reader<kHostByteOrder> header(stored);
    EXPECT_EQ(header.U32(), 0u);
    EXPECT_EQ(header.U32(), 4u);
    EXPECT_EQ(header.U32(), 520u);

    CIndexArray read;
    read.InitFromResource(130);
    EXPECT_EQ(Times(read), Times(points));
    EXPECT_EQ(NameOf(read.GetIndex(3)), "Bridge");
    EXPECT_EQ(ErrorOf([&] { read.InitFromResource(131); }), kErrResourceNotFound);
}

TEST_F(IndexResource, ADamagedResourceIsRefusedAndTheOldPointsStay)
{
    CIndexArray points({Marker(44100, QelMarkerRec::kNamed, "Bridge")}, kRate, Frames(0), Frames(1e6), true,
                       true);
    points.WriteIndicesToResFile(128);
    const std::vector<uint8_t> good = UResFiles::Get1Resource(kIndexResource, 128).value();
    // Returns a copy of the good resource with some bytes overwritten; its length stays the same,
    // so the new bytes have to fit.
    const auto changed = [&](size_t at, std::vector<uint8_t> with) {
        std::vector<uint8_t> bytes = good;
        std::copy(with.begin(), with.end(), bytes.begin() + long(at));
        return bytes;
    };
    const auto word = [](uint32_t value) {
        std::vector<uint8_t> bytes;
        platform::Writer<kHostByteOrder>(bytes).U32(value);
        return bytes;
    };
    const auto time = [](double value) {
        std::vector<uint8_t> bytes;
        platform::Writer<kHostByteOrder>(bytes).U64(std::bit_cast<uint64_t>(value));
        return bytes;
    };
    // The good resource has two entries, 1052 bytes in all. Three would need 1572. The entry at 12
    // + 520 is Bridge: its time comes first, and its name's length 8 bytes later. 0xFFFF reads the
    // same in either byte order and exceeds the 255 characters a name can have.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"no header", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
        {"more entries than bytes", changed(4, word(3))},
        {"an endless count", changed(4, word(0xFFFFFFFF))},
        {"entries too small", changed(8, word(100))},
        {"entries of no size", changed(8, word(0))},
        {"a cut entry", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"a time that is no number", changed(12 + 520, time(std::numeric_limits<double>::quiet_NaN()))},
        {"a name too long", changed(12 + 520 + 8, {0xFF, 0xFF})},
    };
    // One list goes through all the cases. Its point at 500 differs from the stored one at 44100,
    // so a refused resource that had replaced even part of the list would show.
    CIndexArray kept({Marker(500, QelMarkerRec::kNumbered)}, kRate, Frames(0), Frames(1e6), true, true);
    for (const auto& c : cases) {
        UResFiles::Store(kIndexResource, 129, c.bytes);
        EXPECT_EQ(ErrorOf([&] { kept.InitFromResource(129); }), kErrParam) << c.what;
        EXPECT_THAT(Times(kept), testing::ElementsAre(0, Frames(500).ticks)) << c.what;
    }
}

}  // namespace
