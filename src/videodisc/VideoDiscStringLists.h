#pragma once

#include <cstdint>

// String lists of the video disc whose numbers are shared with other features. List 8118 holds the
// write flow's texts at the entries the video disc uses for writing items to files, so the video
// disc's texts of that list live at 18118.
constexpr int16_t kVideoDiscFilesList = 18118;
