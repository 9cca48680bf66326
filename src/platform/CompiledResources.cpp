#include "platform/Resources.h"

#include "platform/Errors.h"

#include <QFile>

#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace platform {
namespace {

std::optional<QByteArray> ReadCompiled(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

QString Unescaped(QStringView line)
{
    QString text;
    text.reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == u'\\' && i + 1 < line.size() && line[i + 1] == u'n') {
            text += u'\n';
            ++i;
        } else {
            text += line[i];
        }
    }
    return text;
}

// A list file: "#" starts a comment line, every other line is one entry.
std::vector<QString> ParseList(const QByteArray& bytes)
{
    std::vector<QString> entries;
    const QString text = QString::fromUtf8(bytes);
    const QStringView all(text);
    qsizetype start = 0;
    while (start < all.size()) {
        qsizetype end = all.indexOf(u'\n', start);
        if (end < 0)
            end = all.size();
        QStringView line = all.mid(start, end - start);
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (!line.startsWith(u'#'))
            entries.push_back(Unescaped(line));
        start = end + 1;
    }
    return entries;
}

// A single text: its file less one final line break, which editors add.
QString ParseSingle(const QByteArray& bytes)
{
    QString text = QString::fromUtf8(bytes);
    if (text.endsWith(u'\n'))
        text.chop(1);
    if (text.endsWith(u'\r'))
        text.chop(1);
    return Unescaped(text);
}

// Parsed files by path. Compiled-in data never changes, so a file is read once and its entry is never
// replaced; readers share the lock.
class Cache {
public:
    template <class Value, class Parse>
    const Value* Get(std::map<QString, std::optional<Value>>& table, const QString& path, Parse parse)
    {
        {
            std::shared_lock reading(fLock);
            if (const auto found = table.find(path); found != table.end())
                return found->second ? &*found->second : nullptr;
        }
        std::optional<Value> value;
        if (const auto bytes = ReadCompiled(path))
            value = parse(*bytes);
        std::unique_lock writing(fLock);
        const auto& entry = table.try_emplace(path, std::move(value)).first->second;
        return entry ? &*entry : nullptr;
    }

    std::map<QString, std::optional<std::vector<QString>>> lists;
    std::map<QString, std::optional<QString>> singles;

private:
    std::shared_mutex fLock;
};

Cache& TheCache()
{
    static Cache cache;
    return cache;
}

const std::vector<QString>* List(int32_t listId)
{
    return TheCache().Get(TheCache().lists, QStringLiteral(":/strings/%1.txt").arg(listId), ParseList);
}

std::optional<QString> Single(const QString& path)
{
    if (const QString* text = TheCache().Get(TheCache().singles, path, ParseSingle))
        return *text;
    return std::nullopt;
}

}  // namespace

std::optional<QString> GetIndexedString(int32_t listId, int32_t index)
{
    const std::vector<QString>* list = List(listId);
    if (!list || index < 1 || size_t(index) > list->size())
        return std::nullopt;
    return (*list)[size_t(index) - 1];
}

int32_t CountIndexedStrings(int32_t listId)
{
    const std::vector<QString>* list = List(listId);
    return list ? int32_t(list->size()) : 0;
}

std::optional<QString> GetSingleString(int32_t id)
{
    return Single(QStringLiteral(":/str/%1.txt").arg(id));
}

std::optional<QString> GetErrorText(int32_t code)
{
    if (auto text = Single(QStringLiteral(":/errors/%1.txt").arg(code)))
        return text;
    // A code made of four letters keeps its text under those letters.
    const std::string letters = FourCharText(code);
    if (letters.empty())
        return std::nullopt;
    return Single(QStringLiteral(":/errors/%1.txt").arg(QString::fromLatin1(letters.c_str())));
}

std::optional<std::vector<uint8_t>> GetCompiledFile(const std::string& path)
{
    const auto bytes = ReadCompiled(QStringLiteral(":/") + QString::fromStdString(path));
    if (!bytes)
        return std::nullopt;
    return std::vector<uint8_t>(bytes->begin(), bytes->end());
}

}  // namespace platform
