#pragma once

// Helpers that the file classes share; not for use outside core/types.
#include "core/LException.h"
#include "core/types/UTCDateTime.h"
#include "platform/Files.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace files_internal {

inline void Check(int32_t code)
{
    if (code != 0)
        LException::Throw(code);
}

// An absolute path with "." and ".." folded and no trailing "/" (except the root); relative paths are
// taken from the working folder.
std::string CleanPath(std::string_view path);
std::string ParentPath(const std::string& path);
std::string LastComponent(const std::string& path);
std::string JoinPath(const std::string& folder, const std::string& name);
// A name as one path component: a "/" in it is stored as ":", as the file browsers of old showed it.
std::string NameComponent(const std::string& name);

// The volume that holds an existing item, from a cache of the mount table; 0 when none is found.
int16_t VolumeRefOf(const std::string& path, uint64_t device);
// The mount point of a volume; empty when the volume is gone.
std::string MountPointOf(int16_t volume);
bool IsMountPoint(const std::string& path);

// The folder id that a path's inode gives; a volume's root is always kRootFolderID.
uint32_t FolderIDOf(const std::string& path, const platform::ItemInfo& info);
// Folders seen so far by volume and id, so that a reference made of numbers finds its path again.
void RememberFolder(int16_t volume, uint32_t folderID, const std::string& path);
std::string FindFolder(int16_t volume, uint32_t folderID);

// Unix seconds and volume seconds (since 1904) differ by this much.

}  // namespace files_internal

namespace files_internal {

// Removes an item and, for a folder, everything in it, without following any link: a link is removed
// itself. Keeps going past failures and answers the first.
int32_t RemoveTree(const std::string& path);
int32_t RemoveTreeAt(int folderDescriptor, const std::string& name);

// Bytes of the operating system's random source.
uint64_t RandomNumber();

}  // namespace files_internal
