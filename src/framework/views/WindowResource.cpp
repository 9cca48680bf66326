/*
 * Turns the text of a window resource into a WindowResource. LoadWindowResource fetches the
 * compiled-in file for an id and hands its bytes to ParseWindowResource, which starts from the
 * struct's defaults and overwrites one field for each line it accepts. Parsing is strict: a line
 * that cannot be read ends in an LException, so no partly filled resource is returned.
 */
#include "framework/views/WindowResource.h"

#include "core/LException.h"
#include "platform/Resources.h"

#include <QString>
#include <QStringList>

namespace {

[[noreturn]] void Malformed(const QString& line)
{
    throw LException(-50,
                     TCFString(QStringLiteral("The window resource line \"%1\" cannot be read.").arg(line)));
}

int16_t Number(const QString& text, const QString& line)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // The range is checked before the cast, which would turn 40000 into -25536.
    if (!ok || value < -32768 || value > 32767)
        Malformed(line);
    return static_cast<int16_t>(value);
}

}  // namespace

WindowResource ParseWindowResource(const std::string& text)
{
    WindowResource resource;
    const QStringList lines =
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).split(u'\n');
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // The first colon splits the line, so a title may hold more of them: "title: Disc: 1"
        // gives "Disc: 1".
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            Malformed(line);
        const QString key = line.left(colon).trimmed();
        const QString value = line.mid(colon + 1).trimmed();
        if (key == u"bounds") {
            const QStringList parts = value.split(u' ', Qt::SkipEmptyParts);
            if (parts.size() != 4)
                Malformed(line);
            resource.bounds = Rect{Number(parts[0], line), Number(parts[1], line), Number(parts[2], line),
                                   Number(parts[3], line)};
            // An empty or inverted rectangle is refused: "40 40 40 440" fails because bottom
            // equals top.
            if (resource.bounds.bottom <= resource.bounds.top ||
                resource.bounds.right <= resource.bounds.left)
                Malformed(line);
        } else if (key == u"proc") {
            resource.procID = Number(value, line);
        } else if (key == u"visible") {
            resource.visible = Number(value, line) != 0;
        } else if (key == u"goAway") {
            resource.goAway = Number(value, line) != 0;
        } else if (key == u"title") {
            resource.title = TCFString(value);
        } else {
            Malformed(line);
        }
    }
    return resource;
}

WindowResource LoadWindowResource(int16_t id)
{
    const auto bytes = platform::GetCompiledFile("windows/" + std::to_string(id) + ".txt");
    if (!bytes)
        throw LException(-192);
    return ParseWindowResource(std::string(bytes->begin(), bytes->end()));
}
