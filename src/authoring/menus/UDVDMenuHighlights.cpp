#include "authoring/menus/UDVDMenuHighlights.h"

#include "authoring/nav/UDVDCmd.h"
#include "core/LException.h"
#include "platform/Errors.h"

#include <algorithm>

namespace UDVDMenu {

namespace {

constexpr int kCategoryButtons = 3;
// General parameter 1 carries the chapter that a chapter-select page plays.
constexpr int kChapterRegister = 1;
// Sub-instructions of a link: step to the previous or the next program.
constexpr int kLinkPrevPG = 7;
constexpr int kLinkNextPG = 6;

// The anchor areas of pages without a menu: a few pixels near the frame's top-left corner, out of sight.
struct Area {
    int16_t left, right, top, bottom;
};
constexpr Area kAnchorArea{2, 3, 6, 7};
constexpr Area kBackwardArea{2, 3, 2, 3};
constexpr Area kUpwardArea{4, 5, 2, 3};
constexpr Area kForwardArea{2, 3, 4, 5};

void Place(HLButton& button, Area area)
{
    button.left = area.left;
    button.right = area.right;
    button.top = area.top;
    button.bottom = area.bottom;
}

void Link(HLButton& button, uint8_t up, uint8_t down, uint8_t left, uint8_t right)
{
    button.up = up;
    button.down = down;
    button.toLeft = left;
    button.toRight = right;
}

}  // namespace

int ItemButtonsThatFit(bool category, bool shuffle, bool backward, bool upward, bool forward)
{
    const int extra = (category ? kCategoryButtons : 0) + int(shuffle) + int(backward) + int(upward) +
                      int(forward);
    return std::min(kMaxPageButtons, HLInfo::kMaxButtons - extra);
}

void CreateChapterSelectHLInfo(HLInfo& info, int32_t value)
{
    info = HLInfo();
    info.buttonCount = 1;
    info.itemButtonCount = 0;
    info.forcedSelect = 1;
    info.forcedAction = 1;
    HLButton& button = info.buttons[0];
    UDVDCmd::Set(button.command, UDVDCmd::kAssignValue, kChapterRegister, value);
    Place(button, kAnchorArea);
    button.colourGroup = 1;
    button.autoAction = 1;
    Link(button, 1, 1, 1, 1);
}

void CreateDummyHLInfo(HLInfo& info, uint8_t backward, uint8_t upward, uint8_t forward)
{
    info = HLInfo();
    info.buttonCount = uint8_t(1 + (backward ? 1 : 0) + (upward ? 1 : 0) + (forward ? 1 : 0));
    info.itemButtonCount = 0;
    info.backwardFlag = backward;
    info.upwardFlag = upward;
    info.forwardFlag = forward;
    info.forcedSelect = 1;
    info.forcedAction = 0;
    const uint8_t b = 2;
    const uint8_t u = backward ? 3 : 2;
    const uint8_t f = upward ? uint8_t(u + 1) : u;
    const uint8_t upOr1 = upward ? u : 1;
    const uint8_t forwardOr1 = forward ? f : 1;

    HLButton& anchor = info.buttons[0];
    UDVDCmd::Nop(anchor.command);
    Place(anchor, kAnchorArea);
    Link(anchor, upOr1, 1, backward ? b : 1, forwardOr1);
    if (backward) {
        HLButton& button = info.buttons[b - 1];
        UDVDCmd::Link(button.command, UDVDCmd::kLinkSubInstruction, kLinkPrevPG, 1);
        Place(button, kBackwardArea);
        button.autoAction = 1;
        Link(button, upward ? u : b, b, b, forward ? f : b);
    }
    if (upward) {
        HLButton& button = info.buttons[u - 1];
        UDVDCmd::Nop(button.command);
        Place(button, kUpwardArea);
        button.autoAction = 1;
        Link(button, u, u, backward ? b : u, forward ? f : u);
    }
    if (forward) {
        HLButton& button = info.buttons[f - 1];
        UDVDCmd::Link(button.command, UDVDCmd::kLinkSubInstruction, kLinkNextPG, 1);
        Place(button, kForwardArea);
        button.autoAction = 1;
        Link(button, upward ? u : f, f, backward ? b : f, f);
    }
}

}  // namespace UDVDMenu
