#include "audio/sources/CCIDBRemote.h"

#include "core/LException.h"
#include "core/Log.h"
#include "core/UHDIChecksum.h"
#include "core/types/Formatting.h"
#include "platform/AsideFile.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace {

using platform::BigEndianReader;
using platform::BigEndianWriter;
using platform::FourCharCode;

constexpr uint32_t kDatabaseType = uint32_t(FourCharCode("cidb"));
constexpr uint32_t kIndexType = uint32_t(FourCharCode("indx"));
constexpr uint32_t kAlbumType = uint32_t(FourCharCode("albm"));
constexpr uint32_t kHoleType = uint32_t(FourCharCode("hole"));
constexpr uint16_t kVersion = 1;
constexpr size_t kAlbumHeadSize = 12;
constexpr size_t kItemHeadSize = 8;
constexpr size_t kTrackBlock = 4096;  // the room each track may take while an album is built
constexpr size_t kAlbumRounding = 1024;
constexpr size_t kMaxTextUnits = 255;
constexpr uint32_t kVolumeUnity = 65536;

// Item types.
constexpr uint32_t kAlbumName = uint32_t(FourCharCode("anam"));
constexpr uint32_t kComposer = uint32_t(FourCharCode("comp"));
constexpr uint32_t kArtist = uint32_t(FourCharCode("auth"));
constexpr uint32_t kGenre = uint32_t(FourCharCode("gnre"));
constexpr uint32_t kYear = uint32_t(FourCharCode("year"));
constexpr uint32_t kDiscNumber = uint32_t(FourCharCode("dnum"));
constexpr uint32_t kDiscCount = uint32_t(FourCharCode("dcnt"));
constexpr uint32_t kCompilation = uint32_t(FourCharCode("cmpl"));
constexpr uint32_t kMediaID = uint32_t(FourCharCode("meid"));
constexpr uint32_t kMuiID = uint32_t(FourCharCode("muid"));
constexpr uint32_t kProgram = uint32_t(FourCharCode("prog"));
constexpr uint32_t kTrack = uint32_t(FourCharCode("trak"));
constexpr uint32_t kTrackName = uint32_t(FourCharCode("tnam"));
constexpr uint32_t kStart = uint32_t(FourCharCode("strt"));
constexpr uint32_t kStop = uint32_t(FourCharCode("stop"));
constexpr uint32_t kVolume = uint32_t(FourCharCode("volm"));
constexpr uint32_t kRating = uint32_t(FourCharCode("urat"));
constexpr uint32_t kJoin = uint32_t(FourCharCode("join"));

// What is wrong with a damaged file: items of the titles' message list.
enum DamageText : int16_t {
    kDamagedFile = 4,  // ^1 the file's name, ^2 one of the texts below
    kDamagedHeader = 5,
    kDamagedIndex = 6,
    kDamagedAlbum = 7,
    kDamagedItem = 8,
    kTooLarge = 9,
};

[[noreturn]] void Damaged(DamageText what)
{
    LException::Throw(kErrParam, TCFString::Res(CTitles::kStringsID, what));
}

void Require(bool holds, DamageText what)
{
    if (!holds)
        Damaged(what);
}

// Whether [offset, offset + length) lies within [0, limit).
bool Within(uint64_t offset, uint64_t length, uint64_t limit)
{
    return offset <= limit && length <= limit - offset;
}

struct Header {
    uint32_t fileLength = 0;
    uint32_t indexOffset = 0;
    uint32_t count = 0;
};

Header ReadHeader(std::span<const uint8_t> file)
{
    Require(file.size() >= CCIDBRemote::kEmptySize, kDamagedHeader);
    BigEndianReader in(file);
    Header header;
    const uint32_t type = in.U32();
    const uint32_t headerLength = in.U32();
    header.fileLength = in.U32();
    const uint16_t version = in.U16();
    in.Skip(2);
    header.indexOffset = in.U32();
    Require(type == kDatabaseType && headerLength == CCIDBRemote::kHeaderSize && version == kVersion &&
                header.fileLength >= CCIDBRemote::kEmptySize && header.fileLength <= file.size(),
            kDamagedHeader);
    Require(header.indexOffset >= CCIDBRemote::kHeaderSize &&
                Within(header.indexOffset, CCIDBRemote::kIndexHeadSize, header.fileLength),
            kDamagedIndex);
    in.Seek(header.indexOffset);
    const uint32_t indexType = in.U32();
    const uint32_t indexLength = in.U32();
    header.count = in.U32();
    const uint64_t needed =
        CCIDBRemote::kIndexHeadSize + uint64_t(CCIDBRemote::kIndexEntrySize) * header.count;
    Require(indexType == kIndexType && indexLength >= needed &&
                Within(header.indexOffset, indexLength, header.fileLength),
            kDamagedIndex);
    return header;
}

struct IndexEntry {
    tDiscHash hash{};
    uint32_t offset = 0;
    uint32_t id = 0;
};

// The entries sorted by hash, bytewise.
std::vector<IndexEntry> ReadIndex(std::span<const uint8_t> file, const Header& header)
{
    BigEndianReader in(file);
    in.Seek(header.indexOffset + CCIDBRemote::kIndexHeadSize);
    std::vector<IndexEntry> entries(header.count);
    for (IndexEntry& entry : entries) {
        const auto hash = in.Bytes(entry.hash.size());
        std::copy(hash.begin(), hash.end(), entry.hash.begin());
        entry.offset = in.U32();
        entry.id = in.U32();
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const IndexEntry& a, const IndexEntry& b) { return a.hash < b.hash; });
    return entries;
}

// Where an entry of the hash belongs among entries sorted by hash.
std::vector<IndexEntry>::iterator LowerBoundByHash(std::vector<IndexEntry>& entries, const tDiscHash& hash)
{
    return std::lower_bound(entries.begin(), entries.end(), hash,
                            [](const IndexEntry& e, const tDiscHash& h) { return e.hash < h; });
}

// A disc is found by its hash; a hash that starts with 0 comes from no table of contents, and the disc
// is found by its id instead.
std::vector<IndexEntry>::iterator FindEntry(std::vector<IndexEntry>& entries, uint32_t id,
                                            const tDiscHash& hash)
{
    if (hash[0] != 0) {
        const auto at = LowerBoundByHash(entries, hash);
        return at != entries.end() && at->hash == hash ? at : entries.end();
    }
    return std::find_if(entries.begin(), entries.end(), [id](const IndexEntry& e) { return e.id == id; });
}

// The album an entry points at: it lies between the header and the index, whole.
std::span<const uint8_t> AlbumAt(std::span<const uint8_t> file, const Header& header, uint32_t offset)
{
    Require(offset >= CCIDBRemote::kHeaderSize && Within(offset, kAlbumHeadSize, header.indexOffset),
            kDamagedAlbum);
    BigEndianReader in(file.subspan(offset, kAlbumHeadSize));
    const uint32_t type = in.U32();
    const uint32_t room = in.U32();
    const uint32_t used = in.U32();
    Require(type == kAlbumType && room >= kAlbumHeadSize && Within(offset, room, header.indexOffset) &&
                used >= kAlbumHeadSize && used <= room,
            kDamagedAlbum);
    return file.subspan(offset, room);
}

// ---- Items ----

struct Item {
    uint32_t type = 0;
    std::span<const uint8_t> data;
};

// The items of [from, to) of a container; an item shorter than its head ends them, one past the end is
// damage.
std::vector<Item> Items(std::span<const uint8_t> container, size_t from, size_t to)
{
    std::vector<Item> items;
    size_t at = from;
    while (at + kItemHeadSize <= to) {
        BigEndianReader in(container.subspan(at, kItemHeadSize));
        const uint32_t type = in.U32();
        const uint32_t length = in.U32();
        if (length < kItemHeadSize)
            break;
        Require(Within(at, length, to), kDamagedItem);
        items.push_back({type, container.subspan(at + kItemHeadSize, length - kItemHeadSize)});
        at += length;
    }
    return items;
}

const Item* First(const std::vector<Item>& items, uint32_t type)
{
    const auto found =
        std::find_if(items.begin(), items.end(), [type](const Item& i) { return i.type == type; });
    return found != items.end() ? &*found : nullptr;
}

TCFString TextOf(const Item& item)
{
    Require(item.data.size() >= 2, kDamagedItem);
    BigEndianReader in(item.data);
    const uint16_t count = in.U16();
    Require(in.Remaining() >= size_t(count) * 2, kDamagedItem);
    std::vector<UniChar> units(count);
    for (UniChar& unit : units)
        unit = in.U16();
    return TCFString(units.data(), units.size());
}

uint32_t NumberOf(const Item& item)
{
    Require(item.data.size() >= 4, kDamagedItem);
    return BigEndianReader(item.data).U32();
}

void TakeText(const std::vector<Item>& items, uint32_t type, std::vector<TCFString>& list, int16_t index,
              tTitleLists& lists)
{
    if (const Item* item = First(items, type))
        lists.Set(list, index, TextOf(*item));
}

// Every album the index lists reads without damage.
void CheckAlbums(std::span<const uint8_t> file, const Header& header, const std::vector<IndexEntry>& entries)
{
    for (const IndexEntry& entry : entries) {
        // Lists of no tracks: every item is still read, none kept.
        tTitleLists scratch(0);
        CCIDBRemote::ReadAlbum(AlbumAt(file, header, entry.offset), scratch);
    }
}

void CheckAlbums(std::span<const uint8_t> file)
{
    const Header header = ReadHeader(file);
    CheckAlbums(file, header, ReadIndex(file, header));
}

// ---- Building ----

// Builds an album in the room its tracks may take at most; the bytes grow only as far as they are used.
class AlbumBuilder {
public:
    explicit AlbumBuilder(size_t room) : fRoom(room)
    {
        fBytes.reserve(std::min<size_t>(room, kTrackBlock));
        BigEndianWriter out(fBytes);
        out.U32(kAlbumType);
        out.U32(uint32_t(room));
        out.U32(uint32_t(kAlbumHeadSize));
    }

    void Text(uint32_t type, const TCFString& text)
    {
        // Longer texts are cut to 255 units, never between the two halves of a surrogate pair.
        size_t count = std::min<size_t>(size_t(text.Length()), kMaxTextUnits);
        if (count > 0 && count < size_t(text.Length()) &&
            QChar::isHighSurrogate(text.CharacterAt(int32_t(count) - 1)))
            --count;
        BigEndianWriter out = Begin(type, 2 + 2 * count);
        out.U16(uint16_t(count));
        const QString& units = text.Ref();
        for (size_t i = 0; i < count; ++i)
            out.U16(units[qsizetype(i)].unicode());
    }

    void Number(uint32_t type, uint32_t value) { Begin(type, 4).U32(value); }

    void Program(int16_t tracks)
    {
        BigEndianWriter out = Begin(kProgram, 2 * size_t(tracks));
        for (int16_t k = 1; k <= tracks; ++k)
            out.U8(1), out.U8(uint8_t(k));
    }

    // A 'trak' item holds items of its own: it is opened, filled and then closed.
    void OpenTrack(uint32_t number)
    {
        if (Room() < kTrackBlock)
            LException::Throw(kErrParam);
        fTrackStart = fBytes.size();
        Begin(kTrack, 4).U32(number);
    }
    void CloseTrack() { Patch32(fTrackStart + 4, uint32_t(fBytes.size() - fTrackStart)); }

    std::vector<uint8_t> Finish()
    {
        const size_t used = fBytes.size();
        const size_t room = (used + kAlbumRounding - 1) / kAlbumRounding * kAlbumRounding;
        fBytes.resize(room, 0);
        Patch32(4, uint32_t(room));
        Patch32(8, uint32_t(used));
        return std::move(fBytes);
    }

private:
    size_t Room() const { return fRoom - fBytes.size(); }

    BigEndianWriter Begin(uint32_t type, size_t dataLength)
    {
        const size_t length = kItemHeadSize + dataLength;
        if (length > Room())
            LException::Throw(kErrParam);
        BigEndianWriter(fBytes).U32(type);
        BigEndianWriter(fBytes).U32(uint32_t(length));
        return BigEndianWriter(fBytes);
    }

    void Patch32(size_t at, uint32_t value)
    {
        BigEndianWriter(std::span<uint8_t>(fBytes.data() + at, 4)).U32(value);
    }

    size_t fRoom = 0;
    std::vector<uint8_t> fBytes;
    size_t fTrackStart = 0;
};

void PutHeader(std::span<uint8_t> file, uint32_t fileLength, uint32_t indexOffset)
{
    BigEndianWriter out(file.first(CCIDBRemote::kHeaderSize));
    out.U32(kDatabaseType);
    out.U32(uint32_t(CCIDBRemote::kHeaderSize));
    out.U32(fileLength);
    out.U16(kVersion);
    out.U16(0);
    out.U32(indexOffset);
}

// ---- The file ----

void Check(int32_t result)
{
    if (result != kNoErr)
        LException::Throw(result);
}

std::string AsidePrefix()
{
    return std::string(".") + CCIDBRemote::kFileName + ".";
}

std::string LockName()
{
    return AsidePrefix() + "lock";
}

// Files aside that a writer left when it died: the database's own name behind a dot, then the aside
// file's random letters (or ".PID.new" from earlier writers); the lock file shares the start of that
// name and stays. Only the writer that holds the lock writes one, so while this one holds it every file
// aside is stale.
void RemoveStaleFilesAside(const std::string& folder)
{
    std::vector<platform::FolderEntry> entries;
    if (platform::ListFolder(folder, entries) != kNoErr)
        return;
    const std::string prefix = AsidePrefix();
    const std::string lock = LockName();
    for (const platform::FolderEntry& entry : entries)
        if (entry.kind == platform::ItemKind::kFile && entry.name.starts_with(prefix) && entry.name != lock)
            platform::DeleteFile(folder + "/" + entry.name);
}

// Writes the new database beside the old one and renames it over that one once it is whole and on the
// disk. Its header goes last, so a file aside that was cut short is never a valid database.
void ReplaceFile(const std::string& path, std::span<const uint8_t> bytes)
{
    platform::AsideFile aside;
    int32_t result = aside.Create(path, 0644);
    if (result == kNoErr)
        result = aside.Output().WriteAt(int64_t(CCIDBRemote::kHeaderSize),
                                        bytes.subspan(CCIDBRemote::kHeaderSize));
    if (result == kNoErr)
        result = aside.Output().WriteAt(0, bytes.first(CCIDBRemote::kHeaderSize));
    // Synced, renamed over the old one and the folder synced; removed on a failure.
    if (result == kNoErr)
        result = aside.Commit();
    if (result != kNoErr)
        LException::Throw(result);
}

// Answers a failure as its code, with a message for the user when asked.
template <typename Work>
int16_t Answer(const std::string& path, TCFString* why, Work work)
{
    try {
        work();
        return 0;
    } catch (const LException& failure) {
        if (why) {
            const TCFString name(path.substr(path.rfind('/') + 1));
            *why = failure.GetErrorString().IsEmpty()
                       ? TCFString()
                       : TCFString::Res(CTitles::kStringsID, kDamagedFile)
                             .PlugParams(TCFString(), name, failure.GetErrorString());
        }
        return int16_t(failure.GetErrorCode());
    } catch (...) {
        LogCaught();
        return int16_t(CurrentExceptionCode());
    }
}

}  // namespace

// ---- Disc hash and id ----

void CCIDBRemote::CTOCToTrackList(const CTOC& toc, CIDBTrackList& list)
{
    list = CIDBTrackList();
    const int16_t count = std::clamp<int16_t>(toc.GetNumTracks(), 0, CTOC::kMaxTracks);
    const auto record = [](uint32_t number, int32_t block, uint8_t kind) {
        unsigned char msf[3] = {};
        Long2MSF(block, msf);
        return CIDBTrackList::Record{number, msf[0], msf[1], msf[2], kind};
    };
    for (int16_t n = 1; n <= count; ++n)
        list.records[size_t(n) - 1] =
            record(toc.Track(n).fTrackNumber, toc.TrackStart(n), uint8_t((toc.Track(n).fControl & 0x04) | 1));
    list.records[size_t(count)] = record(uint32_t(count) + 1, toc.LeadOutStart(toc.GetLastSession()), 0);
    list.count = uint32_t(count);
}

void CCIDBRemote::CDTocToTrackList(std::span<const uint8_t> rawTOC, CIDBTrackList& list)
{
    list = CIDBTrackList();
    if (rawTOC.size() < 4)
        return;
    const size_t length = std::min<size_t>(size_t(rawTOC[0]) << 8 | rawTOC[1], rawTOC.size() - 2);
    const size_t descriptors = length >= 2 ? (length - 2) / 11 : 0;
    CIDBTrackList::Record leadOut;
    for (size_t i = 0; i < descriptors; ++i) {
        const uint8_t* d = rawTOC.data() + 4 + 11 * i;
        const uint8_t point = d[3];
        const CIDBTrackList::Record record{point, d[8], d[9], d[10], uint8_t((d[1] & 0x04) | 1)};
        if (point >= 1 && point <= 99 && list.count < CTOC::kMaxTracks)
            list.records[list.count++] = record;
        else if (point == 0xA2)
            leadOut = record;
    }
    leadOut.trackNumber = list.count + 1;
    list.records[list.count] = leadOut;
}

void CCIDBRemote::CalculateDiscHashAndIDForTrackList(const CIDBTrackList& list, tDiscHash& hash, uint32_t& id)
{
    hash = {};
    id = 0;
    const uint32_t count = std::min<uint32_t>(list.count, CTOC::kMaxTracks);
    std::vector<uint8_t> bytes(kCIDBInitVector, kCIDBInitVector + sizeof(kCIDBInitVector) - 1);
    BigEndianWriter out(bytes);
    for (uint32_t n = 0; n < count; ++n) {
        const CIDBTrackList::Record& record = list.records[n];
        out.U32(record.trackNumber);
        out.U8(record.minute), out.U8(record.second), out.U8(record.frame);
    }
    HDIChecksumStructBE digest;
    UHDIChecksum::Init(digest, nullptr, kHDIChecksumMD5);
    UHDIChecksum::Update(digest, nullptr, bytes);
    UHDIChecksum::Finalize(digest, nullptr);
    std::copy_n(digest.data.begin(), hash.size(), hash.begin());
    const CIDBTrackList::Record& leadOut = list.records[count];
    id = count << 24 | uint32_t(leadOut.minute) << 16 | uint32_t(leadOut.second) << 8 | leadOut.frame;
}

uint32_t CCIDBRemote::GetDiscHashAndID(const CTOC* toc, tDiscHash& hash)
{
    hash = {};
    if (!toc || toc->GetNumTracks() == 0)
        return 0;
    CIDBTrackList list;
    CTOCToTrackList(*toc, list);
    uint32_t id = 0;
    CalculateDiscHashAndIDForTrackList(list, hash, id);
    return id;
}

int16_t CCIDBRemote::FindVolumeForTrackList(const CIDBTrackList& /*list*/)
{
    // Linux mounts no file system for an audio CD: its tracks are read through the drive.
    return 0;
}

void CCIDBRemote::Refresh()
{
    // Elsewhere an audio CD's volume is mounted again so that the desktop shows the new track names.
    // Linux mounts no volume for an audio CD, so there is nothing to remount; titles show from the
    // database the next time they are read.
    sDirtyVRefNum = 0;
}

// ---- The stored form ----

std::vector<uint8_t> CCIDBRemote::EmptyDatabase()
{
    std::vector<uint8_t> file(kEmptySize, 0);
    PutHeader(file, uint32_t(kEmptySize), uint32_t(kHeaderSize));
    BigEndianWriter out(std::span<uint8_t>(file).subspan(kHeaderSize));
    out.U32(kIndexType);
    out.U32(uint32_t(kIndexHeadSize));
    out.U32(0);
    return file;
}

void CCIDBRemote::CheckContainer(std::span<const uint8_t> file)
{
    ReadHeader(file);
}

std::optional<std::span<const uint8_t>> CCIDBRemote::FindAlbum(std::span<const uint8_t> file, uint32_t id,
                                                               const tDiscHash& hash)
{
    const Header header = ReadHeader(file);
    std::vector<IndexEntry> entries = ReadIndex(file, header);
    const auto found = FindEntry(entries, id, hash);
    if (found == entries.end())
        return std::nullopt;
    return AlbumAt(file, header, found->offset);
}

void CCIDBRemote::ReadAlbum(std::span<const uint8_t> album, tTitleLists& lists)
{
    Require(album.size() >= kAlbumHeadSize, kDamagedAlbum);
    BigEndianReader in(album);
    Require(in.U32() == kAlbumType, kDamagedAlbum);
    in.Skip(4);
    const uint32_t used = in.U32();
    Require(used >= kAlbumHeadSize && used <= album.size(), kDamagedAlbum);
    const std::vector<Item> items = Items(album, kAlbumHeadSize, used);

    TakeText(items, kAlbumName, lists.titles, 0, lists);
    TakeText(items, kArtist, lists.artists, 0, lists);
    TakeText(items, kGenre, lists.genreIDs, 0, lists);
    TakeText(items, kComposer, lists.composers, 0, lists);
    if (const Item* year = First(items, kYear))
        lists.SetYear(0, NumberOf(*year));
    if (const Item* count = First(items, kDiscCount))
        lists.discCount = int32_t(NumberOf(*count));
    if (const Item* number = First(items, kDiscNumber))
        lists.discNumber = int32_t(NumberOf(*number));
    if (const Item* compilation = First(items, kCompilation))
        lists.compilation = NumberOf(*compilation) != 0;
    if (const Item* media = First(items, kMediaID))
        lists.mediaID = TextOf(*media);
    if (const Item* mui = First(items, kMuiID))
        lists.muiID = TextOf(*mui);

    int32_t tracks = 0;
    for (const Item& item : items) {
        if (item.type != kTrack)
            continue;
        if (++tracks > CTOC::kMaxTracks)
            break;
        Require(item.data.size() >= 4, kDamagedItem);
        const uint32_t number = BigEndianReader(item.data).U32();
        // A number past the record's tracks is ignored by the lists' setters.
        const auto k = int16_t(std::min<uint32_t>(number, uint32_t(INT16_MAX)));
        const std::vector<Item> own = Items(item.data, 4, item.data.size());
        TakeText(own, kTrackName, lists.titles, k, lists);
        TakeText(own, kArtist, lists.artists, k, lists);
        TakeText(own, kGenre, lists.genreIDs, k, lists);
        TakeText(own, kComposer, lists.composers, k, lists);
        if (const Item* year = First(own, kYear))
            lists.SetYear(k, NumberOf(*year));
    }
}

std::vector<uint8_t> CCIDBRemote::NewAlbum(const tTitleLists& lists)
{
    const int16_t n = std::min<int16_t>(lists.numTracks, CTOC::kMaxTracks);
    AlbumBuilder album((size_t(n) + 1) * kTrackBlock);
    album.Text(kAlbumName, lists.titles[0]);
    album.Text(kComposer, lists.composers[0]);
    album.Text(kArtist, lists.artists[0]);
    album.Text(kGenre, lists.genreIDs[0]);
    album.Number(kYear, lists.years[0]);
    album.Number(kDiscNumber, uint32_t(lists.discNumber));
    album.Number(kDiscCount, uint32_t(lists.discCount));
    album.Number(kCompilation, lists.compilation ? 1 : 0);
    album.Text(kMediaID, lists.mediaID);
    album.Text(kMuiID, lists.muiID);
    album.Program(n);
    for (int16_t k = 1; k <= n; ++k) {
        const size_t at = size_t(k);
        album.OpenTrack(uint32_t(k));
        album.Text(kTrackName, lists.titles[at].IsEmpty() ? DefaultTitleForTrack(k) : lists.titles[at]);
        // The other texts only when there is one; a track's own album name, comment ('cmnt') and grouping
        // ('grup') are never entered here, so never written.
        for (const auto& [type, text] :
             {std::pair{kComposer, lists.composers[at]}, std::pair{kArtist, lists.artists[at]},
              std::pair{kGenre, lists.genreIDs[at]}})
            if (!text.IsEmpty())
                album.Text(type, text);
        if (lists.years[at] != 0)
            album.Number(kYear, lists.years[at]);
        for (const auto& [type, value] :
             {std::pair{kCompilation, uint32_t(lists.compilation ? 1 : 0)}, std::pair{kStart, 0u},
              std::pair{kStop, 0u}, std::pair{kVolume, kVolumeUnity}, std::pair{kRating, 0u},
              std::pair{kJoin, 0u}})
            album.Number(type, value);
        album.CloseTrack();
    }
    return album.Finish();
}

void CCIDBRemote::WriteAlbum(std::vector<uint8_t>& file, uint32_t id, const tDiscHash& hash,
                             std::span<const uint8_t> album)
{
    // A file with damage anywhere is left as it is, not written over in part.
    const Header header = ReadHeader(file);
    std::vector<IndexEntry> entries = ReadIndex(file, header);
    CheckAlbums(file, header, entries);
    Require(album.size() >= kAlbumHeadSize, kDamagedAlbum);
    const auto newRoom = uint32_t(album.size());

    std::vector<uint8_t> body(file.begin(), file.begin() + header.indexOffset);
    const auto found = FindEntry(entries, id, hash);
    bool append = true;
    if (found != entries.end()) {
        const std::span<const uint8_t> old = AlbumAt(file, header, found->offset);
        if (old.size() >= newRoom) {
            // Over the old record, which keeps its room; what lies past the new record stays.
            std::copy(album.begin(), album.end(), body.begin() + found->offset);
            BigEndianWriter(std::span<uint8_t>(body).subspan(found->offset + 4, 4)).U32(uint32_t(old.size()));
            append = false;
        } else {
            BigEndianWriter(std::span<uint8_t>(body).subspan(found->offset, 4)).U32(kHoleType);
            found->offset = header.indexOffset;
        }
    } else {
        entries.insert(LowerBoundByHash(entries, hash), IndexEntry{hash, header.indexOffset, id});
    }
    if (append)
        body.insert(body.end(), album.begin(), album.end());

    const uint64_t indexOffset = body.size();
    const uint64_t indexLength = kIndexHeadSize + kIndexEntrySize * uint64_t(entries.size());
    Require(indexOffset + indexLength <= UINT32_MAX, kTooLarge);
    BigEndianWriter out(body);
    out.U32(kIndexType);
    out.U32(uint32_t(indexLength));
    out.U32(uint32_t(entries.size()));
    for (const IndexEntry& entry : entries) {
        out.Bytes(entry.hash);
        out.U32(entry.offset);
        out.U32(entry.id);
    }
    PutHeader(body, uint32_t(body.size()), uint32_t(indexOffset));
    // Albums that shared or overlapped their room in the old file would be spoilt by the new one.
    CheckAlbums(body);
    file = std::move(body);
}

// ---- Reading and writing titles ----

std::string CCIDBRemote::GetDataFolder(bool create)
{
    std::string data;
    Check(platform::GetStandardFolder(platform::StandardFolder::kData, data));
    const std::string folder = data + "/quilvar";
    if (create)
        Check(platform::MakeFolders(folder, 0700));
    return folder;
}

std::string CCIDBRemote::GetRemotePath()
{
    return GetDataFolder(false) + "/" + kFileName;
}

uint32_t CCIDBRemote::GetRemoteModDate()
{
    platform::ItemInfo info;
    if (platform::GetItemInfo(GetRemotePath(), info) != kNoErr)
        return 0;
    // Each write puts a new file in place: its node tells it apart from the old one even within the
    // clock's resolution.
    const uint64_t mix =
        uint64_t(info.modifiedNanoseconds) ^ (info.inode * 0x9E3779B97F4A7C15ull) ^ uint64_t(info.size);
    const uint32_t value = uint32_t(mix ^ (mix >> 32));
    return value != 0 ? value : 1;
}

int16_t CCIDBRemote::GetTitles(CTitles& titles, TCFString* why)
{
    const std::string path = GetRemotePath();
    return Answer(path, why, [&] {
        std::vector<uint8_t> file;
        const int32_t read = platform::ReadFile(path, file);
        if (read == kErrFileNotFound)
            LException::Throw(1);
        Check(read);
        const auto album = FindAlbum(file, titles.GetDiscID(), titles.GetHash());
        if (!album)
            LException::Throw(kErrDiscUnknown);
        // Read into a copy, so that a damaged album leaves the record as it was.
        tTitleLists lists = titles.Lists();
        ReadAlbum(*album, lists);
        titles.MutableLists() = std::move(lists);
    });
}

int16_t CCIDBRemote::PutTitles(const CTitles& titles, TCFString* why)
{
    return Answer(GetRemotePath(), why, [&] {
        const std::string folder = GetDataFolder(true);
        const std::string path = folder + "/" + kFileName;
        // Writers of this folder take turns: each reads the database that the one before left.
        platform::File lock;
        Check(lock.Open(folder + "/" + LockName(), platform::OpenMode::kCreateOrOpen, 0600));
        Check(lock.Lock(true, true));
        RemoveStaleFilesAside(folder);

        std::vector<uint8_t> file;
        const int32_t read = platform::ReadFile(path, file);
        if (read == kErrFileNotFound)
            file = EmptyDatabase();
        else
            Check(read);

        uint32_t id = titles.GetDiscID();
        tDiscHash hash = titles.GetHash();
        if (const CTOC* toc = titles.GetTOC(); toc && toc->GetNumTracks() > 0)
            id = GetDiscHashAndID(toc, hash);
        WriteAlbum(file, id, hash, NewAlbum(titles.Lists()));
        ReplaceFile(path, file);
        lock.Close();
    });
}
