/*
 * Unpacks stored channels into interleaved 8-bit samples and turns them from the document's colour
 * mode into ARGB. UnpackChannels is the centre: it checks the sizes, undoes the compression and
 * places each channel at its byte of the pixel, for whole pictures and for single channels alike.
 * ConvertPixels then picks the converter for fColorMode and works in the same buffer. GetImageData
 * joins the two steps for the merged picture, and GetPreview falls back on that when no stored
 * thumbnail can be used.
 */
#include "authoring/themes/CPSFile.h"

#include "authoring/themes/PSFormat.h"
#include "core/LException.h"
#include "platform/ByteStream.h"
#include "platform/ColorMatching.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using namespace psformat;

namespace {

// Reads a big-endian float in which 0 to 1 spans black to full, rounds it and clamps what lies
// outside: 0.5 gives 128.
uint8_t FloatSample(const uint8_t* bytes)
{
    const uint32_t bits =
        uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    const double scaled = double(value) * 255 + 0.5;
    if (!(scaled > 0))  // NaN too
        return 0;
    return scaled >= 255 ? 255 : uint8_t(scaled);
}

int64_t RowBytes(int32_t width, int32_t depth)
{
    // Rounds up to whole bytes, which matters for 1-bit rows: 10 pixels take 17 / 8 = 2 bytes.
    return (int64_t(width) * depth + 7) / 8;
}

// Samples of one raw row into `dst`, `step` bytes apart.
void UnpackRawRow(const uint8_t* row, uint8_t* dst, int32_t width, int32_t step, int32_t depth)
{
    for (int32_t x = 0; x < width; ++x, dst += step) {
        switch (depth) {
        // The leftmost pixel is the highest bit, and a set bit means black.
        case 1: *dst = (row[x >> 3] & (0x80 >> (x & 7))) ? 0 : 255; break;
        case 8: *dst = row[x]; break;
        // Samples are stored high byte first, so taking the first byte scales 16 bits down to 8:
        // 0x80FF becomes 0x80.
        case 16: *dst = row[size_t(x) * 2]; break;
        default: *dst = FloatSample(row + size_t(x) * 4); break;
        }
    }
}

// Undoes the prediction of zip-compressed rows.
void UndoPrediction(uint8_t* data, int64_t rows, int32_t width, int32_t depth)
{
    const int64_t rowBytes = RowBytes(width, depth);
    // Only 32-bit rows are regrouped and need a second buffer.
    std::vector<uint8_t> shuffled(depth == 32 ? size_t(rowBytes) : 0);
    for (int64_t r = 0; r < rows; ++r) {
        uint8_t* row = data + r * rowBytes;
        if (depth == 8) {
            // Each byte is stored as the difference from its left neighbour, wrapping at 256: 250
            // followed by 10 means 250, 4. Every row starts afresh with a full value.
            for (int64_t i = 1; i < rowBytes; ++i)
                row[i] = uint8_t(row[i] + row[i - 1]);
        } else if (depth == 16) {
            // Differences are between whole 16-bit values, so the carry must cross the byte
            // border: 0x00FF followed by a difference of 1 is 0x0100. Adding byte by byte would
            // lose it.
            for (int32_t i = 1; i < width; ++i) {
                const uint16_t previous = uint16_t(row[2 * (i - 1)] << 8 | row[2 * (i - 1) + 1]);
                const uint16_t value = uint16_t((row[2 * i] << 8 | row[2 * i + 1]) + previous);
                row[2 * i] = uint8_t(value >> 8);
                row[2 * i + 1] = uint8_t(value);
            }
        } else if (depth == 32) {
            // The differences run through the row in its stored order, so they must be undone
            // before the bytes are regrouped into floats.
            for (int64_t i = 1; i < rowBytes; ++i)
                row[i] = uint8_t(row[i] + row[i - 1]);
            // The row holds all first bytes, then all second bytes, and so on.
            for (int32_t x = 0; x < width; ++x)
                for (int b = 0; b < 4; ++b)
                    shuffled[size_t(x) * 4 + size_t(b)] = row[size_t(b) * size_t(width) + size_t(x)];
            std::memcpy(row, shuffled.data(), size_t(rowBytes));
        }
    }
}

}  // namespace

// Gives the fewest bytes that could hold the channels, including the two of the compression code.
// Comparing it with the real length exposes impossible dimensions before a buffer is allocated for
// them.
int64_t CPSFile::MinimumChannelBytes(uint16_t compression, int32_t width, int32_t height, int32_t channels,
                                     int32_t depth, int32_t version)
{
    // Computed in 64 bits, because height times channels times row size can exceed 32.
    const int64_t rows = int64_t(height) * channels;
    const int64_t rowBytes = RowBytes(width, depth);
    switch (compression) {
    case kCompressionRaw: return 2 + rows * rowBytes;
    // Every 128 bytes of a row take at least a header and a byte.
    case kCompressionPackBits: return 2 + rows * (version == 2 ? 4 : 2) + rows * ((rowBytes + 127) / 128) * 2;
    // Deflate packs at most 1,032 bytes into one.
    case kCompressionZip:
    // Dividing by 1040 rather than 1032 leaves a little slack, so that a valid stream is not
    // refused. A million and forty thousand raw bytes need at least 1002.
    case kCompressionZipPredicted: return 2 + rows * rowBytes / 1040;
    // No data can back a compression that cannot be decoded: the document is refused before its size
    // is taken for memory.
    default: return std::numeric_limits<int64_t>::max();
    }
}

// Returns how many source bytes were used. It stops when `count` samples are written or the source
// runs out, and then the rest of the row keeps its former contents.
size_t CPSFile::FastUnpackBitsInterleaved(std::span<const uint8_t> src, uint8_t* dst, int32_t count,
                                          int32_t step, int32_t depth)
{
    if (depth != 1 && depth != 8 && depth != 16 && depth != 32)
        return 0;
    size_t at = 0;
    int32_t written = 0;
    // Kept outside `put`, because the bytes of one sample may be split between two runs.
    uint32_t byteIndex = 0;  // bytes of the current sample seen, for 16 and 32 bits
    uint8_t sample[4] = {};
    auto put = [&](uint8_t byte) {
        switch (depth) {
        case 1:
            // The bits after the last pixel are padding: a row of 10 pixels uses two bits of its
            // second byte.
            for (int bit = 0; bit < 8 && written < count; ++bit, ++written, dst += step)
                *dst = (byte & (0x80 >> bit)) ? 0 : 255;
            break;
        case 8:
            *dst = byte;
            dst += step;
            ++written;
            break;
        case 16:
            if (byteIndex++ % 2 == 0) {
                *dst = byte;
                dst += step;
                ++written;
            }
            break;
        default:
            sample[byteIndex++ % 4] = byte;
            if (byteIndex % 4 == 0) {
                *dst = FloatSample(sample);
                dst += step;
                ++written;
            }
            break;
        }
    };
    // A 16-bit sample is counted when its first byte arrives; its second byte must still be consumed.
    auto done = [&] { return written >= count && (depth != 16 || byteIndex % 2 == 0); };
    while (!done() && at < src.size()) {
        // A header of 0 to 127 is followed by that many bytes plus one to copy. From -1 to -127
        // the next byte is repeated 1 - header times, so -3 gives four copies; -128 does nothing.
        const int8_t header = int8_t(src[at++]);
        if (header >= 0) {
            for (int32_t n = header + 1; n > 0 && at < src.size() && !done(); --n)
                put(src[at++]);
        } else if (header != -128) {
            if (at >= src.size())
                break;
            const uint8_t byte = src[at++];
            for (int32_t n = 1 - header; n > 0 && !done(); --n)
                put(byte);
        }
    }
    return at;
}

// The source begins with a two-byte compression code, followed by the channels one after the
// other. Returns false for data that cannot fill the size; an empty size is a success that writes
// nothing.
bool CPSFile::UnpackChannels(std::span<const uint8_t> src, std::span<uint8_t> dst, int32_t width,
                             int32_t height, int32_t sourceChannels, int32_t channelsToUnpack, int32_t stride,
                             bool alphaFirst, int32_t depth, int32_t version)
{
    if (depth != 1 && depth != 8 && depth != 16 && depth != 32)
        return false;
    if (src.size() < 2 || width < 0 || height < 0 || sourceChannels < 1 || stride < 1)
        return false;
    const uint16_t compression = uint16_t(src[0] << 8 | src[1]);
    if (compression > kCompressionZipPredicted)
        return false;
    // A channel beyond the stride would spill into the next pixel, and one beyond the source does
    // not exist.
    const int32_t channels = std::min({channelsToUnpack, stride, sourceChannels});
    const int64_t pixels = int64_t(width) * height;
    if (channels < 1 || pixels == 0)
        return true;
    // Asks for a full stride even for the last pixel, so a caller that starts inside the first
    // pixel needs spare room at the end.
    if (pixels * stride > int64_t(dst.size()))
        return false;
    if (MinimumChannelBytes(compression, width, height, sourceChannels, depth, version) > int64_t(src.size()))
        return false;
    auto target = [&](int32_t k) -> uint8_t* {
        // With alphaFirst the last unpacked channel goes to byte 0 and the others move up by one:
        // of four channels, 0, 1, 2 and 3 land in bytes 1, 2, 3 and 0.
        const int32_t byte = alphaFirst ? (k == channels - 1 ? 0 : k + 1) : k;
        return dst.data() + byte;
    };
    const int64_t rowBytes = RowBytes(width, depth);
    const int64_t planeBytes = rowBytes * height;
    // Counts all source channels, not just the wanted ones, as a zip stream holds them together.
    const int64_t total = planeBytes * sourceChannels;
    std::span<const uint8_t> data = src.subspan(2);
    std::vector<uint8_t> inflated;
    if (compression == kCompressionZip || compression == kCompressionZipPredicted) {
        try {
            // Filled with zeros, so whatever a short stream does not deliver reads as 0.
            inflated.assign(size_t(total) + 4096, 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        uLongf length = uLongf(total);
        const int result = uncompress(inflated.data(), &length, data.data(), uLong(data.size()));
        // Z_BUF_ERROR is let through: a stream with more data than the size needs still fills the
        // buffer, and that part is used.
        if (result != Z_OK && result != Z_BUF_ERROR)
            return false;
        if (compression == kCompressionZipPredicted)
            UndoPrediction(inflated.data(), int64_t(height) * sourceChannels, width, depth);
        data = std::span<const uint8_t>(inflated).first(size_t(total));
    }
    if (compression == kCompressionPackBits) {
        const size_t countSize = version == 2 ? 4 : 2;
        const size_t rows = size_t(height) * size_t(sourceChannels);
        if (rows * countSize > data.size())
            return false;
        std::vector<uint64_t> starts(rows + 1);
        // The table of packed row lengths for every channel comes first, so the first row starts
        // right behind it. Version 2 documents use four bytes per length, others two.
        uint64_t at = rows * countSize;
        for (size_t r = 0; r < rows; ++r) {
            starts[r] = at;
            const uint8_t* c = data.data() + r * countSize;
            at += countSize == 4 ? (uint32_t(c[0]) << 24 | uint32_t(c[1]) << 16 | uint32_t(c[2]) << 8 | c[3])
                                 : uint32_t(c[0] << 8 | c[1]);
        }
        starts[rows] = at;
        // The starts never decrease, so this one test on the end keeps every row's range inside
        // the data.
        if (at > data.size())
            return false;
        for (int32_t k = 0; k < channels; ++k) {
            uint8_t* out = target(k);
            for (int32_t y = 0; y < height; ++y) {
                // Rows are numbered through all channels: with a height of 100, row 5 of channel 2
                // is number 205.
                const size_t r = size_t(k) * size_t(height) + size_t(y);
                // Each row is decoded from its own start, so a row that ends early does not shift
                // the ones after it.
                FastUnpackBitsInterleaved(data.subspan(starts[r], starts[r + 1] - starts[r]),
                                          out + size_t(y) * size_t(width) * size_t(stride), width, stride,
                                          depth);
            }
        }
        return true;
    }
    if (int64_t(data.size()) < int64_t(channels) * planeBytes)
        return false;
    // Raw and inflated data have the same layout, whole channels in sequence, and share this loop.
    for (int32_t k = 0; k < channels; ++k) {
        uint8_t* out = target(k);
        for (int32_t y = 0; y < height; ++y)
            UnpackRawRow(data.data() + k * planeBytes + y * rowBytes,
                         out + size_t(y) * size_t(width) * size_t(stride), width, stride, depth);
    }
    return true;
}

int32_t CPSFile::GrayScaleToARGB(uint8_t* pixels, int64_t count)
{
    // The gray sample was unpacked into byte 1; byte 0 is alpha and stays.
    for (int64_t i = 0; i < count; ++i, pixels += 4)
        pixels[2] = pixels[3] = pixels[1];
    return 0;
}

int32_t CPSFile::IndexedToARGB(uint8_t* pixels, int64_t count, std::span<const uint8_t, 768> table)
{
    for (int64_t i = 0; i < count; ++i, pixels += 4) {
        // Read out first because the next line overwrites it. The table holds 256 reds, then 256
        // greens, then 256 blues, not triplets.
        const uint8_t index = pixels[1];
        pixels[1] = table[index];
        pixels[2] = table[256 + index];
        pixels[3] = table[512 + index];
    }
    return 0;
}

int32_t CPSFile::MultiChannelToARGB(uint8_t* pixels, int64_t count)
{
    // Turns the first three channels from ink amounts into light, so no ink at 0 becomes 255.
    for (int64_t i = 0; i < count; ++i, pixels += 4)
        for (int c = 1; c < 4; ++c)
            pixels[c] = uint8_t(255 - pixels[c]);
    return 0;
}

namespace {

// Matches 16-bit colours made from the pixels and writes ARGB back from the start of the buffer.
int32_t MatchToARGB(uint8_t* pixels, int64_t count, platform::ColorSource source)
{
    // CMYK pixels come in as five bytes and Lab as four, alpha first in both; either way four
    // bytes per pixel go out.
    const int32_t inWidth = source == platform::ColorSource::kCMYK ? 4 : 3;
    const int32_t pixelSize = inWidth + 1;
    std::vector<uint16_t> in, out;
    try {
        in.resize(size_t(count) * size_t(inWidth));
        out.resize(size_t(count) * 3);
    } catch (const std::bad_alloc&) {
        return kErrParam;
    }
    for (int64_t i = 0; i < count; ++i)
        for (int32_t c = 0; c < inWidth; ++c) {
            const uint8_t v = pixels[i * pixelSize + 1 + c];
            // 257 * 255 is 65535, so bytes spread over the full 16-bit range. Stored CMYK runs the
            // other way round, with 255 for no ink, and is flipped here.
            in[size_t(i) * size_t(inWidth) + size_t(c)] =
                source == platform::ColorSource::kCMYK ? uint16_t(65535 - 257 * v) : uint16_t(257 * v);
        }
    // Nothing has been written to the pixels yet, so a failure leaves them as they were.
    if (const int32_t result = platform::MatchColorsToRGB(source, in, out, size_t(count)); result != 0)
        return kErrParam;
    for (int64_t i = 0; i < count; ++i) {
        // The alpha is saved before the write. Output pixel i starts at i * 4 and its input at i *
        // 5 or i * 4, so writing forwards never reaches an alpha that is still to be read.
        const uint8_t alpha = pixels[i * pixelSize];
        uint8_t* p = pixels + i * 4;
        p[0] = alpha;
        for (int c = 0; c < 3; ++c)
            p[1 + c] = uint8_t(out[size_t(i) * 3 + size_t(c)] >> 8);
    }
    return 0;
}

}  // namespace

// On success the four-byte pixels stand packed at the front of the buffer, and the caller has to
// narrow it, as ConvertPixels does.
int32_t CPSFile::ACMYKToARGB(uint8_t* pixels, int64_t count)
{
    return MatchToARGB(pixels, count, platform::ColorSource::kCMYK);
}

int32_t CPSFile::LabToARGB(uint8_t* pixels, int64_t count)
{
    return MatchToARGB(pixels, count, platform::ColorSource::kLab);
}

void CPSFile::ConvertPixels(ARGBBuffer& pixels) const
{
    const int64_t count = pixels.PixelCount();
    switch (fColorMode) {
    case kModeBitmap:
    case kModeGrayscale:
    case kModeDuotone: GrayScaleToARGB(pixels.Data(), count); break;
    case kModeIndexed: {
        // Starts as zeros, so a colour table shorter than 768 bytes leaves its missing entries at
        // 0.
        std::array<uint8_t, 768> table{};
        const size_t n = std::min<size_t>(table.size(), fColorModeData.length);
        std::memcpy(table.data(), fBytes.data() + fColorModeData.offset, n);
        IndexedToARGB(pixels.Data(), count, table);
        break;
    }
    case kModeCMYK:
        // Without the profiles the inks stay as they are, which leaves four of the five bytes readable.
        if (ACMYKToARGB(pixels.Data(), count) == 0)
            pixels.NarrowPixels(4);
        break;
    case kModeMultichannel: MultiChannelToARGB(pixels.Data(), count); break;
    case kModeLab: LabToARGB(pixels.Data(), count); break;
    // RGB pixels are already in their final form.
    default: break;
    }
}

// Without `convert` the samples stay in the document's own colour mode, and CMYK pixels keep five
// bytes.
ARGBBuffer CPSFile::GetImageData(bool convert) const
{
    const bool cmyk = fColorMode == kModeCMYK;
    const int32_t pixelSize = cmyk ? 5 : 4;
    const int32_t colorChannels = cmyk ? 4 : 3;
    ARGBBuffer pixels(fWidth, fHeight, pixelSize);
    const std::span<uint8_t> dst(pixels.Data(), pixels.Size() + ARGBBuffer::kSpareBytes);
    const std::span<const uint8_t> data = SectionBytes(fMergedImage);
    bool alphaFirst = false;
    int32_t unpack = 0;
    std::span<uint8_t> into = dst;
    // The alpha is used only if the file has a channel for every byte of the pixel: four, or five
    // for CMYK.
    if (fMergedAlpha && fChannels >= pixelSize) {
        alphaFirst = true;
        unpack = pixelSize;
    } else {
        // Without alpha the picture is opaque, and the colours are unpacked from byte 1 on so that
        // they leave this byte alone.
        for (int64_t i = 0; i < pixels.PixelCount(); ++i)
            pixels.Data()[i * pixelSize] = 255;
        // A grayscale picture with one channel fills just byte 1 here; the conversion spreads it
        // to the others.
        unpack = std::min<int32_t>(colorChannels, fChannels);
        into = dst.subspan(1);
    }
    if (data.size() > 2 && !UnpackChannels(data, into, fWidth, fHeight, fChannels, unpack, pixelSize,
                                           alphaFirst, fDepth, fVersion))
        Damaged("its merged picture's pixels do not fill its size");
    if (convert)
        ConvertPixels(pixels);
    return pixels;
}

QImage CPSFile::GetImageAsGWorld() const
{
    ARGBBuffer pixels = GetImageData(true);
    // Pixels are still five bytes wide when the CMYK conversion failed, and those cannot become an
    // image.
    if (pixels.PixelSize() != 4)
        LException::Throw(kErrNilPointer);
    return pixels.ToImage();
}

QImage CPSFile::GetMacPreview(const TFSSpec&)
{
    return QImage();
}

// Tries the cheapest source first and decodes the full merged picture only when the others yield
// nothing. A null image means there is no preview.
QImage CPSFile::GetPreview() const
{
    if (QImage mac = GetMacPreview(fDocument); !mac.isNull())
        return mac;
    constexpr uint32_t kThumbnailHeader = 28;
    // Covers the 28 header bytes and the two marker bytes read behind them.
    if (fThumbnail.length >= 32) {
        const uint8_t* t = fBytes.data() + fThumbnail.offset;
        platform::BigEndianReader head(std::span(t, kThumbnailHeader));
        const uint32_t format = head.U32();
        const uint32_t width = head.U32();
        const uint32_t height = head.U32();
        head.Seek(20);
        const uint32_t compressed = head.U32();
        // Requires more than 15 pixels each way and the two bytes that open every JPEG. The sum is
        // taken in 64 bits, so a huge compressed size cannot wrap round and pass.
        if (format == 1 && width > 15 && height > 15 &&
            uint64_t(compressed) + kThumbnailHeader <= fThumbnail.length && t[kThumbnailHeader] == 0xFF &&
            t[kThumbnailHeader + 1] == 0xD8) {
            QImage jpeg;
            // A thumbnail that fails to load is no error; the merged picture below takes its
            // place.
            if (jpeg.loadFromData(t + kThumbnailHeader, int(compressed), "JPG"))
                return jpeg;
        }
    }
    try {
        const QImage merged = GetImageAsGWorld();
        // Always 256 by 192, so a picture of other proportions is stretched, and RGB32 drops its
        // alpha.
        return merged.scaled(256, 192, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGB32);
    } catch (const LException&) {
        return QImage();
    }
}
