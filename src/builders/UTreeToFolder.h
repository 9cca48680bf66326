#pragma once

// Writes a volume's tree as plain files and folders: a DVD copy saved as a folder holds the very files its
// disc would.

#include <cstdint>
#include <string>

class CISODir;
class CProgressIndicator;

namespace UTreeToFolder {

// The bytes the tree's files hold.
int64_t CountBytes(const CISODir& root);

// Writes the items of `root` into the folder `destination`, which is made. It is written under a hidden
// name beside its place and takes the name only when whole; a folder already there is replaced then, and
// a stop, a failure or a full volume leaves it as it was and nothing beside it. The progress counts
// bytes and is asked for a stop between pieces.
void Write(const CISODir& root, const std::string& destination, CProgressIndicator& progress);

}  // namespace UTreeToFolder
