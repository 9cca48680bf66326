/*
 * Plots icons into fresh bitmaps, cuts rectangles out of images and turns an image's dark pixels
 * into a region. The icon path runs through a bitmap builder that answers null on failure and a
 * wrapper that turns that null into an empty image. Nothing is kept between calls.
 */
#include "views/images/UCGImage.h"

#include <QIcon>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

uint32_t Side(float length)
{
    // The test is false for NaN too, so that also gives 0; 15.9 gives 15.
    return length > 0 ? uint32_t(length) : 0;
}

QIcon::Mode ModeOf(int16_t transform)
{
    // Selected wins when both bits are set: 0x4001 gives QIcon::Selected.
    if ((transform & kTransformSelected) != 0)
        return QIcon::Selected;
    return (transform & kTransformDisabled) != 0 ? QIcon::Disabled : QIcon::Normal;
}

Qt::Alignment AlignmentOf(int16_t alignment)
{
    // Every value other than 0 centres the icon, not just kAlignAbsoluteCenter.
    return alignment == kAlignNone ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignCenter;
}

// A colour nearer black than white, by its channels as they are stored (alpha ignored).
bool IsDark(QRgb pixel)
{
    // The weights add up to 1000, so the sum is compared with 128 * 1000 and needs no division:
    // grey 127 is dark, grey 128 is not.
    return qRed(pixel) * 299 + qGreen(pixel) * 587 + qBlue(pixel) * 114 < 128 * 1000;
}

}  // namespace

std::unique_ptr<QImage> UCGImage::NewBufferWithIcon(const TIconRef& icon, const TRect& rect,
                                                    int16_t alignment, int16_t transform,
                                                    QImage::Format format)
{
    const uint32_t width = Side(rect.Width());
    const uint32_t height = Side(rect.Height());
    if (width == 0 || height == 0 || icon.IsNull())
        return nullptr;
    auto buffer = std::make_unique<QImage>(int(width), int(height), format);
    if (buffer->isNull())
        return nullptr;
    // A new QImage has uninitialised pixels, which would show wherever the icon does not paint.
    buffer->fill(Qt::transparent);
    QPainter painter(buffer.get());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    icon.Icon().paint(&painter, QRect(0, 0, int(width), int(height)), AlignmentOf(alignment),
                      ModeOf(transform));
    return buffer;
}

TCGImage UCGImage::CreateWithIcon(const TIconRef& icon, const TRect& rect, int16_t alignment,
                                  int16_t transform)
{
    std::unique_ptr<QImage> buffer = NewBufferWithIcon(icon, rect, alignment, transform);
    if (!buffer)
        return TCGImage();
    return TCGImage(std::move(*buffer));
}

TCGImage UCGImage::CreateWithImageInRect(const TCGImage& image, const TRect& rect)
{
    const QImage* source = image.Get();
    if (source == nullptr || source->isNull())
        return TCGImage();
    // The crop is held to the source: a rectangle reaching past an edge gives only what lies inside.
    const QRect wanted(int(std::trunc(rect.MinX())), int(std::trunc(rect.MinY())), int(Side(rect.Width())),
                       int(Side(rect.Height())));
    // For a 100 by 50 image, a 30 by 30 rectangle at (90, 40) leaves 10 by 10 at (90, 40).
    const QRect part = wanted.intersected(QRect(QPoint(0, 0), source->size()));
    if (part.isEmpty())
        return TCGImage();
    auto pixels =
        std::make_shared<const QImage>(source->convertToFormat(QImage::Format_RGBA8888_Premultiplied));
    // The factor 4 relies on the conversion above, which fixes four bytes a pixel. With 400 bytes
    // a row, a part at (10, 2) starts at byte 840.
    const uchar* first = pixels->constBits() + qsizetype(part.y()) * pixels->bytesPerLine() + part.x() * 4;
    // The crop reads the source's rows in place and keeps them alive while it lives.
    auto* keep = new CGImageRef(pixels);
    // Rows step by the source's stride, not the crop's width. Qt calls the cleanup function once
    // the last copy sharing this buffer is gone, and that releases the hold on the source.
    QImage crop(
        first, part.width(), part.height(), pixels->bytesPerLine(), pixels->format(),
        [](void* info) { delete static_cast<CGImageRef*>(info); }, keep);
    // Cut from a dense image, the crop is as dense.
    crop.setDevicePixelRatio(source->devicePixelRatio());
    return TCGImage(std::make_shared<const QImage>(std::move(crop)), image.Scale());
}

void UCGImage::LoadRegionFromCGImage(const TCGImage& image, QRegion& region)
{
    const int width = int(image.Width());
    const int height = int(image.Height());
    region = QRegion();
    if (width == 0 || height == 0 || image.Get() == nullptr)
        return;
    // Drawn at its size in points over a cleared ground, so that transparent pixels are black.
    QImage world(width, height, QImage::Format_ARGB32_Premultiplied);
    world.fill(Qt::transparent);
    {
        QPainter painter(&world);
        painter.drawImage(QRectF(0, 0, width, height), *image.Get());
    }
    std::vector<QRect> runs;
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(world.constScanLine(y));
        // The loop header has no step, since both branches advance x. Dark pixels at 0, 1, 2 and 5
        // give one run of three and one of one.
        for (int x = 0; x < width;) {
            if (!IsDark(row[x])) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < width && IsDark(row[x]))
                ++x;
            runs.emplace_back(start, y, x - start, 1);
        }
    }
    // setRects needs rectangles sorted by row and then by x, neither overlapping nor touching
    // sideways; the scan order and the maximal runs provide that.
    region.setRects(runs.data(), int(runs.size()));
}
