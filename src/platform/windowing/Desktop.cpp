#include "platform/windowing/Desktop.h"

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

// Runs a desktop tool with an argument vector and answers its output, or nothing when it failed.
std::optional<QString> RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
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
    const std::optional<QString> entry = RunTool("xdg-mime", {"query", "default", kVideoDVDContentType});
    if (!entry || entry->isEmpty())
        return std::nullopt;
    return entry->toStdString();
}

bool IsVideoDVDHandler()
{
    return GetVideoDVDHandler() == std::string(kDesktopEntryName);
}

bool SetVideoDVDHandler(const std::string& desktopEntry)
{
    const std::string entry = desktopEntry.empty() ? std::string(kDesktopEntryName) : desktopEntry;
    if (entry.find('/') != std::string::npos || !entry.ends_with(".desktop"))
        return false;
    if (!RunTool("xdg-mime", {"default", QString::fromStdString(entry), kVideoDVDContentType}))
        return false;
    return GetVideoDVDHandler() == entry;
}

std::string InstallDesktopEntry(const std::string& executable)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    if (folder.isEmpty() || executable.empty() || !QDir().mkpath(folder))
        return std::string();
    // Exec quotes the program as the desktop entry rules ask: backslash, quote, backtick and dollar
    // are escaped inside double quotes.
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
                                        "MimeType=%2;application/x-cd-image;\n"
                                        "Actions=CopyDVD;RecordFiles;\n"
                                        "\n"
                                        "[Desktop Action CopyDVD]\n"
                                        "Name=Copy the Video DVD\n"
                                        "Exec=%1 --copy-dvd %f\n"
                                        "\n"
                                        "[Desktop Action RecordFiles]\n"
                                        "Name=Record on a Disc\n"
                                        "Exec=%1 --record %F\n")
                             .arg(quoted, kVideoDVDContentType);
    const QString path = folder + '/' + kDesktopEntryName;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        return std::string();
    return path.toStdString();
}

}  // namespace platform
