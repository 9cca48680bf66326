#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

// A small file system mounted for the life of the object, to fill up on purpose, or mounted read-only
// ("ro" among the options). Mounted() is false where none can be mounted (not root, no tmpfs); the test
// then skips.
class SmallFileSystem {
public:
    SmallFileSystem(const std::filesystem::path& folder, const char* size, const char* options = "")
        : fFolder(folder)
    {
        std::filesystem::create_directories(folder);
        const std::string mount = "mount -t tmpfs -o size=" + std::string(size) +
                                  (*options != 0 ? "," + std::string(options) : std::string()) + " tmpfs '" +
                                  folder.string() + "' 2>/dev/null";
        fMounted = std::system(mount.c_str()) == 0;
    }
    ~SmallFileSystem()
    {
        if (fMounted)
            std::system(("umount '" + fFolder.string() + "'").c_str());
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool Mounted() const { return fMounted; }

private:
    std::filesystem::path fFolder;
    bool fMounted = false;
};
