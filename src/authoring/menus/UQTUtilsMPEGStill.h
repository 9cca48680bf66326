#pragma once

// A picture saved as an MPEG file of one still, the way the DVD menus code their backgrounds.

#include "core/types/TFSSpec.h"

#include <QImage>

#include <cstdint>

class UQTUtilsMPEGStill {
public:
    // The bytes the still may take.
    static constexpr size_t kStillBufferBytes = 2097152;

    // The picture scaled to 720 x 576 (PAL) or 720 x 480 and coded as one MPEG-2 still whose stream
    // ends with a sequence end code. `aspect` is the menu coder's aspect code. The file is written aside
    // and put in place only when whole. kNoErr, -50 when the picture cannot be coded, or the file's error.
    static int32_t SaveGWorldAsMPEGFile(const QImage& world, const TFSSpec& file, bool pal, int32_t aspect);
};
