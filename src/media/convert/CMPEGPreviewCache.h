#pragma once

#include "core/types/TFSSpec.h"

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

// The stream headers of the last file previewed, so that further previews of it need not read its
// start again. One per process; safe from any thread.
class CMPEGPreviewCache {
public:
    CMPEGPreviewCache() = default;
    virtual ~CMPEGPreviewCache() = default;
    CMPEGPreviewCache(const CMPEGPreviewCache&) = delete;
    CMPEGPreviewCache& operator=(const CMPEGPreviewCache&) = delete;

    // Copies the file's bytes into `out` (at most its size); false when the cache holds another file.
    virtual bool ReadFromCache(const TFSSpec& file, std::span<uint8_t> out, int32_t& length);
    // Keeps the bytes for the file unless it already holds that file.
    virtual void WriteToCache(const TFSSpec& file, std::span<const uint8_t> data);
    virtual void Clear();

    static CMPEGPreviewCache& Shared();

private:
    std::mutex fLock;
    std::string fPath;
    std::vector<uint8_t> fData;
};
