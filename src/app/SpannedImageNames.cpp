/*
 * Derives file names for a series of disc images and finds unused paths by testing what exists on
 * disk. Both functions edit only the last path component and put their addition before the
 * extension.
 */
#include "app/SpannedImageNames.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString Numbering(const QString& part, int32_t number, int32_t count)
{
    return QString(part)
        .replace(QStringLiteral("^0"), QString::number(number))
        .replace(QStringLiteral("^1"), QString::number(count));
}

// The name without its last extension, and the extension with its dot ("" for none).
std::pair<QString, QString> SplitExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at position 0 starts no extension: ".iso" is all stem.
    if (dot <= 0)
        return {name, QString()};
    return {name.left(dot), name.mid(dot)};
}

}  // namespace

QString NextSpannedImageName(const QString& path, const QString& part, int32_t i, int32_t count)
{
    const QFileInfo info(path);
    QString name = info.fileName();
    const QString current = Numbering(part, i + 1, count);
    const QString next = Numbering(part, i + 2, count);
    // The last match is replaced, so an equal text earlier in the name stays.
    if (const qsizetype at = name.lastIndexOf(current); at >= 0 && !current.isEmpty()) {
        name.replace(at, current.size(), next);
    } else {
        const auto [stem, extension] = SplitExtension(name);
        // With "(^0 of ^1)", i = 0 and count = 3, "Film.iso" becomes "Film (2 of 3).iso".
        name = stem + QLatin1Char(' ') + next + extension;
    }
    return info.dir().filePath(name);
}

QString FreeImagePath(const QString& path)
{
    if (!QFileInfo::exists(path))
        return path;
    const QFileInfo info(path);
    const auto [stem, extension] = SplitExtension(info.fileName());
    for (int n = 2;; ++n) {
        const QString candidate =
            info.dir().filePath(QStringLiteral("%1 %2%3").arg(stem).arg(n).arg(extension));
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}
