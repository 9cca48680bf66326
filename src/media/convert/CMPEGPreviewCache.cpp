/*
 * Holds the leading bytes of one file, keyed by its path, behind a lock taken by reads, writes and
 * clearing alike. Empty data means an empty cache, whatever the path.
 */
#include "media/convert/CMPEGPreviewCache.h"

#include <algorithm>
#include <cstring>

bool CMPEGPreviewCache::ReadFromCache(const TFSSpec& file, std::span<uint8_t> out, int32_t& length)
{
    std::lock_guard guard(fLock);
    length = 0;
    if (fData.empty() || fPath != file.GetPOSIXPath())
        return false;
    // A smaller buffer gets only the first bytes; length tells how many.
    const size_t n = std::min(out.size(), fData.size());
    std::memcpy(out.data(), fData.data(), n);
    length = int32_t(n);
    return true;
}

void CMPEGPreviewCache::WriteToCache(const TFSSpec& file, std::span<const uint8_t> data)
{
    std::lock_guard guard(fLock);
    const std::string path = file.GetPOSIXPath();
    if (!fData.empty() && fPath == path)
        return;
    try {
        // Either assignment can run out of memory, so the handler clears both and no path is left
        // paired with another file's bytes.
        fData.assign(data.begin(), data.end());
        fPath = path;
    } catch (const std::bad_alloc&) {
        // No room: the cache is left empty and the next preview reads the file's start again.
        fData.clear();
        fPath.clear();
    }
}

void CMPEGPreviewCache::Clear()
{
    std::lock_guard guard(fLock);
    fData.clear();
    fPath.clear();
}

CMPEGPreviewCache& CMPEGPreviewCache::Shared()
{
    static CMPEGPreviewCache cache;
    return cache;
}
