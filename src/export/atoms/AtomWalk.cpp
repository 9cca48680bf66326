#include "export/atoms/AtomWalk.h"

#include "export/atoms/AtomTypes.h"

namespace atoms {

bool ReadFileAtom(CBigFile& file, int64_t offset, int64_t end, FileAtom& atom)
{
    if (offset < 0 || end - offset < kAtomHeaderSize)
        return false;
    uint8_t head[16] = {};
    file.Read(head, 8, offset);
    atom = FileAtom{};
    atom.offset = offset;
    atom.sizeField = U32(head, 0);
    atom.type = U32(head, 4);
    atom.size = atom.sizeField;
    if (atom.sizeField == 1) {
        if (end - offset < kLargeAtomHeaderSize)
            return false;
        file.Read(head + 8, 8, offset + 8);
        const uint64_t large = uint64_t(U32(head, 8)) << 32 | U32(head, 12);
        if (large > uint64_t(INT64_MAX))
            return false;
        atom.size = int64_t(large);
        atom.header = kLargeAtomHeaderSize;
    } else if (atom.sizeField == 0) {
        atom.size = end - offset;
    }
    return atom.size >= atom.header && atom.size <= end - offset;
}

bool IsMovieFileStart(uint32_t type)
{
    return type == kWide || type == kFree || type == kSkip || type == kFileType || type == kMediaData ||
           type == kMovie;
}

std::span<const uint8_t> FindChild(std::span<const uint8_t> bytes, size_t from, uint32_t type)
{
    size_t at = from;
    while (platform::detail::Fits(bytes.size(), at, 8)) {
        const size_t size = U32(bytes, at);
        if (size < 8 || size > bytes.size() - at)
            return {};
        if (U32(bytes, at + 4) == type)
            return bytes.subspan(at, size);
        at += size;
    }
    return {};
}

}  // namespace atoms
