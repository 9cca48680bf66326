#pragma once

#include "core/graphics/TCGImage.h"
#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"

#include <cstdint>

// Title previews and thumbnails of a DVD-Video source, for the copy settings and the titles table.
class CQuilvarPreview {
public:
    // Through the DVD player; its code when it cannot play (the player is not part of this build).
    static int32_t PlayTitlePreview(const TFSSpec& videoTS, int32_t title, double unused,
                                    const TCFString& windowTitle);
    static int32_t StopPreview();

    // A picture of the title (1-based) of the VIDEO_TS folder, scaled to fit 320 x 240; empty when there
    // is no such title or no picture could be made. The picture may lie in any VOB file of the title set.
    static TCGImage GetTitleThumbnail(const TFSSpec& videoTS, int32_t title);
    static TCGImage GetMainThumbnail(const TFSSpec& videoTS, int32_t title);
};
