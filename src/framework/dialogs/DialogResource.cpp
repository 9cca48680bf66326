/*
 * Reads dialog descriptions and their item lists from plain text into structures that the dialog
 * builder uses. The Load functions fetch the text by id and hand it to the Parse functions, which
 * can also be called directly with text. A line that does not fit the format is passed whole to
 * resource_text::Malformed, so the error can name it.
 */
#include "framework/dialogs/DialogResource.h"

#include "framework/controls/ResourceText.h"

#include <QStringList>

#include <array>
#include <utility>

namespace {

Rect ReadRect(const QStringList& parts, qsizetype from, const QString& line)
{
    // Here from is the index of the top coordinate: 0 for a bounds value, 1 for an item line,
    // whose first word is the kind.
    if (parts.size() < from + 4)
        resource_text::Malformed(line);
    const Rect r{resource_text::Short(parts[from], line), resource_text::Short(parts[from + 1], line),
                 resource_text::Short(parts[from + 2], line), resource_text::Short(parts[from + 3], line)};
    // A rectangle of no width or height is accepted; only a reversed one is refused.
    if (r.bottom < r.top || r.right < r.left)
        resource_text::Malformed(line);
    return r;
}

constexpr std::array<std::pair<const char*, DialogItem::Kind>, 11> kKinds{{
    {"user", DialogItem::Kind::kUser},
    {"button", DialogItem::Kind::kButton},
    {"check", DialogItem::Kind::kCheckBox},
    {"radio", DialogItem::Kind::kRadio},
    {"control", DialogItem::Kind::kControl},
    {"popup", DialogItem::Kind::kPopup},
    {"static", DialogItem::Kind::kStaticText},
    {"edit", DialogItem::Kind::kEditText},
    {"icon", DialogItem::Kind::kIcon},
    {"picture", DialogItem::Kind::kPicture},
    {"class", DialogItem::Kind::kClass},
}};

// Kinds whose item names a resource by number before its text.
bool TakesNumber(DialogItem::Kind kind)
{
    return kind == DialogItem::Kind::kControl || kind == DialogItem::Kind::kPopup ||
           kind == DialogItem::Kind::kIcon || kind == DialogItem::Kind::kPicture;
}

// The text after `count` words of the line, as it stands.
QString TextAfterWords(const QString& line, int count)
{
    // Walks the original line instead of joining its split parts, so runs of blanks inside the
    // text survive. For "button 10 20 30 90 Save  As" and a count of 5 the result is "Save  As"
    // with both blanks; a line with no further words gives empty text.
    qsizetype at = 0;
    for (int word = 0; word < count; ++word) {
        while (at < line.size() && line[at].isSpace())
            ++at;
        while (at < line.size() && !line[at].isSpace())
            ++at;
    }
    return line.mid(at).trimmed();
}

}  // namespace

DialogResource ParseDialogResource(const std::string& text)
{
    // Keys that do not appear leave the structure's own defaults in place.
    DialogResource resource;
    resource_text::ForEachKey(text, [&resource](const QString& key, const QString& value) {
        // The key and value arrive separately; the line is put together again only for error
        // reports.
        const QString line = key + QStringLiteral(": ") + value;
        if (key == u"bounds")
            resource.bounds = ReadRect(value.split(u' ', Qt::SkipEmptyParts), 0, line);
        else if (key == u"title")
            resource.title = TCFString(value);
        else if (key == u"proc")
            resource.procID = resource_text::Short(value, line);
        else if (key == u"goAway")
            resource.goAway = resource_text::Short(value, line) != 0;
        else if (key == u"items")
            resource.itemsID = resource_text::Short(value, line);
        else if (key == u"position")
            resource.position = uint16_t(resource_text::Short(value, line));
        else if (key == u"theme")
            resource.theme = resource_text::Short(value, line) != 0;
        else
            return false;
        // True tells ForEachKey that the key was recognised; the final else answers false for the
        // others.
        return true;
    });
    return resource;
}

std::vector<DialogItem> ParseDialogItems(const std::string& text)
{
    std::vector<DialogItem> items;
    for (const QString& line : resource_text::Lines(text)) {
        const QStringList parts = line.split(u' ', Qt::SkipEmptyParts);
        DialogItem item;
        // value(0) gives an empty string for a line without words, which then fails as an unknown
        // kind instead of indexing past the end.
        QString kind = parts.value(0);
        if (kind.startsWith(u'-')) {
            item.enabled = false;
            kind = kind.mid(1);
        }
        bool known = false;
        for (const auto& [name, value] : kKinds) {
            if (kind == QLatin1String(name)) {
                item.kind = value;
                known = true;
            }
        }
        if (!known)
            resource_text::Malformed(line);
        item.bounds = ReadRect(parts, 1, line);
        // Five words come before the text: the kind and four coordinates. Kinds that take a number
        // have six, so "icon 10 20 42 52 128" sets resourceID to 128 and leaves the text empty.
        int words = 5;
        if (TakesNumber(item.kind)) {
            item.resourceID = resource_text::Short(parts.value(5), line);
            ++words;
        }
        item.text = TCFString(TextAfterWords(line, words));
        items.push_back(item);
    }
    return items;
}

DialogResource LoadDialogResource(int16_t id)
{
    return ParseDialogResource(resource_text::Load("dialogs", id));
}

std::vector<DialogItem> LoadDialogItems(int16_t id)
{
    return ParseDialogItems(resource_text::Load("ditl", id));
}

int16_t PositionMethod(uint16_t code)
{
    constexpr std::array<std::pair<uint16_t, int16_t>, 9> kMethods{{
        {0x280A, 1},
        {0x300A, 7},
        {0x380A, 4},
        {0xA80A, 2},
        {0xB00A, 8},
        {0xB80A, 5},
        {0x680A, 3},
        {0x700A, 9},
        {0x780A, 6},
    }};
    // Only exact codes match: 0xB80A gives 5, while 0 or a code that is not in the table falls
    // through to 0.
    for (const auto& [each, method] : kMethods) {
        if (each == code)
            return method;
    }
    return 0;
}
