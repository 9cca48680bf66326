#pragma once

#include "authoring/nav/UDVDCmd.h"
#include "media/convert/settings/CMediaInformation.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>

// The navigation packs of an authored stream. The muxer leaves a placeholder sector at the start of
// every video object unit and records one MediaInformationEntry per unit; its fields carry, beside
// their own names: mInfoSector the sector where the audio reaches the pack, mNavWork the VOB id (high
// 16 bits) and cell id (low bits), mNavSkip the flag of a unit merged into its predecessor.

// One button of a menu cell. Coordinates are those of the DVD picture, right and bottom inclusive.
struct HLButton {
    int16_t left = 0;
    int16_t right = 0;
    int16_t top = 0;
    int16_t bottom = 0;
    uint8_t colourGroup = 1;  // 1..3
    uint8_t autoAction = 0;   // 1 activates the button as soon as it is selected
    // The buttons reached with the arrow keys.
    uint8_t up = 0;
    uint8_t down = 0;
    uint8_t toLeft = 0;
    uint8_t toRight = 0;
    _NV_CMD command;
};

// The highlight information of one menu cell. The item buttons come first, then, each only when its
// flag is set, the three category buttons, shuffle, backward, upward and forward.
struct HLInfo {
    static constexpr int kMaxButtons = 36;

    uint8_t buttonCount = 0;
    uint8_t itemButtonCount = 0;  // also the number of numerically selectable buttons
    uint8_t categoryFlag = 0;
    uint8_t shuffleFlag = 0;
    uint8_t backwardFlag = 0;
    uint8_t upwardFlag = 0;
    uint8_t forwardFlag = 0;
    uint8_t forcedSelect = 0;  // 0 = none
    uint8_t forcedAction = 0;  // 0 = none
    std::array<HLButton, kMaxButtons> buttons{};

    // The buttons that the flags ask for beside the items.
    int ExtraButtons() const;
};

// The colours of the button highlights, given by the menu settings: the palette indexes and contrasts
// of the four pixel classes (emphasis 2, emphasis 1, pattern, background) for the selected and the
// activated state, and the subpicture palette of the chains (0x00YYCrCb).
struct NavColours {
    std::array<uint8_t, 4> selectionColours{11, 11, 11, 0};
    std::array<uint8_t, 4> selectionContrasts{15, 10, 5, 0};
    std::array<uint32_t, 16> palette{0x108080, 0x30B76D, 0x50515B, 0x708948, 0x1C76B7, 0x5C4892,
                                     0x5C4892, 0xB4807F, 0x7D8080, 0x51F05A, 0x902235, 0xD29210,
                                     0x286DF0, 0x6ADDCA, 0xA910A5, 0xEA8080};
};

struct UNavPack {
    static constexpr size_t kPackSize = 2048;
    static constexpr size_t kHLISize = 694;
    static constexpr size_t kSRISize = 168;
    static constexpr int kSearchEntries = 42;
    using Pack = std::span<const uint8_t, kPackSize>;
    using Sink = std::function<void(Pack)>;

    // Repairs the table (count entries, the last one the terminator after the stream) and hands one pack
    // per real entry to the sink, in order. Set k of `highlights` applies to the k-th cell of the table;
    // `sectorOffset` is added to the packs' own addresses. -50 for fewer than two entries, an entry
    // without times or sectors, VOBUs that do not follow one another, a cell whose clock runs backwards,
    // or a highlight set of more than 36 buttons; all
    // checks run before the first pack goes out.
    static void GenerateNavPacks(std::span<MediaInformationEntry> table, bool pal, const Sink& sink,
                                 std::span<const HLInfo> highlights = {}, int32_t sectorOffset = 0,
                                 const NavColours& colours = NavColours());
    // Completes the start and end times and merges units shorter than 0.4 s with their successors.
    static void FixNavPackInfos(std::span<MediaInformationEntry> table, bool pal);
    // Folds the short units of one group into its first; returns how many it folded.
    static int32_t MergeNavPackInfos(std::span<MediaInformationEntry> candidates);

    // The 694 bytes of highlight information; -50 beyond 36 buttons.
    static void WriteHLI(std::span<uint8_t, kHLISize> out, const HLInfo& info, uint32_t status, int64_t start,
                         int64_t end, const NavColours& colours = NavColours());
    // The 168 bytes of search information of real entry `index` (of `real`, the terminator left out).
    static void WriteSRI(std::span<uint8_t, kSRISize> out, std::span<const MediaInformationEntry> real,
                         size_t index);
    // One time-based search entry, walking on from `cursor`; true when a unit holds the target.
    static bool SetFwdRef(uint32_t& out, uint32_t sector, std::span<const MediaInformationEntry> real,
                          size_t& cursor, int64_t target, bool markPassedVideo);
    static bool SetBwdRef(uint32_t& out, uint32_t sector, std::span<const MediaInformationEntry> real,
                          size_t& cursor, int64_t target, bool markPassedVideo);

    // The DVD's BCD playback time (hours, minutes, seconds, frames with the rate in bits 7..6).
    static int64_t PTimeToSystemClock(uint32_t bcd);
    static uint32_t SystemClockToPTime(uint32_t ticks, bool pal);

    static bool IsNavPack(Pack sector);

    // The 14-byte pack header at the start of `pack`: the clock reference's 90 kHz base (its bit 32 is
    // dropped) and 27 MHz extension, at the DVD's program mux rate.
    static constexpr size_t kPackHeaderSize = 14;
    static void WritePackHeader(std::span<uint8_t> pack, int64_t scrBase, int32_t scrExtension);
    // The 24-byte DVD system header behind it, with its audio and video bounds.
    static constexpr size_t kSystemHeaderSize = 24;
    static void WriteSystemHeader(std::span<uint8_t> pack, bool audio, bool video);
};
