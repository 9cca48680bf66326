#pragma once

#include "authoring/themes/PSTextInfo.h"
#include "core/types/LongRect.h"
#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"

#include <QImage>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CPSFile;

// The measured layouts of a menu theme. A theme is a layered document whose named groups hold the
// artwork of every generated menu page; the renderers draw from its layers by index and set their own
// words in the places its text layers describe.
//
// A layer index is a layer's position in the document as CPSFile counts it (1 and up); 0 or less
// means that the layer is absent. Rectangles are in the pixels of the theme's image.

constexpr int32_t kThemeMaxButtons = 33;   // item buttons of one layout
constexpr int32_t kThemeMaxLayouts = 33;   // layouts of one kind
constexpr int32_t kThemeMaxIncludes = 32;  // always-drawn layers of one layout
constexpr int32_t kThemeButtonTexts = 3;   // text 1 ... text 3 of a button
constexpr int32_t kThemeSmartButtons = 3;  // "artists", "albums", "songs"

// A layer and its bounds.
struct tThemeLayerRect {
    int16_t layer = 0;
    Rect rect{};
};

// One button of a layout: the group "button N" (or a smart or shuffle group) and its parts.
struct tMenuButtonMeasurements {
    int16_t buttonLayer = 0;
    int16_t backgroundLayer = 0;
    int16_t numberLayer = 0;  // "vcd number"
    PSTextInfo numberText;
    std::array<int16_t, kThemeButtonTexts> textLayers{};
    std::array<PSTextInfo, kThemeButtonTexts> texts{};
    int16_t imageLayer = 0;  // where a picture of the item goes
    Rect imageRect{};
    int16_t frameLayer = 0;
    Rect frameRect{};
    int16_t selectedFrameLayer = 0;
    Rect selectedFrameRect{};
};

// What every kind of layout has: its group, the page, its title and background, its item buttons and
// the layers always drawn with it.
struct tMenuLayoutMeasurements {
    int16_t layoutLayer = 0;  // the group "layout N"
    Rect imageRect{};         // the whole theme image: the page
    int16_t backgroundLayer = 0;
    int16_t titleLayer = 0;
    PSTextInfo titleText;
    int32_t buttonCount = 0;  // 1 ... kThemeMaxButtons
    std::array<tMenuButtonMeasurements, kThemeMaxButtons> buttons{};
    int32_t includeCount = 0;  // 0 ... kThemeMaxIncludes
    std::array<int16_t, kThemeMaxIncludes> includeLayers{};
};

// The previous-page, up and next-page buttons of a layout and their selected looks. The selected
// rectangles reach a little further right than their layers, by a 72nd of the page's width.
struct tMenuNavigationMeasurements {
    tThemeLayerRect backward;
    tThemeLayerRect backwardSelected;
    tThemeLayerRect upward;
    tThemeLayerRect upwardSelected;
    tThemeLayerRect forward;
    tThemeLayerRect forwardSelected;
};

// A layout of "main menu"; also the layout of Video CD menu pictures. Of the smart buttons only the
// button, background, text 1, frame and selected-frame entries are filled.
struct tVideoMenuMeasurements : tMenuLayoutMeasurements {
    tMenuNavigationMeasurements navigation;
    std::array<tMenuButtonMeasurements, kThemeSmartButtons> smartButtons{};
};

// A layout of "slideshow menu". Of the shuffle button only the button, background, text 1, frame and
// selected-frame entries are filled.
struct tSlideshowMenuMeasurements : tMenuLayoutMeasurements {
    tMenuNavigationMeasurements navigation;
    tMenuButtonMeasurements shuffleButton;
};

// A layout of "playlist menu": the music pages.
struct tAudioMenuMeasurements : tMenuLayoutMeasurements {
    tMenuNavigationMeasurements navigation;
    tMenuButtonMeasurements shuffleButton;
};

// A layout of "audio title": no navigation and no extra button.
struct tAudioTitleMeasurements : tMenuLayoutMeasurements {};

// One menu theme of the registry. Copies share the open document; only the current theme and the plain
// theme have one.
class CVeskoTheme {
public:
    // Empties everything but the validated flag.
    void Reset();

    // The layout of that kind made for n buttons: the one with the fewest buttons that still has at
    // least n, else the one with the most; ties keep the earlier layout. Null without layouts of the
    // kind.
    const tVideoMenuMeasurements* GetVideoMeasurements(int32_t n) const;
    const tSlideshowMenuMeasurements* GetSlideshowMenuMeasurements(int32_t n) const;
    const tAudioMenuMeasurements* GetAudioMenuMeasurements(int32_t n) const;
    const tAudioTitleMeasurements* GetAudioTitleMeasurements(int32_t n) const;

    // The open document, or null.
    const CPSFile* GetFile() const { return file.get(); }

    bool validated = false;  // checked and measured
    TFSSpec fileSpec;
    TCFString name;  // the document's title once validated, before that the file name without extension
    QImage preview;
    TCFString identifier;  // copies of one theme share it
    uint32_t version = 0;  // as VersionStrToNum gives it; 0 when none
    std::shared_ptr<const CPSFile> file;
    std::vector<tVideoMenuMeasurements> videoLayouts;  // in layout-number order
    std::vector<tSlideshowMenuMeasurements> slideshowLayouts;
    std::vector<tAudioMenuMeasurements> audioMenuLayouts;
    std::vector<tAudioTitleMeasurements> audioTitleLayouts;
};

// CPSFile::GetTextLayerInfo with the rectangle widened by 10 pixels away from its alignment, so that a
// renderer's words a little longer than the sample text still fit: left-justified, right + 10;
// right-justified, left - 10; centred, left - 5 and right + 5. Answers GetTextLayerInfo's result.
bool GetTextLayerInfoWithAdjustment(const CPSFile& file, int16_t layer, PSTextInfo& info);
