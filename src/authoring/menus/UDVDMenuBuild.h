#pragma once

#include "authoring/menus/UDVDMenuPage.h"
#include "authoring/nav/UDVDCmd.h"
#include "core/LException.h"
#include "platform/Errors.h"

#include <algorithm>

#include <cstdint>
#include <vector>

// The numbering of the manager's menu pages, which the button commands rely on: each page is one cell
// of the menu VOB and its chain has the cell's number.
namespace UDVDMenu {

// The frame and cell durations of menu cells, in 90 kHz ticks.
constexpr int64_t MenuFrameDuration(bool pal)
{
    return pal ? 3600 : 3003;
}
// The first multiple of the frame duration that is at least 0.4 s.
constexpr int64_t MenuCellDuration(bool pal)
{
    return (36000 + MenuFrameDuration(pal) - 1) / MenuFrameDuration(pal) * MenuFrameDuration(pal);
}

// Go to page n: remember it in GPRM2 and link to menu chain n.
void GoToPage(_NV_CMD& cmd, int32_t page);

// Where the title pages lie: `perPage` title buttons a page, `titles` titles.
struct TitlePagePlan {
    int32_t titles = 0;
    int32_t perPage = 1;
    bool smart = false;
    bool rendered = false;  // one cell per page and button

    int32_t Pages() const;
    // Titles on page p (0-based).
    int32_t TitlesOnPage(int32_t p) const;
    // Buttons on page p: titles, the three smart buttons, backward, forward.
    int32_t ButtonsOnPage(int32_t p) const;
    // Cells (chains) of the title pages together.
    int32_t Cells() const;
    // The chain of page p's first cell (1-based).
    int32_t FirstCellOfPage(int32_t p) const;
    // The page (subpicture highlights) or cell (rendered highlights) that holds the button of asset i.
    int32_t ParentOfAsset(int32_t asset) const;
    // The page or cell of the artists (0), albums (1) or songs (2) button of the first title page.
    int32_t ParentOfCategory(int32_t category) const;
};

// Appends a layer present in the theme (index above 0) to a page's layer list; negated, the renderer
// fills its shape with a picture of its own. -50 past the list's room.
template <class Spec>
void AddPageLayer(Spec& spec, int16_t layer, bool negated = false)
{
    if (layer <= 0)
        return;
    if (spec.layerCount >= kMaxPageLayers)
        LException::Throw(kErrParam);
    spec.layers[size_t(spec.layerCount++)] = negated ? int16_t(-layer) : layer;
}

// The layers a layout always draws.
template <class Spec, class Layout>
void AddIncludeLayers(Spec& spec, const Layout& layout)
{
    for (int32_t i = 0; i < std::min<int32_t>(layout.includeCount, int32_t(layout.includeLayers.size())); ++i)
        AddPageLayer(spec, layout.includeLayers[size_t(i)]);
}

}  // namespace UDVDMenu
