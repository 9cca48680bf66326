#include "platform/windowing/Desktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <QVariantMap>

#include <algorithm>
#include <cstring>

namespace platform {

const char* const kDesktopEntryName = "quilvar.desktop";
const char* const kVideoDVDContentType = "x-content/video-dvd";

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

std::optional<std::string> GetVideoDVDHandler()
{
    for (const QString& list : MimeAppsLists()) {
        QFile file(list);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        bool inDefaults = false;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.startsWith('['))
                inDefaults = line == kDefaultsSection;
            else if (inDefaults && line.startsWith(QString(kVideoDVDContentType) + '='))
                for (const QString& entry : line.mid(qsizetype(strlen(kVideoDVDContentType)) + 1).split(';'))
                    if (!entry.trimmed().isEmpty())
                        return entry.trimmed().toStdString();
        }
    }
    return std::nullopt;
}

bool IsVideoDVDHandler()
{
    return GetVideoDVDHandler() == std::string(kDesktopEntryName);
}

bool SetVideoDVDHandler(const std::string& desktopEntry)
{
    const std::string entry = desktopEntry.empty() ? std::string(kDesktopEntryName) : desktopEntry;
    if (entry.find_first_of("/;=\n") != std::string::npos || !entry.ends_with(".desktop"))
        return false;
    const QString path = MimeAppsLists().front();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // The user's own list, with only our line changed or added; the others stay as they were.
    QStringList lines;
    if (QFile old(path); old.open(QIODevice::ReadOnly | QIODevice::Text))
        lines = QString::fromUtf8(old.readAll()).split('\n');
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    const QString setting = QString(kVideoDVDContentType) + '=' + QString::fromStdString(entry);
    qsizetype section = -1;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].trimmed() == kDefaultsSection)
            section = i;
    if (section < 0) {
        lines << kDefaultsSection << setting;
    } else {
        qsizetype i = section + 1;
        bool replaced = false;
        for (; i < lines.size() && !lines[i].trimmed().startsWith('['); ++i)
            if (lines[i].trimmed().startsWith(QString(kVideoDVDContentType) + '=')) {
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
    return GetVideoDVDHandler() == entry;
}

std::string InstallDesktopEntry(const std::string& executable)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    if (folder.isEmpty() || executable.empty() || !QDir().mkpath(folder))
        return std::string();
    // Video DVDs are not among the types: listing them could make us their handler without the user
    // asking, where no other program claims them. Exec quotes the program as the desktop entry rules ask:
    // backslash, quote, backtick and dollar are escaped inside double quotes.
    QString quoted = QString::fromStdString(executable);
    for (const char* special : {"\\", "\"", "`", "$"})
        quoted.replace(special, QString("\\") + special);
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
