#pragma once

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <vector>

// The pixels that the layered-image reader hands out: bytes in memory order alpha, red, green, blue,
// alpha not premultiplied, rows top to bottom without padding. A CMYK document's pixels are decoded
// five bytes wide (alpha and four inks) before they are converted, so the pixel size is part of the
// buffer. Every buffer carries 256 spare zero bytes past its pixels, which lets a decoder run a few
// bytes over the end of a row without touching other memory.
class ARGBBuffer {
public:
    static constexpr size_t kSpareBytes = 256;

    ARGBBuffer() = default;
    // Zero-filled; 'nilP' when the memory cannot be had, -50 for a negative size.
    ARGBBuffer(int32_t width, int32_t height, int32_t pixelSize = 4);

    bool IsEmpty() const { return fBytes.empty(); }
    int32_t Width() const { return fWidth; }
    int32_t Height() const { return fHeight; }
    int32_t PixelSize() const { return fPixelSize; }
    int64_t PixelCount() const { return int64_t(fWidth) * fHeight; }
    // The pixel bytes, without the spare bytes.
    size_t Size() const { return size_t(PixelCount()) * size_t(fPixelSize); }
    uint8_t* Data() { return fBytes.data(); }
    const uint8_t* Data() const { return fBytes.data(); }
    uint8_t* Pixel(int32_t x, int32_t y) { return fBytes.data() + Offset(x, y); }
    const uint8_t* Pixel(int32_t x, int32_t y) const { return fBytes.data() + Offset(x, y); }

    // Every pixel set to the colour 0xAARRGGBB (four-byte pixels only).
    void Fill(uint32_t argb);
    // After a conversion that packed each pixel into fewer bytes at the start of the buffer.
    void NarrowPixels(int32_t pixelSize);
    // A picture of the pixels (four-byte pixels only); an empty buffer gives a null picture.
    QImage ToImage() const;
    // The pixels of a picture of any format, as ARGB.
    static ARGBBuffer FromImage(const QImage& image);

private:
    size_t Offset(int32_t x, int32_t y) const
    {
        return (size_t(y) * size_t(fWidth) + size_t(x)) * size_t(fPixelSize);
    }

    std::vector<uint8_t> fBytes;
    int32_t fWidth = 0;
    int32_t fHeight = 0;
    int32_t fPixelSize = 4;
};
