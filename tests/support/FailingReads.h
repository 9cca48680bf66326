#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// A folder served read-only through the kernel's FUSE interface, with reads over chosen byte ranges of
// chosen files failing with EIO, as a disk's damaged sectors do. A job pointed at Path() meets the
// error in its own reads, through every layer a user's file would pass. Any read request that touches a
// failing byte fails whole, as a drive's does for a request over a bad sector.
class FailingReads {
public:
    struct Range {
        std::string file;  // relative to the folder, as "VIDEO_TS/VTS_01_1.VOB"
        int64_t offset = 0;
        int64_t length = 0;
    };

    // Whether this machine lets a test mount with FUSE; a test skips when it does not.
    static bool Available();

    // Serves `folder` at a mount point of its own until destroyed. The folder is never written to.
    FailingReads(const std::filesystem::path& folder, std::vector<Range> failing);
    ~FailingReads();
    FailingReads(const FailingReads&) = delete;
    FailingReads& operator=(const FailingReads&) = delete;

    // The mount point: the folder's tree, read-only.
    const std::filesystem::path& Path() const { return fPoint; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return fPoint / name; }

    // How many read requests have failed so far: a test can tell a job that never met the damage.
    int64_t FailedReads() const;

private:
    struct Served;
    std::unique_ptr<Served> fServed;
    std::filesystem::path fPoint;
};
