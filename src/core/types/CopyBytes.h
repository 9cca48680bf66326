#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Long copies between blocks whose addresses differ by other than a multiple of a cache line go in
// pieces short enough that the C library copies them with vector moves: its long-copy path, the
// processor's string move, runs several times slower on some processors when the two ends are not
// aligned alike. Overlapping blocks are fine when the copy moves bytes towards the front.
inline void CopyBytes(void* to, const void* from, size_t count)
{
    constexpr size_t kPiece = 2048;
    constexpr uintptr_t kLine = 64;
    auto* out = static_cast<uint8_t*>(to);
    const auto* in = static_cast<const uint8_t*>(from);
    if (count <= kPiece ||
        ((reinterpret_cast<uintptr_t>(out) - reinterpret_cast<uintptr_t>(in)) & (kLine - 1)) == 0) {
        std::memmove(out, in, count);
        return;
    }
    while (count > 0) {
        const size_t piece = count < kPiece ? count : kPiece;
        std::memmove(out, in, piece);
        out += piece;
        in += piece;
        count -= piece;
    }
}
