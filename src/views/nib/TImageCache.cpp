/*
 * Prepares images for drawing by copying them into zeroed premultiplied RGBA buffers that start on
 * a 16-byte boundary, and picks fonts from control style records. PreRenderImage gets its memory
 * from malloc_aligned and hands it to a QImage, which frees it through ReleaseImageBuffer when its
 * last copy goes. The font code is separate and shares no state with it.
 */
#include "views/nib/TImageCache.h"

#include "platform/windowing/Graphics.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uintptr_t kAlignment = 16;

}  // namespace

void* AUGUI::malloc_aligned(size_t size, void** outBlock)
{
    *outBlock = nullptr;
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr)
        return nullptr;
    auto* start = static_cast<uint8_t*>(block);
    if (reinterpret_cast<uintptr_t>(block) % kAlignment != 0) {
        // Makes room for moving the start up by at most 15 bytes. realloc may return a block at
        // another address, so the shift is worked out anew: an address 8 past a boundary moves up
        // 8, an aligned one 0.
        void* larger = std::realloc(block, size + kAlignment - 1);
        if (larger == nullptr) {
            // A failed realloc leaves the old block allocated.
            std::free(block);
            return nullptr;
        }
        block = larger;
        start = static_cast<uint8_t*>(block);
        start += (kAlignment - reinterpret_cast<uintptr_t>(start) % kAlignment) % kAlignment;
    }
    std::memset(start, 0, size);
    *outBlock = block;
    return start;
}

void TImageCache::ReleaseImageBuffer(void* block)
{
    std::free(block);
}

CGImageRef TImageCache::PreRenderImage(const QImage& image)
{
    if (image.isNull())
        return nullptr;
    const int width = image.width(), height = image.height();
    const size_t rowBytes = size_t(width) * 4;
    void* block = nullptr;
    auto* pixels = static_cast<uchar*>(AUGUI::malloc_aligned(rowBytes * size_t(height), &block));
    if (pixels == nullptr)
        return nullptr;
    QImage rendered(pixels, width, height, qsizetype(rowBytes), QImage::Format_RGBA8888_Premultiplied,
                    TImageCache::ReleaseImageBuffer, block);
    // A null QImage did not take the buffer over and will not call the cleanup, so the block is
    // freed here.
    if (rendered.isNull()) {
        std::free(block);
        return nullptr;
    }
    rendered.fill(Qt::transparent);
    {
        QPainter painter(&rendered);
        // The target rectangle is in the pixels of `rendered`; drawn at a point, a 200-pixel-wide
        // image with device pixel ratio 2 would cover 100 of them.
        painter.drawImage(QRect(0, 0, width, height), image);
    }
    return std::make_shared<const QImage>(std::move(rendered));
}

QFont AUGUI::SetFontFromFontStyleRec(QPainter* context, const ControlFontStyleRec& style,
                                     uint16_t themeFontID, int16_t themeTextColor)
{
    const bool themed = (style.flags & ControlFontStyleRec::kFontIsThemeFont) != 0;
    const uint16_t themeFont = themed ? uint16_t(style.font) : themeFontID;
    QFont font = CFDraw::FontFor(CFDrawContext(themeFont, kThemeStateActive));
    const bool addToTheme = (style.flags & ControlFontStyleRec::kAddToThemeFont) != 0;
    // A theme font takes the record's size and face only with kAddToThemeFont; otherwise its flags
    // count as 0. The colour further down tests the record's own flags, so it applies either way.
    const int16_t flags = themed ? (addToTheme ? style.flags : int16_t(0)) : style.flags;
    if ((flags & ControlFontStyleRec::kFont) != 0 && !themed)
        font.setFamily(GetFontName(style.font));
    if (!themed || addToTheme) {
        if ((flags & ControlFontStyleRec::kSize) != 0 && style.size > 0)
            font.setPointSize(style.size);
        if ((flags & ControlFontStyleRec::kFace) != 0) {
            // Face bits add up: 3 is bold and italic, and 0 with kFace set clears all three.
            font.setBold(style.style & 1);
            font.setItalic(style.style & 2);
            font.setUnderline(style.style & 4);
        }
    }
    if (context != nullptr) {
        context->setFont(font);
        if ((style.flags & ControlFontStyleRec::kForeColor) != 0)
            context->setPen(QColor::fromRgbF(style.foreColor.red / 65535.0, style.foreColor.green / 65535.0,
                                             style.foreColor.blue / 65535.0));
    }
    (void)themeTextColor;
    return font;
}
