/*
 * Builds the button records of menu pages and draws the overlay pictures that highlight the
 * buttons. For a page with a theme, StartHLInfo checks the counts, numbers the buttons and places
 * them; the builder then places and links its category or shuffle buttons, and LinkNavigation
 * joins in backward, upward and forward. Button numbers count from 1 while the record's array
 * counts from 0, hence the many `- 1`. The themed builders set areas and neighbours but no
 * commands, whereas the two builders for pages without a menu also write the commands.
 */
#include "authoring/menus/UDVDMenuHighlights.h"

#include "authoring/menus/CSubpicture.h"
#include "authoring/nav/UDVDCmd.h"
#include "authoring/themes/CPSFile.h"
#include "core/LException.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include <QPainter>

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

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
    // The order is left, right, top, bottom, unlike Rect, which starts with the top; the constants
    // below rely on it.
    int16_t left, right, top, bottom;
};
// With inclusive edges each area is 2 x 2 pixels: this one covers columns 2 to 3 and rows 6 to 7.
// The four do not overlap, so a position belongs to one button at most.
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
    // The neighbours are button numbers, counted from 1. A button that names itself keeps the
    // selection when that direction is pressed.
    button.up = up;
    button.down = down;
    button.toLeft = left;
    button.toRight = right;
}

bool IsEmptyRect(const Rect& r)
{
    return r.bottom <= r.top || r.right <= r.left;
}

// A theme rectangle as a button area of the DVD frame, right and bottom inclusive.
void PlaceScaled(HLButton& button, Rect r, bool pal, const Rect& page)
{
    // `r` is a copy, so the scaling does not touch the theme's rectangle. Its right and bottom
    // edges lie just outside the area: a scaled right of 101 becomes 100.
    ScaleRectToDVD(r, pal, page);
    button.left = r.left;
    button.right = int16_t(r.right - 1);
    button.top = r.top;
    button.bottom = int16_t(r.bottom - 1);
}

// A button is highlighted by its selected frame, or by its first caption when it has none.
Rect ButtonRect(const tMenuButtonMeasurements& button)
{
    // The record's area and the overlay drawing both fall back to the first caption, so a theme
    // without selected frames still gets usable buttons.
    if (!IsEmptyRect(button.selectedFrameRect))
        return button.selectedFrameRect;
    const PSTextInfo& text = button.texts[0];
    return Rect{text.top, text.left, text.bottom, text.right};
}

bool HasSelectedFrame(const tMenuButtonMeasurements& button)
{
    // Decides in DrawSubpicturePage whether a button's caption is drawn: with a frame layer and a
    // rectangle the page's layers show the highlight, otherwise the caption has to.
    return button.selectedFrameLayer > 0 && !IsEmptyRect(button.selectedFrameRect);
}

// The first of the buttons that are present, else `otherwise`.
uint8_t FirstOf(std::initializer_list<std::pair<bool, int>> candidates, int otherwise)
{
    // The order of the candidates is their priority. Callers mostly pass the button's own number
    // or the last item as `otherwise`, so a missing neighbour gives a link that still exists.
    for (const auto& [present, number] : candidates)
        if (present)
            return uint8_t(number);
    return uint8_t(otherwise);
}

// The numbers of a page's buttons. `extra` is the first of the category buttons or the shuffle button.
struct ButtonNumbers {
    // The number of items, which is also the number of the last item.
    int n = 0;
    int extra = 0;
    int backward = 0;
    int upward = 0;
    int forward = 0;
    bool hasExtra = false;
    bool hasBackward = false;
    bool hasUpward = false;
    bool hasForward = false;

    ButtonNumbers(int items, int extraButtons, bool extraFlag, bool backwardFlag, bool upwardFlag,
                  bool forwardFlag)
        : n(items), hasExtra(extraFlag), hasBackward(backwardFlag), hasUpward(upwardFlag),
          hasForward(forwardFlag)
    {
        // The numbers run through items, extra buttons, backward, upward, forward without gaps.
        // With 6 items, three category buttons and all navigation buttons, the extras are 7 to 9,
        // backward 10, upward 11 and forward 12; without backward, upward becomes 10 and forward
        // 11. The number of an absent button is that of the next one, so it may be used only
        // together with its flag.
        extra = n + 1;
        backward = hasExtra ? n + extraButtons + 1 : n + 1;
        upward = hasBackward ? backward + 1 : backward;
        forward = hasUpward ? upward + 1 : upward;
    }
    // The last item, which the buttons below the items go up to; a page without items has none.
    int LastItemOr(int self) const { return n > 0 ? n : self; }
};

// What the three highlight builders share: the record's counts and flags, the item buttons and the
// navigation buttons. `extraFlag` is the category flag (three buttons) or the shuffle flag (one).
template <class Layout>
ButtonNumbers StartHLInfo(HLInfo& info, int n, int extraButtons, uint8_t extraFlag, uint8_t backward,
                          uint8_t upward, uint8_t forward, bool pal, const Layout& layout)
{
    // The number of extra buttons tells the two kinds of page apart and selects which flag of the
    // record is set.
    const bool category = extraButtons == kCategoryButtons;
    // Checked before the record is touched: `n` indexes the layout's buttons below, and items,
    // extra and navigation buttons together must fit the record.
    if (n < 0 || n > layout.buttonCount ||
        n > ItemButtonsThatFit(category && extraFlag, !category && extraFlag, backward, upward, forward))
        LException::Throw(kErrParam);
    info = HLInfo();
    const ButtonNumbers numbers(n, extraButtons, extraFlag != 0, backward != 0, upward != 0, forward != 0);
    info.itemButtonCount = uint8_t(n);
    (category ? info.categoryFlag : info.shuffleFlag) = extraFlag;
    info.backwardFlag = backward;
    info.upwardFlag = upward;
    info.forwardFlag = forward;
    // Has to agree with the numbering in ButtonNumbers. Six items with category buttons, backward
    // and forward make 6 + 3 + 1 + 1 = 11.
    info.buttonCount = uint8_t(n + (extraFlag ? extraButtons : 0) + (backward ? 1 : 0) + (upward ? 1 : 0) +
                               (forward ? 1 : 0));
    info.forcedSelect = 0;
    info.forcedAction = 0;

    const Rect& page = layout.imageRect;
    // Where down leads from the last item: the extra buttons first, then forward, upward and
    // backward. On a page with none of them the last item links to itself.
    const int belowItems = FirstOf({{numbers.hasExtra, numbers.extra},
                                    {numbers.hasForward, numbers.forward},
                                    {numbers.hasUpward, numbers.upward},
                                    {numbers.hasBackward, numbers.backward}},
                                   n);
    for (int j = 1; j <= n; ++j) {
        HLButton& button = info.buttons[size_t(j - 1)];
        PlaceScaled(button, ButtonRect(layout.buttons[size_t(j - 1)]), pal, page);
        // The items form one chain: left does the same as up and right the same as down, and up on
        // the first item stays there. With 3 items and just a forward button, down from item 3
        // leads to 4.
        const uint8_t up = uint8_t(j == 1 ? 1 : j - 1);
        const uint8_t down = uint8_t(j < n ? j + 1 : belowItems);
        Link(button, up, down, up, down);
    }
    const tMenuNavigationMeasurements& nav = layout.navigation;
    // Here the navigation buttons get their areas only. Their neighbours depend on the extra
    // buttons and are set by LinkNavigation.
    if (numbers.hasBackward)
        PlaceScaled(info.buttons[size_t(numbers.backward - 1)], nav.backwardSelected.rect, pal, page);
    if (numbers.hasUpward)
        PlaceScaled(info.buttons[size_t(numbers.upward - 1)], nav.upwardSelected.rect, pal, page);
    if (numbers.hasForward)
        PlaceScaled(info.buttons[size_t(numbers.forward - 1)], nav.forwardSelected.rect, pal, page);
    return numbers;
}

// The navigation buttons' neighbours: left and right step through backward, upward, the extra buttons
// and forward; up goes back to the last item. `firstExtra` and `lastExtra` are the extra buttons that
// upward and forward reach.
void LinkNavigation(HLInfo& info, const ButtonNumbers& b, int firstExtra, int lastExtra)
{
    // The row reads backward, upward, extras, forward. In the numbering example of 6 items and
    // everything present, right leads from 10 to 11, 7, 8, 9 and 12, and left leads back the same
    // way; left from 10 goes to item 6. Down stays on the button, as this is the lowest row.
    const bool extra = b.hasExtra;
    if (b.hasBackward) {
        const int self = b.backward;
        Link(info.buttons[size_t(self - 1)], uint8_t(b.LastItemOr(self)), uint8_t(self),
             uint8_t(b.LastItemOr(self)),
             FirstOf({{b.hasUpward, b.upward}, {extra, firstExtra}, {b.hasForward, b.forward}}, self));
    }
    if (b.hasUpward) {
        const int self = b.upward;
        Link(info.buttons[size_t(self - 1)], uint8_t(b.LastItemOr(self)), uint8_t(self),
             FirstOf({{b.hasBackward, b.backward}}, b.LastItemOr(self)),
             FirstOf({{extra, firstExtra}, {b.hasForward, b.forward}}, self));
    }
    if (b.hasForward) {
        const int self = b.forward;
        Link(info.buttons[size_t(self - 1)], uint8_t(b.LastItemOr(self)), uint8_t(self),
             FirstOf({{extra, lastExtra}, {b.hasUpward, b.upward}, {b.hasBackward, b.backward}},
                     b.LastItemOr(self)),
             uint8_t(self));
    }
}

template <class Layout>
void CreateShuffleHLInfo(HLInfo& info, int n, uint8_t shuffle, uint8_t backward, uint8_t upward,
                         uint8_t forward, uint8_t pal, const Layout& layout)
{
    // Serves both slideshow and audio pages, whose layouts are different types with the same
    // member names. The single extra button is the shuffle button.
    const ButtonNumbers b = StartHLInfo(info, n, 1, shuffle, backward, upward, forward, pal != 0, layout);
    if (b.hasExtra) {
        const int self = b.extra;
        HLButton& button = info.buttons[size_t(self - 1)];
        PlaceScaled(button, ButtonRect(layout.shuffleButton), pal != 0, layout.imageRect);
        // Left and right mirror LinkNavigation: upward and backward lie to the left, forward to
        // the right.
        Link(button, uint8_t(b.LastItemOr(self)), uint8_t(self),
             FirstOf({{b.hasUpward, b.upward}, {b.hasBackward, b.backward}}, b.LastItemOr(self)),
             FirstOf({{b.hasForward, b.forward}}, self));
    }
    // With one extra button, upward and forward reach the same one.
    LinkNavigation(info, b, b.extra, b.extra);
}

// The highlight overlay: the page's layers (the selected frames) over transparent white, then the first
// caption of every button that has no selected frame.
template <class Spec, class Labels>
QImage DrawSubpicturePage(const Spec& spec, Labels labels)
{
    // Checked before anything is dereferenced; the label callbacks run only after this.
    if (spec.themeFile == nullptr || spec.layout == nullptr)
        LException::Throw(kErrNilPointer);
    const CPSFile& file = *spec.themeFile;
    const auto& layout = *spec.layout;
    const Rect bounds = file.GetImageRect();
    QImage world(bounds.right - bounds.left, bounds.bottom - bounds.top, QImage::Format_ARGB32);
    if (world.isNull())
        LException::Throw(kErrNilPointer);
    // The background has to be transparent, since whatever is opaque in this picture is part of a
    // highlight.
    CPSFile::FillGWorldPixels(world, 0xFFFFFF);
    // The count is held to the size of the layer array, so a wrong count in the spec cannot read
    // beyond it.
    const int16_t count = std::clamp<int16_t>(spec.layerCount, 0, int16_t(kMaxPageLayers));
    if (const int32_t result = file.DrawLayerListInGWorldX(world, count, spec.layers.data(), nullptr))
        LException::Throw(result);

    QPainter painter(&world);
    // A DVD subpicture has just four pixel values, so smoothed edges would bring in shades that it
    // cannot hold.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    // Bounded by the spec, the layout and the arrays' room, whichever is smallest. The texts are
    // stored kCaptionLinesPerButton to a button, so the index below picks the first line of each.
    const size_t buttons = std::min<size_t>(
        {size_t(spec.buttonCount), size_t(std::max(layout.buttonCount, 0)), size_t(kMaxPageButtons)});
    for (size_t i = 0; i < buttons; ++i)
        if (!HasSelectedFrame(layout.buttons[i]))
            DrawTextItem(painter, layout.imageRect, layout.buttons[i].texts[0],
                         spec.buttonTexts[i * kCaptionLinesPerButton], false);
    // The caller names its extra buttons and their labels through this function, which applies the
    // same rule to them as to the items: a caption is drawn only where no selected frame exists.
    labels([&](const tMenuButtonMeasurements& button, int16_t label) {
        if (!HasSelectedFrame(button))
            DrawTextItem(painter, layout.imageRect, button.texts[0], TCFString::Res(kLabelList, label),
                         false);
    });
    // Ends the painting before the picture is handed back, while the painter still exists.
    painter.end();
    return world;
}

template <class Spec>
QImage DrawShuffleSubpicturePage(const Spec& spec)
{
    return DrawSubpicturePage(spec, [&spec](const auto& draw) {
        if (spec.shuffleButton && spec.layout != nullptr)
            draw(spec.layout->shuffleButton, kShuffleLabel);
    });
}

}  // namespace

int ItemButtonsThatFit(bool category, bool shuffle, bool backward, bool upward, bool forward)
{
    // Each extra button costs an item its place: category buttons with backward and forward take 3
    // + 1 + 1 = 5 from the record. The page's own limit applies as well, and the smaller one wins.
    const int extra =
        (category ? kCategoryButtons : 0) + int(shuffle) + int(backward) + int(upward) + int(forward);
    return std::min(kMaxPageButtons, HLInfo::kMaxButtons - extra);
}

void CreateHLInfo(HLInfo& info, int n, uint8_t category, uint8_t backward, uint8_t upward, uint8_t forward,
                  uint8_t pal, const tVideoMenuMeasurements& layout)
{
    const ButtonNumbers b =
        StartHLInfo(info, n, kCategoryButtons, category, backward, upward, forward, pal != 0, layout);
    if (b.hasExtra) {
        // The three category buttons are numbered c, c + 1 and c + 2 and sit at c - 1 to c + 1 in
        // the array. With 6 items, c is 7: left from 7 goes to upward or backward if present, and
        // right from 9 to forward. Without items, up leaves each of them where it is.
        const int c = b.extra;
        for (int k = 0; k < kCategoryButtons; ++k)
            PlaceScaled(info.buttons[size_t(c - 1 + k)], ButtonRect(layout.smartButtons[size_t(k)]), pal != 0,
                        layout.imageRect);
        Link(info.buttons[size_t(c - 1)], uint8_t(b.LastItemOr(c)), uint8_t(c),
             FirstOf({{b.hasUpward, b.upward}, {b.hasBackward, b.backward}}, b.LastItemOr(c)),
             uint8_t(c + 1));
        Link(info.buttons[size_t(c)], uint8_t(b.LastItemOr(c + 1)), uint8_t(c + 1), uint8_t(c),
             uint8_t(c + 2));
        Link(info.buttons[size_t(c + 1)], uint8_t(b.LastItemOr(c + 2)), uint8_t(c + 2), uint8_t(c + 1),
             FirstOf({{b.hasForward, b.forward}}, c + 2));
    }
    // Upward and backward enter the category buttons at the first, forward at the last.
    LinkNavigation(info, b, b.extra, b.extra + kCategoryButtons - 1);
}

void CreateSlideshowHLInfo(HLInfo& info, int n, uint8_t shuffle, uint8_t backward, uint8_t upward,
                           uint8_t forward, uint8_t pal, const tSlideshowMenuMeasurements& layout)
{
    CreateShuffleHLInfo(info, n, shuffle, backward, upward, forward, pal, layout);
}

void CreateAudioHLInfo(HLInfo& info, int n, uint8_t shuffle, uint8_t backward, uint8_t upward,
                       uint8_t forward, uint8_t pal, const tAudioMenuMeasurements& layout)
{
    CreateShuffleHLInfo(info, n, shuffle, backward, upward, forward, pal, layout);
}

void CreateChapterSelectHLInfo(HLInfo& info, int32_t value)
{
    // The page acts without the viewer: its one button is selected and activated by force, and its
    // command stores `value` in the chapter register.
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
    // With a single button, all four directions stay on it.
    Link(button, 1, 1, 1, 1);
}

void CreateDummyHLInfo(HLInfo& info, uint8_t backward, uint8_t upward, uint8_t forward)
{
    // Button 1 is an anchor that holds the selection and does nothing. The others act as soon as
    // they are selected, so an arrow key on the remote control works directly as backward, upward
    // or forward.
    info = HLInfo();
    info.buttonCount = uint8_t(1 + (backward ? 1 : 0) + (upward ? 1 : 0) + (forward ? 1 : 0));
    info.itemButtonCount = 0;
    info.backwardFlag = backward;
    info.upwardFlag = upward;
    info.forwardFlag = forward;
    info.forcedSelect = 1;
    info.forcedAction = 0;
    // Numbers after the anchor, without gaps: all three present give 2, 3 and 4, while backward
    // and forward alone give 2 and 3. `u` and `f` mean something only when their flag is set.
    const uint8_t b = 2;
    const uint8_t u = backward ? 3 : 2;
    const uint8_t f = upward ? uint8_t(u + 1) : u;
    const uint8_t upOr1 = upward ? u : 1;
    const uint8_t forwardOr1 = forward ? f : 1;

    HLButton& anchor = info.buttons[0];
    UDVDCmd::Nop(anchor.command);
    Place(anchor, kAnchorArea);
    // Left, right and up lead to backward, forward and upward. A direction without a button stays
    // on the anchor, as does down.
    Link(anchor, upOr1, 1, backward ? b : 1, forwardOr1);
    if (backward) {
        HLButton& button = info.buttons[b - 1];
        UDVDCmd::Link(button.command, UDVDCmd::kLinkSubInstruction, kLinkPrevPG, 1);
        Place(button, kBackwardArea);
        button.autoAction = 1;
        // No navigation button links back to the anchor; a direction without a target keeps the
        // button selected.
        Link(button, upward ? u : b, b, b, forward ? f : b);
    }
    if (upward) {
        HLButton& button = info.buttons[u - 1];
        // Selecting this button runs a command that does nothing, unless the caller puts another
        // one in its place.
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

QImage CreateMenuSubpictureGWorld(DVDMenuPageSpec& spec)
{
    return DrawSubpicturePage(spec, [&spec](const auto& draw) {
        if (!spec.smartButtons || spec.layout == nullptr)
            return;
        // The order matches the category buttons c, c + 1 and c + 2 of CreateHLInfo, since both
        // index the layout's smartButtons.
        constexpr std::array<int16_t, kThemeSmartButtons> kLabels{kArtistsLabel, kAlbumsLabel, kSongsLabel};
        for (size_t k = 0; k < kLabels.size(); ++k)
            draw(spec.layout->smartButtons[k], kLabels[k]);
    });
}

QImage CreateSlideshowMenuSubpictureGWorld(DVDSlideshowMenuPageSpec& spec)
{
    return DrawShuffleSubpicturePage(spec);
}

QImage CreateAudioMenuSubpictureGWorld(DVDAudioMenuPageSpec& spec)
{
    return DrawShuffleSubpicturePage(spec);
}

void CreateChapterSelectSPU(const TFSSpec& file, uint8_t pal)
{
    std::vector<uint8_t> unit(2048);
    const uint32_t size = CSubpicture::CreateBlankSubpicture(unit, pal != 0);
    // The size includes the container header. One no larger than the header would make the
    // subtraction below empty or wrap around, and one above the buffer would read past it.
    if (size <= CSubpicture::kHeaderSize || size > unit.size())
        LException::Throw(kErrParam);
    // The file holds the bare subpicture unit, the form that MuxSPUFrame expects, so the header is
    // left out.
    const std::span<const uint8_t> bytes(unit.data() + CSubpicture::kHeaderSize,
                                         size - CSubpicture::kHeaderSize);
    // Written aside and renamed into place: an old file is replaced only by a whole one.
    if (const int32_t result = platform::WriteFileAtomically(file.GetPOSIXPath(), bytes))
        LException::Throw(result);
}

}  // namespace UDVDMenu
