/*
 * Rearranges an exported audio file in place so that the movie atom stands before the media data.
 * MakeM4A finds the atoms with ReadLayout, edits a copy of the movie atom in memory and only then
 * touches the file. AddMeta must run before ShiftChunkOffsets, because the distance the offsets
 * move depends on the final size of the movie atom. Every -43 is returned before the first write.
 * Free and wide atoms are not carried over into the new layout.
 */
#include "export/tracks/UTrackM4AFile.h"

#include "core/LException.h"
#include "core/types/CBigFile.h"
#include "core/types/TFSSpec.h"
#include "export/atoms/AtomTypes.h"
#include "export/atoms/AtomWalk.h"
#include "export/atoms/CQTContainer.h"
#include "platform/Errors.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace {

constexpr uint32_t kM4ABrand = atoms::Type("M4A ");
constexpr int64_t kMovePiece = 1 << 20;

struct Layout {
    atoms::FileAtom fileType;
    atoms::FileAtom mediaData;
    atoms::FileAtom movie;
};

// ftyp, then free or wide atoms, the media data and the movie atom last.
bool ReadLayout(CBigFile& file, Layout& layout)
{
    const int64_t length = file.GetLength();
    atoms::FileAtom atom;
    bool haveType = false;
    bool haveData = false;
    bool haveMovie = false;
    for (int64_t at = 0; at < length; at += atom.size) {
        // Once the movie atom has been seen, one more atom of whatever type refuses the file, so
        // the movie atom is the last.
        if (!atoms::ReadFileAtom(file, at, length, atom) || haveMovie)
            return false;
        // A file type atom anywhere but at 0 matches no branch below and ends in the refusal.
        if (atom.type == atoms::kFileType && at == 0) {
            layout.fileType = atom;
            haveType = true;
        } else if (atom.type == atoms::kMediaData && haveType && !haveData) {
            layout.mediaData = atom;
            haveData = true;
        } else if (atom.type == atoms::kMovie && haveData && atom.header == 8 &&
                   atom.size <= CQTContainer::kMaxCapacity) {
            layout.movie = atom;
            haveMovie = true;
        } else if (atom.type != atoms::kFree && atom.type != atoms::kWide) {
            return false;
        }
    }
    return haveMovie;
}

// Adds `delta` to every chunk offset of every track; false when a 32-bit offset would overflow.
bool ShiftChunkOffsets(CQTContainer& moov, int64_t delta)
{
    // Chunk offsets count from the start of the file, so one delta fits them all. A refusal
    // halfway leaves some entries already changed, but only in the memory copy.
    for (int32_t index = 0;; ++index) {
        const int64_t trak = moov.GetIndTrack(index);
        if (trak < 0)
            return true;
        const int64_t stbl =
            moov.FindPath(trak, {atoms::Type("mdia"), atoms::Type("minf"), atoms::Type("stbl")});
        // A track without a sample table has no offsets to move.
        if (stbl < 0)
            continue;
        if (const int64_t stco = moov.GetChildByType(stbl, atoms::kChunkOffsets); stco >= 0) {
            const uint32_t count = moov.U32At(stco + 12);
            // The entries begin 16 bytes into the atom, after size, type, version with flags, and
            // count. A count of 10 needs 56 bytes; a smaller atom is refused before an entry is
            // touched.
            if (int64_t(count) * 4 + 16 > moov.SizeAt(stco))
                return false;
            for (uint32_t i = 0; i < count; ++i) {
                const int64_t at = stco + 16 + int64_t(i) * 4;
                const int64_t moved = int64_t(moov.U32At(at)) + delta;
                // With a delta of 1000, an offset of 4294967000 would pass the 32-bit limit of
                // 4294967295, and the file is refused.
                if (moved < 0 || moved > int64_t(std::numeric_limits<uint32_t>::max()))
                    return false;
                moov.SetU32At(at, uint32_t(moved));
            }
        }
        if (const int64_t co64 = moov.GetChildByType(stbl, atoms::kChunkOffsets64); co64 >= 0) {
            const uint32_t count = moov.U32At(co64 + 12);
            if (int64_t(count) * 8 + 16 > moov.SizeAt(co64))
                return false;
            for (uint32_t i = 0; i < count; ++i) {
                const int64_t at = co64 + 16 + int64_t(i) * 8;
                // The 64-bit offset is stored as two big halves, high half first, and is joined
                // for the addition so that a carry reaches the high half.
                const uint64_t moved =
                    ((uint64_t(moov.U32At(at)) << 32) | moov.U32At(at + 4)) + uint64_t(delta);
                moov.SetU32At(at, uint32_t(moved >> 32));
                moov.SetU32At(at + 4, uint32_t(moved));
            }
        }
    }
}

bool AddMeta(CQTContainer& moov, std::span<const uint8_t> meta)
{
    if (meta.empty())
        return true;
    int64_t udta = moov.GetChildByType(0, atoms::kUserData);
    if (udta < 0) {
        // A bare atom header: the size 8 in big-endian order, then the type. InsertChild sets udta
        // to where the new atom stands, which the code below needs.
        const uint8_t empty[8] = {0, 0, 0, 8, 'u', 'd', 't', 'a'};
        if (moov.InsertChild(0, moov.CountChildren(0), empty, &udta) != 0)
            return false;
    }
    if (const int64_t old = moov.GetChildByType(udta, atoms::kMeta); old >= 0)
        return moov.ReplaceAtom(old, meta) == 0;
    return moov.InsertChild(udta, moov.CountChildren(udta), meta) == 0;
}

// Moves `size` bytes at `from` to `to` (later in the file), the last piece first.
void MoveBack(CBigFile& file, int64_t from, int64_t size, int64_t to)
{
    // The target overlaps the source when the move is shorter than the data, so copying from the
    // front would overwrite bytes not yet read. For 2.5 MiB the pieces start at 1.5 MiB, 0.5 MiB
    // and 0, the last one being half a piece.
    std::vector<uint8_t> piece(size_t(std::min(size, kMovePiece)));
    for (int64_t left = size; left > 0;) {
        const int64_t count = std::min<int64_t>(left, kMovePiece);
        left -= count;
        file.Read(piece.data(), int32_t(count), from + left);
        file.Write(piece.data(), int32_t(count), to + left);
    }
}

}  // namespace

int32_t UTrackM4AFile::MakeM4A(const TFSSpec& spec, std::span<const uint8_t> meta)
{
    try {
        CBigFile file(spec, false);
        file.Open(kFileReadWritePermission);
        Layout layout;
        // At least 16 bytes means that the brand at offset 8 is there to read.
        if (!ReadLayout(file, layout) || layout.fileType.size < 16 || layout.fileType.size > 64)
            return kErrFileNotFound;
        std::vector<uint8_t> fileType(size_t(layout.fileType.size));
        file.Read(fileType.data(), int32_t(fileType.size()), 0);
        if (atoms::U32(fileType, 8) != kM4ABrand)
            return kErrFileNotFound;
        std::vector<uint8_t> bytes(size_t(layout.movie.size));
        file.Read(bytes.data(), int32_t(bytes.size()), layout.movie.offset);
        CQTContainer moov(std::move(bytes));
        if (!AddMeta(moov, meta))
            return kErrFileNotFound;
        // ftyp, moov, mdat: the media data moves back by what now stands before it.
        const int64_t dataAt = layout.fileType.size + moov.Size();
        // With a 32-byte file type atom, media data at 32 and a 200-byte movie atom, dataAt is 232
        // and delta is 200. A negative delta, from large free atoms before the media data, is
        // refused because MoveBack copies only towards the end.
        const int64_t delta = dataAt - layout.mediaData.offset;
        if (delta < 0 || !ShiftChunkOffsets(moov, delta))
            return kErrFileNotFound;
        MoveBack(file, layout.mediaData.offset, layout.mediaData.size, dataAt);
        // The movie atom lands where the media data used to begin, so this write has to follow the
        // move.
        file.Write(moov.Bytes().data(), int32_t(moov.Size()), layout.fileType.size);
        // Cuts off what is left of the old tail when the dropped free atoms make the new layout
        // shorter.
        file.SetLength(dataAt + layout.mediaData.size);
        file.Close();
        return kNoErr;
    } catch (const LException& error) {
        return error.GetErrorCode();
    }
}
