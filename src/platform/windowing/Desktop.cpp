/*
 * Talks to the Linux desktop session in two ways: by D-Bus messages to its file manager,
 * notification service and launcher, and through the freedesktop files that hold the default
 * applications and our own desktop entry. ReadGroups, ListValue and MimeAppsLists turn those files
 * into maps and lists. GetDefaultHandler searches them from the user's list down;
 * SetDefaultHandler edits the first list and reads the result back through the same search, and
 * the video DVD functions only call this pair. Nothing read is cached, so each query sees the
 * files as they are then. Calls that wait for a D-Bus answer block their thread for up to five
 * seconds.
 */
#include "platform/windowing/Desktop.h"

#include "platform/windowing/DesktopInternal.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <QVariantMap>

#include <algorithm>
#include <map>

namespace platform {

// How long the session's file manager may take to answer a request to show an item.
constexpr int kFileManagerAnswerMilliseconds = 5000;

// Desktop.h declares these two extern; without that a const at namespace scope would be private to
// this file and others could not link to it.
const char* const kDesktopEntryName = "quilvar.desktop";
const char* const kVideoDVDContentType = "x-content/video-dvd";

namespace {

const char* const kLauncherPath = "/com/quilvar/Launcher";
// With its brackets, as it stands on a line of the file; ReadGroups names the same group without
// them.
const char* const kDefaultsSection = "[Default Applications]";

}  // namespace

namespace desktop_internal {

// This is a broadcast signal, so true means that the message was handed to the bus, not that a
// launcher was there to show it.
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

// The lists of default applications, the user's first, in the order the desktop reads them.
QStringList MimeAppsLists()
{
    // standardLocations puts the user's own folder first, and SetDefaultHandler relies on that
    // when it writes to the front of this list. Whether the files exist is not checked here.
    QStringList lists;
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        lists << folder + "/mimeapps.list";
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
        lists << folder + "/mimeapps.list";
    return lists;
}

// The keys of one group of a desktop entry or list, as written.
using Group = std::map<QString, QString>;
// Groups are named without their brackets, and escapes in the values stay unresolved. A file that
// cannot be opened gives an empty map, just as an empty file does, so callers need no case of
// their own for a missing list.
std::map<QString, Group> ReadGroups(const QString& path)
{
    std::map<QString, Group> groups;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return groups;
    // Points into the map, whose elements stay in place as others are added. It is null until the
    // first header, so lines before that are dropped.
    Group* group = nullptr;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith('[') && line.endsWith(']')) {
            group = &groups[line.mid(1, line.size() - 2)];
        } else if (group && !line.startsWith('#')) {
            const qsizetype equals = line.indexOf('=');
            // Splits at the first equals sign: "Exec=env A=1 run" gives the key Exec and the value
            // "env A=1 run". A line that starts with the sign has no key and is dropped. emplace
            // keeps a value already there, so the first of two equal keys wins.
            if (equals > 0)
                group->emplace(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
        }
    }
    return groups;
}

// A closing semicolon adds no item: "a.desktop;b.desktop;" splits into three parts, the last one
// empty, and gives two.
QStringList ListValue(const QString& value)
{
    QStringList items;
    for (const QString& item : value.split(';'))
        if (!item.trimmed().isEmpty())
            items << item.trimmed();
    return items;
}

}  // namespace desktop_internal

using namespace desktop_internal;

bool OpenWithDefaultApplication(const std::string& path)
{
    if (path.empty() || !QFileInfo::exists(QString::fromStdString(path)))
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

bool OpenURL(const QString& url)
{
    // Strict parsing refuses a malformed address instead of repairing it. The scheme is required
    // because "docs/page.html" is a valid relative URL that names nothing to open.
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && !parsed.scheme().isEmpty() && QDesktopServices::openUrl(parsed);
}

namespace {

// Asks the session's file manager to show the item selected; false when none answered.
bool SelectInFileManager(const QFileInfo& item)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                       "org.freedesktop.FileManager1", "ShowItems");
    // The interface takes URLs, not paths, so a space in the name goes as %20. The empty string is
    // the startup id, which we have none of.
    call << QStringList{QUrl::fromLocalFile(item.absoluteFilePath()).toString(QUrl::FullyEncoded)}
         << QString();
    // A missing service or an answer that comes too late yields an error message, so only a true
    // reply counts as shown.
    return bus.call(call, QDBus::Block, kFileManagerAnswerMilliseconds).type() == QDBusMessage::ReplyMessage;
}

}  // namespace

bool ShowInFileManager(const std::string& path)
{
    const QFileInfo item(QString::fromStdString(path));
    if (path.empty() || !item.exists())
        return false;
    if (SelectInFileManager(item))
        return true;
    // absolutePath is the folder that holds the item: for /data/a.iso this opens /data.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(item.absolutePath()));
}

// The request to the file manager still blocks; only the fallback runs on after the return.
// `failed` may be empty, can be called before this returns, and is called at most once. A later
// call comes from the event loop, which must be running.
void ShowInFileManager(const std::string& path, std::function<void()> failed)
{
    const QFileInfo item(QString::fromStdString(path));
    const auto fail = [failed] {
        if (failed)
            failed();
    };
    if (path.empty() || !item.exists()) {
        fail();
        return;
    }
    if (SelectInFileManager(item))
        return;
    // The opener starts what the desktop has for folders and ends; one that finds nothing ("no method
    // available") ends with a failure status, which is the only word of it.
    auto* opener = new QProcess(QCoreApplication::instance());
    // Both handlers are connected before start, since a failure to start can be reported during
    // that call. Whichever one sees the end also deletes the opener.
    QObject::connect(opener, &QProcess::finished, opener,
                     [opener, fail](int code, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || code != 0)
                             fail();
                         opener->deleteLater();
                     });
    QObject::connect(opener, &QProcess::errorOccurred, opener, [opener, fail](QProcess::ProcessError error) {
        // Only a failure to start ends without finished. After a crash finished still comes, and
        // acting here too would call fail twice.
        if (error != QProcess::FailedToStart)
            return;
        fail();
        opener->deleteLater();
    });
    opener->start(QStringLiteral("xdg-open"), {item.absolutePath()});
}

uint32_t PostNotification(const QString& summary, const QString& body, const QString& icon)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return 0;
    QDBusMessage call =
        QDBusMessage::createMethodCall("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                       "org.freedesktop.Notifications", "Notify");
    // The C++ types decide the D-Bus signature, hence the explicit integers. Zero replaces no
    // earlier notification, and -1 leaves the time on screen to the service.
    call << QStringLiteral("Quilvar") << uint32_t(0) << icon << summary << body << QStringList()
         << QVariantMap() << int32_t(-1);
    const QDBusReply<uint32_t> reply = bus.call(call, QDBus::Block, 5000);
    return reply.isValid() ? reply.value() : 0;
}

bool SetLauncherProgress(double progress, bool visible)
{
    // A value beyond the range is cut to it, so 1.2 goes out as 1.0.
    return SendLauncherUpdate(
        QVariantMap{{"progress", std::clamp(progress, 0.0, 1.0)}, {"progress-visible", visible}});
}

bool SetLauncherCount(int64_t count, bool visible)
{
    // qint64 is the type that QtDBus sends as a 64-bit integer; int64_t can be a different C++
    // type of the same width.
    return SendLauncherUpdate(QVariantMap{{"count", qint64(count)}, {"count-visible", visible}});
}

// The first list that names an application for the type decides. A line with an empty value does
// not count, and the search goes on down. Whether the entry named is installed is not checked.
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
    // These characters have a meaning in the list file: a semicolon would turn one entry into two,
    // and a newline would start a line of its own.
    const auto unsafe = [](const std::string& text) {
        return text.empty() || text.find_first_of("=;[]\n\r") != std::string::npos;
    };
    // The type needs its slash, as in "text/plain", while the entry must be a bare file name and
    // not a path.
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
    // Blank lines at the end go, so the text written below always ends in a single newline.
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    // The equals sign is part of the key, so that setting text/x leaves a line for text/x-csrc
    // alone.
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
        // Stops at the next header, because the same type may also have a line under another
        // group, such as the added associations.
        for (qsizetype i = section + 1; i < lines.size() && !lines[i].trimmed().startsWith('['); ++i)
            if (lines[i].trimmed().startsWith(key)) {
                lines[i] = setting;
                replaced = true;
            }
        // Directly below the header the new line is the first of its group, the one ReadGroups
        // keeps.
        if (!replaced)
            lines.insert(section + 1, setting);
    }
    // The text goes to a temporary file that commit puts in place of the list, so a failed write
    // leaves the old list whole.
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
    // With no handler set the optional is empty and compares unequal to our name, which gives
    // false.
    return GetVideoDVDHandler() == std::string(kDesktopEntryName);
}

bool SetVideoDVDHandler(const std::string& desktopEntry)
{
    return SetDefaultHandler(kVideoDVDContentType,
                             desktopEntry.empty() ? std::string(kDesktopEntryName) : desktopEntry);
}

// Answers an empty string when the folder or the file cannot be made. The program should be an
// absolute path or a bare name on the search path, since FindProgram refuses a relative path with
// a slash.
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
    // The backslash must come first; later it would also double the ones put before the other
    // three.
    for (const char* special : {"\\", "\"", "`", "$"})
        quoted.replace(special, QString("\\") + special);
    quoted.replace("\\", "\\\\");
    quoted = '"' + quoted + '"';
    // A percent sign would otherwise start a field code. In all, /opt/a$b/100% becomes
    // "/opt/a\\$b/100%%", which Unescaped, SplitExec and ParseEntry take back step by step to the
    // first form.
    quoted.replace("%", "%%");
    // arg fills in each %1. It leaves %U, %f and %F alone, as no digit follows the sign, and they
    // remain as field codes for the launcher.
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
