#pragma once

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"

#include <cstdint>
#include <string>
#include <vector>

// What launching needs of the desktop: the desktop layer installs it.
class IDesktopLauncher {
public:
    virtual ~IDesktopLauncher() = default;
    // Each answers 0 or an error code; the URL or file is handed to the user's default application.
    virtual int32_t OpenURL(const std::string& url) = 0;
    virtual int32_t OpenFile(const std::string& path) = 0;
    // Starts the application of a desktop entry ("name.desktop") with the files, as the desktop's
    // launcher would: a program that runs already decides itself whether it raises its window.
    virtual int32_t LaunchApplication(const std::string& desktopEntry,
                                      const std::vector<std::string>& files) = 0;
    virtual bool IsApplicationRunning(const std::string& desktopEntry) = 0;
};
// Answers the one installed before; null puts back the desktop's.
IDesktopLauncher* SetDesktopLauncher(IDesktopLauncher* launcher);

// The companion applications are known by their four-character creator codes. A list says what stands
// in for each here: desktop entries ("name.desktop") and MIME types, whose applications can stand in
// too. The user's own list ("quilvar/companions.txt" in the configuration folder) comes before the
// compiled-in one ("launch/companions.txt"); a code's first line counts.
struct ULaunchUtils {
    // What stands in for the creator, in the list's order; empty for one unknown.
    static std::vector<std::string> CompanionsForCreator(uint32_t creator);
    // The best installed application for the creator: a desktop entry the list names before an
    // application of a type it names, among those the user's default before the others, and among
    // equals the newest program. 0 and its desktop entry, or -43 when none is installed.
    static int32_t FindBestApp(uint32_t creator, std::string& desktopEntry);
    // The best application to open the file: one that stands in for `creator` (when not 0) first, then
    // the user's default for the file's type, then added associations, then those that list the type;
    // among equals the newest program. 0 and its desktop entry, or -43.
    static int32_t FindBestAppForFile(const TFSSpec& file, uint32_t creator, std::string& desktopEntry);
    static bool IsRunning(uint32_t creator);
    // Starts the best application for the creator, or brings it up when it runs; failures are thrown.
    static void LaunchBestApp(uint32_t creator);
    // The file handed to its default application; answers the error.
    static int32_t LaunchFileFromFinder(const TFSSpec& file);

    // The bundle a path lies in ("X.app/Contents/..." gives "X.app"); false when there is none.
    static bool FindBundleForPath(const std::string& path, std::string& bundlePath);
    // Whether the item lies on a volume of this computer rather than on a server.
    static bool IsOnLocalVolume(const TFSSpec& item);
    // The file URL of an item, "file://" and the path with the characters URLs need escaped; -43 when
    // the item is missing or the text is longer than `size` - 1.
    static int32_t ConvertToFileURL(const TFSSpec& item, std::string& url, int64_t size = 4096);
};

struct UURLAccess {
    // -43 for a text that is no absolute URL, before anything is started.
    static int32_t LaunchURL(const TCFString& url);
};

// The program file of the running application; 0 or the error.
int32_t GetAppFSSpec(TFSSpec& application);
bool IsDirectory(const char* path);
// A name that does not exist in `folder`: base.ext, base_1.ext ... base_99.ext; -43 when all do.
int32_t GetUniquePathInFolder(const std::string& folder, const std::string& base,
                              const std::string& extension, std::string& name);
// Creates an empty file with such a name in the temporary folder.
int32_t MakeTempFile(const std::string& base, const std::string& extension, TFSSpec& file);
