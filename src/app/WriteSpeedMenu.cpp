/*
 * Offers write speeds as a pop-up menu and turns a chosen item back into a stored speed.
 * CalculateSpeedMap settles which speeds each family offers, BuildItems lays them out, and
 * SelectedItem and ApplySelection translate between a speed and its item number. Those two never
 * see the item list: they work the positions out again from Layout, so a change to the order or
 * the separators in BuildItems has to be made there too. All of them must be given the same Maps,
 * or the numbers no longer match the menu.
 */
#include "app/WriteSpeedMenu.h"

#include "core/Log.h"
#include "recording/CRecorder.h"
#include "recording/devices/UDevices.h"

#include <bit>

namespace WriteSpeedMenu {

namespace {

int Count(uint64_t map)
{
    return std::popcount(map);
}

// 1-based rank of the speed among the map's set bits, 0 when it is not offered.
int Rank(uint64_t map, int32_t speed)
{
    if (speed < 1 || speed > 64 || !(map & (uint64_t(1) << (speed - 1))))
        return 0;
    // Counts the set bits up to and including the speed's own. For 4x in 0x8B the mask is 0xF,
    // which leaves 0xB, so the rank is 3. At 64x the shift drops out to 0 and the subtraction
    // gives a mask of all ones, which is the whole map.
    return std::popcount(map & ((uint64_t(2) << (speed - 1)) - 1));
}

// Item counts per family, and 1 or 0 for the separator before DVD and the one before BD. The
// separators are computed from the counts, so they must stay declared after them.
struct Layout {
    int c, d, b, sep1, sep2;
    explicit Layout(const Maps& maps)
        : c(Count(maps.cd)), d(Count(maps.dvd)), b(Count(maps.bd)), sep1(c > 0 && d > 0),
          sep2((c > 0 || d > 0) && b > 0)
    {
    }
};

}  // namespace

uint64_t GetSpeedMap(CRecorder* recorder)
{
    if (!recorder)
        return 0;
    uint64_t map = 0;
    try {
        const uint8_t type = recorder->GetMediaType();
        if (recorder->HasGetPerformanceForMediaType(type)) {
            map = recorder->GetMediaSpeedMap(type);
        } else {
            // The device is held only for this block, so the query has to stay inside it.
            StAcquireDevice acquire(recorder->GetDeviceRef(), true);
            map = recorder->GetMediaSpeedMap(type);
        }
    } catch (...) {
        LogCaught();
        // A recorder that cannot tell is offered the family's default speeds.
        return 0;
    }
    // An empty answer becomes 1x, because callers read 0 as a failed query.
    return map == 0 ? 1 : map;
}

Maps CalculateSpeedMap(CRecorder* recorder, const CRecorderMediaInfo& medium)
{
    Maps maps;
    maps.medium = 0;
    bool cd = true, dvd = true, bd = true;
    if (recorder) {
        tRecorderInfo info;
        recorder->GetRecorderInfo(info);
        cd = info.fWritesCD;
        dvd = info.fWritesDVD;
        bd = info.fWritesBD;
    }
    maps.cd = cd ? kDefaultCDMap : 0;
    maps.dvd = dvd ? kDefaultDVDMap : 0;
    maps.bd = bd ? kDefaultBDMap : 0;
    // Without a ready medium the medium map stays 0, and BuildItems then leaves every item plain.
    if (!recorder || medium.fTestUnitReadyResult != kUnitReady)
        return maps;

    const uint8_t type = medium.fMediaType;
    if (CRecorder::IsBDMedia(type) && bd) {
        maps.medium = GetSpeedMap(recorder);
        if (maps.medium == 0)
            maps.medium = kDefaultBDMap;
        maps.cd = maps.dvd = 0;
        maps.bd = maps.medium;
    } else if (CRecorder::IsDVDMedia(type) && dvd) {
        // Unlike a BD, a DVD or CD is asked for its speeds only while blank; otherwise the default
        // map stands in.
        maps.medium = medium.fIsBlank ? GetSpeedMap(recorder) : 0;
        if (maps.medium == 0)
            maps.medium = kDefaultDVDMap;
        maps.cd = maps.bd = 0;
        maps.dvd = maps.medium;
    } else {
        maps.medium = medium.fIsBlank ? GetSpeedMap(recorder) : 0;
        if (maps.medium == 0)
            maps.medium = kDefaultCDMap;
        maps.dvd = maps.bd = 0;
        const uint64_t own = recorder->GetSpeedMap();
        // Adds the recorder's top speed to the list, then drops what it cannot do. With 52x as the
        // highest bit, 52x joins the list and 56x goes. A recorder that reports no speeds ends
        // with an empty CD map.
        const int top = own ? 63 - std::countl_zero(own) : 0;
        maps.cd = (maps.cd | (uint64_t(1) << top)) & own;
    }
    return maps;
}

std::vector<Item> BuildItems(const Maps& maps)
{
    const Layout l(maps);
    std::vector<Item> items;
    items.push_back({false, TCFString("Maximum"), EItemStyle::kPlain, -1, kMaximum});
    items.push_back({true, TCFString(), EItemStyle::kPlain, -1, kMaximum});
    static const char* const kFormats[] = {"%dx", "%dx DVD", "%dx BD"};
    for (int family = kCD; family <= kBD; ++family) {
        const uint64_t map = maps.Of(family);
        if (!map)
            continue;
        if ((family == kDVD && l.sep1) || (family == kBD && l.sep2))
            items.push_back({true, TCFString(), EItemStyle::kPlain, -1, kMaximum});
        for (int s = 1; s <= 64; ++s) {
            if (!(map & (uint64_t(1) << (s - 1))))
                continue;
            Item item{false, TCFString::CFPrintf(kFormats[family], s), EItemStyle::kPlain, family, s};
            // For a ready BD or DVD, CalculateSpeedMap makes the family map equal to the medium
            // map, so its items stay plain. In the CD list the two can differ: bold marks what the
            // medium reports, italic what it does not.
            if (maps.medium != 0 && maps.medium != map)
                item.style =
                    (maps.medium & (uint64_t(1) << (s - 1))) ? EItemStyle::kBold : EItemStyle::kItalic;
            items.push_back(item);
        }
    }
    return items;
}

int FamilyShown(const Maps& maps, int current)
{
    if (maps.bd)
        return kBD;
    if (maps.dvd)
        return kDVD;
    if (maps.cd)
        return kCD;
    return current;
}

int SelectedItem(const Maps& maps, const Speeds& speeds, int family)
{
    const Layout l(maps);
    const int32_t speed = family == kCD ? speeds.cd : family == kDVD ? speeds.dvd : speeds.bd;
    const int rank = speed == kMaximum ? 0 : Rank(maps.Of(family), speed);
    if (rank == 0)
        return 1;
    // Items 1 and 2 are Maximum and its separator, hence the 2 below. With the default maps, DVD
    // 8x has rank 4 after 14 CD items and a separator: 2 + 15 + 4 = 21.
    const int before = family == kCD ? 0 : family == kDVD ? l.c + l.sep1 : l.c + l.sep1 + l.d + l.sep2;
    return 2 + before + rank;
}

bool ApplySelection(const Maps& maps, int item, Speeds& speeds, int& family)
{
    const Layout l(maps);
    // Maximum resses all three families at once and leaves `family` as it was.
    if (item == 1) {
        speeds = Speeds{};
        return true;
    }
    int n = item - 2;
    if (l.c > 0 && n >= 1 && n <= l.c) {
        speeds.cd = MenuItem2Speed(int16_t(n), maps.cd);
        family = kCD;
        return true;
    }
    // Undoes the sum in SelectedItem: item 21 gives n = 19, past the 14 CD items, then 19 - 15 =
    // 4, the fourth DVD speed, 8x. A separator comes out as 0 here and so matches no family.
    n -= l.c + l.sep1;
    if (l.d > 0 && n >= 1 && n <= l.d) {
        speeds.dvd = MenuItem2Speed(int16_t(n), maps.dvd);
        family = kDVD;
        return true;
    }
    n -= l.d + l.sep2;
    if (l.b > 0 && n >= 1 && n <= l.b) {
        speeds.bd = MenuItem2Speed(int16_t(n), maps.bd);
        family = kBD;
        return true;
    }
    return false;
}

int16_t MenuItem2Speed(int16_t n, uint64_t map)
{
    if (n <= 0)
        return kMaximum;
    for (int bit = 0; bit < 64; ++bit) {
        // n counts down only on set bits, because the left side is tested first.
        if ((map & (uint64_t(1) << bit)) && --n == 0)
            return int16_t(bit + 1);
    }
    return kMaximum;
}

int& LastSelectedSpeedType()
{
    static int family = kCD;
    return family;
}

}  // namespace WriteSpeedMenu
