#pragma once
// Reading a stretch of a stream from its end back to its start, for the entries that hold a reader to
// giving the same bytes whatever the order of its reads.
#include <algorithm>
#include <cstdint>
#include <vector>

// The `bytes` bytes from `start` that `read(into, count, position)` gives, read in pieces of `pieceBytes`
// from the last to the first, the first piece taking what is left over.
template <class Read>
std::vector<char> ReadBackwards(int64_t start, int64_t bytes, int64_t pieceBytes, Read&& read)
{
    std::vector<char> out(static_cast<size_t>(bytes));
    for (int64_t at = bytes; at > 0;) {
        const int64_t count = std::min(at, pieceBytes);
        at -= count;
        read(out.data() + at, int32_t(count), start + at);
    }
    return out;
}
