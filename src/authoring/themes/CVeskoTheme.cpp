/*
 * Picks the measured layout that fits a number of items, and widens the text rectangles that
 * renderers set their words in. The four getters share one template and answer pointers into the
 * theme's own vectors, so a pointer holds only until the theme is reset, reassigned or destroyed.
 * The text helper stands apart from the class and fills the caller's info.
 */
#include "authoring/themes/CVeskoTheme.h"

#include "authoring/themes/CPSFile.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int16_t kJustifyLeft = 0;
constexpr int16_t kJustifyRight = 1;
constexpr int16_t kJustifyCentre = 2;
constexpr int16_t kTextSlack = 10;

// Sums are made in 32 bits and held to the 16-bit range: 32760 + 10 gives 32767, not a negative
// edge.
int16_t Widened(int32_t edge)
{
    return int16_t(std::clamp<int32_t>(edge, INT16_MIN, INT16_MAX));
}

// The fewest buttons that still hold n, else the most; the first of equals.
template <class Layout>
const Layout* ChooseLayout(const std::vector<Layout>& layouts, int32_t n)
{
    if (layouts.empty())
        return nullptr;
    const Layout* best = &layouts.front();
    if (best->buttonCount == n)
        return best;
    int32_t d = best->buttonCount - n;
    for (size_t i = 1; i < layouts.size(); ++i) {
        const int32_t e = layouts[i].buttonCount - n;
        const bool sameSide = (e < 0) == (d < 0);
        // For n = 5 and layouts of 4, 6 and 9 buttons, d goes from -1 to 1 when 6 replaces 4; 9
        // stays out, as 4 is not below 1.
        if ((e >= 0 && d < 0) || (sameSide && std::abs(e) < std::abs(d))) {
            best = &layouts[i];
            d = e;
        }
    }
    return best;
}

}  // namespace

void CVeskoTheme::Reset()
{
    const bool wasValidated = validated;
    *this = CVeskoTheme();
    validated = wasValidated;
}

const tVideoMenuMeasurements* CVeskoTheme::GetVideoMeasurements(int32_t n) const
{
    return ChooseLayout(videoLayouts, n);
}

const tSlideshowMenuMeasurements* CVeskoTheme::GetSlideshowMenuMeasurements(int32_t n) const
{
    return ChooseLayout(slideshowLayouts, n);
}

const tAudioMenuMeasurements* CVeskoTheme::GetAudioMenuMeasurements(int32_t n) const
{
    return ChooseLayout(audioMenuLayouts, n);
}

const tAudioTitleMeasurements* CVeskoTheme::GetAudioTitleMeasurements(int32_t n) const
{
    return ChooseLayout(audioTitleLayouts, n);
}

bool GetTextLayerInfoWithAdjustment(const CPSFile& file, int16_t layer, PSTextInfo& info)
{
    if (!file.GetTextLayerInfo(layer, info))
        return false;
    switch (info.justification) {
    case kJustifyLeft: info.right = Widened(info.right + kTextSlack); break;
    case kJustifyRight: info.left = Widened(info.left - kTextSlack); break;
    case kJustifyCentre:
        info.left = Widened(info.left - kTextSlack / 2);
        info.right = Widened(info.right + kTextSlack / 2);
        break;
    default: break;
    }
    return true;
}
