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

std::optional<std::string> GetDefaultHandler(const std::string& contentType)
{
    const QString key = QString::fromStdString(contentType) + '=';
    for (const QString& list : MimeAppsLists()) {
        QFile file(list);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        bool inDefaults = false;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.startsWith('['))
                inDefaults = line == kDefaultsSection;
            else if (inDefaults && line.startsWith(key))
                for (const QString& entry : line.mid(key.size()).split(';'))
                    if (!entry.trimmed().isEmpty())
                        return entry.trimmed().toStdString();
        }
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

bool LaunchDesktopEntry(const std::string& desktopEntry, const std::vector<std::string>& files)
{
    if (desktopEntry.find('/') != std::string::npos || !desktopEntry.ends_with(".desktop"))
        return false;
    const QString path =
        QStandardPaths::locate(QStandardPaths::ApplicationsLocation, QString::fromStdString(desktopEntry));
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QString exec;
    bool inEntry = false;
    while (!file.atEnd() && exec.isEmpty()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith('['))
            inEntry = line == "[Desktop Entry]";
        else if (inEntry && line.startsWith("Exec="))
            exec = line.mid(5);
    }
    const std::optional<QStringList> words = SplitExec(exec);
    if (!words || words->isEmpty())
        return false;
    QStringList arguments;
    for (const QString& word : words->mid(1)) {
        if (word == "%f" || word == "%u") {
            if (!files.empty())
                arguments << QString::fromStdString(files.front());
        } else if (word == "%F" || word == "%U") {
            for (const std::string& one : files)
                arguments << QString::fromStdString(one);
        } else if (!(word.size() == 2 && word[0] == '%')) {
            arguments << QString(word).replace("%%", "%");
        }
    }
    return QProcess::startDetached(words->front(), arguments);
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
