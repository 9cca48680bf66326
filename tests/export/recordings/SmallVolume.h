#pragma once

// A folder that holds at most `bytes`: a tmpfs mounted in a mount namespace of this test process where
// that is allowed, else a limit on the size of any file the process writes. Either way a write past it
// fails as on a full disk, and nothing outlives the test process.

#include <sys/mount.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <sched.h>
#include <string>

inline std::filesystem::path SmallVolume(const std::filesystem::path& parent, uint64_t bytes)
{
    const std::filesystem::path folder = parent / "small";
    std::filesystem::create_directories(folder);
    const std::string size = "size=" + std::to_string(bytes);
    if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        ::mount("tmpfs", folder.c_str(), "tmpfs", 0, size.c_str()) == 0)
        return folder;
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    return folder;
}
