#pragma once
// A fuzz input as a folder of files: records of one byte that picks a name from the caller's list, a
// three-byte big-endian length (cut to what is left) and the file's bytes. A name that comes twice
// takes the later bytes. Seeds are made by tests/support/pack-files.
#include "support/TestFiles.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

using InputFiles = std::map<std::string, std::vector<uint8_t>>;

// Where an entry writes the files of every run: the system's RAM-backed folder when it has one, since
// making and removing files on a disk is most of the work of an entry that reads a folder.
class InputFolder : public TempFolder {
public:
    InputFolder();
};

InputFiles SplitInput(std::span<const uint8_t> input, std::span<const char* const> names);

// Makes `folder` (made when missing) hold the files and nothing else.
void WriteInputFiles(const std::filesystem::path& folder, const InputFiles& files);

// The input split and written as the files of `folder`.
InputFiles WriteInput(const std::filesystem::path& folder, std::span<const uint8_t> input,
                      std::span<const char* const> names);

// Makes `file` longer than `least` bytes by whole steps of `step` bytes of zeros, without writing them (a
// hole reads as zeros): for data files that the program takes only above a least length, so that small
// seeds reach the structures they hold, and a file keeps the part of a sector it ends in. Answers the
// file's length.
uint64_t ExtendWithZeros(const std::filesystem::path& file, uint64_t least, uint64_t step);
// The length of a file of `size` bytes so extended.
uint64_t ExtendedLength(uint64_t size, uint64_t least, uint64_t step);
// The least step that keeps both 2,048-byte and 2,352-byte sectors whole.
constexpr uint64_t kCDSectorsStep = 2048 * 147;

// Whether every file of `files` is in `folder` with the same bytes: what was read is never written.
bool InputFilesUnchanged(const std::filesystem::path& folder, const InputFiles& files);
