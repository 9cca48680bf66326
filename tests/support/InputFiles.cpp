#include "support/InputFiles.h"

#include "platform/Errors.h"
#include "platform/Files.h"
#include "support/TestFiles.h"

#include <algorithm>
#include <optional>
#include <system_error>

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

// Removes what `files` does not hold below `folder`, folders left empty included; true when the folder
// itself is then empty.
bool Prune(const std::filesystem::path& root, const std::filesystem::path& folder, const InputFiles& files)
{
    std::error_code ignored;
    bool empty = true;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        // Every entry lies below the root: its name is what follows the root and its separator.
        const std::string name =
            entry.path().native().substr(root.native().size() + (root.native().ends_with('/') ? 0 : 1));
        if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
            if (Prune(root, entry.path(), files) && std::filesystem::remove(entry.path(), ignored))
                continue;
        } else if (!files.count(name)) {
            if (std::filesystem::remove(entry.path(), ignored))
                continue;
        }
        empty = false;
    }
    return empty;
}

}  // namespace

// Files are rewritten in place rather than made anew: creating and deleting them is most of the work of
// an entry that reads a folder.
void WriteInputFiles(const std::filesystem::path& folder, const InputFiles& files)
{
    std::filesystem::create_directories(folder);
    Prune(folder, folder, files);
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
