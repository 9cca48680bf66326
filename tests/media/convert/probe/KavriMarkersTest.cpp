// The cut markers of a recording: how a stored list is read and how overlapping stretches join.
#include "media/convert/probe/KavriMarkers.h"

#include "platform/Plist.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

using Pairs = std::vector<std::pair<int64_t, int64_t>>;

KavriMarkers MarkersOf(const Pairs& pairs)
{
    KavriMarkers markers;
    for (const auto& [start, end] : pairs)
        markers.AddMarker(KavriMarker(start, end));
    return markers;
}

Pairs PairsOf(const KavriMarkers& markers)
{
    Pairs pairs;
    for (int32_t i = 0; i < markers.Count(); ++i)
        pairs.emplace_back(markers.Marker(i).Start(), markers.Marker(i).End());
    return pairs;
}

// The ticks within [from, to) that some marker covers, counted on a coarse grid.
std::vector<int64_t> CoveredTicks(const KavriMarkers& markers, int64_t from, int64_t to)
{
    std::vector<int64_t> covered;
    for (int64_t t = from; t < to; ++t)
        for (int32_t i = 0; i < markers.Count(); ++i)
            if (markers.Marker(i).Start() <= t && t < markers.Marker(i).End()) {
                covered.push_back(t);
                break;
            }
    return covered;
}

struct ConsolidateCase {
    const char* what;
    Pairs in;
    Pairs out;
};

class ConsolidateTest : public testing::TestWithParam<ConsolidateCase> {};

TEST_P(ConsolidateTest, GivesTheListThatCoversTheSameStretches)
{
    KavriMarkers markers = MarkersOf(GetParam().in);
    const std::vector<int64_t> before = CoveredTicks(markers, -10, 400);
    markers.Consolidate();
    EXPECT_EQ(PairsOf(markers), GetParam().out) << GetParam().what;
    EXPECT_EQ(CoveredTicks(markers, -10, 400), before) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConsolidateTest,
    testing::Values(
        ConsolidateCase{"one inside another keeps the outer one whole", {{0, 100}, {50, 80}}, {{0, 100}}},
        ConsolidateCase{"out of order and overlapping", {{50, 150}, {0, 100}}, {{0, 150}}},
        ConsolidateCase{"a chain of overlaps joins into one", {{0, 100}, {90, 200}, {150, 300}}, {{0, 300}}},
        ConsolidateCase{"one stretch covering two later ones", {{0, 300}, {10, 20}, {30, 40}}, {{0, 300}}},
        ConsolidateCase{"touching stretches stay apart", {{0, 100}, {100, 200}}, {{0, 100}, {100, 200}}},
        ConsolidateCase{"same start: the shorter one goes", {{0, 100}, {0, 200}}, {{0, 200}}},
        ConsolidateCase{"an empty marker at a shared start stays", {{0, 200}, {0, 0}}, {{0, 0}, {0, 200}}},
        ConsolidateCase{
            "an empty marker inside a stretch stays beside it", {{0, 100}, {50, 50}}, {{0, 100}, {50, 50}}},
        ConsolidateCase{"exact copies become one", {{5, 9}, {5, 9}, {5, 9}}, {{5, 9}}},
        ConsolidateCase{"apart stretches are only sorted", {{300, 350}, {0, 10}}, {{0, 10}, {300, 350}}}));

TEST(KavriMarkers, FindsTheFirstEqualMarkerOrNone)
{
    const KavriMarkers markers = MarkersOf({{0, 10}, {20, 30}, {20, 30}});
    EXPECT_EQ(markers.FindMarker(KavriMarker(20, 30)), 1);
    EXPECT_EQ(markers.FindMarker(KavriMarker(20, 31)), -1);
    EXPECT_EQ(KavriMarkers().FindMarker(KavriMarker()), -1);
    // Ordering is by start, then end, in signed 64-bit.
    EXPECT_LT(KavriMarker(-1, 500), KavriMarker(0, 0));
    EXPECT_LT(KavriMarker(7, 8), KavriMarker(7, 9));
    EXPECT_FALSE(KavriMarker(7, 9) < KavriMarker(7, 9));
}

// A recording's property list as another program writes it, with the damage such lists carry: a string
// where a number belongs, a fraction, a number past 64 bits, and an odd last element.
TEST(KavriMarkers, ReadsTheStoredPairsAndSkipsTheBadOnes)
{
    TempFolder folder;
    const auto file = folder / "recording.plist";
    ShellOutput("python3 -c " +
                Quoted("import plistlib,sys\n"
                       "m=[900000,1800000, '90000',180000, 270000,360000, 1.5,450000, "
                       "5400000,4500000, -90000,0, 999]\n"
                       "plistlib.dump({'markers':m}, open(sys.argv[1],'wb'), fmt=plistlib.FMT_BINARY)") +
                " " + Quoted(file.string()));
    platform::PlistValue root;
    ASSERT_EQ(platform::ReadPlist(ReadBytes(file), root), 0);
    const platform::PlistValue* stored = root.Find("markers");
    ASSERT_NE(stored, nullptr);
    const CFPropertyListRef list = CFPropertyListCreateFromValue(*stored);

    KavriMarkers markers = MarkersOf({{100, 200}});  // what is there already takes part
    markers.InitFromArray(AsCFArray(list));
    // Sorted; the reversed (5400000, 4500000) is a value like any other and is kept as it came.
    EXPECT_EQ(PairsOf(markers),
              (Pairs{{-90000, 0}, {100, 200}, {270000, 360000}, {900000, 1800000}, {5400000, 4500000}}));

    const CFMutableArrayRef written = markers.CopyArray();
    KavriMarkers again;
    again.InitFromArray(written);
    EXPECT_EQ(again, markers);
    CFRelease(written);
    CFRelease(list);
}

}  // namespace
