// The user's user-dirs.dirs, as the desktop or the user wrote it: every standard folder it names is an
// absolute path other than the home folder itself, and one given as "$HOME/..." lies inside the home
// folder.
#include "platform/Errors.h"
#include "platform/Files.h"
#include "support/TestFiles.h"

#include <cstdlib>
#include <filesystem>

namespace {

void Require(bool holds)
{
    if (!holds)
        std::abort();
}

struct Home {
    Home()
    {
        std::filesystem::create_directories(folder / "home/config");
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (folder / "home/config").c_str(), 1);
    }
    TempFolder folder;
    const std::string home = (folder / "home").string();
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool inMemory = (TemporaryFilesInMemory(), true);
    (void)inMemory;
    static const Home home;
    WriteBytes(home.folder / "home/config/user-dirs.dirs", {data, size});
    const std::string text(reinterpret_cast<const char*>(data), size);
    using platform::StandardFolder;
    for (const auto& [kind, key, fallback] :
         {std::tuple{StandardFolder::kDesktop, "XDG_DESKTOP_DIR", "Desktop"},
          std::tuple{StandardFolder::kPictures, "XDG_PICTURES_DIR", "Pictures"},
          std::tuple{StandardFolder::kVideos, "XDG_VIDEOS_DIR", "Videos"}}) {
        std::string path;
        Require(platform::GetStandardFolder(kind, path) == kNoErr);
        Require(path.starts_with('/') && path != home.home && path != home.home + "/");
        if (path == home.home + "/" + fallback)
            continue;
        // A folder named from the home folder is inside it; any other was written out whole.
        const bool inside = path.starts_with(home.home + "/");
        const std::string relative = inside ? path.substr(home.home.size()) : std::string();
        Require((inside && text.find(std::string(key) + "=\"$HOME" + relative + "\"") != std::string::npos) ||
                text.find(std::string(key) + "=\"" + path + "\"") != std::string::npos);
    }
    return 0;
}
