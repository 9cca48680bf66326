/*
 * Supplies icons for given files from the file icon provider, and for standard kinds from
 * ThemeIcon, which tries the desktop theme by name and then the application's style.
 */
#include "framework/controls/UFWKIconServices.h"

#include "core/LException.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QStyle>

namespace {

TIconRef ThemeIcon(const char* name, QStyle::StandardPixmap fallback)
{
    QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
    if (icon.isNull() && QApplication::style() != nullptr)
        icon = QApplication::style()->standardIcon(fallback);
    return TIconRef(icon);
}

}  // namespace

TIconRef UFWKIconServices::GetFileIcon(const TFSSpec& file, int16_t* label, bool throwOnError)
{
    // Set before the existence test, so the caller's label is 0 even when the call throws or
    // answers an empty holder.
    if (label != nullptr)
        *label = 0;
    const QFileInfo info(QString::fromStdString(file.GetPOSIXPath()));
    // QFileInfo follows symbolic links, so a link whose target is gone counts as missing.
    if (!info.exists()) {
        if (throwOnError)
            throw LException(-43);
        return {};
    }
    return TIconRef(QFileIconProvider().icon(info));
}

TIconRef UFWKIconServices::GetDefaultCDIconRef()
{
    return ThemeIcon("media-optical", QStyle::SP_DriveCDIcon);
}

TIconRef UFWKIconServices::GetDefaultDocumentIconRef()
{
    return ThemeIcon("text-x-generic", QStyle::SP_FileIcon);
}

TIconRef UFWKIconServices::GetDefaultApplicationIconRef()
{
    return ThemeIcon("application-x-executable", QStyle::SP_DesktopIcon);
}

TIconRef UFWKIconServices::GetDefaultFolderIconRef()
{
    return ThemeIcon("folder", QStyle::SP_DirIcon);
}
