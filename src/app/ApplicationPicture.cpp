/*
 * Turns the application's icon into a square pixmap, with a bundled SVG as fallback.
 */
#include "app/ApplicationPicture.h"

#include "core/ui/UCarbon.h"

#include <QIcon>

QPixmap ApplicationPicture(int size)
{
    QIcon icon = UCarbon::GetApplicationIcon();
    if (icon.isNull())
        icon = QIcon(QStringLiteral(":/desktop/quilvar.svg"));
    return icon.pixmap(size, size);
}
