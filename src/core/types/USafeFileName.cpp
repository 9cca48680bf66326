/*
 * Turns any text into a name usable for one item in a folder. Make replaces characters, shortens
 * by UTF-8 bytes and then handles the special and empty cases; IsSafe and ItemInFolder both rest
 * on it, so the rules live in one place.
 */
#include "core/types/USafeFileName.h"

#include <QTextBoundaryFinder>

namespace {

bool IsUnsafeCharacter(QChar c)
{
    const char16_t unit = c.unicode();
    return unit == u'/' || unit < 0x20 || unit == 0x7F;
}

qsizetype UTF8Bytes(QStringView text)
{
    return text.toUtf8().size();
}

// The longest start of `text` that ends between two characters (grapheme clusters) and takes at most
// `limit` bytes of UTF-8.
QString LeftWholeCharacters(const QString& text, qsizetype limit)
{
    if (UTF8Bytes(text) <= limit)
        return text;
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    qsizetype cut = 0;
    // Positions count UTF-16 units, the limit counts bytes: three "é" of 2 bytes each with a limit
    // of 4 are cut at 2. A first character that is already too long leaves an empty string.
    for (qsizetype at = boundaries.toNextBoundary(); at > 0; at = boundaries.toNextBoundary()) {
        if (UTF8Bytes(QStringView(text).left(at)) > limit)
            break;
        cut = at;
    }
    return text.left(cut);
}

}  // namespace

namespace USafeFileName {

TCFString Make(const TCFString& name, const TCFString& fallback)
{
    QString safe = name.Ref();
    for (QChar& c : safe)
        if (IsUnsafeCharacter(c))
            c = u'_';
    if (UTF8Bytes(safe) > kMaxNameBytes) {
        const QString extension = TCFString(safe).Suffix().Ref();
        const qsizetype extensionBytes = UTF8Bytes(extension);
        // A short extension survives the cut and its bytes come off the room for the stem; a long
        // one is cut like the rest.
        if (!extension.isEmpty() && extensionBytes < kMaxNameBytes / 2)
            safe = LeftWholeCharacters(safe.left(safe.size() - extension.size()),
                                       kMaxNameBytes - extensionBytes) +
                   extension;
        else
            safe = LeftWholeCharacters(safe, kMaxNameBytes);
    }
    if (safe == u"." || safe == u"..")
        safe.fill(u'_');
    // The fallback goes through the same rules, and the recursion ends because "_" passes them
    // unchanged.
    if (safe.isEmpty())
        return fallback.IsEmpty() ? TCFString("_") : Make(fallback, TCFString("_"));
    return safe;
}

bool IsSafe(const TCFString& name)
{
    return !name.IsEmpty() && Make(name) == name;
}

TFSSpec ItemInFolder(const TFSSpec& folder, const TCFString& name)
{
    // A name such as "../x" becomes ".._x", so it cannot lead out of the folder.
    return TFSSpec(folder.GetFSRef(), Make(name));
}

}  // namespace USafeFileName
