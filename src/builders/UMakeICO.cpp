/*
 * Writes a single-image icon into a byte vector: a 22-byte file header with its directory entry, a
 * 40-byte bitmap header, the colour rows and the mask rows. ICOFileSize adds up the same parts
 * from the same constants and MaskRowBytes, so a change to the layout has to be made in both.
 */
#include "builders/UMakeICO.h"

#include "platform/Errors.h"

namespace {

constexpr size_t kFileHeaderSize = 22;
constexpr size_t kBitmapHeaderSize = 40;

void Put16(std::vector<uint8_t>& out, uint32_t value)
{
    // Low byte first, as the format wants its numbers; Put32 builds on this order.
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// Mask rows are padded to whole 32-bit words.
size_t MaskRowBytes(unsigned width)
{
    // Rounds up to bytes, then to four of them: a width of 33 needs 5 bytes and takes 8.
    return ((width + 7) / 8 + 3) / 4 * 4;
}

}  // namespace

size_t UMakeICO::ICOFileSize(unsigned width, unsigned height)
{
    // For 64 x 64: 22 + 40 + 16384 + 64 * 8 = 16958 bytes.
    return kFileHeaderSize + kBitmapHeaderSize + size_t{width} * height * 4 + height * MaskRowBytes(width);
}

int32_t UMakeICO::ConvertRawDataOfWidthAndHeightToICO(std::span<const uint8_t> pixels, unsigned width,
                                                      unsigned height, std::vector<uint8_t>& out)
{
    // Checked before anything is appended, so a refused call leaves `out` as it was.
    if (width == 0 || height == 0 || width > 255 || height > 255 ||
        pixels.size() != size_t{width} * height * 4)
        return kErrParam;
    const size_t rowBytes = MaskRowBytes(width);
    const auto imageBytes = static_cast<uint32_t>(kBitmapHeaderSize + pixels.size() + height * rowBytes);
    out.reserve(out.size() + ICOFileSize(width, height));

    Put16(out, 0);  // reserved
    Put16(out, 1);  // an icon, not a cursor
    Put16(out, 1);  // one image
    out.push_back(static_cast<uint8_t>(width));
    out.push_back(static_cast<uint8_t>(height));
    out.push_back(0);  // no palette
    out.push_back(0);
    Put16(out, 1);   // planes
    Put16(out, 32);  // bits per pixel
    // Counts the bitmap header, colours and mask but not the 22 bytes before them. The offset that
    // follows is measured from the start of the icon.
    Put32(out, imageBytes);
    Put32(out, kFileHeaderSize);

    Put32(out, kBitmapHeaderSize);
    Put32(out, width);
    Put32(out, height * 2);  // the colour rows and the mask rows
    Put16(out, 1);
    Put16(out, 32);
    for (int field = 0; field < 6; ++field)  // compression, image size, resolutions, colour counts
        Put32(out, 0);

    for (size_t at = 0; at < pixels.size(); at += 4) {
        // Red and blue change places, as the bitmap stores blue, green, red, alpha. The row order
        // stays as given.
        out.push_back(pixels[at + 2]);
        out.push_back(pixels[at + 1]);
        out.push_back(pixels[at]);
        out.push_back(pixels[at + 3]);
    }
    for (unsigned row = 0; row < height; ++row) {
        const size_t rowStart = out.size();
        // New bytes start as zero, so opaque pixels and the padding need no further work.
        out.resize(rowStart + rowBytes, 0);
        for (unsigned column = 0; column < width; ++column) {
            const uint8_t alpha = pixels[(size_t{row} * width + column) * 4 + 3];
            // The leftmost pixel has the highest bit: column 10 sets 0x20 in byte 1. An alpha of
            // 127 is masked, 128 is not.
            if (alpha < 128)
                out[rowStart + column / 8] |= static_cast<uint8_t>(0x80 >> (column % 8));
        }
    }
    return 0;
}
