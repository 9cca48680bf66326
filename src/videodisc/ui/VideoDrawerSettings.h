#pragma once

#include "core/types/TCFString.h"

#include <cstdint>

class QMenu;

// The video disc's choices in the formats drawer that are plain arithmetic over the preferences: the
// popups' items and the stored values they stand for, and the summary of the encoding settings shown
// under the encoding choice. Kept apart from the controller so that they are tested without a window.
namespace videodrawer {

// The audio-format popup 'AC_3': items 1 to 3 store formats 1 to 3. Reading back, format 4 (a
// choice of older projects) shows item 1 too; any other value fails with -50.
int32_t MenuIndexToAudioFormat(int32_t item);
int32_t AudioFormatToMenuIndex(int32_t format);

// The AC-3 bit-rate popup 'MDRt': items 1 and 2 stand for no fixed rate (0), items 3 to 17 for the
// rates of kAC3BitRates in kbit/s.
constexpr int32_t kAC3BitRates[] = {64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 576, 640};
constexpr int32_t kFirstAC3RateItem = 3;
int32_t AC3MenuIndexToBitRate(int32_t item);
// The item of the largest rate not above `rate`; item 1 for 0, a negative rate or one below 64.
int32_t AC3BitRateToMenuIndex(int32_t rate);
// Hides the rates outside 128 to 448 kbit/s, which a DVD player may not play; items 1 and 2 stay.
void PrepareAC3BitRateMenu(QMenu* menu);
// Whether PrepareAC3BitRateMenu hides the item.
bool IsHiddenAC3RateItem(int32_t item);

// The text under the drawer's encoding choice: "video part\naudio part", or only the audio part.
TCFString BuildEncodingSettingsSummary(bool audioOnly);

}  // namespace videodrawer
