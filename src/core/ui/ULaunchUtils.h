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
    // Starts the application of a desktop entry ("name.desktop"), or raises it when it runs.
    virtual int32_t LaunchApplication(const std::string& desktopEntry) = 0;
    virtual bool IsApplicationRunning(const std::string& desktopEntry) = 0;
};
// Answers the one installed before; null uninstalls. Without one, launching answers kErrUnimplemented.
IDesktopLauncher* SetDesktopLauncher(IDesktopLauncher* launcher);

struct ULaunchUtils {
    // The companion applications, by their creator code, as desktop entries; empty for one unknown.
    static std::string DesktopEntryForCreator(uint32_t creator);
    static bool IsRunning(uint32_t creator);
    // Raises the companion application, or starts it; failures are thrown.
    static void LaunchBestApp(uint32_t creator);
    // The file handed to its default application; answers the error.
    static int32_t LaunchFileFromFinder(const TFSSpec& file);

    // The bundle a path lies in ("X.app/Contents/..." gives "X.app"); false when there is none.
    static bool FindBundleForPath(const std::string& path, std::string& bundlePath);
    // The file URL of an item, "file://" and the path with the characters URLs need escaped; -43 when
    // the item is missing or the text is longer than `size` - 1.
    static int32_t ConvertToFileURL(const TFSSpec& item, std::string& url, int64_t size = 4096);
};

struct UURLAccess {
    // -43 for a text that is no absolute URL, before anything is started.
    static int32_t LaunchURL(const TCFString& url);
};

bool IsDirectory(const char* path);
// A name that does not exist in `folder`: base.ext, base_1.ext ... base_99.ext; -43 when all do.
int32_t GetUniquePathInFolder(const std::string& folder, const std::string& base,
                              const std::string& extension, std::string& name);
// Creates an empty file with such a name in the temporary folder.
int32_t MakeTempFile(const std::string& base, const std::string& extension, TFSSpec& file);
