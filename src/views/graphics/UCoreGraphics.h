#pragma once

#include "core/graphics/TCGImage.h"
#include "views/graphics/CGContext.h"
#include "views/graphics/Geometry.h"

class UCoreGraphics {
public:
    // A one-pixel-wide (end straight below start) or one-pixel-high alpha mask: opaque from start to
    // rampStart, then falling linearly to transparent at end. Empty when start and end meet. The
    // fourth point is not read.
    static TCGImage CreateShadeMaskImage(CGPoint start, CGPoint rampStart, CGPoint end, CGPoint extra);
    // Adds a rounded rectangle to the context's path. A radius above 0.5 is in points, held to half the
    // shorter side; from 0 to 0.5 it is a fraction of the shorter side; 0 or less is square.
    static void RoundedRectPath(CGContext* context, const TRect& rect, float radius);
    // The radius RoundedRectPath draws with.
    static float EffectiveRadius(const TRect& rect, float radius);
};

class CWindowFunctions {
public:
    // The Blackman window centred on 0; 0 outside -pi ... pi.
    static double BlackmanWindow(double x);
};
