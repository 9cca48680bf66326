#pragma once

#include <cstdint>

// The window's answers to what media assets ask the user while they are made from files: the
// factory's message about a file that cannot be added, and, for a video stream without sound, alert
// 636 with a file chooser. The assets link without widgets, so the window installs these once.
namespace VideoAssetQuestions {

// The chooser's title: entry 105 of the video disc's list 18101, "^0" the video's name.
constexpr int16_t kChooseSoundTitleList = 18101;
constexpr int16_t kChooseSoundTitleIndex = 105;

// Main thread; installing again changes nothing.
void Install();

}  // namespace VideoAssetQuestions
