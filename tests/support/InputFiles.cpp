#include "support/InputFiles.h"

#include "support/TestFiles.h"

#include <algorithm>
#include <optional>
#include <system_error>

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

void WriteInputFiles(const std::filesystem::path& folder, const InputFiles& files)
{
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder);
    for (const auto& [name, bytes] : files)
        WriteBytes(folder / name, bytes);
}

bool InputFilesUnchanged(const std::filesystem::path& folder, const InputFiles& files)
{
    return std::all_of(files.begin(), files.end(),
                       [&](const auto& file) { return ReadBytes(folder / file.first) == file.second; });
}
