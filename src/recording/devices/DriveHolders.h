#pragma once

#include "core/prefs/PrefRecord.h"
#include "core/types/TCFString.h"

// Parts of the program that hold a drive's disc to read it (the media browser's DVD-Video server) give
// it up when asked here: the recorders ask before they eject, scan the drives or take a drive for a
// write, so that a disc being browsed never keeps a recorder from its drive.
namespace DriveHolders {

// Gives up the drive named by its GUID string; with `unmount` the disc also leaves the drive.
using ReleaseFunction = void (*)(const TCFString& guid, bool unmount);

// Returns the function installed before; null installs none.
ReleaseFunction Install(ReleaseFunction release);
// Asks the installed holder to let go of the device's drive; nothing without one.
void ReleaseDrive(const DeviceRef& device, bool unmount);
// The same for every drive (before the drives are scanned).
void ReleaseAllDrives();

}  // namespace DriveHolders
