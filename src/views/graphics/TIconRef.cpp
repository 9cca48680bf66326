/*
 * Builds an icon from a file, from encoded picture bytes or from a Qt resource. A missing file or
 * resource leaves the icon empty, while bytes that cannot be decoded throw.
 */
#include "views/graphics/TIconRef.h"

#include "core/LException.h"
#include "core/types/TFSSpec.h"
#include "platform/Errors.h"

#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>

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
    // An icon that lists no sizes is still kept if the path decodes as an image; otherwise fIcon
    // stays empty.
    if (!icon.availableSizes().isEmpty() || !QImage(path).isNull())
        fIcon = icon;
}
