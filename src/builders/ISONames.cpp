/*
 * Turns item names into ISO 9660 and Joliet identifiers, checks and compares such identifiers, and
 * converts counted name fields between their storage forms. The TCFString versions hold the rules;
 * the overloads for length-prefixed and HFSUniStr255 names convert and call them. A naming mode
 * comes down to a character predicate, a case choice and a length limit, which MapCharacters and
 * the cutting helpers apply. No state is shared, so calls may come in any order. Different names
 * can come out equal after mapping and cutting; nothing here makes them unique.
 */
#include "builders/ISONames.h"

#include "platform/ByteStream.h"

#include <QChar>
#include <QString>

#include <algorithm>
#include <cstring>

namespace {

bool IsDCharacter(char16_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsDOSCharacter(char16_t c)
{
    static constexpr char kDOS[] = "!#$%&'()-@^`{}~";
    // Both guards protect the strchr: it would also find the terminating zero, and the cast to
    // char would fold a unit such as U+0121 onto "!" (0x21) and accept it.
    return IsDCharacter(c) || (c < 0x80 && c != 0 && std::strchr(kDOS, static_cast<char>(c)) != nullptr);
}

// Characters kept in the long names: printable ASCII less the separators of ISO 9660 and of the systems
// that read it.
bool IsLongNameCharacter(char16_t c)
{
    static constexpr char kRefused[] = "*/:;?\\\"<>|";
    // The range test comes first so that zero and units above ASCII do not reach the cast. A "."
    // passes here, so a caller that wants a single dot has to replace the others itself.
    return c >= 0x20 && c < 0x7F && std::strchr(kRefused, static_cast<char>(c)) == nullptr;
}

bool IsJolietRefused(char16_t c)
{
    // Surrogates and other non-ASCII units pass, so a character outside the basic plane keeps both
    // its halves.
    return c < 0x20 || c == '*' || c == '/' || c == ':' || c == ';' || c == '?' || c == '\\';
}

// The ASCII letter a character is made from ("é" gives "e"), or the character itself.
char16_t BaseLetter(QChar c)
{
    if (c.unicode() < 0x80)
        return c.unicode();
    // Canonical decomposition puts the base letter first, with the accents after it. A letter
    // without such a decomposition, like "ø", comes back unchanged and ends as "_" in the
    // ASCII-only sets.
    const QString decomposed = QString(c).normalized(QString::NormalizationForm_D);
    if (!decomposed.isEmpty() && decomposed.at(0).unicode() < 0x80)
        return decomposed.at(0).unicode();
    return c.unicode();
}

// `text` with each character mapped through `allowed` (after upper-casing when `upper`), others "_".
QString MapCharacters(const QString& text, bool upper, bool (*allowed)(char16_t))
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // The high half of a surrogate pair already gave one "_", so the low half is dropped: an
        // emoji becomes one "_" and not two.
        if (c.isLowSurrogate())
            continue;
        char16_t mapped = BaseLetter(c);
        if (upper && mapped < 0x80)
            mapped = QChar::toUpper(mapped);
        out += allowed(mapped) ? QChar(mapped) : QChar('_');
    }
    return out;
}

void SplitExtension(const QString& name, QString& base, QString& extension)
{
    const qsizetype dot = name.lastIndexOf('.');
    // Covers both a name without a dot (-1) and one whose only dot is in front (0): ".profile" is
    // all base. The last dot counts, so "a.tar.gz" splits into "a.tar" and "gz". A trailing dot
    // gives an empty extension.
    if (dot <= 0) {
        base = name;
        extension.clear();
    } else {
        base = name.left(dot);
        extension = name.mid(dot + 1);
    }
}

// The name cut to `limit` units with its extension kept, never between the halves of a surrogate pair.
QString CutKeepingExtension(const QString& name, qsizetype limit)
{
    if (name.size() <= limit)
        return name;
    QString base, extension;
    SplitExtension(name, base, extension);
    // The extension is kept only if the dot and at least one unit of the base fit beside it; with
    // a limit of 31 that means up to 29 units. Otherwise the name is cut plainly at the limit.
    if (extension.isEmpty() || extension.size() + 2 > limit) {
        qsizetype cut = limit;
        if (cut > 0 && name.at(cut - 1).isHighSurrogate())
            --cut;
        return name.left(cut);
    }
    // With a limit of 31 and the extension "txt", 27 units of the base stay: 27 + 1 + 3 = 31. The
    // name is longer than the limit here, so the base has more than `keep` units and the index
    // below is in range.
    qsizetype keep = limit - extension.size() - 1;
    if (keep > 0 && base.at(keep - 1).isHighSurrogate())
        --keep;
    return base.left(keep) + '.' + extension;
}

// The part of an ISO identifier before the version.
QString WithoutVersion(const QString& name)
{
    QString text = name;
    const qsizetype semicolon = text.lastIndexOf(';');
    if (semicolon >= 0)
        text.truncate(semicolon);
    // Runs after the version is gone, because the dot stands before the semicolon: "README.;1"
    // becomes "README." and then "README".
    while (text.endsWith('.'))
        text.chop(1);
    return text;
}

}  // namespace

// Scans from left to right, each stage taking the units it recognises; the name passes only if the
// scan reaches its end. A lower-case letter, a second dot or a blank therefore stops it early and
// fails. Either part may be empty, but not both: ".TXT" and "A." pass, "." does not.
bool IsISODFileName(const TCFString& name, bool dos)
{
    const QString& text = name.Ref();
    auto allowed = dos ? IsDOSCharacter : IsDCharacter;
    qsizetype i = 0;
    int base = 0;
    while (i < text.size() && allowed(text.at(i).unicode())) {
        ++base;
        ++i;
    }
    int extension = 0;
    if (i < text.size() && text.at(i) == '.') {
        ++i;
        while (i < text.size() && allowed(text.at(i).unicode())) {
            ++extension;
            ++i;
        }
    }
    if (i < text.size() && text.at(i) == ';') {
        // The size test comes first, so the digit is only read when exactly one unit follows the
        // semicolon. isDigit also accepts digits of other scripts, hence the ASCII test.
        if (i + 2 != text.size() || !text.at(i + 1).isDigit() || text.at(i + 1).unicode() >= 0x80)
            return false;
        i += 2;
    }
    return i == text.size() && base + extension > 0 && base <= kISOLevel1BaseLength &&
           extension <= kISOLevel1ExtensionLength;
}

bool IsISODFileName(const unsigned char* name, bool dos)
{
    return name != nullptr && IsISODFileName(TCFString(name), dos);
}

void CreateISOName(const TCFString& name, TCFString& base, TCFString& extension, bool dos)
{
    QString b, e;
    SplitExtension(name.Ref(), b, e);
    auto allowed = dos ? IsDOSCharacter : IsDCharacter;
    // Mapping comes before the cut, and dots left in the base become "_". "Résumé 2024.html" gives
    // "RESUME_2" and "HTM".
    b = MapCharacters(b, true, allowed).left(kISOLevel1BaseLength);
    e = MapCharacters(e, true, allowed).left(kISOLevel1ExtensionLength);
    if (b.isEmpty())
        b = "_";
    base = TCFString(b);
    extension = TCFString(e);
}

void CreateISOName(const unsigned char* name, unsigned char* base, unsigned char* extension, bool dos)
{
    TCFString b, e;
    // A null name counts as an empty one and yields "_" with an empty extension. Either output may
    // be null when the caller does not need it.
    CreateISOName(name ? TCFString(name) : TCFString(), b, e, dos);
    if (base)
        b.PString(base, kISOLevel1BaseLength);
    if (extension)
        e.PString(extension, kISOLevel1ExtensionLength);
}

TCFString MakeISOIdentifier(const TCFString& name, uint8_t naming, bool isFolder)
{
    const bool shortNames = naming == kISONamingLevel1 || naming == kISONamingDOS;
    if (shortNames) {
        if (isFolder) {
            // A folder's name is mapped whole, its dots included: "My.Folder" becomes "MY_FOLDE".
            QString text =
                MapCharacters(name.Ref(), true, naming == kISONamingDOS ? IsDOSCharacter : IsDCharacter);
            text = text.left(kISOLevel1BaseLength);
            return TCFString(text.isEmpty() ? QString("_") : text);
        }
        TCFString base, extension;
        CreateISOName(name, base, extension, naming == kISONamingDOS);
        // The dot is there even without an extension, so the file "README" becomes "README.";
        // EqualISOName ignores that dot.
        return base + TCFString(".") + extension;
    }
    // Upper case keeps the long names within what strict readers of ISO 9660 accept; the Joliet tree
    // carries the real names.
    const bool upper = naming != kISONamingLong;
    auto map = [&](const QString& part) {
        QString mapped = MapCharacters(part, upper, upper ? IsDCharacter : IsLongNameCharacter);
        // The long-name set lets dots through, so those inside a part are replaced here. Only the
        // dot added between base and extension is left: "a.b.txt" becomes "a_b.txt" in the long
        // mode.
        return mapped.replace('.', '_');
    };
    QString text;
    if (isFolder) {
        text = map(name.Ref()).left(kISOLongNameLength);
    } else {
        // The extension's dot is split off first: mapping the whole name would turn it into a "_".
        QString base, extension;
        SplitExtension(name.Ref(), base, extension);
        text = CutKeepingExtension(map(base) + '.' + map(extension), kISOLongNameLength);
    }
    // A file whose two parts are both empty arrives as a lone ".", which has no base name.
    if (text.isEmpty() || text == ".")
        text = isFolder ? "_" : "_.";
    return TCFString(text);
}

bool EqualISOName(const TCFString& a, const TCFString& b)
{
    return WithoutVersion(a.Ref()).compare(WithoutVersion(b.Ref()), Qt::CaseInsensitive) == 0;
}

bool IsValidJolietName(const TCFString& name, uint16_t* badChar)
{
    const QString& text = name.Ref();
    if (badChar)
        *badChar = 0;
    // The limit is the standard 64 units, so a longer name made by MacToJolietName with
    // `longNames` is refused here.
    if (text.isEmpty() || text.size() > kJolietNameLength)
        return false;
    for (QChar c : text) {
        if (IsJolietRefused(c.unicode())) {
            if (badChar)
                *badChar = c.unicode();
            return false;
        }
    }
    return true;
}

TCFString MacToJolietName(const TCFString& name, bool longNames)
{
    QString text = name.Ref();
    for (QChar& c : text) {
        if (IsJolietRefused(c.unicode()))
            c = '_';
    }
    // Each replacement above was one unit for one unit, so the cut sees the original length. At
    // the default limit the result passes IsValidJolietName.
    text = CutKeepingExtension(text, longNames ? kJolietLongNameLength : kJolietNameLength);
    if (text.isEmpty())
        text = "_";
    return TCFString(text);
}

void MacToJolietName(const TCFString& name, HFSUniStr255& joliet, uint8_t longNames)
{
    MacToJolietName(name, longNames != 0).HFSUniStr(joliet);
}

void CopyISOToPString(const char* field, unsigned char* lengthPrefixed, int16_t count)
{
    if (lengthPrefixed == nullptr)
        return;
    // The length byte can hold no more than 255, and a negative count is taken as 0. The
    // destination needs room for the length byte and the characters left after trimming; a null
    // field gives an empty string.
    int length = field ? std::clamp<int>(count, 0, 255) : 0;
    while (length > 0 && (field[length - 1] == ' ' || field[length - 1] == '\0'))
        --length;
    lengthPrefixed[0] = static_cast<unsigned char>(length);
    if (length > 0)
        std::memcpy(lengthPrefixed + 1, field, static_cast<size_t>(length));
}

bool IsJolietEscape(const char* escapes)
{
    if (escapes == nullptr)
        return false;
    // Reads up to three bytes, stopping at the first that does not match, so the field must hold
    // that many.
    const auto* e = reinterpret_cast<const unsigned char*>(escapes);
    return e[0] == 0x25 && e[1] == 0x2F && (e[2] == 0x40 || e[2] == 0x43 || e[2] == 0x45);
}

HFSUniStr255BE& HFSUniStr255BE::operator=(const HFSUniStr255& name)
{
    const uint16_t count = std::min<uint16_t>(name.length, 255);
    platform::BigEndianWriter(std::span<uint8_t>(length)).U16(count);
    // The units past the name are cleared, so equal names give equal bytes whatever the field held
    // before.
    std::memset(unicode, 0, sizeof unicode);
    platform::BigEndianWriter units{std::span<uint8_t>(unicode)};
    for (uint16_t i = 0; i < count; ++i)
        units.U16(name.unicode[i]);
    return *this;
}

HFSUniStr255BE::operator HFSUniStr255() const
{
    HFSUniStr255 name;
    // The stored count may exceed the array, so it is capped before it drives the loop below.
    name.length = std::min<uint16_t>(platform::BigEndianReader(length).U16(), 255);
    platform::BigEndianReader units(unicode);
    for (uint16_t i = 0; i < name.length; ++i)
        name.unicode[i] = units.U16();
    return name;
}
