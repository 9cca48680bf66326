/*
 * Finds the movie and media data atoms of a file, loads the movie atom and writes atoms back in a
 * careful order. ReadFileAtom vets one header at a time and ScanMovieLayout steps by the sizes it
 * accepted; OpenMovieForRewrite needs both atoms found before it hands out the open file.
 * FindChild does a similar walk over bytes in memory.
 */
#include "export/atoms/AtomWalk.h"

#include "export/atoms/AtomTypes.h"
#include "export/atoms/CQTContainer.h"

#include <vector>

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
        // A size above INT64_MAX would turn negative in the signed field, so it is refused before
        // the cast.
        if (large > uint64_t(INT64_MAX))
            return false;
        atom.size = int64_t(large);
        atom.header = kLargeAtomHeaderSize;
    } else if (atom.sizeField == 0) {
        atom.size = end - offset;
    }
    // An accepted size is at least 8, so a scan that steps by it moves forward and ends.
    return atom.size >= atom.header && atom.size <= end - offset;
}

bool IsMovieFileStart(uint32_t type)
{
    return type == kWide || type == kFree || type == kSkip || type == kFileType || type == kMediaData ||
           type == kMovie;
}

MovieLayout ScanMovieLayout(CBigFile& file, int64_t length, bool passUUID)
{
    MovieLayout layout;
    FileAtom atom;
    for (int64_t at = 0; ReadFileAtom(file, at, length, atom); at += atom.size) {
        if (atom.type == kMediaData) {
            // An atom with a 64-bit size stores 1 here and one running to the file's end stores 0,
            // so both are stepped over unrecorded. A later atom that qualifies replaces an earlier
            // one.
            if (atom.sizeField > 256) {
                layout.mdatAt = at;
                layout.mdatSize = atom.size;
            }
        } else if (atom.type == kMovie) {
            if (atom.header != 8 || atom.size < 256 || atom.size > CQTContainer::kMaxCapacity)
                break;
            layout.moovAt = at;
            layout.moovSize = atom.size;
        } else if (atom.type != kFileType && atom.type != kWide && atom.type != kFree && atom.type != kSkip &&
                   !(passUUID && atom.type == kUUID)) {
            break;
        }
    }
    return layout;
}

std::unique_ptr<CBigFile> OpenMovieForRewrite(const TFSSpec& spec, int64_t least, bool passUUID,
                                              MovieLayout& layout, std::vector<uint8_t>& moov)
{
    if (!spec.Exists() || spec.IsFolder())
        return nullptr;
    auto file = std::make_unique<CBigFile>(spec, false);
    file->Open(kFileReadWritePermission);
    const int64_t length = file->GetLength();
    if (length < least)
        return nullptr;
    layout = ScanMovieLayout(*file, length, passUUID);
    if (layout.moovAt < 0 || layout.mdatAt < 0)
        return nullptr;
    moov.resize(size_t(layout.moovSize));
    // The scan capped the size at kMaxCapacity, so the int32_t count cannot overflow.
    file->Read(moov.data(), int32_t(layout.moovSize), layout.moovAt);
    return file;
}

void WriteAtom(CBigFile& file, std::span<const uint8_t> atom, int64_t at)
{
    if (atom.size() > 8)
        file.Write(atom.data() + 8, int32_t(atom.size() - 8), at + 8);
    file.Write(atom.data(), 8, at);
}

void WriteFreeAtom(CBigFile& file, int64_t at, int64_t size)
{
    std::vector<uint8_t> free(size_t(size), 0);
    PutU32(free, 0, uint32_t(size));
    PutU32(free, 4, kFree);
    WriteAtom(file, free, at);
}

void WriteMovieAroundMedia(CBigFile& file, std::span<const uint8_t> head, std::span<const uint8_t> moov,
                           int64_t mediaAt, int64_t mediaEnd)
{
    const int64_t front = int64_t(head.size());
    const int64_t size = int64_t(moov.size());
    const int64_t gap = mediaAt - front;
    // A leftover of 1 to 7 bytes cannot hold an atom header. With a gap of 100, a movie atom of
    // 100 fits exactly and one of 92 leaves an 8-byte free atom, but one of 95 would leave 5 bytes
    // and goes behind the media data.
    if (size == gap || size + 8 <= gap) {
        file.Write(moov.data(), int32_t(size), front);
        if (size < gap)
            WriteFreeAtom(file, front + size, gap - size);
        file.Write(head.data(), int32_t(front), 0);
        // Cuts off whatever followed the media data, now that the movie atom stands in front of
        // it.
        file.SetLength(mediaEnd);
    } else {
        file.Write(moov.data(), int32_t(size), mediaEnd);
        file.SetLength(mediaEnd + size);
        if (gap >= 8)
            WriteFreeAtom(file, front, gap);
        file.Write(head.data(), int32_t(front), 0);
    }
}

std::span<const uint8_t> FindChild(std::span<const uint8_t> bytes, size_t from, uint32_t type)
{
    size_t at = from;
    while (platform::detail::Fits(bytes.size(), at, 8)) {
        const size_t size = U32(bytes, at);
        // Sizes 0 and 1 end the walk here too; the special meanings that ReadFileAtom gives them
        // do not apply.
        if (size < 8 || size > bytes.size() - at)
            return {};
        if (U32(bytes, at + 4) == type)
            return bytes.subspan(at, size);
        at += size;
    }
    return {};
}

}  // namespace atoms
