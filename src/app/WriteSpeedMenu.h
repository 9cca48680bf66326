#pragma once

#include "core/types/TCFString.h"
#include "recording/CRecorderSettings.h"

#include <cstdint>
#include <vector>

class CRecorder;

// The write speeds offered per medium family (CD, DVD, BD) for a recorder and the medium in it, the
// items of the speed pop-up they make, and how a chosen item becomes a stored speed. A speed is a
// multiple of its family's 1x rate; 63 stands for the fastest the recorder can do. Bit s-1 of a speed
// map set means that s x is offered.
namespace WriteSpeedMenu {

enum EFamily : int { kCD = 0, kDVD = 1, kBD = 2 };

constexpr int32_t kMaximum = 63;
constexpr uint64_t kDefaultCDMap = 0x80808080888AABull;  // 1 2 4 6 8 10 12 16 20 24 32 40 48 56
constexpr uint64_t kDefaultDVDMap = 0x888B;              // 1 2 4 8 12 16
constexpr uint64_t kDefaultBDMap = 0x8B;                 // 1 2 4 8

struct Maps {
    uint64_t cd = kDefaultCDMap;
    uint64_t dvd = kDefaultDVDMap;
    uint64_t bd = kDefaultBDMap;
    uint64_t medium = 0;
    uint64_t Of(int family) const { return family == kCD ? cd : family == kDVD ? dvd : bd; }
};

struct Speeds {
    int32_t cd = kMaximum;
    int32_t dvd = kMaximum;
    int32_t bd = kMaximum;
};

enum class EItemStyle { kPlain, kBold, kItalic };

struct Item {
    bool separator = false;
    TCFString text;
    EItemStyle style = EItemStyle::kPlain;
    int family = -1;  // -1 for Maximum and separators
    int32_t speed = kMaximum;
};

// The speeds the medium in the recorder supports; 0 when asking failed, 1 (1x only) when it reports none.
uint64_t GetSpeedMap(CRecorder* recorder);

// The maps for the recorder (null for none) and the medium as last read.
Maps CalculateSpeedMap(CRecorder* recorder, const CRecorderMediaInfo& medium);

// The pop-up's items, Maximum first; marks speeds the medium does or does not report.
std::vector<Item> BuildItems(const Maps& maps);

// The family the pop-up shows: the last non-empty of BD, DVD, CD; `current` when all are empty.
int FamilyShown(const Maps& maps, int current);

// The 1-based item that shows the stored speed of `family` (1, Maximum, when the map lacks it).
int SelectedItem(const Maps& maps, const Speeds& speeds, int family);

// Stores the speed of the chosen 1-based item; `family` becomes the item's family. False when the item
// is no speed (a separator or out of range).
bool ApplySelection(const Maps& maps, int item, Speeds& speeds, int& family);

// The speed of the n-th set bit of the map, counting from 1; 63 when there are fewer than n.
int16_t MenuItem2Speed(int16_t n, uint64_t map);

// The family whose speed the pop-up shows, kept from one dialog to the next.
int& LastSelectedSpeedType();

}  // namespace WriteSpeedMenu
