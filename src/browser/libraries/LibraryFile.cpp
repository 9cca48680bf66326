#include "browser/libraries/LibraryFile.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

bool LibraryFile::Load(const TFSSpec& file, platform::PlistValue& root)
{
    std::error_code error;
    const uint64_t size = std::filesystem::file_size(file.GetPOSIXPath(), error);
    if (error || size < kLeastBytes || size > kMostBytes)
        return false;
    std::ifstream in(file.GetPOSIXPath(), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() != size)
        return false;
    platform::PlistValue value;
    if (platform::ReadPlist(bytes, value) != 0 || !value.Dictionary())
        return false;
    root = std::move(value);
    return true;
}

int64_t LibraryFile::Modified(const TFSSpec& file)
{
    std::error_code error;
    const auto time = std::filesystem::last_write_time(file.GetPOSIXPath(), error);
    return error ? 0 : int64_t(time.time_since_epoch().count());
}
