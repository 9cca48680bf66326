/*
 * Changes movie files in place by walking their top-level atoms: repairs wrapped media sizes,
 * moves the movie atom into reserved space at the front, and changes metadata and pixel aspect.
 * RewriteMovieAtom is the common path for edits that may change the movie atom's length. It finds
 * the atom and its room, runs the caller's edit on a copy in memory, appends new media data, and
 * writes the result back in place or at the end of the file. Media data is not moved by any of
 * this, so the chunk offsets in the sample tables stay valid.
 */
#include "export/atoms/UQTUtilsMovieFile.h"

#include "core/LException.h"
#include "core/types/CBigFile.h"
#include "core/types/TFSSpec.h"
#include "export/atoms/AtomTypes.h"
#include "export/atoms/AtomWalk.h"
#include "export/atoms/CQTContainer.h"
#include "export/atoms/UQTUtilsAtoms.h"
#include "media/streams/video/AVCUtils.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"

#include <cmath>

using atoms::Type;
using atoms::U32;

namespace {

constexpr int64_t kLeastMovieFile = 256;
// A smaller free atom at the start is not taken for room reserved for a movie atom.
constexpr int64_t kLeastReservedSpace = 100;
constexpr int64_t kLeastFileTypeSize = 16;
constexpr int64_t kMostFileTypeSize = 64;
constexpr int64_t kMovieBrandFileTypeSize = 32;
constexpr int64_t kLeastMovieAtom = 256;
// Keeps the room inside a signed 32-bit count, which the file writes take, and inside a 32-bit
// atom size.
constexpr int64_t kMaxRoom = 0x7FFFFFFE;
// What a 32-bit size field loses each time the real size passes 4 GiB.
constexpr int64_t kWrapLength = int64_t(1) << 32;
// The whole atom with its 8-byte header; the matrix and width offsets below count from the same
// start.
constexpr int64_t kTrackHeaderSize = 92;
constexpr int64_t kMovieHeaderSize = 108;
constexpr size_t kMatrixOffset = 48;
constexpr size_t kTrackWidthOffset = 84;
// The fixed fields of a video sample description; its extension atoms start here.
constexpr size_t kImageDescriptionHead = 86;
constexpr int64_t kLeastMeta = 64;
constexpr int64_t kMostMeta = 0x10000000;

// The sample aspect (width : height of a pixel) that an aspect_ratio_idc of H.264 stands for.
std::pair<uint32_t, uint32_t> SampleAspect(int32_t idc, int32_t sarWidth, int32_t sarHeight)
{
    // The idc is the position in this table, so idc 3 gives 10:11; 0, which means unspecified,
    // counts as square. An idc outside 0 to 13 takes the explicit width and height when both are
    // positive, else 1:1.
    static constexpr std::pair<uint32_t, uint32_t> kByIdc[] = {
        {1, 1},   {1, 1},   {12, 11}, {10, 11}, {16, 11}, {40, 33}, {24, 11},
        {20, 11}, {32, 11}, {80, 33}, {18, 11}, {15, 11}, {64, 33}, {160, 99},
    };
    if (idc >= 0 && idc < int32_t(std::size(kByIdc)))
        return kByIdc[idc];
    if (sarWidth > 0 && sarHeight > 0)
        return {uint32_t(sarWidth), uint32_t(sarHeight)};
    return {1, 1};
}

bool IsKnownTopLevel(uint32_t type)
{
    // Decides whether the bytes behind a guessed media size look like the next atom.
    return type == atoms::kUUID || atoms::IsMovieFileStart(type);
}

std::vector<uint8_t> Header(uint32_t size, uint32_t type)
{
    // The size is that of the whole atom. The caller supplies the contents or leaves what is on
    // disk as the contents.
    std::vector<uint8_t> bytes(8);
    atoms::PutU32(bytes, 0, size);
    atoms::PutU32(bytes, 4, type);
    return bytes;
}

void RetypeAsFree(CBigFile& file, int64_t at)
{
    // Only the four type bytes change. The size stays, so a walk still steps to the same next
    // atom.
    uint8_t type[4];
    atoms::PutU32(type, 0, atoms::kFree);
    file.Write(type, 4, at + 4);
}

// Fixed-point 16.16 and 2.30.
uint32_t Fixed(double value)
{
    // Rounds to the nearest step: 1.0 becomes 0x10000. Going through a signed value gives negative
    // numbers their two's complement form.
    return uint32_t(int32_t(std::lround(value * 65536.0)));
}

// The movie atom of a file and the room it may take when written back.
struct MovieSpot {
    // The place to write to and the atom that was read are kept apart because they can differ:
    // free space in front of a movie atom may be part of the room.
    int64_t target = -1;  // where the new movie atom may go
    int64_t room = 0;
    int64_t moovAt = -1;  // the movie atom read
    int64_t moovSize = 0;
    bool moovIsLast = false;
};

int32_t FindMovieSpot(CBigFile& file, int64_t length, MovieSpot& spot)
{
    atoms::FileAtom first;
    // The first atom must be of a kind that starts a movie file, which keeps other files from
    // being walked and changed.
    if (length < kLeastMovieFile || !atoms::ReadFileAtom(file, 0, length, first) ||
        !atoms::IsMovieFileStart(first.type))
        return kErrBadFileFormat;
    atoms::FileAtom atom, previous;
    int64_t at = 0;
    bool sawMovie = false;
    for (; atoms::ReadFileAtom(file, at, length, atom); at += atom.size) {
        const bool previousFree =
            sawMovie && (previous.type == atoms::kFree || previous.type == atoms::kSkip);
        if (atom.type == atoms::kMovie) {
            // The later code reads the atom into memory and treats it as having a plain 8-byte
            // header, so a 64-bit header or a size above the container's capacity is refused.
            if (atom.header != 8 || atom.size < kLeastMovieAtom || atom.size > CQTContainer::kMaxCapacity)
                return kErrBadFileFormat;
            if (!sawMovie) {
                spot.target = at;
                spot.room = atom.size;
            } else if (previousFree && previous.size + atom.size <= kMaxRoom) {
                spot.target = previous.offset;
                spot.room = previous.size + atom.size;
            }
            spot.moovAt = at;
            spot.moovSize = atom.size;
            sawMovie = true;
        } else if ((atom.type == atoms::kFree || atom.type == atoms::kSkip) &&
                   previous.type == atoms::kMovie && spot.room + atom.size <= kMaxRoom) {
            spot.room += atom.size;
        }
        previous = atom;
    }
    // The walk has to end exactly at the end of the file. Stray bytes or a cut-off atom mean that
    // the positions found cannot be relied on.
    if (at != length || !sawMovie)
        return kErrBadFileFormat;
    // A movie atom with nothing behind it can grow or shrink by changing the file's length.
    spot.moovIsLast = previous.type == atoms::kMovie;
    return 0;
}

}  // namespace

int32_t UQTUtilsMovieFile::FixupMediaDataAtom(const TFSSpec& spec)
{
    if (!spec.Exists() || spec.IsFolder())
        return kErrFileNotFound;
    CBigFile file(spec, false);
    file.Open(kFileReadWritePermission);
    const int64_t length = file.GetLength();
    // Below this length no 32-bit size can have wrapped.
    if (length < 0x7FFFFFFF) {
        file.Close();
        return 0;
    }
    atoms::FileAtom atom;
    if (!atoms::ReadFileAtom(file, 0, length, atom) || !atoms::IsMovieFileStart(atom.type)) {
        file.Close();
        return kErrFileNotFound;
    }
    int64_t previous = -1;
    for (int64_t at = 0; atoms::ReadFileAtom(file, at, length, atom); previous = at, at += atom.size) {
        // The repair needs an atom of exactly 8 bytes directly in front of the media data, because
        // a 64-bit header takes 8 bytes more than the one there.
        if (atom.type != atoms::kMediaData || previous < 0 || at != previous + 8 || atom.header != 8)
            continue;
        int64_t trueSize = -1;
        // Tries the stored size, then the same plus 4 GiB, plus 8 GiB and so on. A stored
        // 0x20000000 may stand for 0x120000000. The first candidate that ends at the file's end or
        // before a known atom type is taken.
        for (int64_t end = at + atom.sizeField; end <= length; end += kWrapLength) {
            if (end == length) {
                trueSize = end - at;
                break;
            }
            // Too little is left for an atom header, and a further step would pass the end of the
            // file.
            if (length - end < 8)
                break;
            uint8_t head[8];
            file.Read(head, 8, end);
            if (IsKnownTopLevel(U32(head, 4))) {
                trueSize = end - at;
                break;
            }
        }
        // Either no candidate fitted or the walk already has the right size.
        if (trueSize < 0 || trueSize == atom.size)
            continue;
        // The 8-byte atom in front and the media data's header become one 64-bit header.
        uint8_t large[16];
        // A size field of 1 says that the real size follows in 64 bits. The atom now starts 8
        // bytes earlier, so it is 8 bytes longer, while the media bytes behind the header stay
        // where they were.
        atoms::PutU32(large, 0, 1);
        atoms::PutU32(large, 4, atoms::kMediaData);
        atoms::PutU32(large, 8, uint32_t(uint64_t(trueSize + 8) >> 32));
        atoms::PutU32(large, 12, uint32_t(trueSize + 8));
        file.Write(large, 16, previous);
        // The loop steps on by this size, which has to reach the atom behind the media data and
        // not a place inside it.
        atom.size = trueSize;
    }
    file.Close();
    return 0;
}

int32_t UQTUtilsMovieFile::PlaceMovieAtomInFront(const TFSSpec& spec, bool movieBrand)
{
    if (!spec.Exists() || spec.IsFolder())
        return kErrFileNotFound;
    CBigFile file(spec, false);
    file.Open(kFileReadWritePermission);
    const int64_t length = file.GetLength();
    atoms::FileAtom first;
    if (length < kLeastMovieFile || !atoms::ReadFileAtom(file, 0, length, first))
        return kErrFileNotFound;
    // Already in front, so there is nothing to do; a file type atom with the movie atom right
    // behind it counts as well.
    if (first.type == atoms::kMovie)
        return 0;
    if (first.type == atoms::kFileType) {
        atoms::FileAtom next;
        if (first.size >= kLeastFileTypeSize && first.size <= kMostFileTypeSize &&
            atoms::ReadFileAtom(file, first.size, length, next) && next.type == atoms::kMovie)
            return 0;
        return kErrFileNotFound;
    }
    if ((first.type != atoms::kFree && first.type != atoms::kSkip) || first.size < kLeastReservedSpace ||
        first.header != 8)
        return kErrFileNotFound;

    const int64_t reserved = first.size;
    // Nothing moves unless the movie atom fits in the room.
    {
        const int64_t at = UQTUtilsAtoms::FindItem(file, reserved, length - reserved, atoms::kMovie);
        atoms::FileAtom moov;
        // Besides the movie atom and the brand, 8 bytes are needed for the header of the free
        // space that remains. A movie atom of 5000 bytes with a brand needs 5000 + 32 + 8 = 5040
        // reserved bytes.
        if (at < 0 || !atoms::ReadFileAtom(file, at, length, moov) || moov.header != 8 ||
            reserved < moov.size + (movieBrand ? kMovieBrandFileTypeSize : 0) + 8) {
            file.Close();
            return 0;
        }
    }
    // `write` is where the next atom goes at the front. `oldMovie` stays negative until the movie
    // atom has been moved.
    int64_t write = 0;
    int64_t oldMovie = -1;
    bool mediaAfterMovie = false;
    atoms::FileAtom atom;
    for (int64_t at = reserved; atoms::ReadFileAtom(file, at, length, atom); at += atom.size) {
        if (atom.type == atoms::kFileType && oldMovie < 0) {
            // The brand has to follow the reserved space directly, since the two only swap places.
            // Its limit of 64 bytes leaves room for the new free header in the least reserved
            // space of 100.
            if (write != 0 || at != reserved || atom.size < kLeastFileTypeSize ||
                atom.size > kMostFileTypeSize || atom.header != 8)
                break;
            // The brand goes to the start; the free space then ends where the brand ended.
            std::vector<uint8_t> fileType(size_t(atom.size));
            file.Read(fileType.data(), int32_t(atom.size), at);
            // This header lands inside the old free space, where a walk does not see it until the
            // brand replaces the header at 0.
            file.Write(Header(uint32_t(reserved), atoms::kFree).data(), 8, atom.size);
            atoms::WriteAtom(file, fileType, 0);
            write = atom.size;
            continue;
        }
        if (atom.type == atoms::kMovie && oldMovie < 0) {
            const int64_t brand = movieBrand ? kMovieBrandFileTypeSize : 0;
            if (atom.header != 8 || reserved < atom.size + brand + 8)
                break;  // it does not fit: the file stays as it is
            std::vector<uint8_t> moov(size_t(atom.size));
            file.Read(moov.data(), int32_t(atom.size), at);
            // The free space left behind gets its header before the movie atom covers the rest.
            const int64_t freeAt = write + brand + atom.size;
            // The parts add up to the reserved size again: of 8192 bytes, a brand of 32 and a
            // movie atom of 5000 leave 3160, and the free atom starts 5032 bytes after `write`.
            const int64_t freeSize = reserved - brand - atom.size;
            file.Write(Header(uint32_t(freeSize), atoms::kFree).data(), 8, freeAt);
            // The movie atom is whole before the brand's header makes it reachable.
            atoms::WriteAtom(file, moov, write + brand);
            if (brand) {
                std::vector<uint8_t> qt(size_t(brand), 0);
                platform::BigEndianWriter out{std::span<uint8_t>(qt)};
                out.U32(uint32_t(brand));
                out.U32(atoms::kFileType);
                out.U32(Type("qt  "));
                out.U32(0x20050300);
                out.U32(Type("qt  "));
                atoms::WriteAtom(file, qt, write);
            }
            // Only now is the old copy retired, after the new one has been written.
            RetypeAsFree(file, at);
            oldMovie = at;
            write = freeAt;
            continue;
        }
        // Further movie atoms are retired too, which leaves the one in front.
        if (atom.type == atoms::kMovie) {
            RetypeAsFree(file, at);
        } else if (atom.type == atoms::kMediaData && oldMovie >= 0 && at > oldMovie) {
            mediaAfterMovie = true;
        }
    }
    // With no media data behind it, the old movie atom and everything after it can be cut off.
    // Otherwise it stays as free space, because the media must keep its offsets.
    if (oldMovie >= 0 && !mediaAfterMovie)
        file.SetLength(oldMovie);
    file.Close();
    return 0;
}

int32_t UQTUtilsMovieFile::ApplyQTPixelAspectRatioToMovieAtom(std::span<uint8_t> moov, double aspect)
{
    // Written as a negation so that a NaN also ends here.
    if (!(aspect > 0) || aspect == 1.0)
        return 0;
    if (moov.size() < size_t(kLeastMovieAtom) || U32(moov, 4) != atoms::kMovie ||
        U32(moov, 0) > moov.size() || U32(moov, 0) < size_t(kLeastMovieAtom) ||
        U32(moov, 8) != kMovieHeaderSize || U32(moov, 12) != atoms::kMovieHeader)
        return kErrFileNotFound;
    const auto tree = moov.first(U32(moov, 0));
    size_t at = 8;
    while (platform::detail::Fits(tree.size(), at, 8)) {
        const size_t size = U32(tree, at);
        if (size < 8 || size > tree.size() - at)
            break;
        if (U32(tree, at + 4) == atoms::kTrack) {
            const auto trak = tree.subspan(at, size);
            if (U32(trak, 8) != kTrackHeaderSize || U32(trak, 12) != atoms::kTrackHeader)
                break;
            const auto tkhd = trak.subspan(8, size_t(kTrackHeaderSize));
            // The dimensions are 16.16 fixed-point, and the upper half is the whole number of
            // pixels. Tracks with no picture size, such as sound, are left alone.
            const uint32_t width = U32(tkhd, kTrackWidthOffset) >> 16;
            const uint32_t height = U32(tkhd, kTrackWidthOffset + 4) >> 16;
            if (width != 0 && height != 0) {
                // The width is rounded to a whole pixel before the scale is formed. A width of 720
                // and an aspect of 0.9 give 800, and 800 / 720 is stored as 72818.
                const double shown = std::round(width / aspect);
                const uint32_t matrix[9] = {Fixed(shown / width), 0, 0, 0, Fixed(1.0), 0, 0, 0, 0x40000000};
                // The whole matrix is replaced, so an earlier rotation or offset is lost. The
                // scale comes from the unchanged width field, so a second call with the same
                // aspect writes the same values.
                for (size_t i = 0; i < 9; ++i)
                    atoms::PutU32(tkhd, kMatrixOffset + i * 4, matrix[i]);
            }
        }
        at += size;
    }
    return 0;
}

int32_t UQTUtilsMovieFile::ApplyQTPixelAspectRatio(const TFSSpec& spec, double aspect)
{
    if (!(aspect > 0) || aspect == 1.0)
        return 0;
    if (!spec.Exists() || spec.IsFolder())
        return kErrFileNotFound;
    CBigFile file(spec, false);
    file.Open(kFileReadWritePermission);
    const int64_t length = file.GetLength();
    atoms::FileAtom atom;
    if (length < kLeastMovieFile || !atoms::ReadFileAtom(file, 0, length, atom) ||
        !atoms::IsMovieFileStart(atom.type))
        return kErrFileNotFound;
    for (int64_t at = 0; atoms::ReadFileAtom(file, at, length, atom); at += atom.size) {
        if (atom.type != atoms::kMovie)
            continue;
        // The size is narrowed to 32 bits for the read below, so it is bounded first.
        if (atom.header != 8 || atom.size > CQTContainer::kMaxCapacity)
            return kErrFileNotFound;
        std::vector<uint8_t> moov(size_t(atom.size));
        file.Read(moov.data(), int32_t(atom.size), at);
        const int32_t result = ApplyQTPixelAspectRatioToMovieAtom(moov, aspect);
        // An atom that was refused is not written back.
        if (result == 0)
            file.Write(moov.data(), int32_t(moov.size()), at);  // same size: only matrix words change
        file.Close();
        return result;
    }
    return kErrFileNotFound;
}

int32_t UQTUtilsMovieFile::RewriteMovieAtom(const TFSSpec& spec, const MovieEdit& edit,
                                            std::span<const uint8_t> appendMedia)
{
    CBigFile file(spec, false);
    file.Open(kFileReadWritePermission);
    const int64_t length = file.GetLength();
    MovieSpot spot;
    if (const int32_t error = FindMovieSpot(file, length, spot))
        return error;

    std::vector<uint8_t> bytes(size_t(spot.moovSize));
    file.Read(bytes.data(), int32_t(spot.moovSize), spot.moovAt);
    CQTContainer moov(std::move(bytes));

    // New media data goes after everything else, so no offset in the file changes.
    const int64_t mediaAt = length;
    // The edit gets the position of the first media byte, behind the 8-byte header, to use in
    // chunk offsets; -1 tells it that no media is added.
    const int64_t mediaData = appendMedia.empty() ? -1 : mediaAt + 8;
    // Nothing has been written yet, so an edit that fails leaves the file as it was.
    if (const int32_t error = edit(moov, mediaData))
        return error;
    int64_t end = length;
    if (!appendMedia.empty()) {
        std::vector<uint8_t> mdat = Header(uint32_t(appendMedia.size() + 8), atoms::kMediaData);
        mdat.insert(mdat.end(), appendMedia.begin(), appendMedia.end());
        try {
            file.Write(mdat.data(), int32_t(mdat.size()), mediaAt);
        } catch (...) {
            file.SetLength(length);
            throw;
        }
        // A movie atom that has to be appended goes behind the new media data.
        end += int64_t(mdat.size());
    }

    const auto tree = moov.Bytes();
    const int64_t size = moov.Size();
    // Allowed only without new media, which would lie behind the movie atom and be overwritten or
    // cut off. Setting the length also removes the tail when the atom has shrunk.
    if (spot.moovIsLast && appendMedia.empty()) {
        atoms::WriteAtom(file, tree, spot.moovAt);
        file.SetLength(spot.moovAt + size);
    } else if (size == spot.room || spot.room >= size + 8) {
        if (spot.room > size)
            file.Write(Header(uint32_t(spot.room - size), atoms::kFree).data(), 8, spot.target + size);
        atoms::WriteAtom(file, tree, spot.target);
        if (spot.room > size) {
            // Zeros over what the old movie atom left in the free space.
            std::vector<uint8_t> zeros(size_t(spot.room - size - 8), 0);
            if (!zeros.empty())
                file.Write(zeros.data(), int32_t(zeros.size()), spot.target + size + 8);
        }
    } else {
        // Appended whole before the old place is given up; a failed append is cut off again.
        try {
            atoms::WriteAtom(file, tree, end);
        } catch (...) {
            file.SetLength(length);
            throw;
        }
        atoms::WriteFreeAtom(file, spot.target, spot.room);
    }
    file.Close();
    return 0;
}

int32_t UQTUtilsMovieFile::AddMetaData(const TFSSpec& spec, std::span<const uint8_t> meta)
{
    if (!spec.Exists() || spec.IsFolder())
        return kErrFileNotFound;
    // The atom's own size field counts, so bytes behind it in the span are ignored.
    const int64_t metaSize = U32(meta, 0);
    if (U32(meta, 4) != atoms::kMeta || metaSize < kLeastMeta || metaSize > kMostMeta ||
        size_t(metaSize) > meta.size())
        return kErrFileNotFound;
    const auto atom = meta.first(size_t(metaSize));
    return RewriteMovieAtom(spec, [&](CQTContainer& moov, int64_t) {
        int64_t udta = moov.GetChildByType(0, atoms::kUserData);
        // A movie without user data gets an empty 8-byte atom as its last child, and `udta`
        // receives its position for the insertion below.
        if (udta < 0) {
            if (const int32_t error =
                    moov.InsertChild(0, moov.CountChildren(0), Header(8, atoms::kUserData), &udta))
                return error;
        }
        const int64_t old = moov.GetChildByType(udta, atoms::kMeta);
        // An existing metadata atom is replaced, so repeated calls do not pile up copies.
        return old >= 0 ? moov.ReplaceAtom(old, atom) : moov.InsertChild(udta, 0, atom);
    });
}

int32_t UQTUtilsMovieFile::ApplyAVCPixelAspectRatio(const TFSSpec& spec, double aspect)
{
    if (!spec.Exists() || spec.IsFolder())
        return kErrFileNotFound;
    if (!(aspect > 0))
        return kErrParam;
    return RewriteMovieAtom(spec, [&](CQTContainer& moov, int64_t) {
        if (moov.TypeAt(moov.GetIndChild(0, 0)) != atoms::kMovieHeader)
            return kErrBadFileFormat;
        // Looks for the first video track whose H.264 description can be changed and edits only
        // that one. Unsuitable tracks are passed over; running out of tracks is an error, and the
        // file is not written.
        for (int32_t index = 0;; ++index) {
            const int64_t trak = moov.GetIndTrack(index);
            if (trak < 0)
                return kErrBadFileFormat;
            if (moov.GetTrackMediaType(trak) != atoms::kVideoMedia)
                continue;
            const int64_t entry = moov.GetIndSampleDescription(trak, 0);
            const auto description = moov.AtomAt(entry);
            // 86 fixed bytes and the least configuration atom of 20 bytes make 106.
            if (moov.TypeAt(entry) != atoms::kAVC || description.size() <= 105)
                continue;
            const size_t avcSize = U32(description, kImageDescriptionHead);
            // The configuration must be the first extension atom, fit inside the description and
            // have configuration version 1.
            if (U32(description, kImageDescriptionHead + 4) != atoms::kAVCConfig || avcSize < 20 ||
                avcSize > description.size() - kImageDescriptionHead ||
                description[kImageDescriptionHead + 8] != 1)
                continue;
            const auto avcC = description.subspan(kImageDescriptionHead + 8, avcSize - 8);
            std::vector<uint8_t> es(4096);
            const int32_t esLength = AVCUtils::AVCConfigurationToES(avcC.data(), int32_t(avcC.size()),
                                                                    es.data(), int32_t(es.size()));
            if (esLength <= 0)
                return kErrBadFileFormat;
            AVCInfo info;
            if (const int32_t error = AVCUtils::ParseAVC(es.data(), int64_t(es.size()), info))
                return error;
            // The aspect is part of the optional VUI fields; a stream without them is passed over.
            if (!info.mSPS.vui_parameters_present_flag)
                continue;
            auto& vui = info.mSPS.vui;
            vui.aspect_ratio_info_present_flag = 1;
            AVCUtils::GetBestPARParams(aspect, vui.aspect_ratio_idc, vui.sar_width, vui.sar_height);
            const std::vector<uint8_t> rebuilt = AVCUtils::AVCInfoToAVCConfiguration(info);
            if (rebuilt.empty())
                return kErrBadFileFormat;
            // The description is put together in a separate buffer: fixed fields, new
            // configuration, then the remaining extension atoms. The old bytes stay readable in
            // the container until the replacement.
            std::vector<uint8_t> replaced(description.begin(), description.begin() + kImageDescriptionHead);
            const auto head = Header(uint32_t(rebuilt.size() + 8), atoms::kAVCConfig);
            replaced.insert(replaced.end(), head.begin(), head.end());
            replaced.insert(replaced.end(), rebuilt.begin(), rebuilt.end());
            // Readers take a container's 'pasp' over the stream's own aspect, so both say the same.
            const size_t rest = replaced.size();
            replaced.insert(replaced.end(), description.begin() + kImageDescriptionHead + avcSize,
                            description.end());
            const auto [hSpacing, vSpacing] =
                SampleAspect(vui.aspect_ratio_idc, vui.sar_width, vui.sar_height);
            const int64_t pasp = UQTUtilsAtoms::FindItem(std::span<const uint8_t>(replaced).subspan(rest),
                                                         atoms::kPixelAspect);
            // An existing atom with room for both values is overwritten in place; otherwise a new
            // 16-byte one goes directly behind the configuration.
            if (pasp >= 0 && atoms::U32(replaced, rest + size_t(pasp)) >= 16) {
                atoms::PutU32(replaced, rest + size_t(pasp) + 8, hSpacing);
                atoms::PutU32(replaced, rest + size_t(pasp) + 12, vSpacing);
            } else {
                std::vector<uint8_t> atom = Header(16, atoms::kPixelAspect);
                atom.resize(16);
                atoms::PutU32(atom, 8, hSpacing);
                atoms::PutU32(atom, 12, vSpacing);
                replaced.insert(replaced.begin() + ptrdiff_t(rest), atom.begin(), atom.end());
            }
            // Set last, because the new configuration may differ in length and a pixel aspect atom
            // may have been added. Until here the copied field still holds the old size.
            atoms::PutU32(replaced, 0, uint32_t(replaced.size()));
            return moov.ReplaceAtom(entry, replaced);
        }
    });
}
