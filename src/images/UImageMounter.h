#pragma once

#include "platform/Errors.h"

#include <cstdint>
#include <string>
#include <vector>

// Mounts disc images through the program's own FUSE helper, quilvar-mount, which runs as the user and
// serves the image's volume read-only without copying it. Each mount lives in a folder of its own under
// a private runtime folder, together with the image's path; the helper watches a pipe from this process
// and unmounts itself when the process ends, even by a crash, and mounts whose helpers died are removed
// at the next start.
class UImageMounter {
public:
    // The passphrase does not open the encrypted image (the code the encrypted-image reader gives).
    static constexpr int32_t kErrWrongPassphrase = kErrNilPointer;
    // The helper beside the running program; tests point it elsewhere.
    static std::string HelperPath();
    static void SetHelperPath(const std::string& path);
    // The private folder of the mounts, made (mode 0700) when missing.
    static int32_t GetMountsFolder(std::string& folder);

    // Mounts the image and waits until its volume is there, then posts the volume-mounted event.
    // `message` tells why a mount failed. An image that is already mounted answers its volume. An
    // encrypted image takes the passphrase UImagePasswords finds (a stored one that opens it, else one
    // the user types); kErrUserCanceled when the user cancels.
    static int32_t InspectAndMount(const std::string& imagePath, int16_t& refNum, std::string& message);
    // The same with the passphrase of an encrypted image given. The helper receives it through a pipe,
    // never on its command line or in its environment; one that does not open the image is refused with
    // kErrWrongPassphrase and leaves no mount.
    static int32_t InspectAndMount(const std::string& imagePath, const std::string& passphrase,
                                   int16_t& refNum, std::string& message);
    // The mounted volume of an image: kNoErr with the mount point and reference number, or
    // kErrNoSuchVolume. Paths are compared exactly, after making them absolute.
    static int32_t FindMountedImage(const std::string& imagePath, std::string& mountPoint, int16_t& refNum);
    // What the helper said it could not read of the image when this program last mounted it, a line
    // each ("IMAGE: PATH: what is wrong"); empty when all of it reads. The volume is mounted all the
    // same, and reading those items fails.
    static std::vector<std::string> MountProblems(const std::string& imagePath);
    // True when a volume of the image appeared within 8 seconds.
    static bool WaitUntilMounted(const std::string& imagePath);
    // Unmounts the image's volume and posts the volume-unmounted event; kNoErr when it was not mounted.
    static int32_t EjectImage(const std::string& imagePath);
    static int32_t GetAttachedImages(std::vector<std::string>& images);
    // Removes the mounts whose helpers are gone and their folders. Run once at start-up.
    static int32_t RemoveStaleMounts();
};
