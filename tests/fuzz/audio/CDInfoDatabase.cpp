// A CD information file from disk: any bytes are refused as damaged or read within their containers. A
// file that reads takes a new album for each disc it lists and stays readable, and an album written from
// titles read back gives the same titles when written and read again.
#include "audio/sources/CCIDBRemote.h"
#include "core/LException.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"

#include "support/FuzzRequire.h"

#include <algorithm>

namespace {

bool Same(const tTitleLists& a, const tTitleLists& b)
{
    return a.titles == b.titles && a.artists == b.artists && a.composers == b.composers &&
           a.genreIDs == b.genreIDs && a.years == b.years && a.mediaID == b.mediaID && a.muiID == b.muiID &&
           a.discCount == b.discCount && a.discNumber == b.discNumber && a.compilation == b.compilation;
}

// Reads the disc's album into fresh lists; false when the file refuses it as damaged.
bool Read(std::span<const uint8_t> file, uint32_t id, const tDiscHash& hash, tTitleLists& lists, bool& found)
{
    try {
        const auto album = CCIDBRemote::FindAlbum(file, id, hash);
        found = album.has_value();
        if (album)
            CCIDBRemote::ReadAlbum(*album, lists);
        return true;
    } catch (const LException& failure) {
        FuzzRequire(failure.GetErrorCode() == kErrParam);
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> file(data, size);
    try {
        CCIDBRemote::CheckContainer(file);
    } catch (const LException& failure) {
        FuzzRequire(failure.GetErrorCode() == kErrParam);
        return 0;
    }
    platform::BigEndianReader in(file);
    in.Seek(16);
    const uint32_t index = in.U32();
    in.Seek(index + 8);
    const uint32_t count = std::min<uint32_t>(in.U32(), 4);
    for (uint32_t i = 0; i < count; ++i) {
        in.Seek(index + CCIDBRemote::kIndexHeadSize + CCIDBRemote::kIndexEntrySize * i);
        tDiscHash hash{};
        const auto bytes = in.Bytes(hash.size());
        std::copy(bytes.begin(), bytes.end(), hash.begin());
        in.Skip(4);
        const uint32_t id = in.U32();
        // As a record of the disc has: its id's top byte counts the tracks.
        const auto tracks = int16_t(id >> 24);
        tTitleLists lists(tracks);
        bool found = false;
        if (!Read(file, id, hash, lists, found) || !found)
            continue;
        std::vector<uint8_t> copy(file.begin(), file.end());
        try {
            CCIDBRemote::WriteAlbum(copy, id, hash, CCIDBRemote::NewAlbum(lists));
        } catch (const LException& failure) {
            // Damage in another disc's album: the file is left as it is.
            FuzzRequire(failure.GetErrorCode() == kErrParam);
            continue;
        }
        tTitleLists once(tracks);
        FuzzRequire(Read(copy, id, hash, once, found) && found);
        CCIDBRemote::WriteAlbum(copy, id, hash, CCIDBRemote::NewAlbum(once));
        tTitleLists twice(tracks);
        FuzzRequire(Read(copy, id, hash, twice, found) && found);
        FuzzRequire(Same(once, twice));
    }
    return 0;
}
