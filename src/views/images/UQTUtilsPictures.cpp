// The picture services of UQTUtils: files, pictures and offscreens into one another.
#include "core/LException.h"
#include "core/types/LongRect.h"
#include "core/types/TFSSpec.h"
#include "platform/Errors.h"
#include "platform/windowing/Choosers.h"
#include "views/graphics/UQTUtils.h"
#include "views/images/UPictureFiles.h"

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QStandardPaths>

namespace {

// Writes the image as PNG into the handle's own bytes, which keeps its alpha; a null image or a
// failed save gives an empty handle, the value PicToCGImage takes as no picture.
PicHandle EncodePicture(const QImage& image)
{
    if (image.isNull())
        return PicHandle();
    PicHandle picture;
    QBuffer buffer(&picture);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return PicHandle();
    return picture;
}

// Tries the file as a still first, where `time` has no effect, and asks the movie engine only when
// that gives nothing. An animation with several frames fails the still test and so takes the
// second way. A nonzero answer from the engine, such as the one for no engine, ends as a null
// image.
QImage FileImage(const TFSSpec& file, int64_t time)
{
    QImage image = UPictureFiles::ReadStillPicture(file);
    if (!image.isNull())
        return image;
    QImage frame;
    if (file.Exists() && UPictureFiles::MovieFrameAt(file, time, frame) == 0)
        return frame;
    return QImage();
}

// Right and bottom are exclusive edges: left 20, right 220, top 10, bottom 110 give a rectangle at
// (20, 10) of 200 by 100.
QRect ToQRect(const Rect& rect)
{
    return QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

// Reads rows as QRgb, so the image must have 32-bit pixels; PicToCGImage passes the premultiplied
// ARGB world from DrawnOver.
bool HasAnyAlpha(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(row[x]) != 0)
                return true;
    }
    return false;
}

QImage DrawnOver(const QImage& picture, QColor ground)
{
    QImage world(picture.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so the ground must be filled in before the picture
    // is drawn over it.
    world.fill(ground);
    QPainter painter(&world);
    painter.drawImage(0, 0, picture);
    return world;
}

}  // namespace

PicHandle UQTUtils::FileToPicture(const TFSSpec& file, int64_t time)
{
    return EncodePicture(FileImage(file, time));
}

TCGImage UQTUtils::FileToCGImage(const TFSSpec& file, int64_t time, bool)
{
    QImage image = FileImage(file, time);
    if (image.isNull())
        return TCGImage();
    return TCGImage(std::move(image));
}

TCGImage UQTUtils::PickImage(const TCFString& prompt, TFSSpec* chosen)
{
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty() || !QDir(pictures).exists())
        pictures = QDir::homePath();
    const TFSSpec start = TFSSpec::FromPOSIXPath(pictures.toStdString());
    TFSSpec file;
    if (!UNavigation::AskChooseAnyFile(file, &UPictureFiles::PictureFileTypes(), 0, &prompt, nullptr, &start,
                                       false))
        return TCGImage();
    TCGImage image = FileToCGImage(file, 0, false);
    if (image && chosen != nullptr)
        *chosen = file;
    return image;
}

TCGImage UQTUtils::PicToCGImage(const PicHandle& picture, bool findTransparency)
{
    if (picture.isEmpty())
        return TCGImage();
    const QImage decoded = QImage::fromData(picture);
    if (decoded.isNull())
        return TCGImage();
    QImage world = DrawnOver(decoded, Qt::transparent);
    // One pixel with alpha above 0 is enough to keep the picture's own alpha; the comparison below
    // is only for a world that came out wholly transparent.
    if (findTransparency && !HasAnyAlpha(world)) {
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

std::unique_ptr<QImage> UQTUtils::CGImageToGWorld(const TCGImage& image, const Rect* bounds)
{
    // Only the size of `bounds` counts: left 10, right 110, top 5, bottom 55 make a world of 100
    // by 50, and the whole image is scaled to fill it from (0, 0).
    const QRect area =
        bounds != nullptr ? ToQRect(*bounds) : QRect(0, 0, int(image.Width()), int(image.Height()));
    if (area.width() <= 0 || area.height() <= 0)
        LException::Throw(kErrNilPointer);
    auto world = std::make_unique<QImage>(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (world->isNull())
        LException::Throw(kErrNilPointer);
    world->fill(Qt::transparent);
    // Without pixels the world is still returned, filled with transparency.
    if (const QImage* pixels = image.Get()) {
        QPainter painter(world.get());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, area.width(), area.height()), *pixels);
    }
    return world;
}

PicHandle UQTUtils::GWorldToPicture(const QImage& world, const Rect* bounds)
{
    if (world.isNull())
        return PicHandle();
    if (bounds == nullptr)
        return EncodePicture(world);
    // Clipping first keeps QImage::copy from padding the part beyond the world with blank pixels:
    // for a world 100 wide, left 80 and right 120 give 20 columns.
    const QRect part = ToQRect(*bounds).intersected(world.rect());
    return part.isEmpty() ? PicHandle() : EncodePicture(world.copy(part));
}
