#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform {

// Where a resource file keeps its resource map. The program's own documents and preference files keep
// it in the file itself, so that any tool that copies the file copies the resources too. A foreign
// file, whose data is something else, keeps it in its AppleDouble side file; so did this program's
// own files once, with an empty data fork (or a property list in it, for a project) beside it.
enum class ResourcePlace {
    kDataFork,
    kSideFile,
};

// The stored map of `path` and where the next write puts it: the data fork when the data fork holds a
// map or nothing, else the side file. An empty `map` is a file without resources.
int32_t ReadResourceFile(const std::string& path, std::vector<uint8_t>& map, ResourcePlace& place);

// Writes the stored map where `place` says. Into the data fork it is written aside and renamed into
// place; only then is a side file that held the old map removed.
int32_t WriteResourceFile(const std::string& path, std::span<const uint8_t> map, ResourcePlace place);

// True when the bytes are a whole, well-formed resource map.
bool IsResourceMap(std::span<const uint8_t> bytes);

}  // namespace platform
