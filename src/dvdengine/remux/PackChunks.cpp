#include "dvdengine/remux/PackChunks.h"

namespace dvdengine::remux {

std::shared_ptr<uint8_t[]> PackChunks::Take()
{
    std::unique_ptr<uint8_t[]> chunk;
    {
        const std::lock_guard lock(fMutex);
        if (!fSpare.empty()) {
            chunk = std::move(fSpare.back());
            fSpare.pop_back();
        }
    }
    if (!chunk)
        chunk.reset(new uint8_t[kBytes]);
    // The pool lives while any chunk does.
    return std::shared_ptr<uint8_t[]>(chunk.release(),
                                      [pool = shared_from_this()](uint8_t* bytes) { pool->Give(bytes); });
}

void PackChunks::Give(uint8_t* bytes)
{
    std::unique_ptr<uint8_t[]> chunk(bytes);
    const std::lock_guard lock(fMutex);
    // The room for the spares was taken when the pool was made: keeping one never allocates.
    if (fSpare.size() < kMostSpare)
        fSpare.push_back(std::move(chunk));
}

size_t PackChunks::Kept() const
{
    const std::lock_guard lock(fMutex);
    return fSpare.size();
}

PackChunks::PackChunks()
{
    fSpare.reserve(kMostSpare);
}

}  // namespace dvdengine::remux
