/*
 * Looks up a disc's titles in a resource file and fills the title lists with them. GetTitles reads
 * the file and hands its bytes to ReadPrograms, which turns the disc id into a key, finds that key
 * in the index resource and uses the id listed there to fetch the disc's other resources. Failures
 * travel as exceptions up to GetTitles, which turns them into a result code, 0 meaning success.
 */
#include "audio/sources/CCDRemote.h"

#include "audio/sources/CCIDBRemote.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/types/Formatting.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"
#include "platform/ResourceFiles.h"
#include "platform/Resources.h"

namespace {

using platform::BigEndianReader;
using platform::MakeResType;

constexpr platform::ResType kIndexType = MakeResType("IndX");
constexpr platform::ResType kStringsType = MakeResType("STR#");
constexpr platform::ResType kProgramType = MakeResType("ProG");
constexpr platform::ResType kArtistsType = MakeResType("ART#");
constexpr platform::ResType kGenresType = MakeResType("GEN#");
constexpr platform::ResType kMediaType = MakeResType("MED#");
constexpr size_t kIndexEntrySize = 6;

// A count or length in the file that its resource cannot hold.
constexpr int16_t kDamagedPrograms = 10;

[[noreturn]] void Damaged()
{
    LException::Throw(kErrParam, TCFString::Res(CTitles::kStringsID, kDamagedPrograms));
}

const platform::Resource* Find(const platform::ResourceMap& map, platform::ResType type, int16_t id)
{
    return map.Get(type, id);
}

// The resource id of the disc's titles; -1 when the index does not list the disc.
int16_t FindResID(const platform::ResourceMap& map, uint32_t key)
{
    const platform::Resource* index = Find(map, kIndexType, CCDRemote::kIndexID);
    if (!index)
        LException::Throw(CCDRemote::kErrNoIndex);
    if (index->data.size() < 4)
        Damaged();
    BigEndianReader in(index->data);
    // Two bytes that are not used, then the count, then the entries: a 4-byte key and a 2-byte
    // resource id each.
    in.Skip(2);
    const uint16_t count = in.U16();
    // The division rounds down, so a partly stored entry does not count: 16 bytes after the count
    // hold 2 entries, and a count of 3 is refused.
    if (in.Remaining() / kIndexEntrySize < count)
        Damaged();
    for (uint16_t i = 0; i < count; ++i) {
        const uint32_t entryKey = in.U32();
        const int16_t id = in.S16();
        if (entryKey == key)
            return id;
    }
    return -1;
}

void TakeList(const platform::ResourceMap& map, platform::ResType type, int16_t id,
              std::vector<TCFString>& list, tTitleLists& lists)
{
    const platform::Resource* resource = Find(map, type, id);
    // A disc need not have this resource; without it the list stays as it was.
    if (!resource || resource->data.size() < 2)
        return;
    const uint16_t count = BigEndianReader(resource->data).U16();
    // The item at the count itself reads empty, as every item past it would.
    for (int32_t j = 0; j <= count && j <= CTOC::kMaxTracks; ++j)
        lists.Set(list, int16_t(j), CCDRemote::XGetIndString(resource->data, j));
}

}  // namespace

uint32_t CCDRemote::DiscKey(uint32_t discID)
{
    // The top byte is kept and the three others become BCD: 0x010C2238 holds 12, 34 and 56 there
    // and gives 0x01123456.
    return (discID & 0xFF000000u) | uint32_t(Decimal2BCD(uint8_t(discID >> 16))) << 16 |
           uint32_t(Decimal2BCD(uint8_t(discID >> 8))) << 8 | Decimal2BCD(uint8_t(discID));
}

TCFString CCDRemote::XGetIndString(std::span<const uint8_t> list, int32_t j)
{
    if (list.size() < 2 || j < 0)
        return TCFString();
    BigEndianReader in(list);
    const uint16_t count = in.U16();
    // Items count from 0, so a list of 3 has items 0 to 2.
    if (j >= count)
        return TCFString();
    // Each string is a length byte and its text, with no table of offsets, so reaching item j
    // means stepping over those before it. The loop needs no bound: j is below the count, and a
    // list that runs out of bytes first throws. Bytes after item j are not checked.
    for (int32_t i = 0;; ++i) {
        if (in.Remaining() < 1)
            Damaged();
        const uint8_t length = in.U8();
        if (in.Remaining() < length)
            Damaged();
        const std::span<const uint8_t> text = in.Bytes(length);
        if (i == j)
            return TCFString::WithBytes(text.data(), int64_t(text.size()), kCFStringEncodingMacRoman, false);
    }
}

void CCDRemote::ReadPrograms(std::span<const uint8_t> resourceMap, uint32_t discID, tTitleLists& lists)
{
    platform::ResourceMap map;
    // An empty file gives the same code as one that is not found.
    if (resourceMap.empty())
        LException::Throw(1);
    if (const int32_t parsed = platform::ResourceMap::Parse(resourceMap, map); parsed != kNoErr)
        LException::Throw(parsed, TCFString::Res(CTitles::kStringsID, kDamagedPrograms));
    const int16_t r = FindResID(map, DiscKey(discID));
    if (r == -1)
        LException::Throw(CCIDBRemote::kErrDiscUnknown);

    // Without this resource the span is empty, and the title lookups below answer empty strings.
    const platform::Resource* strings = Find(map, kStringsType, r);
    const std::span<const uint8_t> titles =
        strings ? std::span<const uint8_t>(strings->data) : std::span<const uint8_t>();
    if (const TCFString disc = XGetIndString(titles, 0); !disc.IsEmpty())
        lists.Set(lists.titles, 0, disc);
    if (const platform::Resource* program = Find(map, kProgramType, r);
        program && program->data.size() >= 2) {
        BigEndianReader in(program->data);
        const uint16_t count = in.U16();
        if (in.Remaining() / 2 < count)
            Damaged();
        for (int32_t i = 1; i <= count; ++i) {
            // Entry i is an unused byte and a track number in BCD, and belongs to title item i;
            // item 0 was the disc's own title. If entry 3 ends in 0x12, item 3 becomes the title
            // at index 12.
            in.Skip(1);
            const auto k = int16_t(BCD2Decimal(in.U8()));
            if (const TCFString title = XGetIndString(titles, i); !title.IsEmpty())
                lists.Set(lists.titles, k, title);
        }
    }
    TakeList(map, kArtistsType, r, lists.artists, lists);
    TakeList(map, kGenresType, r, lists.genreIDs, lists);
    // Without this resource both ids keep the values the lists came with.
    if (const platform::Resource* media = Find(map, kMediaType, r)) {
        lists.mediaID = XGetIndString(media->data, 0);
        lists.muiID = XGetIndString(media->data, 1);
    }
}

std::string CCDRemote::GetRemotePath()
{
    return CCIDBRemote::GetDataFolder(false) + "/" + TCFString::Res(kFileNameStrings, 1).UTF8();
}

int16_t CCDRemote::GetTitles(CTitles& titles, TCFString* why)
{
    try {
        std::vector<uint8_t> bytes;
        platform::ResourcePlace place = platform::ResourcePlace::kDataFork;
        const int32_t read = platform::ReadResourceFile(GetRemotePath(), bytes, place);
        if (read == kErrFileNotFound)
            LException::Throw(1);
        if (read != kNoErr)
            LException::Throw(read);
        // The work is done on a copy, so an exception halfway through leaves the caller's titles
        // as they were.
        tTitleLists lists = titles.Lists();
        ReadPrograms(bytes, titles.GetDiscID(), lists);
        titles.MutableLists() = std::move(lists);
        return 0;
    } catch (const LException& failure) {
        if (why)
            *why = failure.GetErrorString();
        return int16_t(failure.GetErrorCode());
    } catch (...) {
        // Other exceptions are logged and leave `why` unset.
        LogCaught();
        return int16_t(CurrentExceptionCode());
    }
}
