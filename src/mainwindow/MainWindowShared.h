#pragma once

#include "core/ui/CFDraw.h"

#include <cstdint>
#include <vector>

// Track and asset numbers as the controllers hand them to one another; empty when made.
using ShortVector = std::vector<int16_t>;

// A colour of four components from 0 to 1 that can be a compile-time constant.
struct tPaneColor {
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 0;
};

// The colour every pane of the main window draws its summary and title texts in: they stand on the
// window's dark backdrop, so a light grey that does not compete with the contents list.
inline constexpr tPaneColor k8SummaryTextColor{0.9f, 0.9f, 0.9f, 1.0f};

// The same colour for controls that take 16-bit components, rounded to the nearest level.
constexpr RGBColor ToRGBColor(const tPaneColor& color)
{
    const auto level = [](float component) {
        const float clamped = component < 0 ? 0 : (component > 1 ? 1 : component);
        return uint16_t(clamped * 65535.0f + 0.5f);
    };
    return RGBColor{level(color.red), level(color.green), level(color.blue)};
}
