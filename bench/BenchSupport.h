#pragma once

#include "platform/AsideFile.h"
#include "platform/Files.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace bench {

// The most memory the process has held at once, in MB; -1 when the system does not say.
inline int64_t PeakMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:"))
            return std::strtoll(line.c_str() + 6, nullptr, 10) / 1024;
    return -1;
}

// Prints what a failed job means and what it concerns, in words, and then its code: a code before the
// words is what a reader sees first and understands least.
inline void PrintFailure(int32_t code, const char* meaning, const std::string& detail)
{
    std::printf("failed: %s%s%s (code %" PRId32 ", 0x%08" PRIX32 ")\n", meaning, detail.empty() ? "" : ": ",
                detail.c_str(), code, static_cast<uint32_t>(code));
}

// A result that a bench writes beside its target and renames into place once whole, so that a failed run
// leaves nothing behind and an earlier result is replaced only by a finished one. A device or pipe named
// as the target is written as it is: renaming over it would replace it.
class AsideOutput {
public:
    explicit AsideOutput(const std::filesystem::path& target)
        : fTarget(target), fInPlace(IsSpecialFile(target)),
          fPath(fInPlace ? target : std::filesystem::path(target.string() + ".part"))
    {
        Discard();  // what a killed run left
    }
    AsideOutput(const AsideOutput&) = delete;
    AsideOutput& operator=(const AsideOutput&) = delete;
    ~AsideOutput()
    {
        if (!fCommitted)
            Discard();
    }

    // Where the result is written.
    const std::filesystem::path& Path() const { return fPath; }
    // Puts the finished result in place; throws std::filesystem::filesystem_error when it cannot.
    void Commit()
    {
        if (!fInPlace)
            std::filesystem::rename(fPath, fTarget);
        fCommitted = true;
    }

private:
    static bool IsSpecialFile(const std::filesystem::path& path)
    {
        std::error_code ignored;
        const auto status = std::filesystem::status(path, ignored);
        return std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
    }
    void Discard() const
    {
        std::error_code ignored;
        if (!fInPlace)
            std::filesystem::remove(fPath, ignored);
    }

    std::filesystem::path fTarget;
    bool fInPlace = false;
    std::filesystem::path fPath;
    bool fCommitted = false;
};

// A folder of results that a bench fills under a hidden name beside `target` and moves into it once
// whole, item by item, each replacing an item of the same name in one step: a stopped or failed run
// leaves the target as it was and nothing beside it. It is the platform's temporary folder, whose name
// carries the run's process id, so that what a killed run left is removed by the next run into the same
// place once its process is gone.
class AsideFolder {
public:
    explicit AsideFolder(const std::filesystem::path& target) : fTarget(target)
    {
        const std::filesystem::path parent =
            target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
        if (const int32_t result =
                fFolder.Create(parent.string(), "." + target.filename().string() + ".part-");
            result != 0)
            throw std::filesystem::filesystem_error("cannot make a folder beside the target (code " +
                                                        std::to_string(result) + ")",
                                                    parent, std::make_error_code(std::errc::io_error));
    }
    AsideFolder(const AsideFolder&) = delete;
    AsideFolder& operator=(const AsideFolder&) = delete;

    std::filesystem::path Path() const { return fFolder.Path(); }
    // Moves each item made into the target, which is made when missing; what the target held of the
    // same name goes. Throws std::filesystem::filesystem_error when an item cannot be moved.
    void Commit()
    {
        std::filesystem::create_directories(fTarget);
        for (const auto& entry : std::filesystem::directory_iterator(Path())) {
            const std::filesystem::path to = fTarget / entry.path().filename();
            std::error_code error;
            // Swapped in one step when there is one to replace; the old one then goes with the folder.
            const bool replacing = std::filesystem::exists(std::filesystem::symlink_status(to, error));
            const int32_t result = replacing
                                       ? platform::ExchangeItems(entry.path().string(), to.string())
                                       : platform::RenameItemNoReplace(entry.path().string(), to.string());
            if (result != 0)
                throw std::filesystem::filesystem_error("cannot move (code " + std::to_string(result) + ")",
                                                        entry.path(), to,
                                                        std::make_error_code(std::errc::io_error));
        }
    }

private:
    std::filesystem::path fTarget;
    platform::TemporaryFolder fFolder;
};

}  // namespace bench
