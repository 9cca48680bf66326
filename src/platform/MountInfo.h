#pragma once

#include "platform/Files.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The kernel's table of this process's mounts (/proc/self/mountinfo), read by the volume list and by
// the drive-to-volume map alike.
namespace platform {

struct MountEntry {
    uint64_t device = 0;  // the mounted file system's device number (major and minor)
    std::string root;     // the part of its file system that is mounted
    std::string mountPoint;
    std::string fileSystem;
    std::string source;  // the node or name the file system was mounted from
    bool readOnly = false;
};

// A field of the table as it was before the table wrote blanks, tabs, line breaks and backslashes as a
// backslash and three octal digits.
std::string DecodeMountField(std::string_view field);
// Parses text in the format of /proc/self/mountinfo. Lines that do not parse are skipped.
std::vector<MountEntry> ParseMountInfo(std::string_view text);
// The current table of this process (kErrIO when it cannot be read).
int32_t ReadMountInfo(std::vector<MountEntry>& mounts);
// The same without a copy, for the lookups of one path after another: the table stays as it was read
// for as long as the caller holds it. Null with kErrIO in `result` when it cannot be read.
std::shared_ptr<const std::vector<MountEntry>> CurrentMountInfo(int32_t& result);
// The volume that holds `path` (as GetVolumeOf finds it), from a table already read, for callers that
// ask for several paths.
int32_t GetVolumeOf(const std::string& path, const std::vector<MountEntry>& mounts, VolumeInfo& volume);

}  // namespace platform
