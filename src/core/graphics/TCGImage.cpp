/*
 * Pairs a shared image with a scale, so that copies pass by count and not by pixels.
 */
#include "core/graphics/TCGImage.h"

TCGImage::TCGImage(QImage image)
    : fImage(image.isNull() ? nullptr : std::make_shared<const QImage>(std::move(image)))
{
}

TCGImage& TCGImage::operator=(const TCGImage& other)
{
    if (fImage == other.fImage)
        return *this;
    CGImageRef kept = other.fImage;  // counted before the old one goes
    fScale = other.fScale;
    fImage = std::move(kept);
    return *this;
}

uint32_t TCGImage::Width() const
{
    if (!fImage || fScale == 0)
        return 0;
    // A width of 101 at scale 2 gives 50.
    return uint32_t(double(fImage->width()) / fScale);
}

uint32_t TCGImage::Height() const
{
    return fImage ? uint32_t(fImage->height()) : 0;
}
