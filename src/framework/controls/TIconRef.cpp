/*
 * Makes icons from a file's desktop icon, from image bytes or from a bundled resource, and draws
 * them. A source that does not exist leaves the holder null, while bytes that make no picture
 * throw. Plot draws nothing for a null icon, so callers need not test first.
 */
#include "framework/controls/TIconRef.h"

#include "core/LException.h"
#include "core/types/TFSSpec.h"
#include "platform/Errors.h"

#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

TIconRef::TIconRef(const TFSSpec& file)
{
    const QString path = QString::fromStdString(file.GetPOSIXPath());
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    fIcon = QFileIconProvider().icon(QFileInfo(path));
}

TIconRef::TIconRef(const QByteArray& family)
{
    QPixmap picture;
    if (!picture.loadFromData(family))
        LException::Throw(kErrResourceNotFound);
    fIcon = QIcon(picture);
}

TIconRef::TIconRef(const TCFString& name, const TCFString& folder)
{
    const QString path = QStringLiteral(":/") + folder.Ref() + QLatin1Char('/') + name.Ref();
    if (!QFile::exists(path))
        return;
    QIcon icon(path);
    // An icon built from a path does not prove that the file can be decoded, so it is kept only if
    // it reports sizes or the file loads as an image.
    if (!icon.availableSizes().isEmpty() || !QImage(path).isNull())
        fIcon = icon;
}

void TIconRef::Plot(QPainter& painter, const QRect& rect, Qt::Alignment alignment, QIcon::Mode mode) const
{
    Plot(painter, fIcon, rect, alignment, mode);
}

void TIconRef::Plot(QPainter& painter, const QIcon& icon, const QRect& rect, Qt::Alignment alignment,
                    QIcon::Mode mode)
{
    if (icon.isNull() || rect.isEmpty())
        return;
    // A redirected painting (a window rendered into a picture) reports the widget as its device; the
    // engine's device is the picture that is really drawn into.
    const QPaintDevice* target =
        painter.paintEngine() != nullptr ? painter.paintEngine()->paintDevice() : nullptr;
    if (target == nullptr)
        target = painter.device();
    const qreal density = target != nullptr ? target->devicePixelRatioF() : 1.0;
    const QPixmap picture = icon.pixmap(rect.size(), density, mode);
    if (picture.isNull())
        return;
    // The picture can be smaller than the rectangle, so it is aligned by its logical size and not
    // stretched: 32 pixels at density 2 take up 16 units. The empty source rectangle means the
    // whole picture.
    const QSizeF size = picture.deviceIndependentSize();
    const QRectF placed = QStyle::alignedRect(Qt::LeftToRight, alignment, size.toSize(), rect);
    painter.drawPixmap(QRectF(placed.topLeft(), size), picture, QRectF());
}
