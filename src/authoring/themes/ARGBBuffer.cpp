/*
 * Allocates zero-filled pixel memory and converts it to and from Qt pictures, one row at a time.
 * The vector holds the pixels and the spare bytes together, while the width and the pixel size
 * decide where a pixel lies. A changed pixel size therefore moves the address that Pixel gives for
 * everything after the first pixel.
 */
#include "authoring/themes/ARGBBuffer.h"

#include "core/LException.h"
#include "platform/Errors.h"

ARGBBuffer::ARGBBuffer(int32_t width, int32_t height, int32_t pixelSize)
    : fWidth(width), fHeight(height), fPixelSize(pixelSize)
{
    if (width < 0 || height < 0 || pixelSize < 1)
        LException::Throw(kErrParam);
    try {
        fBytes.assign(size_t(int64_t(width) * height) * size_t(pixelSize) + kSpareBytes, 0);
    } catch (const std::bad_alloc&) {
        LException::Throw(kErrNilPointer);
    } catch (const std::length_error&) {
        LException::Throw(kErrNilPointer);
    }
}

void ARGBBuffer::Fill(uint32_t argb)
{
    for (int64_t i = 0; i < PixelCount(); ++i) {
        uint8_t* p = fBytes.data() + i * 4;
        p[0] = uint8_t(argb >> 24);
        p[1] = uint8_t(argb >> 16);
        p[2] = uint8_t(argb >> 8);
        p[3] = uint8_t(argb);
    }
}

void ARGBBuffer::NarrowPixels(int32_t pixelSize)
{
    // Only the stride shrinks. The bytes and the allocation stay as they are, so the caller must
    // have packed the pixels already. Zero, or a size that is not smaller, changes nothing.
    if (pixelSize > 0 && pixelSize < fPixelSize)
        fPixelSize = pixelSize;
}

QImage ARGBBuffer::ToImage() const
{
    if (fBytes.empty() || fPixelSize != 4 || fWidth == 0 || fHeight == 0)
        return QImage();
    QImage image(fWidth, fHeight, QImage::Format_ARGB32);
    if (image.isNull())
        LException::Throw(kErrNilPointer);
    for (int32_t y = 0; y < fHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const uint8_t* p = Pixel(0, y);
        // QRgb is a native-endian word, so the channels go through qRgba instead of a plain byte
        // copy.
        for (int32_t x = 0; x < fWidth; ++x, p += 4)
            row[x] = qRgba(p[1], p[2], p[3], p[0]);
    }
    return image;
}

ARGBBuffer ARGBBuffer::FromImage(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    ARGBBuffer buffer(argb.width(), argb.height());
    for (int32_t y = 0; y < buffer.fHeight; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        uint8_t* p = buffer.Pixel(0, y);
        for (int32_t x = 0; x < buffer.fWidth; ++x, p += 4) {
            p[0] = uint8_t(qAlpha(row[x]));
            p[1] = uint8_t(qRed(row[x]));
            p[2] = uint8_t(qGreen(row[x]));
            p[3] = uint8_t(qBlue(row[x]));
        }
    }
    return buffer;
}
