#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Desktop services of the freedesktop session.
namespace platform {

// Opens a file with its default application, or a URL; false when nothing could take it.
bool OpenWithDefaultApplication(const std::string& path);
bool OpenURL(const QString& url);

// Shows a notification through the session's notification service; answers its id, 0 when no
// service answered.
uint32_t PostNotification(const QString& summary, const QString& body, const QString& icon = QString());

// The launcher's progress for the program's desktop entry: progress 0 ... 1 shown, or hidden.
// Answers false when the session bus cannot be reached.
bool SetLauncherProgress(double progress, bool visible);
bool SetLauncherCount(int64_t count, bool visible);

// The program's desktop entry, as launchers and the launcher entry signal know it.
extern const char* const kDesktopEntryName;  // "quilvar.desktop"

// The default application of a content or MIME type ("x-content/blank-dvd", "text/plain"), as the
// user's lists of default applications give it; nothing when none is set.
std::optional<std::string> GetDefaultHandler(const std::string& contentType);
// Makes `desktopEntry` the default, changing only that line of the user's list; answers whether it
// reads back so. Call only when the user asks.
bool SetDefaultHandler(const std::string& contentType, const std::string& desktopEntry);

// Starts the program of an installed desktop entry ("name.desktop") with the given files, without a
// shell; false when the entry or its program cannot be found or started.
bool LaunchDesktopEntry(const std::string& desktopEntry, const std::vector<std::string>& files = {});

// The default application for inserted video DVDs. The user's setting is changed only by
// SetVideoDVDHandler, which the program calls only when the user asks.
extern const char* const kVideoDVDContentType;  // "x-content/video-dvd"
// The desktop entry that handles video DVDs now, or nothing.
std::optional<std::string> GetVideoDVDHandler();
bool IsVideoDVDHandler();
// Makes `desktopEntry` (empty: ours) the handler; answers whether the setting reads back so.
bool SetVideoDVDHandler(const std::string& desktopEntry = std::string());

// Writes our desktop entry, with its actions (such as copying a disc or a folder given to it), into
// the user's applications folder, replacing an older one only with a finished file. Answers its path.
std::string InstallDesktopEntry(const std::string& executable);

}  // namespace platform
