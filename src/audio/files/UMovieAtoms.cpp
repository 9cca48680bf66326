#include "audio/files/UMovieAtoms.h"

#include "core/LException.h"
#include "core/types/CBigFile.h"
#include "core/types/CResFile.h"
#include "platform/ByteStream.h"
#include "platform/Files.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>

namespace {

using BigReader = platform::Reader<platform::ByteOrder::kBigEndian>;

constexpr uint32_t kTrack = platform::FourCharCode("trak");
constexpr uint32_t kTrackHeader = platform::FourCharCode("tkhd");
constexpr uint32_t kMedia = platform::FourCharCode("mdia");
constexpr uint32_t kMediaHeader = platform::FourCharCode("mdhd");
constexpr uint32_t kHandler = platform::FourCharCode("hdlr");
constexpr uint32_t kSoundHandler = platform::FourCharCode("soun");
constexpr uint32_t kEdits = platform::FourCharCode("edts");
constexpr uint32_t kEditList = platform::FourCharCode("elst");
constexpr uint32_t kMovieHeader = platform::FourCharCode("mvhd");

constexpr size_t kHeaderBytes = 8;
constexpr size_t kLargeHeaderBytes = 16;
// Bytes of a compressed movie atom before its zlib stream: the 'moov', 'cmov' and 'dcom' headers, the
// compressor, the 'cmvd' header and the size of the atom it holds.
constexpr size_t kCompressedHeaderBytes = 40;
constexpr size_t kCompressedDataHeaderBytes = 12;
// A damaged file of tiny atoms is not walked for ever.
constexpr int kMostTopLevelAtoms = 100000;

struct AtomHeader {
    uint64_t size = 0;
    uint32_t type = 0;
    size_t headerBytes = kHeaderBytes;
};

// The header of an atom that starts at the reader's position and may take up to `room` bytes; none when
// its size does not fit there.
std::optional<AtomHeader> ReadHeader(BigReader& in, uint64_t room)
{
    AtomHeader atom;
    atom.size = in.U32();
    atom.type = in.U32();
    if (atom.size == 1) {
        atom.size = in.U64();
        atom.headerBytes = kLargeHeaderBytes;
    } else if (atom.size == 0) {
        atom.size = room;
    }
    if (atom.size < atom.headerBytes || atom.size > room)
        return std::nullopt;
    return atom;
}

struct Atom {
    uint32_t type = 0;
    BigReader body;
};

// The atoms that follow one another in `in`, each handed over with a reader of its own body.
template <class Visit>
void ForEachAtom(BigReader in, Visit&& visit)
{
    while (in.Remaining() >= kHeaderBytes) {
        const std::optional<AtomHeader> header = ReadHeader(in, in.Remaining());
        if (!header)
            return;
        Atom atom{header->type, in.Sub(size_t(header->size) - header->headerBytes)};
        if (!visit(atom))
            return;
    }
}

// The body of the first atom of `type` among those of `in`.
std::optional<BigReader> FindAtom(const BigReader& in, uint32_t type)
{
    std::optional<BigReader> found;
    ForEachAtom(in, [&](Atom& atom) {
        if (atom.type == type)
            found = atom.body;
        return !found;
    });
    return found;
}

// The time scale of a movie or media header: version and flags, then two dates and the scale, the dates
// 64-bit in version 1.
int32_t HeaderTimeScale(BigReader header)
{
    const uint8_t version = header.U8();
    header.Skip(3);
    header.Skip(version == 1 ? 16 : 8);
    const uint32_t scale = header.U32();
    return scale <= uint32_t(std::numeric_limits<int32_t>::max()) ? int32_t(scale) : 0;
}

// The entries of an edit list of one or two; none for a longer or an empty list.
std::optional<std::vector<UMovieAtoms::Edit>> ReadEditList(BigReader list)
{
    const uint8_t version = list.U8();
    list.Skip(3);
    const uint32_t count = list.U32();
    if (count == 0 || count > 2)
        return std::nullopt;
    std::vector<UMovieAtoms::Edit> edits;
    for (uint32_t i = 0; i < count; ++i) {
        UMovieAtoms::Edit edit;
        if (version == 1) {
            edit.trackDuration =
                int64_t(std::min<uint64_t>(list.U64(), uint64_t(std::numeric_limits<int64_t>::max())));
            edit.mediaTime = list.S64();
        } else {
            edit.trackDuration = list.U32();
            edit.mediaTime = list.S32();
        }
        edit.rate = list.S32();
        edits.push_back(edit);
    }
    return edits;
}

// The edit list of one track atom's body, when it is a sound track with a list of one or two entries.
std::optional<UMovieAtoms::SoundEdits> TrackEdits(const BigReader& track)
{
    if (!FindAtom(track, kTrackHeader))
        return std::nullopt;
    const std::optional<BigReader> media = FindAtom(track, kMedia);
    if (!media)
        return std::nullopt;
    std::optional<BigReader> handler = FindAtom(*media, kHandler);
    const std::optional<BigReader> mediaHeader = FindAtom(*media, kMediaHeader);
    if (!handler || !mediaHeader)
        return std::nullopt;
    handler->Skip(8);  // version and flags, component type
    if (handler->U32() != kSoundHandler)
        return std::nullopt;
    const std::optional<BigReader> edits = FindAtom(track, kEdits);
    const std::optional<BigReader> list = edits ? FindAtom(*edits, kEditList) : std::nullopt;
    if (!list)
        return std::nullopt;
    std::optional<std::vector<UMovieAtoms::Edit>> entries = ReadEditList(*list);
    if (!entries)
        return std::nullopt;
    UMovieAtoms::SoundEdits found;
    found.edits = std::move(*entries);
    found.mediaScale = HeaderTimeScale(*mediaHeader);
    return found;
}

}  // namespace

bool UMovieAtoms::Decompress(std::vector<uint8_t>& movie)
{
    try {
        BigReader in(movie);
        in.Skip(4);
        if (in.U32() != kMovieAtom)
            return false;
        in.Skip(4);
        if (in.U32() != kCompressedMovie)
            return false;
        in.Skip(4);
        if (in.U32() != kCompressor || in.U32() != kZlib)
            return false;
        const uint32_t dataAtomSize = in.U32();
        if (in.U32() != kCompressedData)
            return false;
        const uint32_t expanded = in.U32();
        // Both sizes are claims of the file: the compressed stream is what the atom holds, and the
        // expanded one is bounded before anything is allocated for it.
        if (dataAtomSize < kCompressedDataHeaderBytes ||
            dataAtomSize - kCompressedDataHeaderBytes > movie.size() - kCompressedHeaderBytes)
            return false;
        if (expanded < kHeaderBytes || expanded > uint64_t(kMostMovieAtomBytes))
            return false;
        std::vector<uint8_t> out(expanded);
        z_stream stream{};
        if (inflateInit(&stream) != Z_OK)
            return false;
        stream.next_in = movie.data() + kCompressedHeaderBytes;
        stream.avail_in = uInt(dataAtomSize - kCompressedDataHeaderBytes);
        stream.next_out = out.data();
        stream.avail_out = uInt(out.size());
        const int result = inflate(&stream, Z_FINISH);
        const size_t produced = out.size() - stream.avail_out;
        inflateEnd(&stream);
        if (result != Z_STREAM_END && !(result == Z_BUF_ERROR && stream.avail_out == 0))
            return false;
        out.resize(produced);
        movie = std::move(out);
        return true;
    } catch (const LException&) {
        return false;
    }
}

std::optional<UMovieAtoms::SoundEdits> UMovieAtoms::FindSoundEdits(std::span<const uint8_t> movie)
{
    std::optional<SoundEdits> found;
    try {
        std::optional<BigReader> body = FindAtom(BigReader(movie), kMovieAtom);
        if (!body)
            return std::nullopt;
        int32_t movieScale = 0;
        if (const std::optional<BigReader> header = FindAtom(*body, kMovieHeader))
            movieScale = HeaderTimeScale(*header);
        ForEachAtom(*body, [&](Atom& atom) {
            if (atom.type != kTrack)
                return true;
            try {
                found = TrackEdits(atom.body);
            } catch (const LException&) {
                found.reset();  // a damaged track: the next one may still be whole
            }
            return !found;
        });
        if (found)
            found->movieScale = movieScale;
    } catch (const LException&) {
        return std::nullopt;
    }
    return found;
}

namespace {

// The header of the file's atom at `offset`; none when its size does not fit the file.
std::optional<AtomHeader> ReadHeaderAt(CBigFile& file, int64_t length, int64_t offset)
{
    if (offset < 0 || length - offset < int64_t(kHeaderBytes))
        return std::nullopt;
    std::array<uint8_t, kLargeHeaderBytes> bytes{};
    const int64_t count = std::min<int64_t>(int64_t(bytes.size()), length - offset);
    file.Read(bytes.data(), int32_t(count), offset);
    BigReader in({bytes.data(), size_t(count)});
    return ReadHeader(in, uint64_t(length - offset));
}

// The atom that starts at `offset`, when its size fits the file and the limit.
std::optional<std::vector<uint8_t>> ReadAtomAt(CBigFile& file, int64_t length, int64_t offset)
{
    const std::optional<AtomHeader> header = ReadHeaderAt(file, length, offset);
    if (!header || header->size > uint64_t(UMovieAtoms::kMostMovieAtomBytes))
        return std::nullopt;
    std::vector<uint8_t> atom(header->size);
    file.Read(atom.data(), int32_t(atom.size()), offset);
    return atom;
}

// The offset of the top-level movie atom, following the file's atoms from the start; -1 when the chain
// breaks or ends without one.
int64_t FollowTopLevelAtoms(CBigFile& file, int64_t length)
{
    int64_t offset = 0;
    for (int n = 0; n < kMostTopLevelAtoms; ++n) {
        const std::optional<AtomHeader> header = ReadHeaderAt(file, length, offset);
        if (!header)
            return -1;
        if (header->type == UMovieAtoms::kMovieAtom)
            return offset;
        offset += int64_t(header->size);
    }
    return -1;
}

// A search for the type itself, for files whose top-level chain is broken: the first 192 KiB and, of a
// long file, the last 64 to 128 KiB, at every byte. A hit whose size does not fit is passed over.
std::optional<std::vector<uint8_t>> SearchForMovieAtom(CBigFile& file, int64_t length)
{
    std::vector<uint8_t> block;
    int64_t position = 0;
    while (position < length) {
        // Each block starts 3 bytes early, so a type that straddles two blocks is seen whole.
        const int64_t start = std::max<int64_t>(position - 3, 0);
        const int64_t end = std::min(position + UMovieAtoms::kNumBytes, length);
        block.resize(size_t(end - start));
        file.Read(block.data(), int32_t(block.size()), start);
        for (size_t k = 0; k + 4 <= block.size(); ++k) {
            const int64_t at = start + int64_t(k);
            if (at >= 4 && block[k] == 'm' && block[k + 1] == 'o' && block[k + 2] == 'o' &&
                block[k + 3] == 'v') {
                if (auto atom = ReadAtomAt(file, length, at - 4))
                    return atom;
            }
        }
        position = end;
        const int64_t tail = length - UMovieAtoms::kMaxSearch;
        if (length > 2 * UMovieAtoms::kMaxSearch && position > UMovieAtoms::kMaxSearch && position < tail)
            position = (tail + UMovieAtoms::kNumBytes - 1) / UMovieAtoms::kNumBytes * UMovieAtoms::kNumBytes;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<uint8_t>> MovieHandleFromDataFork(const TFSSpec& spec)
{
    try {
        CBigFile file(spec, true);
        file.Open(kFileReadPermission);
        const int64_t length = file.GetLength();
        const int64_t offset = FollowTopLevelAtoms(file, length);
        if (offset >= 0)
            return ReadAtomAt(file, length, offset);
        return SearchForMovieAtom(file, length);
    } catch (const LException&) {
        return std::nullopt;
    }
}

std::optional<std::vector<uint8_t>> MovieHandle(const TFSSpec& spec)
{
    std::optional<std::vector<uint8_t>> movie;
    const std::string path = spec.GetPOSIXPath();
    uint64_t fork = 0;
    // Most files have no resource fork at all: look for one before opening it as resources.
    if (platform::GetResourceForkLength(path, fork) == kNoErr && fork > 0) {
        try {
            const int16_t refNum = UResFiles::Open(path, kFileReadPermission);
            {
                const StCurResFile current(refNum);
                movie = UResFiles::Get1IndResource(UMovieAtoms::kMovieAtom, 1);
            }
            UResFiles::Close(refNum);
        } catch (const LException&) {
            movie.reset();  // a damaged fork: the data may still hold the movie
        }
    }
    if (movie && movie->size() <= size_t(UMovieAtoms::kMostMovieAtomBytes))
        return movie;
    return MovieHandleFromDataFork(spec);
}
