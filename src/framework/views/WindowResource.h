#pragma once

#include "core/types/LongRect.h"
#include "core/types/TCFString.h"

#include <cstdint>
#include <string>

// A window resource: readable text, one file per id ("windows/<id>.txt"), lines of "key: value":
//   bounds: top left bottom right     (the content rectangle in global coordinates)
//   proc: 8                            (the window definition)
//   visible: 1, goAway: 1, title: Untitled
struct WindowResource {
    Rect bounds{40, 40, 340, 440};
    int16_t procID = 0;
    bool visible = false;
    bool goAway = true;
    TCFString title;
};

// -192 when the resource is missing, -50 when a line cannot be read.
WindowResource LoadWindowResource(int16_t id);
WindowResource ParseWindowResource(const std::string& text);
