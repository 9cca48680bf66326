#pragma once

#include "platform/ImageVolume.h"

#include <cstdint>
#include <functional>
#include <string>

// Serves a volume tree read-only at a mount point through the kernel's FUSE interface, as an ordinary
// user (through the system's set-uid fusermount3 when not privileged).
namespace platform {

struct ServeOptions {
    std::string fileSystemName = "quilvar";  // what the mount table shows as the mount's source
    std::string subtype = "quilvar";         // the table shows the file system as fuse.<subtype>
    // Leave the caller and go on in the background once the volume is mounted. The caller's process
    // returns 0 then, or the failure before it.
    bool background = true;
    // A descriptor whose other end the starting program holds: when it closes (the program ended, even
    // by a crash) the volume is unmounted and serving ends. -1 for none.
    int watchDescriptor = -1;
};

// Mounts, serves until the volume is unmounted and returns kNoErr; or an error when the mount failed,
// with `message` saying why. With `background`, the caller's process exits with 0 after the mount is up
// and only the background process returns from here.
int32_t ServeVolume(VolumeTree& tree, const std::string& mountPoint, const ServeOptions& options,
                    std::string& message);

// Unmounts the FUSE mount at `mountPoint` (fusermount3, as an argument vector): kErrFileBusy while its
// files are in use, unless `lazy` detaches it at once and lets it go when they are closed.
int32_t UnmountFuse(const std::string& mountPoint, bool lazy = true);

}  // namespace platform
