/*
 * Turns compiled-in text files into trimmed lines, key and value pairs and 16-bit numbers. Load
 * fetches the text, ForEachKey splits what Lines keeps and hands each pair to the caller, and
 * unreadable input ends in Malformed, which throws.
 */
#include "framework/controls/ResourceText.h"

#include "core/LException.h"
#include "core/types/TCFString.h"
#include "platform/Resources.h"

#include <QDir>
#include <QStringList>

#include <algorithm>

namespace resource_text {

void Malformed(const QString& line)
{
    throw LException(-50, TCFString(QStringLiteral("The resource line \"%1\" cannot be read.").arg(line)));
}

std::vector<QString> Lines(const std::string& text)
{
    std::vector<QString> lines;
    for (const QString& raw : QString::fromUtf8(text.data(), qsizetype(text.size())).split(u'\n')) {
        const QString line = raw.trimmed();
        if (!line.isEmpty() && !line.startsWith(u'#'))
            lines.push_back(line);
    }
    return lines;
}

void ForEachKey(const std::string& text, const std::function<bool(const QString&, const QString&)>& take)
{
    for (const QString& line : Lines(text)) {
        const qsizetype colon = line.indexOf(u':');
        // Only the first colon splits, so "title: Save: now" gives the value "Save: now".
        if (colon < 0 || !take(line.left(colon).trimmed(), line.mid(colon + 1).trimmed()))
            Malformed(line);
    }
}

int16_t Short(const QString& text, const QString& line)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 0);
    // Base 0 also reads 0x and leading-zero octal. The upper limit admits unsigned 16-bit
    // notation, which wraps in the cast: 0xFFFF becomes -1.
    if (!ok || value < -32768 || value > 65535)
        Malformed(line);
    return static_cast<int16_t>(value);
}

std::string Load(const char* folder, int32_t id)
{
    const auto bytes = platform::GetCompiledFile(std::string(folder) + "/" + std::to_string(id) + ".txt");
    if (!bytes)
        throw LException(-192);
    return std::string(bytes->begin(), bytes->end());
}

std::vector<int32_t> Ids(const QString& folder)
{
    std::vector<int32_t> ids;
    for (const QString& name : QDir(QStringLiteral(":/") + folder).entryList(QDir::Files)) {
        bool ok = false;
        const int id = QFileInfo(name).completeBaseName().toInt(&ok);
        if (ok)
            ids.push_back(id);
    }
    // The directory lists by name, which would put 1000 before 128.
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace resource_text
