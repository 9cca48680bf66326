#include "platform/windowing/Desktop.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVirtualObject>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <QVariantMap>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

namespace platform {

const char* const kDesktopEntryName = "quilvar.desktop";
const char* const kVideoDVDContentType = "x-content/video-dvd";
const char* const kLauncherMenuPath = "/com/quilvar/LauncherMenu";

namespace {

const char* const kLauncherPath = "/com/quilvar/Launcher";

bool SendLauncherUpdate(const QVariantMap& properties)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage update =
        QDBusMessage::createSignal(kLauncherPath, "com.canonical.Unity.LauncherEntry", "Update");
    update << QString("application://") + kDesktopEntryName << properties;
    return bus.send(update);
}

// The launcher's menu in the layout launchers read (com.canonical.dbusmenu): the root and one item that
// shows a text and cannot be chosen.
struct MenuLayoutItem {
    int32_t id = 0;
    QVariantMap properties;
    QList<QDBusVariant> children;
};
struct MenuItemProperties {
    int32_t id = 0;
    QVariantMap properties;
};

}  // namespace
}  // namespace platform

Q_DECLARE_METATYPE(platform::MenuLayoutItem)
Q_DECLARE_METATYPE(platform::MenuItemProperties)

namespace platform {
namespace {

QDBusArgument& operator<<(QDBusArgument& out, const MenuLayoutItem& item)
{
    out.beginStructure();
    out << item.id << item.properties;
    out.beginArray(qMetaTypeId<QDBusVariant>());
    for (const QDBusVariant& child : item.children)
        out << child;
    out.endArray();
    out.endStructure();
    return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, MenuLayoutItem& item)
{
    in.beginStructure();
    in >> item.id >> item.properties;
    in.beginArray();
    item.children.clear();
    while (!in.atEnd()) {
        QDBusVariant child;
        in >> child;
        item.children << child;
    }
    in.endArray();
    in.endStructure();
    return in;
}
QDBusArgument& operator<<(QDBusArgument& out, const MenuItemProperties& item)
{
    out.beginStructure();
    out << item.id << item.properties;
    out.endStructure();
    return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, MenuItemProperties& item)
{
    in.beginStructure();
    in >> item.id >> item.properties;
    in.endStructure();
    return in;
}

const char* const kMenuInterface = "com.canonical.dbusmenu";
constexpr int32_t kTextItem = 1;

class LauncherMenu : public QDBusVirtualObject {
public:
    LauncherMenu()
    {
        qDBusRegisterMetaType<MenuLayoutItem>();
        qDBusRegisterMetaType<MenuItemProperties>();
        qDBusRegisterMetaType<QList<MenuItemProperties>>();
    }

    // Answers the menu's revision.
    uint32_t SetText(const QString& text)
    {
        const std::lock_guard<std::mutex> hold(fMutex);
        fText = text;
        return ++fRevision;
    }

    QString introspect(const QString&) const override
    {
        return QStringLiteral(
            "<interface name=\"com.canonical.dbusmenu\">"
            "<property name=\"Version\" type=\"u\" access=\"read\"/>"
            "<property name=\"TextDirection\" type=\"s\" access=\"read\"/>"
            "<property name=\"Status\" type=\"s\" access=\"read\"/>"
            "<property name=\"IconThemePath\" type=\"as\" access=\"read\"/>"
            "<method name=\"GetLayout\"><arg type=\"i\" direction=\"in\"/><arg type=\"i\" direction=\"in\"/>"
            "<arg type=\"as\" direction=\"in\"/><arg type=\"u\" direction=\"out\"/>"
            "<arg type=\"(ia{sv}av)\" direction=\"out\"/></method>"
            "<method name=\"GetGroupProperties\"><arg type=\"ai\" direction=\"in\"/>"
            "<arg type=\"as\" direction=\"in\"/><arg type=\"a(ia{sv})\" direction=\"out\"/></method>"
            "<method name=\"GetProperty\"><arg type=\"i\" direction=\"in\"/><arg type=\"s\" "
            "direction=\"in\"/>"
            "<arg type=\"v\" direction=\"out\"/></method>"
            "<method name=\"Event\"><arg type=\"i\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
            "<arg type=\"v\" direction=\"in\"/><arg type=\"u\" direction=\"in\"/></method>"
            "<method name=\"EventGroup\"><arg type=\"a(isvu)\" direction=\"in\"/>"
            "<arg type=\"ai\" direction=\"out\"/></method>"
            "<method name=\"AboutToShow\"><arg type=\"i\" direction=\"in\"/>"
            "<arg type=\"b\" direction=\"out\"/></method>"
            "<method name=\"AboutToShowGroup\"><arg type=\"ai\" direction=\"in\"/>"
            "<arg type=\"ai\" direction=\"out\"/><arg type=\"ai\" direction=\"out\"/></method>"
            "<signal name=\"LayoutUpdated\"><arg type=\"u\"/><arg type=\"i\"/></signal>"
            "</interface>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QList<QVariant> in = message.arguments();
        const QString member = message.member();
        QList<QVariant> out;
        if (message.interface() == "org.freedesktop.DBus.Properties") {
            const QVariantMap all{{"Version", uint32_t(3)},
                                  {"TextDirection", QStringLiteral("ltr")},
                                  {"Status", QStringLiteral("normal")},
                                  {"IconThemePath", QStringList()}};
            if (member == "GetAll")
                out << all;
            else if (member == "Get" && in.size() == 2 && all.contains(in[1].toString()))
                out << QVariant::fromValue(QDBusVariant(all[in[1].toString()]));
            else
                return false;
        } else if (message.interface() == kMenuInterface || message.interface().isEmpty()) {
            const std::lock_guard<std::mutex> hold(fMutex);
            if (member == "GetLayout" && in.size() == 3) {
                const int32_t parent = in[0].toInt();
                const int32_t depth = in[1].toInt();
                MenuLayoutItem layout{parent, PropertiesOf(parent), {}};
                if (parent == 0 && depth != 0 && !fText.isEmpty())
                    layout.children << QDBusVariant(
                        QVariant::fromValue(MenuLayoutItem{kTextItem, PropertiesOf(kTextItem), {}}));
                out << fRevision << QVariant::fromValue(layout);
            } else if (member == "GetGroupProperties" && in.size() == 2) {
                QList<MenuItemProperties> items;
                for (const int32_t id : qdbus_cast<QList<int32_t>>(in[0]))
                    if (id == 0 || (id == kTextItem && !fText.isEmpty()))
                        items << MenuItemProperties{id, PropertiesOf(id)};
                out << QVariant::fromValue(items);
            } else if (member == "GetProperty" && in.size() == 2) {
                const QVariantMap properties = PropertiesOf(in[0].toInt());
                out << QVariant::fromValue(QDBusVariant(properties.value(in[1].toString(), QString())));
            } else if (member == "Event") {
                // The one item cannot be chosen; opening and closing the menu change nothing.
            } else if (member == "EventGroup") {
                out << QVariant::fromValue(QList<int32_t>());
            } else if (member == "AboutToShow") {
                out << false;
            } else if (member == "AboutToShowGroup") {
                out << QVariant::fromValue(QList<int32_t>()) << QVariant::fromValue(QList<int32_t>());
            } else {
                return false;
            }
        } else {
            return false;
        }
        connection.send(message.createReply(out));
        return true;
    }

private:
    QVariantMap PropertiesOf(int32_t id) const
    {
        if (id == 0)
            return {{"children-display", QStringLiteral("submenu")}};
        if (id == kTextItem)
            return {{"label", fText}, {"enabled", false}};
        return {};
    }

    std::mutex fMutex;
    QString fText;
    uint32_t fRevision = 0;
};

const char* const kDefaultsSection = "[Default Applications]";

// The lists of default applications, the user's first, in the order the desktop reads them.
QStringList MimeAppsLists()
{
    QStringList lists;
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        lists << folder + "/mimeapps.list";
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
        lists << folder + "/mimeapps.list";
    return lists;
}

// A value of a desktop entry with its escapes resolved: \s, \n, \t, \r and \\.
QString Unescaped(const QString& value)
{
    QString text;
    text.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        // Only these are escapes of a value; any other backslash belongs to the quoting of Exec.
        switch (value[i + 1].unicode()) {
        case 's': text += ' '; break;
        case 'n': text += '\n'; break;
        case 't': text += '\t'; break;
        case 'r': text += '\r'; break;
        case '\\': text += '\\'; break;
        default: text += value[i]; continue;
        }
        ++i;
    }
    return text;
}

// The words of an Exec line: double quotes group, and inside them a backslash escapes the next
// character. Nothing for an unbalanced quote.
std::optional<QStringList> SplitExec(const QString& exec)
{
    QStringList words;
    QString word;
    bool quoted = false;
    bool inWord = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == '\\' && i + 1 < exec.size())
                word += exec[++i];
            else if (c == '"')
                quoted = false;
            else
                word += c;
        } else if (c == '"') {
            quoted = true;
            inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted)
        return std::nullopt;
    if (inWord)
        words << word;
    return words;
}

// The keys of one group of a desktop entry or list, as written.
using Group = std::map<QString, QString>;
std::map<QString, Group> ReadGroups(const QString& path)
{
    std::map<QString, Group> groups;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return groups;
    Group* group = nullptr;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith('[') && line.endsWith(']')) {
            group = &groups[line.mid(1, line.size() - 2)];
        } else if (group && !line.startsWith('#')) {
            const qsizetype equals = line.indexOf('=');
            if (equals > 0)
                group->emplace(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
        }
    }
    return groups;
}

QStringList ListValue(const QString& value)
{
    QStringList items;
    for (const QString& item : value.split(';'))
        if (!item.trimmed().isEmpty())
            items << item.trimmed();
    return items;
}

// The installed desktop entries by id, each from the first applications folder that holds it.
std::vector<std::pair<QString, QString>> InstalledEntries()
{
    std::vector<std::pair<QString, QString>> entries;
    std::set<QString> seen;
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        QDirIterator files(folder, {"*.desktop"}, QDir::Files, QDirIterator::Subdirectories);
        QStringList found;
        while (files.hasNext())
            found << files.next();
        found.sort();
        for (const QString& path : found) {
            const QString id = QDir(folder).relativeFilePath(path).replace('/', '-');
            if (seen.insert(id).second)
                entries.emplace_back(id, path);
        }
    }
    return entries;
}

QString FindProgram(const QString& program)
{
    if (program.isEmpty())
        return {};
    if (program.contains('/')) {
        const QFileInfo info(program);
        return info.isAbsolute() && info.isFile() && info.isExecutable() ? program : QString();
    }
    return QStandardPaths::findExecutable(program);
}

struct ParsedEntry {
    DesktopApplication application;
    QStringList exec;  // the program found, then the arguments as written
    QStringList mimeTypes;
    QString name;
    QString icon;
};

std::optional<ParsedEntry> ParseEntry(const QString& id, const QString& path)
{
    const std::map<QString, Group> groups = ReadGroups(path);
    const auto entry = groups.find("Desktop Entry");
    if (entry == groups.end())
        return std::nullopt;
    const auto value = [&](const char* key) {
        const auto found = entry->second.find(key);
        return found == entry->second.end() ? QString() : Unescaped(found->second);
    };
    if (value("Type") != "Application" || value("Hidden") == "true")
        return std::nullopt;
    if (!value("TryExec").isEmpty() && FindProgram(value("TryExec")).isEmpty())
        return std::nullopt;
    std::optional<QStringList> words = SplitExec(value("Exec"));
    if (!words || words->isEmpty())
        return std::nullopt;
    const QString program = FindProgram(QString(words->front()).replace("%%", "%"));
    if (program.isEmpty())
        return std::nullopt;
    (*words)[0] = program;
    ParsedEntry parsed;
    parsed.application.id = id.toStdString();
    parsed.application.path = path.toStdString();
    parsed.application.program = program.toStdString();
    parsed.application.programTime =
        QFileInfo(program).lastModified().toMSecsSinceEpoch() * 1000000;  // milliseconds are what Qt keeps
    parsed.exec = *words;
    parsed.mimeTypes = ListValue(value("MimeType"));
    parsed.name = value("Name");
    parsed.icon = value("Icon");
    return parsed;
}

std::optional<ParsedEntry> FindEntry(const std::string& desktopEntry)
{
    if (desktopEntry.find('/') != std::string::npos || !desktopEntry.ends_with(".desktop"))
        return std::nullopt;
    const QString id = QString::fromStdString(desktopEntry);
    for (const auto& [installed, path] : InstalledEntries())
        if (installed == id)
            return ParseEntry(id, path);
    return std::nullopt;
}

// What one word of an Exec line becomes: a whole-word list code takes all the files, %i the icon
// option; inside a word the file (%f), its URL (%u), the name (%c) and the entry's path (%k) are put
// in place; the deprecated codes go.
QStringList ExpandWord(const QString& word, const ParsedEntry& entry, const QStringList& paths,
                       const QStringList& urls, const QString& file, const QString& url)
{
    if (word == "%F")
        return paths;
    if (word == "%U")
        return urls;
    if (word == "%i")
        return entry.icon.isEmpty() ? QStringList() : QStringList{"--icon", entry.icon};
    if ((word == "%f" && file.isEmpty()) || (word == "%u" && url.isEmpty()))
        return {};
    QString out;
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (word[i] != '%' || i + 1 == word.size()) {
            out += word[i];
            continue;
        }
        switch (word[++i].unicode()) {
        case '%': out += '%'; break;
        case 'f': out += file; break;
        case 'u': out += url; break;
        case 'c': out += entry.name; break;
        case 'k': out += QString::fromStdString(entry.application.path); break;
        default: break;
        }
    }
    return {out};
}

}  // namespace

bool OpenWithDefaultApplication(const std::string& path)
{
    if (path.empty() || !QFileInfo::exists(QString::fromStdString(path)))
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

bool OpenURL(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && !parsed.scheme().isEmpty() && QDesktopServices::openUrl(parsed);
}

bool ShowInFileManager(const std::string& path)
{
    const QFileInfo item(QString::fromStdString(path));
    if (path.empty() || !item.exists())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call =
            QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                           "org.freedesktop.FileManager1", "ShowItems");
        call << QStringList{QUrl::fromLocalFile(item.absoluteFilePath()).toString(QUrl::FullyEncoded)}
             << QString();
        if (bus.call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage)
            return true;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(item.absolutePath()));
}

uint32_t PostNotification(const QString& summary, const QString& body, const QString& icon)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return 0;
    QDBusMessage call =
        QDBusMessage::createMethodCall("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                       "org.freedesktop.Notifications", "Notify");
    call << QStringLiteral("Quilvar") << uint32_t(0) << icon << summary << body << QStringList()
         << QVariantMap() << int32_t(-1);
    const QDBusReply<uint32_t> reply = bus.call(call, QDBus::Block, 5000);
    return reply.isValid() ? reply.value() : 0;
}

bool SetLauncherProgress(double progress, bool visible)
{
    return SendLauncherUpdate(
        QVariantMap{{"progress", std::clamp(progress, 0.0, 1.0)}, {"progress-visible", visible}});
}

bool SetLauncherCount(int64_t count, bool visible)
{
    return SendLauncherUpdate(QVariantMap{{"count", qint64(count)}, {"count-visible", visible}});
}

bool SetLauncherMenuText(const QString& text)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    static LauncherMenu* const menu = new LauncherMenu;  // serves the bus for the rest of the run
    static const bool registered = bus.registerVirtualObject(kLauncherMenuPath, menu);
    if (!registered)
        return false;
    const uint32_t revision = menu->SetText(text);
    QDBusMessage changed = QDBusMessage::createSignal(kLauncherMenuPath, kMenuInterface, "LayoutUpdated");
    changed << revision << int32_t(0);
    bus.send(changed);
    // An empty quicklist takes the menu away.
    return SendLauncherUpdate(
        QVariantMap{{"quicklist", text.isEmpty() ? QString() : QString(kLauncherMenuPath)}});
}

std::optional<std::string> GetDefaultHandler(const std::string& contentType)
{
    const QString type = QString::fromStdString(contentType);
    for (const QString& list : MimeAppsLists()) {
        const std::map<QString, Group> groups = ReadGroups(list);
        const auto defaults = groups.find("Default Applications");
        if (defaults == groups.end())
            continue;
        const auto line = defaults->second.find(type);
        if (line != defaults->second.end() && !ListValue(line->second).isEmpty())
            return ListValue(line->second).front().toStdString();
    }
    return std::nullopt;
}

bool SetDefaultHandler(const std::string& contentType, const std::string& desktopEntry)
{
    const auto unsafe = [](const std::string& text) {
        return text.empty() || text.find_first_of("=;[]\n\r") != std::string::npos;
    };
    if (unsafe(contentType) || contentType.find('/') == std::string::npos || unsafe(desktopEntry) ||
        desktopEntry.find('/') != std::string::npos || !desktopEntry.ends_with(".desktop"))
        return false;
    const QString path = MimeAppsLists().front();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // The user's own list, with only this line changed or added; the others stay as they were.
    QStringList lines;
    if (QFile old(path); old.open(QIODevice::ReadOnly | QIODevice::Text))
        lines = QString::fromUtf8(old.readAll()).split('\n');
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    const QString key = QString::fromStdString(contentType) + '=';
    const QString setting = key + QString::fromStdString(desktopEntry);
    qsizetype section = -1;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].trimmed() == kDefaultsSection)
            section = i;
    if (section < 0) {
        lines << kDefaultsSection << setting;
    } else {
        bool replaced = false;
        for (qsizetype i = section + 1; i < lines.size() && !lines[i].trimmed().startsWith('['); ++i)
            if (lines[i].trimmed().startsWith(key)) {
                lines[i] = setting;
                replaced = true;
            }
        if (!replaced)
            lines.insert(section + 1, setting);
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write((lines.join('\n') + '\n').toUtf8()) < 0 ||
        !file.commit())
        return false;
    return GetDefaultHandler(contentType) == desktopEntry;
}

std::optional<std::string> GetVideoDVDHandler()
{
    return GetDefaultHandler(kVideoDVDContentType);
}

bool IsVideoDVDHandler()
{
    return GetVideoDVDHandler() == std::string(kDesktopEntryName);
}

bool SetVideoDVDHandler(const std::string& desktopEntry)
{
    return SetDefaultHandler(kVideoDVDContentType,
                             desktopEntry.empty() ? std::string(kDesktopEntryName) : desktopEntry);
}

std::optional<std::vector<std::vector<std::string>>>
DesktopEntryCommands(const std::string& desktopEntry, const std::vector<std::string>& files)
{
    const std::optional<ParsedEntry> entry = FindEntry(desktopEntry);
    if (!entry)
        return std::nullopt;
    QStringList paths;
    QStringList urls;
    for (const std::string& file : files) {
        paths << QString::fromStdString(file);
        urls << QUrl::fromLocalFile(paths.back()).toString(QUrl::FullyEncoded);
    }
    // An entry that takes one file at a time gets a process for each.
    const bool oneAtATime = std::any_of(entry->exec.begin(), entry->exec.end(), [](const QString& word) {
        return word.contains("%f") || word.contains("%u");
    });
    std::vector<std::vector<std::string>> commands;
    const qsizetype runs = oneAtATime && paths.size() > 1 ? paths.size() : 1;
    for (qsizetype run = 0; run < runs; ++run) {
        const QString file = oneAtATime && !paths.isEmpty() ? paths[run] : QString();
        const QString url = oneAtATime && !urls.isEmpty() ? urls[run] : QString();
        std::vector<std::string> command{entry->exec.front().toStdString()};
        for (const QString& word : entry->exec.mid(1))
            for (const QString& argument : ExpandWord(word, *entry, paths, urls, file, url))
                command.push_back(argument.toStdString());
        commands.push_back(std::move(command));
    }
    return commands;
}

bool LaunchDesktopEntry(const std::string& desktopEntry, const std::vector<std::string>& files)
{
    const auto commands = DesktopEntryCommands(desktopEntry, files);
    if (!commands)
        return false;
    bool started = true;
    for (const std::vector<std::string>& command : *commands) {
        QStringList arguments;
        for (size_t i = 1; i < command.size(); ++i)
            arguments << QString::fromStdString(command[i]);
        started = QProcess::startDetached(QString::fromStdString(command.front()), arguments) && started;
    }
    return started;
}

std::optional<DesktopApplication> FindDesktopApplication(const std::string& desktopEntry)
{
    const std::optional<ParsedEntry> entry = FindEntry(desktopEntry);
    if (!entry)
        return std::nullopt;
    return entry->application;
}

namespace {

// What the user's lists say of one type (under any of its names), read from the user's list down: a
// removal holds for the lists below it.
struct Associations {
    QStringList defaults;
    QStringList added;
    std::set<QString> removed;
};

Associations ReadAssociations(const std::vector<std::map<QString, Group>>& lists, const QStringList& names)
{
    Associations found;
    for (const auto& groups : lists) {
        const auto values = [&](const char* section) {
            QStringList ids;
            const auto group = groups.find(section);
            if (group == groups.end())
                return ids;
            for (const QString& name : names)
                if (const auto line = group->second.find(name); line != group->second.end())
                    ids << ListValue(line->second);
            return ids;
        };
        for (const QString& id : values("Default Applications"))
            if (!found.removed.count(id))
                found.defaults << id;
        for (const QString& id : values("Added Associations"))
            if (!found.removed.count(id))
                found.added << id;
        for (const QString& id : values("Removed Associations"))
            found.removed.insert(id);
    }
    return found;
}

struct InstalledApplication {
    QString id;
    ParsedEntry entry;
    QStringList types;  // the types its entry lists, by their own names
};

std::vector<DesktopApplication> Rank(const Associations& associations,
                                     const std::vector<InstalledApplication>& installed, const QString& type)
{
    std::vector<DesktopApplication> applications;
    std::set<QString> taken;
    const auto take = [&](const QString& id, DesktopApplication::Standing standing) {
        if (associations.removed.count(id) || taken.count(id))
            return;
        for (const InstalledApplication& application : installed) {
            if (application.id == id) {
                taken.insert(id);
                applications.push_back(application.entry.application);
                applications.back().standing = standing;
                return;
            }
        }
    };
    // The first default that is installed is the default; the others count as added.
    for (const QString& id : associations.defaults)
        take(id, applications.empty() ? DesktopApplication::Standing::kDefault
                                      : DesktopApplication::Standing::kAdded);
    for (const QString& id : associations.added)
        take(id, DesktopApplication::Standing::kAdded);
    for (const InstalledApplication& application : installed)
        if (application.types.contains(type))
            take(application.id, DesktopApplication::Standing::kListsType);
    return applications;
}

}  // namespace

std::vector<DesktopApplication> ApplicationsForMimeType(const std::string& mimeType)
{
    const QMimeDatabase database;
    const QMimeType known = database.mimeTypeForName(QString::fromStdString(mimeType));
    QStringList types{known.isValid() ? known.name() : QString::fromStdString(mimeType)};
    if (known.isValid())
        types << known.allAncestors();
    // An entry or a list may name a type by one of its aliases.
    const auto canonical = [&](const QString& name) {
        const QMimeType type = database.mimeTypeForName(name);
        return type.isValid() ? type.name() : name;
    };
    std::vector<InstalledApplication> installed;
    for (const auto& [id, path] : InstalledEntries()) {
        if (std::optional<ParsedEntry> entry = ParseEntry(id, path)) {
            QStringList listed;
            for (const QString& name : entry->mimeTypes)
                listed << canonical(name);
            installed.push_back({id, std::move(*entry), listed});
        }
    }
    std::vector<std::map<QString, Group>> lists;
    for (const QString& list : MimeAppsLists())
        lists.push_back(ReadGroups(list));
    for (const QString& type : types) {
        const QMimeType named = database.mimeTypeForName(type);
        const QStringList names = QStringList{type} + (named.isValid() ? named.aliases() : QStringList());
        std::vector<DesktopApplication> applications = Rank(ReadAssociations(lists, names), installed, type);
        if (!applications.empty())
            return applications;
    }
    return {};
}

std::string MimeTypeOfFile(const std::string& path)
{
    const QString type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(path)).name();
    return type.isEmpty() ? "application/octet-stream" : type.toStdString();  // no MIME database at all
}

bool IsProgramRunning(const std::string& program)
{
    if (program.empty())
        return false;
    QDirIterator processes("/proc", QDir::Dirs | QDir::NoDotAndDotDot);
    while (processes.hasNext()) {
        const QString folder = processes.next();
        bool number = false;
        QFileInfo(folder).fileName().toUInt(&number);
        if (number && QFileInfo(folder + "/exe").symLinkTarget().toStdString() == program)
            return true;
    }
    return false;
}
std::string InstallDesktopEntry(const std::string& executable)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    if (folder.isEmpty() || executable.empty() || !QDir().mkpath(folder))
        return std::string();
    // Video DVDs are not among the types: listing them could make us their handler without the user
    // asking, where no other program claims them. Exec quotes the program as the desktop entry rules ask:
    // backslash, quote, backtick and dollar are escaped inside double quotes, and then every backslash
    // once more, since a value's own escapes are read before the quoting.
    QString quoted = QString::fromStdString(executable);
    for (const char* special : {"\\", "\"", "`", "$"})
        quoted.replace(special, QString("\\") + special);
    quoted.replace("\\", "\\\\");
    quoted = '"' + quoted + '"';
    quoted.replace("%", "%%");
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Quilvar\n"
                                        "Comment=Copy and record discs\n"
                                        "Exec=%1 %U\n"
                                        "Icon=quilvar\n"
                                        "Terminal=false\n"
                                        "Categories=AudioVideo;DiscBurning;\n"
                                        "MimeType=application/x-cd-image;inode/directory;\n"
                                        "Actions=CopyDVD;RecordFiles;\n"
                                        "\n"
                                        "[Desktop Action CopyDVD]\n"
                                        "Name=Copy the Video DVD\n"
                                        "Exec=%1 --copy-dvd %f\n"
                                        "\n"
                                        "[Desktop Action RecordFiles]\n"
                                        "Name=Record on a Disc\n"
                                        "Exec=%1 --record %F\n")
                             .arg(quoted);
    const QString path = folder + '/' + kDesktopEntryName;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        return std::string();
    return path.toStdString();
}

}  // namespace platform
