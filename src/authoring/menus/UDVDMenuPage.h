#pragma once

#include "authoring/themes/CVeskoTheme.h"
#include "authoring/themes/PSTextInfo.h"
#include "core/types/LongRect.h"
#include "core/types/TCFString.h"

#include <QImage>

#include <array>
#include <cstdint>
#include <vector>

class CPSFile;
class QPainter;

// What the VIDEO_TS builder asks the renderer to draw for one menu page. Layer lists are composed in
// list order, lowest first: a positive entry draws the theme's own layer, a negative entry -n draws
// layer n's shape filled with the pixels that the renderer placed for n (the menu background, an item's
// picture). Caption line j of item button i is buttonTexts[3 * i + j].
namespace UDVDMenu {

constexpr int kMaxPageLayers = 1024;
constexpr int kMaxPageButtons = 33;
constexpr int kCaptionLinesPerButton = 3;

// The message list of the labels of the fixed buttons.
constexpr int16_t kLabelList = 8117;
constexpr int16_t kArtistsLabel = 80;
constexpr int16_t kAlbumsLabel = 81;
constexpr int16_t kSongsLabel = 82;
constexpr int16_t kShuffleLabel = 83;
constexpr int16_t kPreviewCaptionLabel = 105;

// The placeholder of an item without a picture, among the skins.
inline constexpr char kPlaceholderPicture[] = "V6WMVideo43.png";

}  // namespace UDVDMenu

// The fields that every page of buttons shares.
template <class Layout>
struct TDVDMenuPageSpecBase {
    const CPSFile* themeFile = nullptr;  // open, not owned
    const Layout* layout = nullptr;
    uint32_t buttonCount = 0;  // item buttons on the page, 0 ... 33
    int16_t layerCount = 0;
    std::array<int16_t, UDVDMenu::kMaxPageLayers> layers{};
    TCFString title;
    std::array<TCFString, UDVDMenu::kMaxPageButtons * UDVDMenu::kCaptionLinesPerButton> buttonTexts;
};

// A main (title) menu page.
struct DVDMenuPageSpec : TDVDMenuPageSpecBase<tVideoMenuMeasurements> {
    bool smartButtons = false;  // label the artists, albums and songs buttons
    std::array<QImage, UDVDMenu::kMaxPageButtons> buttonPictures;  // a null picture takes the placeholder
};

struct DVDSlideshowMenuPageSpec : TDVDMenuPageSpecBase<tSlideshowMenuMeasurements> {
    bool shuffleButton = false;  // label the shuffle button
    std::array<QImage, UDVDMenu::kMaxPageButtons> buttonPictures;
};

// A playlist (music) page: its items have no pictures.
struct DVDAudioMenuPageSpec : TDVDMenuPageSpecBase<tAudioMenuMeasurements> {
    bool shuffleButton = false;
};

// The title picture of one song: one button of an audio title layout.
struct DVDAudioTitlePageSpec {
    const CPSFile* themeFile = nullptr;
    const tAudioTitleMeasurements* layout = nullptr;
    int16_t layerCount = 0;
    std::array<int16_t, UDVDMenu::kMaxPageLayers> layers{};
    QImage picture;  // may be null: then the button's image layer gets nothing
    TCFString title;
    std::array<TCFString, UDVDMenu::kCaptionLinesPerButton> texts;
    int32_t buttonIndex = 0;  // taken modulo the layout's button count
};

namespace UDVDMenu {

// Each draws a page at the theme image's size, in QImage::Format_ARGB32. 'nilP' for a spec without a
// layout or theme file; a composition that fails throws its code. With a menu background picture set,
// the first layer-list entry (the layout's background) is negated so that the picture takes its place.
QImage CreateMenuGWorld(DVDMenuPageSpec& spec);
QImage CreateSlideshowMenuGWorld(DVDSlideshowMenuPageSpec& spec);
QImage CreateAudioMenuGWorld(DVDAudioMenuPageSpec& spec);
QImage CreateAudioTitleGWorld(DVDAudioTitlePageSpec& spec);
// The picture of a song's title page from the current theme; 'nilP' when there is no current theme
// with an open file.
QImage CreateAudioTitleGWorld(const QImage& picture, const TCFString& title, const TCFString& line1,
                              const TCFString& line2, const TCFString& line3, int32_t index, int32_t count);
// What the disc's main menu will show: its title, one caption a title button (an empty one, or a
// button beyond them, shows the placeholder caption), and whether the disc holds songs, which alone
// bring the artists, albums and songs buttons.
struct PreviewContent {
    TCFString title;
    std::vector<TCFString> buttonTitles;
    bool songs = false;
};
// The theme's main menu at 320 x 240 (320 x 180 for a wide theme), for choosing a theme.
QImage CreateDynamicPreview(const CVeskoTheme* theme, const PreviewContent& content);

// One line of text set in a theme's text layer: its font, size, colour, alignment and shadow, on the
// baseline that centres the layer's own sample text in the layer's rectangle. `page` is the theme
// image's rectangle; the painter draws on a picture of that size.
// With `cutToWidth` a text wider than the rectangle ends in an ellipsis at its edge.
void DrawTextItem(QPainter& context, const Rect& page, const PSTextInfo& info, const TCFString& text,
                  bool shadow, bool cutToWidth = false);
// The distance from the rectangle's bottom edge up to that baseline (negative: above the edge).
int32_t GetTextItemVerticalAdjust(QPainter& context, const Rect& page, const PSTextInfo& info);

// A rectangle of the theme image in DVD frame coordinates, grown by a pixel on each side and kept
// inside the frame's safe edges.
void ScaleRectToDVD(Rect& r, bool pal, const Rect& page);
// Where a picture of media's size is drawn in an area of width x height: its aspect kept, centred.
Rect GetCorrectedMediaRect(const Rect& media, int32_t width, int32_t height);

}  // namespace UDVDMenu
