// A menu theme from anywhere: checking and measuring it stays inside its document, fails only with
// -50, 'Fdmg' or 'nilP', and every layer that a measured layout names is a layer of the document.
#include "authoring/themes/CPSFile.h"
#include "authoring/themes/CVeskoTheme.h"
#include "authoring/themes/UVeskoThemes.h"
#include "core/LException.h"
#include "platform/Errors.h"
#include "support/FuzzRequire.h"

#include <vector>

namespace {

// Each input's bytes become a layered document, whose layer count goes into gLayerCount before any
// layout is looked at. Validation fills a theme, and its four lists of layouts then pass through
// RequireLayout, which hands the buttons to RequireButton; both end in RequireLayer, which
// compares against that shared count.
int16_t gLayerCount = 0;

// Only the upper bound is tested: with 5 layers, 5, 0 and -1 pass and 6 fails. Include layers are
// held to at least 1 separately, in RequireLayout.
void RequireLayer(int16_t layer)
{
    FuzzRequire(layer <= gLayerCount);
}

void RequireButton(const tMenuButtonMeasurements& button)
{
    for (int16_t layer : {button.buttonLayer, button.backgroundLayer, button.numberLayer, button.imageLayer,
                          button.frameLayer, button.selectedFrameLayer})
        RequireLayer(layer);
    for (int16_t layer : button.textLayers)
        RequireLayer(layer);
}

void RequireLayout(const tMenuLayoutMeasurements& layout)
{
    RequireLayer(layout.layoutLayer);
    RequireLayer(layout.backgroundLayer);
    RequireLayer(layout.titleLayer);
    // Both counts are bounded before the loops below use them to index the arrays.
    FuzzRequire(layout.buttonCount >= 1 && layout.buttonCount <= kThemeMaxButtons);
    FuzzRequire(layout.includeCount >= 0 && layout.includeCount <= kThemeMaxIncludes);
    for (int32_t b = 0; b < layout.buttonCount; ++b)
        RequireButton(layout.buttons[size_t(b)]);
    for (int32_t i = 0; i < layout.includeCount; ++i)
        FuzzRequire(layout.includeLayers[size_t(i)] >= 1 && layout.includeLayers[size_t(i)] <= gLayerCount);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const CPSFile document(std::vector<uint8_t>(data, data + size), "fuzz.psd");
        gLayerCount = document.GetLayerCount();
        CVeskoTheme theme;
        std::vector<std::string> diagnostics;
        const bool valid = UVeskoThemes::ValidateThemePSFile(document, theme, &diagnostics);
        // A refusal must come with at least one diagnostic; an accepted theme may have some too.
        FuzzRequire(valid || !diagnostics.empty());
        if (!valid)
            return 0;
        // Smart buttons lie outside the buttons that RequireLayout counts, so they need their own
        // pass.
        for (const tVideoMenuMeasurements& layout : theme.videoLayouts) {
            RequireLayout(layout);
            for (const tMenuButtonMeasurements& smart : layout.smartButtons)
                RequireButton(smart);
        }
        for (const tSlideshowMenuMeasurements& layout : theme.slideshowLayouts)
            RequireLayout(layout);
        for (const tAudioMenuMeasurements& layout : theme.audioMenuLayouts)
            RequireLayout(layout);
        for (const tAudioTitleMeasurements& layout : theme.audioTitleLayouts)
            RequireLayout(layout);
        // Once a theme is valid, these lookups must give a layout for each number tried, whatever
        // the theme holds.
        for (int32_t n : {0, 1, 7, 40})
            FuzzRequire(theme.GetVideoMeasurements(n) && theme.GetSlideshowMenuMeasurements(n) &&
                        theme.GetAudioMenuMeasurements(n) && theme.GetAudioTitleMeasurements(n));
    } catch (const LException& failure) {
        FuzzRequire(failure.GetErrorCode() == kErrParam || failure.GetErrorCode() == kErrFileDamaged ||
                    failure.GetErrorCode() == kErrNilPointer);
    }
    return 0;
}
