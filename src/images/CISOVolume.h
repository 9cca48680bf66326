#pragma once

#include "platform/ImageVolume.h"

#include <cstdint>
#include <memory>
#include <string>

// The ISO 9660 volume of an image as a read-only tree: the Rock Ridge names, links, modes and times
// when the primary tree has them, else the Joliet names when the image has a Joliet descriptor, else
// the primary names with their ";1" version cut. Folder depth, name lengths, record lengths and extents
// are bounded by the image's own size, so a damaged image gives an error, never a read outside it; what
// the tree cannot read is listed and named in its problems. The source must outlive the tree.
// kErrIO, with `message` naming the byte, when a read of the image failed before the volume was found.
std::unique_ptr<platform::VolumeTree> OpenISOVolume(platform::ByteSource& source, int32_t& error,
                                                    std::string& message);
std::unique_ptr<platform::VolumeTree> OpenISOVolume(platform::ByteSource& source, int32_t& error);

// The bytes the image's ISO 9660 volume says it spans; 0 when it has none.
int64_t ISOVolumeBytes(platform::ByteSource& source);

// The volume that the mount helper serves: UDF when the image has one, with its damaged items read
// through the ISO 9660 tree beside it (see MakeBridgedTree), else ISO 9660; never the other when a read
// of the image failed (kErrIO).
std::unique_ptr<platform::VolumeTree> OpenImageVolume(platform::ByteSource& source, int32_t& error);
