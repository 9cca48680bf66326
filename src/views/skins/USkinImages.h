#pragma once

#include "core/graphics/TCGImage.h"
#include "core/types/TCFString.h"
#include "views/graphics/CGContext.h"
#include "views/graphics/Geometry.h"

// Skin pictures by the names the views ask for ("Play.active.png"). Our artwork is drawn as SVG: a
// name ending in ".png" that has no PNG is looked up once more as ".svg".
class USkinImages {
public:
    static TCGImage GetImage(const TCFString& name);
    // Draws the image unscaled with its top-left corner at the point (its size in points).
    static void DrawAt(CGContext* context, const TCGImage& image, CGPoint origin);
    // Draws the image into the rectangle, scaled.
    static void DrawIn(CGContext* context, const TCGImage& image, const TRect& rect);
    // The image's size in points.
    static CGSize SizeOf(const TCGImage& image);
};
