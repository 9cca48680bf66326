#pragma once

// A folder that holds at most `bytes`: a tmpfs mounted in a mount namespace of this test process where
// that is allowed, else a limit on the size of any file the process writes. Either way a write past it
// fails as on a full disk. The object's end takes the volume or the limit away again, so that the
// folder that holds it can be removed and the tests after it write as they would.

#include <sys/mount.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <sched.h>
#include <string>

class SmallVolume {
public:
    SmallVolume(const std::filesystem::path& parent, uint64_t bytes) : fFolder(parent / "small")
    {
        std::filesystem::create_directories(fFolder);
        const std::string size = "size=" + std::to_string(bytes);
        if (::unshare(CLONE_NEWNS) == 0 &&
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            ::mount("tmpfs", fFolder.c_str(), "tmpfs", 0, size.c_str()) == 0) {
            fMounted = true;
            return;
        }
        fSignal = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &fLimit);
        rlimit limit = fLimit;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~SmallVolume()
    {
        if (fMounted) {
            ::umount2(fFolder.c_str(), MNT_DETACH);
            return;
        }
        ::setrlimit(RLIMIT_FSIZE, &fLimit);
        std::signal(SIGXFSZ, fSignal);
    }
    SmallVolume(const SmallVolume&) = delete;
    SmallVolume& operator=(const SmallVolume&) = delete;

    const std::filesystem::path& Path() const { return fFolder; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return fFolder / name; }

private:
    std::filesystem::path fFolder;
    bool fMounted = false;
    rlimit fLimit{};
    void (*fSignal)(int) = SIG_DFL;
};
