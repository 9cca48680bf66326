#pragma once

#include "core/types/CBigFile.h"
#include "platform/ByteStream.h"

#include <cstdint>
#include <span>

// Walking the top-level atoms of a file and the sibling atoms of a buffer, with every size checked
// against what holds it.
namespace atoms {

struct FileAtom {
    int64_t offset = 0;
    int64_t size = 0;    // the whole atom, header included
    int64_t header = 8;  // 16 for a 64-bit size
    uint32_t type = 0;
    uint32_t sizeField = 0;  // the 32-bit size as stored
};

// The atom at `offset` of a file `end` bytes long; false when fewer than 8 bytes remain, the size is below
// its header or the atom runs past the end. A size field of 0 runs to the end.
bool ReadFileAtom(CBigFile& file, int64_t offset, int64_t end, FileAtom& atom);

// True when the first top-level atom of a movie file is one of the kinds a movie file starts with.
bool IsMovieFileStart(uint32_t type);

// Big-endian fields of a span, bounds-checked; 0 outside.
inline uint32_t U32(std::span<const uint8_t> bytes, size_t offset)
{
    if (!platform::detail::Fits(bytes.size(), offset, 4))
        return 0;
    return platform::detail::LoadUnsigned<platform::ByteOrder::kBigEndian, uint32_t>(bytes.data() + offset);
}
inline uint16_t U16(std::span<const uint8_t> bytes, size_t offset)
{
    if (!platform::detail::Fits(bytes.size(), offset, 2))
        return 0;
    return platform::detail::LoadUnsigned<platform::ByteOrder::kBigEndian, uint16_t>(bytes.data() + offset);
}
// Throws -39 outside.
inline void PutU32(std::span<uint8_t> bytes, size_t offset, uint32_t value)
{
    platform::BigEndianWriter(bytes.subspan(offset, 4)).U32(value);
}
inline void PutU16(std::span<uint8_t> bytes, size_t offset, uint16_t value)
{
    platform::BigEndianWriter(bytes.subspan(offset, 2)).U16(value);
}

// The atom of that type among the siblings that fill `bytes` from `from`; empty when missing or when the
// walk meets a damaged size first.
std::span<const uint8_t> FindChild(std::span<const uint8_t> bytes, size_t from, uint32_t type);

}  // namespace atoms
