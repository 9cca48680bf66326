/*
 * Builds the text of a disc's AUTORUN.INF and turns it into bytes. The setters store single values
 * and menu entries, and GetAsString joins those that were set into CR LF lines under "[autorun]".
 * GetAsBytes encodes that text through EncodeWindows1252 and falls back to UTF-16 when a character
 * does not fit.
 */
#include "builders/CAutorunFile.h"

#include <QString>

#include <array>

namespace {

// The characters of 0x80 to 0x9F in Windows-1252; 0 marks the five bytes the code page leaves unused.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

const QString kLineEnd = QStringLiteral("\r\n");

}  // namespace

// Below 0x80 and from 0xA0 to 0xFF the code page equals Unicode, so the unit is the byte. On
// false, `out` still holds the characters before the failing one.
bool EncodeWindows1252(const TCFString& text, std::vector<uint8_t>& out)
{
    out.clear();
    out.reserve(static_cast<size_t>(text.Length()));
    for (const QChar c : text.Ref()) {
        const char16_t unit = c.unicode();
        if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
            out.push_back(static_cast<uint8_t>(unit));
            continue;
        }
        size_t slot = 0;
        while (slot < kHighControls.size() && (kHighControls[slot] == 0 || kHighControls[slot] != unit))
            ++slot;
        if (slot == kHighControls.size())
            return false;
        // The slot is the distance from 0x80: U+2122 stands in slot 25 and becomes 0x99.
        out.push_back(static_cast<uint8_t>(0x80 + slot));
    }
    return true;
}

TCFString CAutorunMenuItemEntry::GetAsString() const
{
    return TCFString(QStringLiteral("shell\\") + verb.Ref() + QStringLiteral("\\command=") + command.Ref() +
                     kLineEnd + QStringLiteral("shell\\") + verb.Ref() + QStringLiteral("=") + text.Ref());
}

// The key is stored with the path, so GetAsString can tell by an empty line that no program was
// set.
void CAutorunFile::SetAppFilePath(const TCFString& path)
{
    fOpenLine = TCFString(QStringLiteral("open=") + path.Ref());
}

TCFString CAutorunFile::GetAsString() const
{
    QString text = QStringLiteral("[autorun]") + kLineEnd;
    if (!fOpenLine.IsEmpty())
        text += fOpenLine.Ref() + kLineEnd;
    if (!fIcon.IsEmpty())
        text += QStringLiteral("icon=") + fIcon.Ref() + kLineEnd;
    if (!fLabel.IsEmpty())
        text += QStringLiteral("label=") + fLabel.Ref() + kLineEnd;
    for (const CAutorunMenuItemEntry& entry : fMenu)
        text += entry.GetAsString().Ref() + kLineEnd;
    return TCFString(std::move(text));
}

std::vector<uint8_t> CAutorunFile::GetAsBytes() const
{
    const TCFString text = GetAsString();
    std::vector<uint8_t> bytes;
    if (EncodeWindows1252(text, bytes))
        return bytes;
    // Drops the part already encoded before the text starts again, low byte first: U+0416 becomes
    // 16 04.
    bytes.clear();
    bytes.reserve(static_cast<size_t>(text.Length()) * 2);
    for (const QChar c : text.Ref()) {
        bytes.push_back(static_cast<uint8_t>(c.unicode() & 0xFF));
        bytes.push_back(static_cast<uint8_t>(c.unicode() >> 8));
    }
    return bytes;
}
