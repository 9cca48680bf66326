#pragma once

#include "authoring/menus/UDVDMenuPage.h"
#include "authoring/nav/UNavPack.h"
#include "core/types/TFSSpec.h"

#include <QImage>

#include <cstdint>

// The buttons of a menu page as the player knows them: where each lies in the DVD frame, which button
// the arrow keys reach from it, and its command. Item buttons come first, then, each only when its flag
// is set, the three category (smart) buttons or the shuffle button, backward, upward and forward. The
// commands of menu pages are left as no-operations for the builder to fill in.
namespace UDVDMenu {

// The most item buttons a page can carry beside the flagged buttons, within the 36 highlight records
// (and the 33 buttons a layout has). The builders cut their pages by this number.
int ItemButtonsThatFit(bool category, bool shuffle, bool backward, bool upward, bool forward);

// -50 for more item buttons than ItemButtonsThatFit allows or a negative count.
void CreateHLInfo(HLInfo& info, int n, uint8_t category, uint8_t backward, uint8_t upward, uint8_t forward,
                  uint8_t pal, const tVideoMenuMeasurements& layout);
void CreateSlideshowHLInfo(HLInfo& info, int n, uint8_t shuffle, uint8_t backward, uint8_t upward,
                           uint8_t forward, uint8_t pal, const tSlideshowMenuMeasurements& layout);
void CreateAudioHLInfo(HLInfo& info, int n, uint8_t shuffle, uint8_t backward, uint8_t upward,
                       uint8_t forward, uint8_t pal, const tAudioMenuMeasurements& layout);
// One button that the player activates at once: it sets general parameter 1 to `value`.
void CreateChapterSelectHLInfo(HLInfo& info, int32_t value);
// Invisible buttons in the frame's corner for pages without a menu; backward and forward step to the
// previous and next program.
void CreateDummyHLInfo(HLInfo& info, uint8_t backward, uint8_t upward, uint8_t forward);

// The highlight overlay of a page at the theme image's size (QImage::Format_ARGB32, transparent where
// nothing highlights): the page's layer list (the selected-frame layers) and the captions of buttons
// that have no selected frame. 'nilP' for a spec without a layout or theme file.
QImage CreateMenuSubpictureGWorld(DVDMenuPageSpec& spec);
QImage CreateSlideshowMenuSubpictureGWorld(DVDSlideshowMenuPageSpec& spec);
QImage CreateAudioMenuSubpictureGWorld(DVDAudioMenuPageSpec& spec);

// Writes a transparent full-frame subpicture unit, without its container header, replacing the file.
void CreateChapterSelectSPU(const TFSSpec& file, uint8_t pal);

}  // namespace UDVDMenu
