/*
 * Converts pictures among files, encoded bytes, movie frames, offscreen worlds (QImage) and shared
 * TCGImage values. A general file request goes through NaturalPicture, which chooses the artwork
 * cache, the bitmap decoder or Qt's readers by the name, and falls back to a frame from the
 * installed IMovieFrames. The worlds so made are scaled or converted and leave as images, previews
 * or encoded data. Failure is told as a null or empty result, a result code or an LException,
 * depending on the method, so a caller must know which it faces. Shared between threads are the
 * frame source, the file of the default sound picture under its lock, and two pictures made once.
 */
#include "core/graphics/UQTUtilsPictures.h"

#include "core/LException.h"
#include "core/types/UFSSpec.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/media/MovieProbe.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <numeric>
#include <optional>
#include <span>

namespace {

// Null until SetMovieFrames installs a source, and atomic because one thread may swap it while
// another asks for a frame. The source is not owned: nothing here deletes it.
std::atomic<IMovieFrames*> sMovieFrames{nullptr};

QString PathOf(const TFSSpec& file)
{
    return QString::fromStdString(file.GetPOSIXPath());
}

// A reader that tells the format by the file's first bytes.
void ByContent(QImageReader& reader)
{
    // The extension is not relied on: a PNG named .jpg is still read as a PNG.
    reader.setDecideFormatFromContent(true);
    reader.setAutoDetectImageFormat(true);
}

PicHandle EncodePicture(const QImage& image)
{
    if (image.isNull())
        return PicHandle();
    // Declared before the buffer, which writes into it through a pointer and so must go first.
    PicHandle picture;
    QBuffer buffer(&picture);
    buffer.open(QIODevice::WriteOnly);
    // PNG loses no pixels and keeps alpha, and its signature lets PictureToGWorld and PicToCGImage
    // decode the bytes without being told the format.
    if (!image.save(&buffer, "PNG"))
        return PicHandle();
    return picture;
}

QImage ReadStillPicture(const TFSSpec& file)
{
    // An animation gives a null image here, which sends FileToGWorld on to its movie path.
    if (!UQTUtilsPictures::IsStillPicture(file))
        return QImage();
    QImageReader reader(PathOf(file), QByteArray());
    ByContent(reader);
    // Applies the orientation stored in the file, so a photo of 400 x 300 marked as turned by a
    // quarter comes out as 300 x 400.
    reader.setAutoTransform(true);
    return reader.read();
}

QRect ToQRect(const Rect& rect)
{
    // Right and bottom lie just past the area, so the differences are its size: left 20, top 10,
    // right 70, bottom 40 give 50 x 30 at (20, 10).
    return QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

bool HasAnyAlpha(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        // Rows are read as 32-bit pixels, so the caller must pass an image in an ARGB format.
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(row[x]) != 0)
                return true;
    }
    return false;
}

QImage DrawnOver(const QImage& picture, QColor ground)
{
    // Over a transparent ground the picture's own alpha survives; over an opaque ground the result
    // is opaque.
    QImage world(picture.size(), QImage::Format_ARGB32_Premultiplied);
    world.fill(ground);
    QPainter painter(&world);
    painter.drawImage(0, 0, picture);
    return world;
}

// The unit of the movie times in this code: 1.5 seconds is 135000.
constexpr int64_t kTicksPerSecond = 90000;
constexpr uint32_t kCreatorPreview = 0x70727677;  // 'prvw'

// Windows bitmaps and artwork caches are read whole; these bound what is read before anything is.
constexpr int64_t kBmpSmallest = 55;
// 16 MiB and 4096 bytes more.
constexpr int64_t kBmpLargest = 16781312;
// Together with the 40-byte info header this makes 54, so the smallest accepted bitmap, 55 bytes,
// holds both headers and one byte beyond.
constexpr int64_t kFileHeaderBytes = 14;
constexpr int64_t kInfoHeaderBytes = 40;
// Also the length of the head that ValidateITunesCacheFile reads in one piece; a shorter file
// could not fill it.
constexpr int64_t kCacheSmallest = 4096;
constexpr int64_t kCacheLargest = 16777216;

// The count must match the list: spare elements would be null pointers handed to the name
// comparison.
constexpr std::array<const char*, 29> kGraphicsExtensions = {
    ".jpg", ".jpe", ".jpeg", ".png",  ".gif", ".tiff", ".tif",  ".bmp",   ".pdf", ".icns",
    ".ps",  ".eps", ".psd",  ".pict", ".pic", ".pct",  ".qtif", ".tga",   ".sgi", ".pntg",
    ".fpx", ".jp2", ".itc",  ".qt",   ".dat", ".pnt",  ".qti",  ".targa", ".ico"};
// The ending .dat stands in the graphics list too, so one file can answer yes to both questions.
constexpr std::array<const char*, 22> kMPEGExtensions = {
    ".mpg", ".mpg1", ".mpg2", ".mpeg", ".mpeg1", ".mpeg2", ".m1s", ".m1v", ".m1a", ".m2s", ".m2v",
    ".m2a", ".vob",  ".evo",  ".dat",  ".mmv",   ".mp1",   ".mp2", ".mp3", ".mpv", ".mpa", ".mov"};

TFSSpec sDefaultAudioImageSpec;
// Guards sDefaultAudioImageSpec, which is set and copied out under it.
std::mutex sDefaultAudioImageLock;

bool EndsWithAny(const TFSSpec& file, std::span<const char* const> endings)
{
    if (!file.IsValid())
        return false;
    // The endings carry their dot, so "photo.JPG" matches .jpg while a file called just "jpg" does
    // not.
    const QString name = QString::fromStdString(file.GetName().UTF8());
    for (const char* ending : endings)
        if (name.endsWith(QLatin1String(ending), Qt::CaseInsensitive))
            return true;
    return false;
}

bool NameEndsWith(const TFSSpec& file, const char* ending)
{
    return file.IsValid() &&
           QString::fromStdString(file.GetName().UTF8()).endsWith(QLatin1String(ending), Qt::CaseInsensitive);
}

uint32_t BE32(const uint8_t* at)
{
    // Nothing checks the bounds here or in the two loaders below; the caller must know that the
    // bytes are there.
    return platform::detail::LoadUnsigned<platform::ByteOrder::kBigEndian, uint32_t>(at);
}

uint32_t LE32(const uint8_t* at)
{
    return platform::detail::LoadUnsigned<platform::ByteOrder::kLittleEndian, uint32_t>(at);
}

uint16_t LE16(const uint8_t* at)
{
    return platform::detail::LoadUnsigned<platform::ByteOrder::kLittleEndian, uint16_t>(at);
}

// The bytes of a file no larger than `largest`; false for a missing, larger or unreadable one.
bool ReadBoundedFile(const TFSSpec& file, int64_t largest, std::vector<uint8_t>& bytes)
{
    platform::ItemInfo item;
    if (!file.IsValid() || platform::GetItemInfo(file.GetPOSIXPath(), item) != kNoErr ||
        item.kind != platform::ItemKind::kFile || item.size > largest)
        return false;
    // The size is tested again after the read because the file may have grown since it was asked
    // for. The first test keeps a huge file from being loaded at all.
    return platform::ReadFile(file.GetPOSIXPath(), bytes) == kNoErr && int64_t(bytes.size()) <= largest;
}

QImage NewWorld(int32_t width, int32_t height, QImage::Format format)
{
    // A side of zero or less gives a null image, which callers test for. The pixels of a new image
    // are not initialised, so it has to be filled or written completely.
    if (width <= 0 || height <= 0)
        return QImage();
    return QImage(width, height, format);
}

// A Windows bitmap held in memory, as a 32-bit ARGB picture; null when it fails a check.
QImage DecodeBmp(std::span<const uint8_t> file)
{
    // The size test stands first so that the signature bytes, and the header fields after them,
    // are read from a file long enough to hold them.
    const auto fileSize = int64_t(file.size());
    if (fileSize < kBmpSmallest || fileSize > kBmpLargest || file[0] != 0x42 || file[1] != 0x4D)
        return QImage();
    // Widened to 64 bits, so that the sums of 32-bit fields below cannot wrap.
    const int64_t pixelOffset = LE32(file.data() + 10);
    const uint8_t* info = file.data() + kFileHeaderBytes;
    const int64_t headerSize = LE32(info);
    const auto width = int32_t(LE32(info + 4));
    const auto storedHeight = int32_t(LE32(info + 8));
    const uint16_t planes = LE16(info + 12);
    const uint16_t bits = LE16(info + 14);
    const uint32_t compression = LE32(info + 16);
    const uint32_t coloursUsed = LE32(info + 32);
    // The pixels must start after the headers and inside the file. The lowest 32-bit height is
    // refused because it has no positive counterpart to turn into.
    if (headerSize < kInfoHeaderBytes || pixelOffset < kFileHeaderBytes + headerSize ||
        pixelOffset >= fileSize || (compression != 0 && compression != 3) || width <= 0 ||
        storedHeight == 0 || storedHeight == std::numeric_limits<int32_t>::min() || planes != 1)
        return QImage();
    // The row loop relies on this list: its default branch takes what is left to be 32 bits.
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return QImage();
    const bool topDown = storedHeight < 0;
    const int64_t height = topDown ? -int64_t(storedHeight) : storedHeight;
    // Divide rather than multiply: a stride of a wide picture times a tall height passes even
    // 64 bits, and a wrapped product would slip past the size check.
    const int64_t stride = ((int64_t(bits) * width + 7) / 8 + 3) / 4 * 4;
    // Rows are padded to four bytes: five pixels of 24 bits take 15 bytes and are stored in 16.
    // With 1000 bytes of pixels such a picture can have at most 62 rows.
    if (height > (fileSize - pixelOffset) / stride)
        return QImage();
    // A one-bit picture of a small file can still stand for more pixels than are worth holding.
    constexpr int64_t kMostPixels = int64_t(1) << 26;
    if (int64_t(width) * height > kMostPixels)
        return QImage();

    std::array<QRgb, 256> palette{};  // entries beyond the count stay transparent black
    if (bits <= 8) {
        const uint32_t most = 1u << bits;
        // A count of 0, or one too large for the depth, means the full table: 16 entries for 4
        // bits.
        const uint32_t count = coloursUsed == 0 || coloursUsed > most ? most : coloursUsed;
        const int64_t paletteStart = kFileHeaderBytes + headerSize;
        for (uint32_t i = 0; i < count; ++i) {
            const int64_t at = paletteStart + int64_t(i) * 4;
            // The table ends where the pixels begin, even if the header claims more entries.
            if (at + 4 > pixelOffset)
                break;
            // The file stores blue, green, red and a fourth byte that is not used, so the picks
            // run backwards.
            palette[i] = qRgba(file[size_t(at + 2)], file[size_t(at + 1)], file[size_t(at)], 255);
        }
    }
    QImage world = NewWorld(width, int32_t(height), QImage::Format_ARGB32);
    if (world.isNull())
        return QImage();
    const uint8_t* rows = file.data() + pixelOffset;
    int32_t alphaMode = 0;
    if (bits == 32)
        alphaMode = UQTUtilsPictures::GetAlphaModeWin(rows, width, int32_t(height), int32_t(stride));
    // A 24-bit picture whose first stored pixel is pure black or white keys that colour out.
    std::optional<QRgb> key;
    if (bits == 24) {
        // This is the first pixel as stored, which in a bottom-up picture is the lower left one.
        // The size checks above prove that at least one whole row is there.
        const QRgb first = qRgb(rows[2], rows[1], rows[0]);
        if (first == qRgb(0, 0, 0) || first == qRgb(255, 255, 255))
            key = first;
    }
    for (int64_t y = 0; y < height; ++y) {
        // The output runs from the top. In a bottom-up picture of three rows, output row 0 comes
        // from stored row 2.
        const uint8_t* in = rows + (topDown ? y : height - 1 - y) * stride;
        auto* out = reinterpret_cast<QRgb*>(world.scanLine(int(y)));
        for (int32_t x = 0; x < width; ++x) {
            switch (bits) {
            // The leftmost pixel is the highest bit: pixel 10 is in byte 1 and is shifted down by
            // 5. The shift binds tighter than the mask.
            case 1: out[x] = palette[in[x / 8] >> (7 - x % 8) & 1]; break;
            // The left pixel of a pair is the upper half of the byte, so pixel 3 is the lower half
            // of byte 1.
            case 4: out[x] = palette[x % 2 == 0 ? in[x / 2] >> 4 : in[x / 2] & 0x0F]; break;
            case 8: out[x] = palette[in[x]]; break;
            case 16: {
                const uint16_t word = LE16(in + 2 * x);
                // Five bits are widened by a shift alone, so the full value 31 becomes 248, not
                // 255.
                out[x] = qRgb((word >> 10 & 0x1F) << 3, (word >> 5 & 0x1F) << 3, (word & 0x1F) << 3);
                break;
            }
            case 24: {
                const QRgb colour = qRgb(in[3 * x + 2], in[3 * x + 1], in[3 * x]);
                // A keyed pixel keeps its colour and loses its alpha.
                out[x] = key && colour == *key ? (colour & 0x00FFFFFFu) : colour;
                break;
            }
            default: {
                const uint8_t* p = in + 4 * x;
                // Mode 0 ignores the stored byte, mode 1 takes it as it is, and mode -1 turns it
                // over, so a stored 0 becomes opaque.
                const int alpha = alphaMode == 0 ? 255 : alphaMode == 1 ? p[3] : 255 - p[3];
                out[x] = qRgba(p[2], p[1], p[0], alpha);
                break;
            }
            }
        }
    }
    return world;
}

// The picture of an artwork cache, a bitmap or a file the image readers decode, at its own size.
QImage NaturalPicture(const TFSSpec& file)
{
    if (NameEndsWith(file, ".itc")) {
        int64_t offset = 0;
        int64_t size = 0;
        uint32_t type = 0;
        std::vector<uint8_t> bytes;
        // The file is opened again after the validation, so the range is checked once more against
        // the bytes that really came.
        if (UQTUtilsPictures::ValidateITunesCacheFile(file, offset, size, type) != kNoErr ||
            !ReadBoundedFile(file, kCacheLargest, bytes) || offset + size > int64_t(bytes.size()))
            return QImage();
        // A view into `bytes`, which must live until the decoding is done; the decoded image has
        // pixels of its own.
        const std::span<const uint8_t> picture(bytes.data() + offset, size_t(size));
        if (type == UQTUtilsPictures::kTypeBMP)
            return DecodeBmp(picture);
        return QImage::fromData(picture.data(), int(picture.size()),
                                type == UQTUtilsPictures::kTypePNG ? "PNG" : "JPEG");
    }
    if (NameEndsWith(file, ".bmp")) {
        std::vector<uint8_t> bytes;
        // A bitmap that DecodeBmp refuses is not given up: it goes on to Qt's readers below.
        if (ReadBoundedFile(file, kBmpLargest, bytes)) {
            QImage picture = DecodeBmp(bytes);
            if (!picture.isNull())
                return picture;
        }
    }
    return ReadStillPicture(file);
}

QImage AsARGB(const QImage& image)
{
    return image.isNull() ? QImage() : image.convertToFormat(QImage::Format_ARGB32);
}

// The movie's frame at `time` after the end rules: within a second of the end or past it the end,
// before the start the start.
int32_t ClampedFrame(const TFSSpec& movie, int64_t time, QImage& frame, QSize& size)
{
    platform::media::MovieDescription description;
    if (!movie.IsValid() || platform::media::ProbeMovie(movie.GetPOSIXPath(), description) != kNoErr ||
        description.video.empty())
        return kErrBadFileFormat;
    // Set before a frame is tried, so that MovieToGWorld knows how large a black picture to make
    // when none comes.
    size = QSize(description.video.front().width, description.video.front().height);
    const auto duration = int64_t(description.durationSeconds * kTicksPerSecond);
    if (time < 0)
        time = 0;
    // A ten-second movie lasts 900000, so a time of 815000, past 810000, becomes 900000. A
    // duration of 0 turns this rule off.
    if (duration > 0 && time > duration - kTicksPerSecond)
        time = duration;
    // If this fails for a time above 0, the loop looks back by 9000, 18000, 36000 and 72000 units,
    // from a tenth of a second to less than one. The steps count from `time` and stop at the first
    // frame found.
    int32_t result = UQTUtilsPictures::MovieFrameAt(movie, time, frame);
    // The very end may lie past the last whole picture; the last one before it is the end's picture.
    for (int64_t back = kTicksPerSecond / 10; result != kNoErr && time > 0 && back <= kTicksPerSecond;
         back *= 2)
        result = UQTUtilsPictures::MovieFrameAt(movie, std::max<int64_t>(0, time - back), frame);
    return result;
}

std::unique_ptr<QImage> Owned(QImage image)
{
    // Turns a null image into a null pointer, so that callers have one thing to test.
    if (image.isNull())
        return nullptr;
    return std::make_unique<QImage>(std::move(image));
}

QVector<QRgb> GrayTable()
{
    QVector<QRgb> table(256);
    for (int i = 0; i < 256; ++i)
        table[i] = qRgb(i, i, i);
    return table;
}

// The 256 colours of 8-bit worlds: a 6 x 6 x 6 cube and a ramp of grays.
QVector<QRgb> ColourTable()
{
    QVector<QRgb> table;
    table.reserve(256);
    // Six steps of 51 run from 0 to 255, giving 216 entries. The last one, index 215, is white,
    // which CreateGWorld relies on.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                table.push_back(qRgb(r * 51, g * 51, b * 51));
    while (table.size() < 256) {
        // The 40 grays run over the full range: entry 216 has level 0, and entry 255 has 39 * 255
        // / 39 = 255.
        const int level = int(table.size() - 216) * 255 / 39;
        table.push_back(qRgb(level, level, level));
    }
    return table;
}

bool IsGrayTable(const QImage& world)
{
    const QVector<QRgb> table = world.colorTable();
    // An image without a colour table does not count as gray, although the test on an empty list
    // would say yes.
    return !table.isEmpty() &&
           std::ranges::all_of(table, [](QRgb c) { return qRed(c) == qGreen(c) && qGreen(c) == qBlue(c); });
}

bool IsIndexed(const QImage& world)
{
    // What these formats share for CopyGWorld is that they have no alpha to keep.
    return world.format() == QImage::Format_Indexed8 || world.format() == QImage::Format_Mono ||
           world.format() == QImage::Format_MonoLSB || world.format() == QImage::Format_Grayscale8;
}

bool IsSixteenBit(const QImage& world)
{
    return world.format() == QImage::Format_RGB555 || world.format() == QImage::Format_RGB16;
}

bool SameAlphaEverywhere(const QImage& argb)
{
    // Without this, the first pixel of a null image would be read below. The rows are then taken
    // as 32-bit pixels, so the caller converts first.
    if (argb.isNull())
        return true;
    const int first = qAlpha(argb.pixel(0, 0));
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(row[x]) != first)
                return false;
    }
    return true;
}

const char* WriterFormat(uint32_t codec)
{
    switch (codec) {
    case UQTUtilsPictures::kCodecPNG: return "PNG";
    case UQTUtilsPictures::kCodecJPEG: return "JPEG";
    case UQTUtilsPictures::kCodecTIFF: return "TIFF";
    case UQTUtilsPictures::kCodecBMP: return "BMP";
    // An unknown codec gives null, which GWorldToCompressedData answers with no data.
    default: return nullptr;
    }
}

uint32_t FileTypeFor(uint32_t codec)
{
    switch (codec) {
    case UQTUtilsPictures::kCodecPNG: return UQTUtilsPictures::kTypePNG;
    case UQTUtilsPictures::kCodecJPEG: return UQTUtilsPictures::kTypeJPEG;
    case UQTUtilsPictures::kCodecTIFF: return UQTUtilsPictures::kTypeTIFF;
    // BMP has a writer but no type here, so its files are marked with type 0.
    default: return 0;
    }
}

}  // namespace

std::unique_ptr<QImage> UQTUtilsPictures::CreateGWorld(const Rect& bounds, uint32_t pixelFormat)
{
    const int32_t width = bounds.right - bounds.left;
    const int32_t height = bounds.bottom - bounds.top;
    // Above 32 the low five bits are the depth: 40 gives 8 and 33 gives 1.
    const uint32_t depth = pixelFormat > 32 ? pixelFormat & 0x1F : pixelFormat;
    QImage world;
    if (pixelFormat == kFormatARGB32) {
        world = NewWorld(width, height, QImage::Format_ARGB32);
        if (!world.isNull())
            world.fill(0);
        return Owned(std::move(world));
    }
    // The lower depths are stored in eight bits per pixel as well, with the same 256-entry tables.
    if (depth == 1 || depth == 2 || depth == 4 || depth == 8) {
        world = NewWorld(width, height, QImage::Format_Indexed8);
        if (world.isNull())
            return nullptr;
        // The upper bound keeps out larger format codes whose low bits happen to read as a small
        // depth.
        const bool gray = pixelFormat > 32 && pixelFormat <= kFormatGray8;
        world.setColorTable(gray ? GrayTable() : ColourTable());
        world.fill(gray ? 255 : 215);  // white, the background
        return Owned(std::move(world));
    }
    if (pixelFormat == kFormatRGB555)
        world = NewWorld(width, height, QImage::Format_RGB555);
    else if (pixelFormat == kFormatRGB24)
        world = NewWorld(width, height, QImage::Format_RGB888);
    else
        return nullptr;
    // A null image passes through here, and Owned makes it a null pointer.
    if (!world.isNull())
        world.fill(Qt::white);
    return Owned(std::move(world));
}

Rect UQTUtilsPictures::GetGWorldRect(const QImage& world)
{
    // The order is top, left, bottom, right. The edges are 16 bits wide, so they can hold sides of
    // up to 32767.
    return Rect{0, 0, int16_t(world.height()), int16_t(world.width())};
}

std::unique_ptr<QImage> UQTUtilsPictures::PictureToGWorld(const PicHandle& picture, uint32_t pixelFormat,
                                                          const Rect* bounds)
{
    const QImage decoded = QImage::fromData(picture);
    if (decoded.isNull())
        return nullptr;
    // Without bounds the world takes the picture's own size; with them the whole picture is
    // stretched to fit.
    const Rect area =
        bounds != nullptr ? *bounds : Rect{0, 0, int16_t(decoded.height()), int16_t(decoded.width())};
    std::unique_ptr<QImage> world = CreateGWorld(area, pixelFormat);
    if (!world)
        return nullptr;
    // Painting is done in 32 bits because QPainter cannot draw on an indexed image.
    QImage drawn = NewWorld(world->width(), world->height(), QImage::Format_ARGB32);
    if (drawn.isNull())
        return nullptr;
    drawn.fill(pixelFormat == kFormatARGB32 ? Qt::transparent : Qt::white);
    {
        // The inner scope ends the painter before its image is converted.
        QPainter painter(&drawn);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, drawn.width(), drawn.height()), decoded);
    }
    // Passing the world's own table makes the drawn colours snap to its entries, so the table
    // stays as CreateGWorld chose it.
    if (world->format() == QImage::Format_Indexed8)
        *world = drawn.convertToFormat(QImage::Format_Indexed8, world->colorTable());
    else
        *world = drawn.convertToFormat(world->format());
    return world;
}

std::unique_ptr<QImage> UQTUtilsPictures::CopyGWorld(const QImage& source, const Rect&, const Rect& bounds,
                                                     bool keepAlpha)
{
    // The unnamed parameter, the source area, is not used: the whole source is scaled to the size
    // of `bounds`. Failures are thrown here, so the result is not null.
    if (source.isNull())
        LException::Throw(kErrAssertion);
    const int32_t width = bounds.right - bounds.left;
    const int32_t height = bounds.bottom - bounds.top;
    QImage drawn = NewWorld(width, height, QImage::Format_ARGB32);
    if (drawn.isNull())
        LException::Throw(kErrNilPointer);
    const bool indexed = IsIndexed(source);
    const bool sixteen = IsSixteenBit(source);
    // Indexed and sixteen-bit sources have no alpha, so asking to keep it is dropped for them.
    keepAlpha = keepAlpha && !indexed && !sixteen;
    // Brings the source into a 32-bit form and may still drop an alpha that is the same in every
    // pixel.
    const TCGImage converted = GWorldToCGImage(source, keepAlpha);
    if (!converted)
        LException::Throw(kErrAssertion);
    const QImage& whole = *converted.Get();
    // Without alpha, black is the ground that shows where the source covers a pixel in part.
    drawn.fill(keepAlpha ? Qt::transparent : Qt::black);
    {
        QPainter painter(&drawn);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, width, height), whole);
    }
    // The result is of the source's kind, with one change: an RGB16 source comes back as RGB555.
    QImage world;
    if (indexed)
        world =
            drawn.convertToFormat(QImage::Format_Indexed8, IsGrayTable(source) ? GrayTable() : ColourTable());
    else if (sixteen)
        world = drawn.convertToFormat(QImage::Format_RGB555);
    else
        world = keepAlpha ? std::move(drawn) : drawn.convertToFormat(QImage::Format_ARGB32);
    if (world.isNull())
        LException::Throw(kErrNilPointer);
    // Callers that did not ask for alpha get 255 in each pixel, whatever the drawing left there.
    if (!keepAlpha && world.format() == QImage::Format_ARGB32)
        for (int y = 0; y < world.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(world.scanLine(y));
            for (int x = 0; x < world.width(); ++x)
                row[x] |= 0xFF000000u;
        }
    return std::make_unique<QImage>(std::move(world));
}

std::unique_ptr<QImage> UQTUtilsPictures::SimpleARGBGWorldCopy(const QImage& source, const Rect& bounds)
{
    // The scaler averages the four bytes of a pixel one by one and expects plain 32-bit pixels.
    // Other formats, premultiplied ones too, get null and not an exception.
    if (source.format() != QImage::Format_ARGB32 && source.format() != QImage::Format_RGB32)
        return nullptr;
    std::unique_ptr<QImage> world = CreateGWorld(bounds, kFormatARGB32);
    if (!world)
        LException::Throw(kErrNilPointer);
    SimpleARGBScaler(source.constBits(), source.width(), source.height(), int32_t(source.bytesPerLine()),
                     world->bits(), world->width(), world->height(), int32_t(world->bytesPerLine()));
    return world;
}

void UQTUtilsPictures::SimpleARGBScaler(const uint8_t* source, int32_t width, int32_t height, int32_t stride,
                                        uint8_t* destination, int32_t toWidth, int32_t toHeight,
                                        int32_t toStride)
{
    // Leaves the destination untouched, and keeps zero out of the divisions below.
    if (width <= 0 || height <= 0 || toWidth <= 0 || toHeight <= 0)
        return;
    // Both pictures are laid on a common grid in which their pixels have whole sizes. From 3 to 2
    // columns the grid has 6 cells: a source pixel spans sx = 2 of them and a result pixel dx = 3.
    const int64_t gridX = LCM(width, toWidth);
    const int64_t gridY = LCM(height, toHeight);
    const int64_t sx = gridX / width;
    const int64_t sy = gridY / height;
    const int64_t dx = gridX / toWidth;
    const int64_t dy = gridY / toHeight;
    for (int32_t row = 0; row < toHeight; ++row) {
        const int64_t top = row * dy;
        uint8_t* out = destination + int64_t(row) * toStride;
        for (int32_t column = 0; column < toWidth; ++column) {
            const int64_t left = column * dx;
            std::array<uint64_t, 4> sums{};
            uint64_t total = 0;
            for (int64_t y = top; y - top < dy;) {
                // The rest of the source row from y on; a result row may begin in the middle of
                // one.
                const int64_t rowWeight = sy - y % sy;
                const uint8_t* in = source + (y / sy) * stride;
                for (int64_t x = left; x - left < dx;) {
                    const int64_t columnWeight = sx - x % sx;
                    // A pixel counts by the area it stands for, and `total` gathers the same
                    // weights to divide by.
                    const uint64_t weight = uint64_t(rowWeight * columnWeight);
                    const uint8_t* pixel = in + (x / sx) * 4;
                    for (size_t i = 0; i < 4; ++i)
                        sums[i] += weight * pixel[i];
                    total += weight;
                    x += columnWeight;
                }
                y += rowWeight;
            }
            // Rounds to the nearest value, halves upwards: a sum of 5 over a total of 2 gives (10
            // + 2) / 4 = 3. The total is above 0 because both loops run at least once.
            for (size_t i = 0; i < 4; ++i)
                out[column * 4 + int32_t(i)] = uint8_t((2 * sums[i] + total) / (2 * total));
        }
    }
}

int64_t UQTUtilsPictures::LCM(int64_t a, int64_t b)
{
    // Also keeps the division below from meeting gcd(0, 0), which is 0.
    if (a == 0 || b == 0)
        return 0;
    // Dividing first keeps the product small: for 4 and 6 it is 6 * (4 / 2) = 12.
    return std::abs(b * (a / std::gcd(a, b)));
}

TCGImage UQTUtilsPictures::GWorldToCGImage(const QImage& world, bool keepAlpha)
{
    QImage image;
    // Formats outside this list raise kErrParam, and so does a null image, whose format is
    // invalid.
    switch (world.format()) {
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_RGB555:
    case QImage::Format_RGB16:
    case QImage::Format_RGB888:
    case QImage::Format_RGB32: image = world.convertToFormat(QImage::Format_RGB32); break;
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied: {
        // Undoes premultiplication, so that colours stay right if the alpha is dropped next.
        const QImage argb = world.convertToFormat(QImage::Format_ARGB32);
        // An alpha that is the same everywhere, even 0, carries no shape and is treated as unused,
        // so such a world comes out opaque.
        image = keepAlpha && !SameAlphaEverywhere(argb) ? argb : argb.convertToFormat(QImage::Format_RGB32);
        break;
    }
    default: LException::Throw(kErrParam);
    }
    if (image.isNull())
        LException::Throw(kErrNilPointer);
    // The copy is the image's own: the offscreen may go at once.
    image.detach();
    return TCGImage(std::move(image));
}

TCGImage UQTUtilsPictures::CopyGWorldToCGImage(const QImage& source, const Rect& sourceArea,
                                               const Rect& bounds, bool keepAlpha)
{
    const std::unique_ptr<QImage> copy = CopyGWorld(source, sourceArea, bounds, keepAlpha);
    // The copy can be used without a test, since CopyGWorld throws when it fails.
    return GWorldToCGImage(*copy, keepAlpha);
}

TCGImage UQTUtilsPictures::GetPNGImageFromBuffer(const void* bytes, int32_t size)
{
    // Bad input gives an empty image, as does data that does not decode.
    if (bytes == nullptr || size <= 0)
        return TCGImage();
    return TCGImage(QImage::fromData(static_cast<const uchar*>(bytes), size, "PNG"));
}

TCGImage UQTUtilsPictures::GetJPEGImageFromBuffer(const void* bytes, int32_t size)
{
    if (bytes == nullptr || size <= 0)
        return TCGImage();
    return TCGImage(QImage::fromData(static_cast<const uchar*>(bytes), size, "JPEG"));
}

std::vector<uint8_t> UQTUtilsPictures::GWorldToCompressedData(const QImage& world, uint32_t codec,
                                                              const Rect* bounds)
{
    const char* format = WriterFormat(codec);
    // An empty vector is the one sign of failure from this method, whatever the cause.
    if (world.isNull() || format == nullptr)
        return {};
    QImage part = world;
    if (bounds != nullptr) {
        // Clipped first, since QImage::copy would add blank pixels for the part outside the world.
        const QRect area = ToQRect(*bounds).intersected(world.rect());
        if (area.isEmpty())
            return {};
        part = world.copy(area);
    }
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!part.save(&buffer, format))
        return {};
    return std::vector<uint8_t>(data.begin(), data.end());
}

int32_t UQTUtilsPictures::GWorldToCompressedFile(const QImage& world, uint32_t codec, const TFSSpec& file)
{
    if (!file.IsValid())
        return kErrParam;
    // Encoding comes before the file is touched, so a picture that cannot be encoded leaves an
    // existing file as it was.
    const std::vector<uint8_t> data = GWorldToCompressedData(world, codec, nullptr);
    if (data.empty())
        return kErrParam;
    if (const int32_t written = platform::WriteFileAtomically(file.GetPOSIXPath(), data); written != kNoErr)
        return written;
    try {
        UFSSpec::SetCreatorAndType(file, kCreatorPreview, FileTypeFor(codec));
    } catch (const LException&) {
        // The picture is whole; a volume that keeps no file types only loses the creator.
    }
    return kNoErr;
}

int32_t UQTUtilsPictures::CGImageToCompressedFile(const TCGImage& image, const Rect* bounds, uint32_t codec,
                                                  const TFSSpec& file)
{
    std::unique_ptr<QImage> world;
    // Just an LException becomes the code; an image without size is the plain case, since its area
    // is empty.
    try {
        world = CGImageToGWorld(image, bounds);
    } catch (const LException&) {
        return kErrBadFileFormat;
    }
    return GWorldToCompressedFile(*world, codec, file);
}

QRectF UQTUtilsPictures::QDRectToCGRect(const Rect& rect, const Rect& reference)
{
    // Turns the vertical axis over, so that it counts up from the reference's bottom. With that
    // bottom at 100, a rectangle from 10 to 30 starts at 70 and is 20 high.
    return QRectF(rect.left, reference.bottom - rect.bottom, rect.right - rect.left, rect.bottom - rect.top)
        .normalized();
}

QRectF UQTUtilsPictures::CenterRect(const QRectF& rect, const QRectF& container, bool horizontally,
                                    bool vertically)
{
    QRectF centred = rect;
    // A width of 40 in a container from 0 to 100 starts at 50 - 20 = 30. An axis not asked for
    // keeps its place.
    if (horizontally)
        centred.moveLeft(container.center().x() - rect.width() / 2);
    if (vertically)
        centred.moveTop(container.center().y() - rect.height() / 2);
    return centred;
}

bool UQTUtilsPictures::HasGraphicsExtension(const TFSSpec& file)
{
    return EndsWithAny(file, kGraphicsExtensions);
}

bool UQTUtilsPictures::HasMPEGExtension(const TFSSpec& file)
{
    return EndsWithAny(file, kMPEGExtensions);
}

int32_t UQTUtilsPictures::ValidateITunesCacheFile(const TFSSpec& file, int64_t& offset, int64_t& size,
                                                  uint32_t& type)
{
    // Cleared first, so that a failure leaves zeros and not old values.
    offset = 0;
    size = 0;
    type = 0;
    if (!file.IsValid() || !file.Exists())
        return kErrFileNotFound;
    if (!NameEndsWith(file, ".itc"))
        return kErrBadFileFormat;
    platform::ItemInfo item;
    if (platform::GetItemInfo(file.GetPOSIXPath(), item) != kNoErr || item.size < kCacheSmallest ||
        item.size > kCacheLargest)
        return kErrBadFileFormat;
    platform::File in;
    std::array<uint8_t, kCacheSmallest> head{};
    // The checks that follow look at this head alone, so each offset must be proved to lie inside
    // it before it is used.
    if (in.Open(file.GetPOSIXPath(), platform::OpenMode::kRead) != kNoErr || in.ReadAllAt(0, head) != kNoErr)
        return kErrBadFileFormat;
    const int64_t headerLength = BE32(head.data());
    // A header ending at most 208 bytes before the end of the head leaves the item's fields within
    // reach. The comparison is in 64 bits and cannot wrap.
    if (headerLength <= 283 || headerLength + 208 > kCacheSmallest || BE32(head.data() + 4) != 0x69746368 ||
        BE32(head.data() + 24) != 0x61727477)  // 'itch', 'artw'
        return kErrBadFileFormat;
    const uint8_t* item0 = head.data() + headerLength;
    const int64_t itemSize = BE32(item0);
    const int64_t itemHeader = BE32(item0 + 8);
    // Demands 100 bytes of picture inside the head, which makes the signature bytes below
    // readable, and an item that ends within the file.
    if (BE32(item0 + 4) != 0x6974656D || itemHeader <= 207 ||  // 'item'
        headerLength + itemHeader + 100 > kCacheSmallest || itemSize < itemHeader + 100 ||
        headerLength + itemSize > item.size)
        return kErrBadFileFormat;
    const uint8_t* picture = head.data() + headerLength + itemHeader;
    if (picture[1] == 0x50 && picture[2] == 0x4E && picture[3] == 0x47)
        type = kTypePNG;
    else if (picture[0] == 0xFF && picture[1] == 0xD8)
        type = kTypeJPEG;
    else if (picture[0] == 0x42 && picture[1] == 0x4D)
        type = kTypeBMP;
    else
        return kErrBadFileFormat;
    // With a header of 284, an item header of 208 and an item of 5208 bytes, the picture starts at
    // 492 and is 5000 bytes long.
    offset = headerLength + itemHeader;
    size = itemSize - itemHeader;
    return kNoErr;
}

std::unique_ptr<QImage> UQTUtilsPictures::BmpFileToGWorld(const TFSSpec& file)
{
    std::vector<uint8_t> bytes;
    // The name is tested first, so a file of another kind is not loaded.
    if (!NameEndsWith(file, ".bmp") || !ReadBoundedFile(file, kBmpLargest, bytes))
        return nullptr;
    return Owned(DecodeBmp(bytes));
}

int32_t UQTUtilsPictures::GetAlphaModeWin(const uint8_t* pixels, int32_t width, int32_t height,
                                          int32_t stride)
{
    if (pixels == nullptr || width <= 0 || height <= 0)
        return 0;
    // Pixels are four bytes with the alpha last. The caller must have checked that `stride` times
    // `height` bytes are there.
    const uint8_t first = pixels[3];
    bool varies = false;
    // The range of colour values met so far. The start values make the first Add set both ends,
    // and Width has a meaning only once Seen is true.
    struct Spread {
        int minimum = 256;
        int maximum = -1;
        void Add(int v)
        {
            minimum = std::min(minimum, v);
            maximum = std::max(maximum, v);
        }
        bool Seen() const { return maximum >= 0; }
        int Width() const { return maximum - minimum; }
    } clear, opaque;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = pixels + int64_t(y) * stride;
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = row + 4 * x;
            varies = varies || p[3] != first;
            // The three channels joined by OR are 0 for pure black alone, a cheap measure of how
            // much colour a pixel has.
            const int colour = p[0] | p[1] | p[2];
            // Pixels of partial alpha show that the alpha varies, but they join neither range.
            if (p[3] == 0)
                clear.Add(colour);
            else if (p[3] == 255)
                opaque.Add(colour);
        }
    }
    // One value throughout means that the byte is not used as alpha, and DecodeBmp then makes the
    // picture opaque.
    if (!varies)
        return 0;
    // "Transparent" pixels with more varied colour than the opaque ones: the alpha is the other way up.
    return clear.Seen() && opaque.Seen() && clear.Width() > opaque.Width() ? -1 : 1;
}

std::unique_ptr<QImage> UQTUtilsPictures::GetNaturalSizedGWorld(const TFSSpec& file)
{
    return Owned(AsARGB(NaturalPicture(file)));
}

std::unique_ptr<QImage> UQTUtilsPictures::MovieToGWorld(const TFSSpec& movie, int64_t time)
{
    QImage frame;
    QSize size;
    const int32_t result = ClampedFrame(movie, time, frame, size);
    if (result == kNoErr && !frame.isNull())
        return Owned(AsARGB(frame));
    // A movie whose size is known but whose frame cannot be had gives a black picture; a file that
    // is no movie gives null.
    if (size.isEmpty())
        return nullptr;
    QImage black = NewWorld(size.width(), size.height(), QImage::Format_ARGB32);
    if (black.isNull())
        return nullptr;
    black.fill(Qt::black);
    return Owned(std::move(black));
}

TCGImage UQTUtilsPictures::MovieToCGImage(const TFSSpec& movie, int64_t time)
{
    const std::unique_ptr<QImage> world = MovieToGWorld(movie, time);
    return world ? GWorldToCGImage(*world, false) : TCGImage();
}

std::unique_ptr<QImage> UQTUtilsPictures::FileToGWorld(const TFSSpec& file, int64_t time)
{
    if (!file.IsValid() || !file.Exists())
        return nullptr;
    // A still picture wins over a movie, and `time` matters just for the latter.
    if (QImage picture = NaturalPicture(file); !picture.isNull())
        return Owned(AsARGB(picture));
    QImage frame;
    QSize size;
    if (ClampedFrame(file, time, frame, size) == kNoErr && !frame.isNull())
        return Owned(AsARGB(frame));
    return nullptr;
}

TCGImage UQTUtilsPictures::CGFileToCGImage(const TFSSpec& file)
{
    const char* format = nullptr;
    if (NameEndsWith(file, ".jpg") || NameEndsWith(file, ".jpeg"))
        format = "JPEG";
    else if (NameEndsWith(file, ".png"))
        format = "PNG";
    // Other endings give an empty image, which sends FileToCGImage on to the general path.
    if (format == nullptr || !file.Exists())
        return TCGImage();
    QImageReader reader(PathOf(file), format);
    reader.setAutoTransform(true);
    return TCGImage(reader.read());
}

TCGImage UQTUtilsPictures::GetPreviewForFile(const TFSSpec& file, int64_t time)
{
    const std::unique_ptr<QImage> world = FileToGWorld(file, time);
    // FileToGWorld reports failure with null; here it becomes an exception, so a preview returned
    // to the caller is a real picture.
    if (!world)
        LException::Throw(kErrNilPointer);
    return GetPreviewForPicture(*world);
}

TCGImage UQTUtilsPictures::GetPreviewForPicture(const QImage& picture)
{
    if (picture.isNull())
        LException::Throw(kErrNilPointer);
    const QSize size = PreviewSize(picture.width(), picture.height());
    const Rect bounds{0, 0, int16_t(size.height()), int16_t(size.width())};
    // The picture is scaled to fill the preview's size, over black where it is transparent.
    TCGImage preview = CopyGWorldToCGImage(picture, GetGWorldRect(picture), bounds, false);
    if (!preview)
        LException::Throw(kErrAssertion);
    return preview;
}

QSize UQTUtilsPictures::PreviewSize(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return QSize();
    // If the height is too much at full width, the height sets the scale, else the width does. The
    // products are taken in 64 bits, and a side is at least 1, so that a very thin picture does
    // not vanish.
    if (int64_t(height) * kPreviewWidth / width > kPreviewHeight)
        return QSize(std::max<int32_t>(1, int32_t(int64_t(width) * kPreviewHeight / height)), kPreviewHeight);
    return QSize(kPreviewWidth, std::max<int32_t>(1, int32_t(int64_t(height) * kPreviewWidth / width)));
}

void UQTUtilsPictures::SetDefaultAudioImageSpec(const TFSSpec& file)
{
    const std::lock_guard lock(sDefaultAudioImageLock);
    sDefaultAudioImageSpec = file;
}

TFSSpec UQTUtilsPictures::GetDefaultAudioImageSpec()
{
    const std::lock_guard lock(sDefaultAudioImageLock);
    // Returned by value while the lock is held, so the caller's copy is not touched by a later
    // change.
    return sDefaultAudioImageSpec;
}

TCGImage UQTUtilsPictures::GetDefaultAudioImage()
{
    // Made at the first call and shared by later ones. If the picture cannot be loaded, the empty
    // image stays for the rest of the run.
    static const TCGImage sPicture(QImage(QStringLiteral(":/pictures/SoundFile.png")));
    return sPicture;
}

TCGImage UQTUtilsPictures::GetDummyCGImage()
{
    constexpr int kSide = 16;
    // Built once. If building throws, the static stays unset and the next call tries again.
    static const TCGImage sDummy = [] {
        QImage image(kSide, kSide, QImage::Format_ARGB32);
        if (image.isNull())
            LException::Throw(kErrNilPointer);
        image.fill(Qt::transparent);
        return TCGImage(std::move(image));
    }();
    return sDummy;
}

uint8_t* UQTUtilsPictures::AllocateBitmapDataBuffer(size_t size)
{
    // The block comes zeroed. A size of 0 asks for one byte, because calloc may answer 0 with
    // null, which would pass for a lack of memory.
    auto* block = static_cast<uint8_t*>(std::calloc(size == 0 ? 1 : size, 1));
    if (block == nullptr)
        LException::Throw(kErrNilPointer);
    return block;
}

void UQTUtilsPictures::ReleaseBitmapDataBuffer(uint8_t* block)
{
    // Blocks come from calloc, so they must go back through free and not delete; null is allowed.
    std::free(block);
}

void UQTUtilsPictures::CGReleaseCallback(void* block)
{
    // The same release in the form that a callback with an untyped pointer needs.
    std::free(block);
}

bool UQTUtilsPictures::IsStillPicture(const TFSSpec& file)
{
    const QString path = PathOf(file);
    // Keeps a missing file from reaching the image readers.
    if (path.isEmpty() || !file.Exists())
        return false;
    QImageReader reader(path, QByteArray());
    ByContent(reader);
    if (!reader.canRead())
        return false;
    // An animation is a movie, not a still.
    return !(reader.supportsAnimation() && reader.imageCount() > 1);
}

IMovieFrames* UQTUtilsPictures::SetMovieFrames(IMovieFrames* frames)
{
    // The former source is returned, so that the caller can put it back or dispose of it.
    return sMovieFrames.exchange(frames);
}

int32_t UQTUtilsPictures::MovieFrameAt(const TFSSpec& movie, int64_t time, QImage& frame)
{
    // Loaded once, so that the test and the call see the same source even if it is swapped in
    // between. The source must outlive calls still running in it.
    IMovieFrames* frames = sMovieFrames.load();
    if (frames == nullptr)
        return kErrMovieFramesNotAvailable;
    return frames->FrameAt(movie, time, frame);
}

PicHandle UQTUtilsPictures::FileToPicture(const TFSSpec& file, int64_t time)
{
    const std::unique_ptr<QImage> world = FileToGWorld(file, time);
    return world ? EncodePicture(*world) : PicHandle();
}

TCGImage UQTUtilsPictures::FileToCGImage(const TFSSpec& file, int64_t time, bool)
{
    // The order of tries matters: the default sound picture is taken from its cached image, then
    // .jpg, .jpeg and .png go by their names, and the rest takes the general path. If the cached
    // image is empty, the file is read like any other.
    if (const TFSSpec sound = GetDefaultAudioImageSpec(); sound.IsValid() && file == sound)
        if (TCGImage picture = GetDefaultAudioImage())
            return picture;
    if (TCGImage image = CGFileToCGImage(file))
        return image;
    const std::unique_ptr<QImage> world = FileToGWorld(file, time);
    // Alpha is kept here, unlike in previews, unless it is the same in every pixel.
    return world ? GWorldToCGImage(*world, true) : TCGImage();
}

TCGImage UQTUtilsPictures::PicToCGImage(const PicHandle& picture, bool keepAlpha)
{
    if (picture.isEmpty())
        return TCGImage();
    const QImage decoded = QImage::fromData(picture);
    if (decoded.isNull())
        return TCGImage();
    QImage world = DrawnOver(decoded, Qt::transparent);
    // Alpha 0 in every pixel would make the picture invisible, so in that case it is worked out
    // anew.
    if (keepAlpha && !HasAnyAlpha(world)) {
        // What the picture paints is the same over black and over white; the rest it left alone.
        const QImage black = DrawnOver(decoded.convertToFormat(QImage::Format_RGB32), Qt::black);
        const QImage white = DrawnOver(decoded.convertToFormat(QImage::Format_RGB32), Qt::white);
        for (int y = 0; y < world.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(world.scanLine(y));
            const auto* over = reinterpret_cast<const QRgb*>(black.constScanLine(y));
            const auto* under = reinterpret_cast<const QRgb*>(white.constScanLine(y));
            for (int x = 0; x < world.width(); ++x)
                row[x] = over[x] == under[x] ? (over[x] | 0xFF000000u) : 0;
        }
    }
    return TCGImage(std::move(world));
}

std::unique_ptr<QImage> UQTUtilsPictures::CGImageToGWorld(const TCGImage& image, const Rect* bounds)
{
    // Width allows for the scale and Height does not: an image of 200 x 100 pixels at scale 2
    // gives a world of 100 x 100.
    const QRect area =
        bounds != nullptr ? ToQRect(*bounds) : QRect(0, 0, int(image.Width()), int(image.Height()));
    // An empty image without bounds ends here, as its size is 0 x 0.
    if (area.width() <= 0 || area.height() <= 0)
        LException::Throw(kErrNilPointer);
    auto world = std::make_unique<QImage>(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (world->isNull())
        LException::Throw(kErrNilPointer);
    world->fill(Qt::transparent);
    // With bounds but no image, the world stays transparent and is still returned.
    if (const QImage* pixels = image.Get()) {
        QPainter painter(world.get());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, area.width(), area.height()), *pixels);
    }
    return world;
}

PicHandle UQTUtilsPictures::GWorldToPicture(const QImage& world, const Rect* bounds)
{
    if (world.isNull())
        return PicHandle();
    if (bounds == nullptr)
        return EncodePicture(world);
    // Bounds reaching past the world are cut to it; bounds wholly outside give an empty picture.
    const QRect part = ToQRect(*bounds).intersected(world.rect());
    return part.isEmpty() ? PicHandle() : EncodePicture(world.copy(part));
}
