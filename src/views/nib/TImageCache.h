#pragma once

#include "core/graphics/TCGImage.h"
#include "core/ui/CFDraw.h"

#include <QPainter>

#include <cstddef>

// Images that draw without conversion: premultiplied RGBA on 16-byte-aligned rows.
class TImageCache {
public:
    // Null when there is no image or no memory for it.
    static CGImageRef PreRenderImage(const QImage& image);
    static void ReleaseImageBuffer(void* block);
};

class AUGUI {
public:
    // Selects the font of a control font style record (the theme font's, with the record's font, size
    // and face where it says so) and, with use-fore-colour, its colour in the painter, which may be null.
    static QFont SetFontFromFontStyleRec(QPainter* context, const ControlFontStyleRec& style,
                                         uint16_t themeFontID, int16_t themeTextColor);
    // `size` zero bytes on a 16-byte boundary, or null; `outBlock` gets what to free later.
    static void* malloc_aligned(size_t size, void** outBlock);
};
