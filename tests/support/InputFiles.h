#pragma once
// A fuzz input as a folder of files: records of one byte that picks a name from the caller's list, a
// three-byte big-endian length (cut to what is left) and the file's bytes. A name that comes twice
// takes the later bytes. Seeds are made by tests/support/pack-files.
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

using InputFiles = std::map<std::string, std::vector<uint8_t>>;

InputFiles SplitInput(std::span<const uint8_t> input, std::span<const char* const> names);

// Empties `folder` (making it when missing) and writes the files into it.
void WriteInputFiles(const std::filesystem::path& folder, const InputFiles& files);

// Whether every file of `files` is in `folder` with the same bytes: what was read is never written.
bool InputFilesUnchanged(const std::filesystem::path& folder, const InputFiles& files);
