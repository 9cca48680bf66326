#pragma once

// The geometry and drawing of the edit timeline: where a time falls on the band, where a marker's body
// and handles lie, the time text, and the band and markers drawn from the skin pictures, or plainly
// when they are missing. Times are 90 kHz ticks from the movie's start.

#include "core/graphics/TCGImage.h"
#include "core/types/TCFString.h"
#include "media/convert/probe/KavriMarkers.h"
#include "views/graphics/CGContext.h"
#include "views/graphics/Geometry.h"

#include <cstdint>

class UTimeline {
public:
    // Loads the band and handle pictures that are not loaded yet. Main thread only.
    static void Initialize();
    // Lets the pictures go (at exit, and to draw plainly).
    static void ReleaseImages();
    static bool HasBandImages();
    static bool HasHandleImages();

    // The band's left edge for 0, its last column for the duration.
    static float TimeToXPos(int64_t t, int64_t duration, const TRect& band);
    static void CalculateMarkerRects(const KavriMarker& marker, const TRect& band, int64_t duration,
                                     TRect& body, TRect& startHandle, TRect& endHandle);
    // Minutes, seconds and frames ("02:03.10"); from an hour on with the hours in front, then
    // `longForm` is set. Without a frame duration there is no frames part.
    static TCFString BuildTimeString(int64_t t, int64_t frameDuration, bool& longForm);

    static void DrawTimeline(CGContext* context, const TRect& band, const TRect& dirty);
    static void DrawMarker(CGContext* context, const TRect& dirty, const TRect& band, int64_t duration,
                           const KavriMarker& marker, bool selected, bool drawHandles);

    // Sizes of the handle pictures, which fix where the handles are hit.
    static constexpr float kStartHandleWidth = 15;
    static constexpr float kEndHandleWidth = 14;
    static constexpr float kHandleHeight = 28;
    static constexpr float kStartHandleOverhang = 12;
    static constexpr float kPlainHandleSize = 6;
};
