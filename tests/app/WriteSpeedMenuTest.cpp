// The write-speed pop-up: which speeds each medium family offers for a recorder and the medium in it,
// how the items are marked and selected, and how a chosen item becomes a stored speed.
#include "app/WriteSpeedMenu.h"
#include "recording/CRecorder.h"

#include <gmock/gmock.h>

#include <stdexcept>

namespace {

using namespace WriteSpeedMenu;

// Builds a speed map in which speed s is bit s - 1, so 1x is bit 0 and MapOf({2, 4}) is binary
// 1010. Speeds must lie between 1 and 64, as a shift outside the 64 bits is undefined; a speed
// named twice changes nothing.
uint64_t MapOf(std::initializer_list<int> speeds)
{
    uint64_t map = 0;
    for (int s : speeds)
        map |= uint64_t(1) << (s - 1);
    return map;
}

// A recorder without hardware: its queries are answered from public fields, which a test sets
// before it calls CalculateSpeedMap. Left alone, it writes CD and DVD but not BD, and both its
// maps are empty.
class SpeedRecorder : public CRecorder {
public:
    bool cd = true, dvd = true, bd = false;
    uint64_t own = 0;        // the recorder's own (CD) map
    uint64_t mediumMap = 0;  // what the medium reports
    bool fails = false;
    void GetRecorderInfo(tRecorderInfo& info) override
    {
        info.fWritesCD = cd;
        info.fWritesDVD = dvd;
        info.fWritesBD = bd;
    }
    // Yes for any media type, so what varies between tests is the medium's report itself: a filled
    // map, an empty one or an exception.
    bool HasGetPerformanceForMediaType(uint8_t) override { return true; }
    uint64_t GetSpeedMap() override { return own; }
    uint64_t GetMediaSpeedMap(uint8_t) override
    {
        // Plays a drive that gives no answer; the BD row expects CalculateSpeedMap to absorb this
        // and offer the default BD speeds.
        if (fails)
            throw std::runtime_error("no answer");
        return mediumMap;
    }
};

// A medium that is ready and writable whatever its type. A recorded disc differs from a blank one
// in fIsBlank alone, so the rows that contrast them test that flag.
CRecorderMediaInfo Medium(uint8_t type, bool blank)
{
    CRecorderMediaInfo info;
    info.fTestUnitReadyResult = kUnitReady;
    info.fMediaType = type;
    info.fIsBlank = blank;
    info.fIsWritable = true;
    return info;
}

// Separators become "-", so one comparison of lists checks the texts, their order and where the
// groups are divided.
std::vector<std::string> Texts(const std::vector<Item>& items)
{
    std::vector<std::string> texts;
    for (const Item& item : items)
        texts.push_back(item.separator ? "-" : item.text.Ref().toStdString());
    return texts;
}

TEST(WriteSpeedMenu, DefaultMapsHoldTheDocumentedSpeeds)
{
    EXPECT_EQ(kDefaultCDMap, MapOf({1, 2, 4, 6, 8, 10, 12, 16, 20, 24, 32, 40, 48, 56}));
    EXPECT_EQ(kDefaultDVDMap, MapOf({1, 2, 4, 8, 12, 16}));
    EXPECT_EQ(kDefaultBDMap, MapOf({1, 2, 4, 8}));
}

// One row per recorder and medium: the items offered and the family the pop-up shows.
TEST(WriteSpeedMenu, OfferedSpeedsFollowTheRecorderAndTheMediumForCDDVDAndBD)
{
    struct Case {
        const char* what;
        bool hasRecorder;
        bool cd, dvd, bd;
        uint64_t own, mediumMap;
        bool fails;
        CRecorderMediaInfo medium;
        std::vector<std::string> items;
        int family;
    };
    CRecorderMediaInfo empty;  // no medium
    const std::vector<std::string> cdDefault = {"1x",  "2x",  "4x",  "6x",  "8x",  "10x", "12x",
                                                "16x", "20x", "24x", "32x", "40x", "48x", "56x"};
    // Without a recorder all three families are offered: Maximum and a separator, 14 CD speeds, a
    // separator, 6 DVD speeds, a separator and 4 BD speeds, 28 items in all. CD texts carry no
    // family name.
    std::vector<std::string> none = {"Maximum", "-"};
    none.insert(none.end(), cdDefault.begin(), cdDefault.end());
    for (const char* s : {"-", "1x DVD", "2x DVD", "4x DVD", "8x DVD", "12x DVD", "16x DVD", "-", "1x BD",
                          "2x BD", "4x BD", "8x BD"})
        none.push_back(s);
    // Where own and mediumMap differ, the items show which of them was used. The blank DVD ignores
    // the 24x to 48x of own, and the blank CD ignores the medium's 4x. In the last row own has
    // every bit from 1x to 52x, yet speeds such as 3x are not offered, and the default 56x is
    // absent because own stops at 52x.
    const Case cases[] = {
        {"no recorder", false, true, true, true, 0, 0, false, empty, none, kBD},
        {"blank DVD reporting 2 4 8 16",
         true,
         true,
         true,
         false,
         MapOf({1, 2, 4, 8, 16, 24, 32, 40, 48}),
         MapOf({2, 4, 8, 16}),
         false,
         Medium(kMediaDVDMinusR, true),
         {"Maximum", "-", "2x DVD", "4x DVD", "8x DVD", "16x DVD"},
         kDVD},
        {"recorded DVD: the default DVD speeds",
         true,
         true,
         true,
         false,
         0,
         MapOf({2, 4}),
         false,
         Medium(kMediaDVDPlusR, false),
         {"Maximum", "-", "1x DVD", "2x DVD", "4x DVD", "8x DVD", "12x DVD", "16x DVD"},
         kDVD},
        {"DVD that reports nothing: 1x only",
         true,
         true,
         true,
         false,
         0,
         0,
         false,
         Medium(kMediaDVDPlusR, true),
         {"Maximum", "-", "1x DVD"},
         kDVD},
        {"BD writer, the medium cannot be asked",
         true,
         true,
         true,
         true,
         0,
         0,
         true,
         Medium(kMediaBDWritable, true),
         {"Maximum", "-", "1x BD", "2x BD", "4x BD", "8x BD"},
         kBD},
        {"BD in a DVD-only writer takes the DVD branch",
         true,
         true,
         true,
         false,
         0,
         MapOf({2, 6}),
         false,
         Medium(kMediaBDWritable, true),
         {"Maximum", "-", "2x DVD", "6x DVD"},
         kDVD},
        {"CD writer whose own map is empty",
         true,
         true,
         false,
         false,
         0,
         MapOf({4}),
         false,
         Medium(kMediaCD, true),
         {"Maximum", "-"},
         kDVD /* kept */},
        {"CD writer up to 52x",
         true,
         true,
         true,
         false,
         (uint64_t(1) << 52) - 1,
         MapOf({4, 16, 24}),
         false,
         Medium(kMediaCD, true),
         {"Maximum", "-", "1x", "2x", "4x", "6x", "8x", "10x", "12x", "16x", "20x", "24x", "32x", "40x",
          "48x", "52x"},
         kCD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpeedRecorder recorder;
        recorder.cd = c.cd;
        recorder.dvd = c.dvd;
        recorder.bd = c.bd;
        recorder.own = c.own;
        recorder.mediumMap = c.mediumMap;
        recorder.fails = c.fails;
        // A null pointer tells CalculateSpeedMap that there is no recorder; the fields set above
        // then count for nothing.
        const Maps maps = CalculateSpeedMap(c.hasRecorder ? &recorder : nullptr, c.medium);
        EXPECT_EQ(Texts(BuildItems(maps)), c.items);
        // kDVD is the family shown beforehand. A menu that offers no speeds keeps it, as in the
        // row with the empty CD map, while a menu of CD speeds moves it to kCD.
        EXPECT_EQ(FamilyShown(maps, kDVD), c.family);
    }
}

// CD items come from the recorder's own map, and the medium's map only sets their style: here 4x,
// 16x and 24x are bold and the other CD speeds italic.
TEST(WriteSpeedMenu, CDItemsAreMarkedAgainstTheBlankMediumsReport)
{
    SpeedRecorder recorder;
    recorder.dvd = false;
    recorder.own = (uint64_t(1) << 52) - 1;
    recorder.mediumMap = MapOf({4, 16, 24});
    const std::vector<Item> items = BuildItems(CalculateSpeedMap(&recorder, Medium(kMediaCD, true)));
    for (const Item& item : items) {
        if (item.family != kCD)
            continue;
        SCOPED_TRACE(item.speed);
        const bool reported = item.speed == 4 || item.speed == 16 || item.speed == 24;
        EXPECT_EQ(item.style, reported ? EItemStyle::kBold : EItemStyle::kItalic);
    }
    // DVD and BD items are never marked: their family map is the medium's.
    recorder.dvd = true;
    // The recorder's own map still holds 1x to 52x from above, and must not lead to marks once the
    // medium is a DVD.
    recorder.mediumMap = MapOf({2, 4});
    for (const Item& item : BuildItems(CalculateSpeedMap(&recorder, Medium(kMediaDVDMinusR, true))))
        EXPECT_EQ(item.style, EItemStyle::kPlain);
}

// Chooses each item of the full menu in turn and asks for the selection back. ApplySelection and
// SelectedItem must number the items alike, from 1 and with separators counted, or the pop-up
// would mark another item than the one chosen.
TEST(WriteSpeedMenu, SelectionAndChoiceRoundTripThroughEveryFamily)
{
    const Maps maps = CalculateSpeedMap(nullptr, CRecorderMediaInfo());
    const std::vector<Item> items = BuildItems(maps);
    for (size_t i = 0; i < items.size(); ++i) {
        const int item = int(i) + 1;
        // Fresh for each item, so that a speed stored by an earlier choice cannot make a later one
        // pass.
        Speeds speeds;
        int family = -1;
        const bool applied = ApplySelection(maps, item, speeds, family);
        SCOPED_TRACE(item);
        if (items[i].separator) {
            EXPECT_FALSE(applied);
            continue;
        }
        ASSERT_TRUE(applied);
        if (item == 1) {
            EXPECT_EQ(family, -1);  // Maximum leaves the shown family alone
            continue;
        }
        EXPECT_EQ(family, items[i].family);
        EXPECT_EQ(SelectedItem(maps, speeds, family), item);
    }
    // The third DVD item when CD items exist: 2 + 14 CD items + separator + 3.
    Speeds speeds;
    int family = kCD;
    // This is item 20, the third of the DVD speeds 1, 2, 4, 8, 12 and 16, hence 4x. The family
    // starts as kCD so that its change shows.
    ASSERT_TRUE(ApplySelection(maps, 2 + 14 + 1 + 3, speeds, family));
    EXPECT_EQ(family, kDVD);
    EXPECT_EQ(speeds.dvd, 4);
    EXPECT_EQ(speeds.cd, kMaximum);  // the other families keep theirs
}

TEST(WriteSpeedMenu, AStoredSpeedTheMenuDoesNotOfferShowsMaximumAndStaysStored)
{
    SpeedRecorder recorder;
    recorder.mediumMap = MapOf({2, 4, 8, 16});
    const Maps maps = CalculateSpeedMap(&recorder, Medium(kMediaDVDMinusR, true));
    Speeds speeds;
    speeds.dvd = 12;
    // 12x is not in the map, so the selection falls back to Maximum, but only for display:
    // overwriting the stored speed would lose the user's choice for a medium that does offer it.
    EXPECT_EQ(SelectedItem(maps, speeds, kDVD), 1);
    EXPECT_EQ(speeds.dvd, 12);
    speeds.dvd = 8;
    // No CD items come before the DVD speeds for this medium, so 8x, the third of them, is item 2
    // + 3 = 5.
    EXPECT_EQ(SelectedItem(maps, speeds, kDVD), 5);
}

// The first argument is a position among the map's set bits, not an item number of the whole menu.
// The map here has bits 1, 3, 7 and 15, so position 4 finds bit 15, which is 16x. Positions below
// 1 or past the last set bit give kMaximum.
TEST(WriteSpeedMenu, MenuItem2SpeedCountsSetBitsFromOne)
{
    const uint64_t map = MapOf({2, 4, 8, 16});
    EXPECT_EQ(MenuItem2Speed(1, map), 2);
    EXPECT_EQ(MenuItem2Speed(4, map), 16);
    EXPECT_EQ(MenuItem2Speed(5, map), kMaximum);
    EXPECT_EQ(MenuItem2Speed(0, map), kMaximum);
    EXPECT_EQ(MenuItem2Speed(-3, map), kMaximum);
    EXPECT_EQ(MenuItem2Speed(1, MapOf({63})), kMaximum);  // 63x reads as Maximum
}

}  // namespace
