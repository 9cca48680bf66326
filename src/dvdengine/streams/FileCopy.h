#pragma once

#include "dvdengine/Com.h"

#include <cstdint>
#include <vector>

namespace dvdengine {

// Moves bytes from one file descriptor to another at their current offsets, moving both offsets by what
// it moved. The kernel copies them while it will (copy_file_range: no copy through this process, and
// none at all where the volume shares the blocks); a volume pair it refuses (EXDEV, EINVAL, ENOSYS, ...),
// a failure or a copy that comes short of what was asked turns the rest over to reads and writes through a
// buffer of its own, which then meet any failure where it lies: in the reading or in the writing.
class FileCopier {
public:
    // The most one `Copy` moves through the buffer in one read.
    static constexpr size_t kBufferBytes = 1 << 20;

    struct Moved {
        uint64_t bytes = 0;
        HRESULT read = S_OK;     // minus the system's error when a read failed
        HRESULT written = S_OK;  // likewise for a write; E_FAIL for one that took nothing
    };

    // Moves up to `count` bytes; fewer only when the source ends or a read or write fails.
    Moved Copy(int from, int to, uint64_t count);

private:
    Moved Buffered(int from, int to, uint64_t count);

    bool fInKernel = true;
    std::vector<unsigned char> fBuffer;
};

}  // namespace dvdengine
