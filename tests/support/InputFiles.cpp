#include "support/InputFiles.h"

#include "platform/Errors.h"
#include "platform/Files.h"
#include "support/TestFiles.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <system_error>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::filesystem::path RamBackedOrTemporary()
{
    const std::filesystem::path shared = "/dev/shm";
    return ::access(shared.c_str(), W_OK | X_OK) == 0 ? shared : std::filesystem::temp_directory_path();
}

}  // namespace

InputFolder::InputFolder() : TempFolder(RamBackedOrTemporary()) {}

InputFiles SplitInput(std::span<const uint8_t> input, std::span<const char* const> names)
{
    constexpr size_t kRecordHead = 4;
    // Only the last record of each name counts, so the files are taken once the records are known.
    std::vector<std::optional<std::span<const uint8_t>>> last(names.size());
    while (input.size() >= kRecordHead && !names.empty()) {
        const size_t length =
            std::min(size_t{input[1]} << 16 | size_t{input[2]} << 8 | input[3], input.size() - kRecordHead);
        last[input[0] % names.size()] = input.subspan(kRecordHead, length);
        input = input.subspan(kRecordHead + length);
    }
    InputFiles files;
    for (size_t i = 0; i < last.size(); ++i)
        if (last[i])
            files[names[i]].assign(last[i]->data(), last[i]->data() + last[i]->size());
    return files;
}

namespace {

// Whether the entry is a folder itself, a link to one not counted.
bool IsFolder(const std::string& path, const dirent& entry)
{
    if (entry.d_type != DT_UNKNOWN)
        return entry.d_type == DT_DIR;
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Removes what `files` does not hold below `folder`, folders left empty included; true when the folder
// itself is then empty. A name in `files` is what follows the root's `rootLength` bytes and a separator.
// The system's calls are made directly: the folders are pruned before every run.
bool Prune(size_t rootLength, const std::string& folder, const InputFiles& files)
{
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr)
        return true;
    bool empty = true;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = folder + '/' + std::string(name);
        if (IsFolder(path, *entry)) {
            if (Prune(rootLength, path, files) && ::rmdir(path.c_str()) == 0)
                continue;
        } else if (!files.count(path.substr(rootLength + 1))) {
            if (::unlink(path.c_str()) == 0)
                continue;
        }
        empty = false;
    }
    ::closedir(listing);
    return empty;
}

}  // namespace

// Files are rewritten in place rather than made anew: creating and deleting them is most of the work of
// an entry that reads a folder.
void WriteInputFiles(const std::filesystem::path& folder, const InputFiles& files)
{
    std::filesystem::create_directories(folder);
    std::string root = folder.native();
    while (root.size() > 1 && root.ends_with('/'))
        root.pop_back();
    Prune(root.size(), root, files);
    for (const auto& [name, bytes] : files)
        WriteBytes(folder / name, bytes);
}

InputFiles WriteInput(const std::filesystem::path& folder, std::span<const uint8_t> input,
                      std::span<const char* const> names)
{
    InputFiles files = SplitInput(input, names);
    WriteInputFiles(folder, files);
    return files;
}

uint64_t ExtendedLength(uint64_t size, uint64_t least, uint64_t step)
{
    return size > least || step == 0 ? size : size + (least - size) / step * step + step;
}

uint64_t ExtendWithZeros(const std::filesystem::path& file, uint64_t least, uint64_t step)
{
    std::error_code error;
    const uint64_t size = std::filesystem::file_size(file, error);
    if (error)
        return 0;
    const uint64_t length = ExtendedLength(size, least, step);
    if (length != size)
        std::filesystem::resize_file(file, length, error);
    return error ? size : length;
}

bool InputFilesUnchanged(const std::filesystem::path& folder, const InputFiles& files)
{
    // One buffer for all, and the path as text: the files are compared after every run.
    std::vector<uint8_t> bytes;
    return std::all_of(files.begin(), files.end(), [&](const auto& file) {
        return platform::ReadFile(folder.native() + '/' + file.first, bytes) == kNoErr &&
               bytes == file.second;
    });
}
