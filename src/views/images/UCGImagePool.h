#pragma once

#include "core/graphics/TCGImage.h"
#include "core/types/TCFString.h"

// The skin pictures by file name, from our resources ("skins/[<folder>/]<name>", PNG or SVG): each is
// decoded once, pre-rendered, and kept for the process; a missing one is remembered as missing. Main
// thread only. PNG skins have scale 1; drawings (SVG) are rasterised at twice their size with scale 2.
class UCGImagePool {
public:
    // The name may carry one folder in front ("A/B.png"), which then wins over `folder`. An empty image
    // for an empty name or a picture that cannot be had.
    static TCGImage GetImage(const TCFString& name, const TCFString& folder = TCFString());
    // Forgets every entry, loaded and missing; a later request loads again.
    static void Flush();
    // How many times the resources have been looked in.
    static int LookupCount();
};
