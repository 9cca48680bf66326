/*
 * Writes a menu's button highlights into a navigation pack: a general header and colours first,
 * then a table with one record per button. SetHiLite takes the start time from the pack itself, so
 * the VOBU start time must already be final when it runs. For each record it packs the button's
 * rectangle, asks FindNeighbours where the four direction keys lead, and adds a jump command.
 */
#include "dvdengine/remux/MenuHighlight.h"

#include "authoring/nav/UDVDCmd.h"

#include "dvdengine/remux/NavPack.h"
#include "platform/ByteStream.h"

#include <algorithm>
#include <cstdlib>

namespace dvdengine::remux {

namespace {

// A button's rectangle in the 10-bit coordinates of the button information.
struct Rect {
    int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

Rect RectOf(const MenuButton& button)
{
    // The end edges are inclusive: x 100 with width 50 gives 100 to 149. The mask wraps a
    // coordinate beyond 1023 instead of clamping it.
    return {button.x & 0x3FF, (button.x + button.width - 1) & 0x3FF, button.y & 0x3FF,
            (button.y + button.height - 1) & 0x3FF};
}

}  // namespace

ButtonNeighbours FindNeighbours(std::span<const MenuButton> buttons, size_t index)
{
    const Rect self = RectOf(buttons[index]);
    const uint8_t own = uint8_t(index + 1);
    struct Best {
        uint8_t number;
        // One more than the largest 10-bit difference, 1023, so the first candidate offered is
        // always taken.
        int32_t distance = 1024;
        int32_t tie = 1024;
        void Offer(uint8_t candidate, int32_t d, int32_t t)
        {
            // Strict comparisons leave a full tie with the lower number, as buttons are offered in
            // order.
            if (d < distance || (d == distance && t < tie)) {
                number = candidate;
                distance = d;
                tie = t;
            }
        }
    };
    // A direction without a candidate names the button itself, so the highlight stays where it is.
    Best up{own}, down{own}, left{own}, right{own};
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (i == index)
            continue;
        const Rect other = RectOf(buttons[i]);
        const uint8_t number = uint8_t(i + 1);
        // The offset across the direction of travel only breaks ties. From a button at (100, 100),
        // two others at (300, 50) and (120, 50) are both 50 up; their ties are 200 and 20, so the
        // second wins.
        const int32_t dx = std::abs(self.x0 - other.x0), dy = std::abs(self.y0 - other.y0);
        if (other.y0 < self.y0)
            up.Offer(number, self.y0 - other.y0, dx);
        if (other.y1 > self.y1)
            down.Offer(number, other.y1 - self.y1, dx);
        if (other.x0 < self.x0)
            left.Offer(number, self.x0 - other.x0, dy);
        if (other.x1 > self.x1)
            right.Offer(number, other.x1 - self.x1, dy);
    }
    return {up.number, down.number, left.number, right.number};
}

void SetHiLite(MutablePack pack, std::span<const MenuButton> buttons, bool firstPack)
{
    buttons = buttons.first(std::min(buttons.size(), size_t(kMaxMenuButtons)));
    const uint8_t count = uint8_t(buttons.size());
    const uint32_t startTime = NavU32(pack, nav::kVobuStartPtm);

    platform::BigEndianWriter hli(std::span<uint8_t>(pack).subspan(nav::kHighlight));
    hli.U16(firstPack ? 1 : 2);
    hli.U32(startTime);
    hli.U32(0xFFFFFFFF);  // highlight end
    hli.U32(0xFFFFFFFF);  // button-select end
    hli.U16(0x1000);      // one button group
    hli.U8(1);            // button offset number
    hli.U8(count);
    hli.U8(count);  // all numerically selectable
    hli.Zeros(3);   // reserved, no forced selection or action
    // The header has one pair of colours for the group, so the first button's serve for all; those
    // of later buttons are not read.
    hli.U32(count ? buttons[0].selectColours : 0);
    hli.U32(count ? buttons[0].actionColours : 0);
    hli.Zeros(16);  // colour groups 2 and 3

    platform::BigEndianWriter table(std::span<uint8_t>(pack).subspan(kButtonTable));
    for (size_t i = 0; i < buttons.size(); ++i) {
        const Rect r = RectOf(buttons[i]);
        // Group (2 bits), start x (10), reserved (2), end x (10); auto action (2), start y, reserved, end y.
        table.U24((1u << 22) | (uint32_t(r.x0) << 12) | uint32_t(r.x1));
        table.U24((uint32_t(r.y0) << 12) | uint32_t(r.y1));
        const ButtonNeighbours n = FindNeighbours(buttons, i);
        table.U8(n.up);
        table.U8(n.down);
        table.U8(n.left);
        table.U8(n.right);
        // Each button jumps to the title of its number.
        table.Bytes(UDVDCmd::Make(&UDVDCmd::JumpTT, int(i + 1)).bytes);
    }
    // Zeroing the rest of the table leaves no record of earlier buttons behind: with 5 buttons, 31
    // records or 558 bytes are cleared.
    table.Zeros(kButtonRecordSize * size_t(kMaxMenuButtons - count));
}

}  // namespace dvdengine::remux
