#pragma once

#include "builders/CISOBuilder.h"

#include <cstdint>
#include <filesystem>
#include <string>

// Writes streamed sectors into a file, seeking over sectors of zeros so that the image stays sparse.
class FileSink : public CSectorSink {
public:
    explicit FileSink(const std::filesystem::path& file);
    ~FileSink() override;
    void PutSectors(std::span<const uint8_t> sectors) override;
    int64_t Sectors() const { return fSectors; }
    // Throws kErrUserCanceled once this many sectors have come.
    int64_t cancelAfter = -1;

private:
    int fDescriptor = -1;
    int64_t fSectors = 0;
};

// Lays out the builder and streams the whole volume into `image`; answers the sectors written.
int64_t WriteImage(CISOBuilder& builder, const std::filesystem::path& image);
// A builder whose root holds the folder's contents.
void AddFolder(CISOBuilder& builder, const std::filesystem::path& folder);
// Size of the sparse "big.vob" that MakeTreeWithAFileOver4GB makes.
constexpr int64_t kFileOver4GB = 5LL * 1024 * 1024 * 1024 + 3;
// Makes `tree` with a sparse "big.vob" of kFileOver4GB bytes and a one-byte "small.txt".
void MakeTreeWithAFileOver4GB(const std::filesystem::path& tree);
