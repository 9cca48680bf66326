#pragma once

#include "core/graphics/TCGImage.h"
#include "framework/controls/TIconRef.h"
#include "views/graphics/Geometry.h"

#include <QImage>
#include <QRegion>

#include <memory>

// How an icon sits in the rectangle it is plotted into, and how it is changed.
constexpr int16_t kAlignNone = 0;
constexpr int16_t kAlignAbsoluteCenter = 5;
constexpr int16_t kTransformNone = 0;
constexpr int16_t kTransformDisabled = 1;
constexpr int16_t kTransformSelected = 0x4000;

// Icons and images into one another, and the shape of an image as a region.
class UCGImage {
public:
    // The icon plotted into a new transparent bitmap of the rectangle's size (each side truncated
    // toward zero; a negative one counts as 0), rows from the top. Null for a null icon, when a side is
    // 0, or when the pixels cannot be had.
    static std::unique_ptr<QImage>
    NewBufferWithIcon(const TIconRef& icon, const TRect& rect, int16_t alignment, int16_t transform,
                      QImage::Format format = QImage::Format_RGBA8888_Premultiplied);
    // The icon rendered at the rectangle's size; empty when it cannot be made.
    static TCGImage CreateWithIcon(const TIconRef& icon, const TRect& rect,
                                   int16_t alignment = kAlignAbsoluteCenter,
                                   int16_t transform = kTransformNone);
    // The part of the image inside the rectangle, in the image's pixels from its top-left corner. The
    // rectangle is first clipped to the image; the crop shares the source's pixels. Empty when nothing
    // of the rectangle lies on the image.
    static TCGImage CreateWithImageInRect(const TCGImage& image, const TRect& rect);
    // The image's shape at its size in points: its dark pixels and its transparent ones (a colour
    // nearer black than white, taken without its alpha, over a transparent ground).
    static void LoadRegionFromCGImage(const TCGImage& image, QRegion& region);
};
