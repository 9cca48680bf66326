#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Desktop services of the freedesktop session.
namespace platform {

// Opens a file with its default application, or a URL; false when nothing could take it.
bool OpenWithDefaultApplication(const std::string& path);
bool OpenURL(const QString& url);
// Shows the item selected in the session's file manager (org.freedesktop.FileManager1), or, where
// none answers, opens the folder that holds it; false when neither could.
bool ShowInFileManager(const std::string& path);
// The same for a window's command: the desktop's opener tells only by its end whether anything took the
// folder, so `failed` is called then (or at once when the item is gone or nothing could be started).
void ShowInFileManager(const std::string& path, std::function<void()> failed);

// Shows a notification through the session's notification service; answers its id, 0 when no
// service answered.
uint32_t PostNotification(const QString& summary, const QString& body, const QString& icon = QString());

// The launcher's progress for the program's desktop entry: progress 0 ... 1 shown, or hidden.
// Answers false when the session bus cannot be reached.
bool SetLauncherProgress(double progress, bool visible);
bool SetLauncherCount(int64_t count, bool visible);
// The one line of text, not to be chosen, that the launcher's menu of the program shows; empty takes
// the menu away. The menu is served on the session bus; false when the bus cannot be reached.
bool SetLauncherMenuText(const QString& text);
// Where that menu is served on the session bus.
extern const char* const kLauncherMenuPath;  // "/com/quilvar/LauncherMenu"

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
// The argument vector LaunchDesktopEntry starts for each process: an entry whose Exec line takes one
// file (%f, %u) gets one process per file. Nothing when the entry or its program cannot be found.
std::optional<std::vector<std::vector<std::string>>>
DesktopEntryCommands(const std::string& desktopEntry, const std::vector<std::string>& files);

// An installed application as its desktop entry describes it.
struct DesktopApplication {
    // How the user's lists of applications rank it for a type, lowest first.
    enum class Standing { kListsType, kAdded, kDefault };
    std::string id;           // "name.desktop"
    std::string path;         // of the entry file
    std::string program;      // the Exec program, with its folder
    int64_t programTime = 0;  // when the program file last changed, in nanoseconds since 1970
    Standing standing = Standing::kListsType;
};
// The entry of that id that the desktop uses (the user's before the system's), when it is an
// application whose program can be found and that is not hidden.
std::optional<DesktopApplication> FindDesktopApplication(const std::string& desktopEntry);
// The applications that open a MIME type, each once: the default of the user's lists first, then the
// added associations, then those whose entry lists the type, without removed associations. A type
// that none takes falls back to the applications of the types it derives from.
std::vector<DesktopApplication> ApplicationsForMimeType(const std::string& mimeType);
// The MIME type of a file by its name and its contents; "application/octet-stream" when unknown.
std::string MimeTypeOfFile(const std::string& path);
// Whether a process of this user runs that program now.
bool IsProgramRunning(const std::string& program);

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
