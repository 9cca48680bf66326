#pragma once

#include "core/types/CBigFile.h"
#include "core/types/TFSSpec.h"
#include "platform/ByteStream.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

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

// Where a finished movie file keeps its movie atom and its media data; -1 for one not found.
struct MovieLayout {
    int64_t moovAt = -1;
    int64_t moovSize = 0;
    int64_t mdatAt = -1;
    int64_t mdatSize = 0;
};
// Scans the top-level atoms from the start: a media data atom whose 32-bit size field is above 256 and
// a movie atom with an 8-byte header of 256 bytes to 16 MiB are kept; the scan stops at a damaged
// atom, at a movie atom that cannot be used, and at any type other than 'ftyp', 'wide', 'free', 'skip'
// (and 'uuid' when `passUUID`).
MovieLayout ScanMovieLayout(CBigFile& file, int64_t length, bool passUUID);
// Opens a finished movie file for a rewrite in place, scans it and reads its movie atom. Null, with
// nothing written, for a missing file, a folder, one shorter than `least` bytes or one without both a
// movie atom and media data. Throws what reading throws.
std::unique_ptr<CBigFile> OpenMovieForRewrite(const TFSSpec& spec, int64_t least, bool passUUID,
                                              MovieLayout& layout, std::vector<uint8_t>& moov);

// Writes an atom so that the place it goes to stays a readable atom until the end: the body first, then
// the 8 bytes of its header over the atom that held the place.
void WriteAtom(CBigFile& file, std::span<const uint8_t> atom, int64_t at);
// A zero-filled 'free' atom of `size` bytes (at least 8).
void WriteFreeAtom(CBigFile& file, int64_t at, int64_t size);
// Gives a file whose media data stays where it is a new start (`head`, from offset 0) and a new movie
// atom: right after the start when it fits the room before the media data (the rest becomes free
// space), else behind the media data, complete there before the start changes. The media data begins
// at `mediaAt`, at the start's end or at least 8 bytes after it, and ends at `mediaEnd`, where the
// file is cut.
void WriteMovieAroundMedia(CBigFile& file, std::span<const uint8_t> head, std::span<const uint8_t> moov,
                           int64_t mediaAt, int64_t mediaEnd);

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
