#include "images/CISOVolume.h"

#include "images/BridgedTree.h"

#include "platform/ByteStream.h"
#include "platform/CivilDays.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/VolumeNames.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unordered_map>

namespace {

using platform::ByteSource;
using platform::VolumeFile;
using platform::VolumeItem;
using platform::VolumeTree;
using LittleEndian = platform::Reader<platform::ByteOrder::kLittleEndian>;

constexpr int64_t kSector = 2048;
constexpr int64_t kFirstDescriptor = 16;
constexpr int kMaxDescriptors = 64;  // a set longer than this is damaged
constexpr size_t kMaxDepth = 255;
constexpr size_t kMaxEntries = 1 << 20;        // per folder
constexpr int64_t kMaxFolderBytes = 64 << 20;  // a folder's records, read whole
constexpr uint8_t kPrimary = 1, kSupplementary = 2, kTerminator = 255;
constexpr uint8_t kFlagFolder = 0x02, kFlagMultiExtent = 0x80;
constexpr size_t kRootRecordOffset = 156;
constexpr size_t kVolumeSpaceOffset = 80;
constexpr size_t kEscapesOffset = 88;
constexpr size_t kVolumeIDOffset = 40, kVolumeIDSize = 32;
constexpr size_t kMinRecord = 34;
constexpr size_t kFixedRecordFields = 33;  // before the identifier
constexpr int kMaxContinuations = 32;      // of one record's system use entries

struct Extent {
    int64_t offset = 0;  // in bytes
    int64_t length = 0;
};

struct Entry {
    VolumeItem item;
    std::vector<Extent> extents;  // a file larger than 4 GB has several; a folder has one
    // What keeps the item from being read, as the problem lists say it; empty when it reads.
    std::string damage;
};

// A folder's data holds directory records; none crosses a sector boundary, and a zero length pads the
// rest of a sector.
struct Record {
    uint32_t extent = 0;
    uint32_t length = 0;
    std::optional<int64_t> modified;
    uint8_t flags = 0;
    std::span<const uint8_t> identifier;
    std::span<const uint8_t> systemUse;
};

// A date's offset from UTC, in quarter hours from -48 to +52. Some makers write one outside that
// range for dates near 2100 (a day's worth for a time given in UTC): the time is taken as it stands then.
int64_t OffsetSeconds(uint8_t stored)
{
    const int offset = int8_t(stored);
    return offset < -48 || offset > 52 ? 0 : int64_t(offset) * 15 * 60;
}

// The seven-byte recording date: years since 1900, month, day, hour, minute, second, and the offset
// from UTC in quarter hours. All zeros is no date at all.
std::optional<int64_t> RecordingDate(std::span<const uint8_t> date)
{
    if (date[1] < 1 || date[1] > 12 || date[2] < 1 || date[2] > 31 || date[3] > 23 || date[4] > 59 ||
        date[5] > 60)
        return std::nullopt;
    const int64_t days = platform::DaysFromCivil(1900 + date[0], date[1], date[2]);
    const int64_t local = days * 86400 + date[3] * 3600 + date[4] * 60 + date[5];
    return local - OffsetSeconds(date[6]);
}

// The seventeen-byte form: "YYYYMMDDHHMMSS" and hundredths as digits, then the quarter hours from UTC.
// Zeros in every digit is no date at all.
std::optional<int64_t> LongDate(std::span<const uint8_t> date)
{
    int values[6] = {};
    const int widths[6] = {4, 2, 2, 2, 2, 2};
    size_t at = 0;
    for (int field = 0; field < 6; ++field)
        for (int digit = 0; digit < widths[field]; ++digit, ++at) {
            if (date[at] < '0' || date[at] > '9')
                return std::nullopt;
            values[field] = values[field] * 10 + (date[at] - '0');
        }
    if (values[0] == 0 || values[1] < 1 || values[1] > 12 || values[2] < 1 || values[2] > 31 ||
        values[3] > 23 || values[4] > 59 || values[5] > 60)
        return std::nullopt;
    const int64_t days = platform::DaysFromCivil(values[0], values[1], values[2]);
    const int64_t local = days * 86400 + values[3] * 3600 + values[4] * 60 + values[5];
    return local - OffsetSeconds(date[16]);
}

Record ReadRecord(LittleEndian& in)
{
    // Fields are stored in both byte orders; the little-endian half is read.
    Record record;
    in.Skip(1);  // extended attribute length
    record.extent = in.U32();
    in.Skip(4);
    record.length = in.U32();
    in.Skip(4);
    record.modified = RecordingDate(in.Bytes(7));
    record.flags = in.U8();
    in.Skip(6);  // unit size, gap, volume sequence number
    record.identifier = in.Bytes(in.U8());
    // An even identifier length is followed by a padding byte, so that what follows starts on an even
    // offset of the record (which counts its length byte, not read here).
    if (record.identifier.size() % 2 == 0 && in.Remaining() > 0)
        in.Skip(1);
    record.systemUse = in.Bytes(in.Remaining());
    return record;
}

// Rock Ridge: the entries of the system use sharing protocol in each record's tail, and in the
// continuation areas they point at.
namespace rr {

// An NM entry's first flag says that the name goes on in the next one: every piece is joined anyway.
constexpr uint8_t kNameCurrent = 0x02, kNameParent = 0x04;
constexpr uint8_t kPartContinues = 0x01, kPartCurrent = 0x02, kPartParent = 0x04, kPartRoot = 0x08;
constexpr uint8_t kTimeModify = 0x02, kTimeLongForm = 0x80;
constexpr uint8_t kSPCheck[2] = {0xBE, 0xEF};
constexpr size_t kEntryHeader = 4;
constexpr size_t kSerialOffset = 32;  // in the data of a PX entry of the later revision

struct Facts {
    bool any = false;  // a Rock Ridge entry was seen
    bool named = false;
    std::string name;  // bytes as stored
    bool link = false;
    std::string target;
    bool linkPartOpen = false;  // the last component of the target goes on in the next one
    bool hasMode = false;
    uint32_t mode = 0;
    uint32_t links = 0;
    uint64_t serial = 0;
    std::optional<int64_t> modified;
    bool relocated = false;    // RE: the folder stands in a relocation folder, listed where its CL is
    int64_t childSector = -1;  // CL: this record stands for the folder whose records start here
    bool sharing = false;      // SP, in the first record of the root
    uint8_t skip = 0;
    bool cut = false;  // a continuation area could not be read
};

uint32_t BothEndianU32(std::span<const uint8_t> data, size_t at)
{
    return data.size() >= at + 4
               ? platform::detail::LoadUnsigned<platform::ByteOrder::kLittleEndian, uint32_t>(data.data() +
                                                                                              at)
               : 0;
}

void ReadLinkParts(std::span<const uint8_t> data, Facts& facts)
{
    facts.link = true;
    LittleEndian in{data};
    while (in.Remaining() >= 2) {
        const uint8_t flags = in.U8();
        const uint8_t length = in.U8();
        if (length > in.Remaining())
            return;
        const auto content = in.Bytes(length);
        if (flags & kPartRoot) {
            facts.target = "/";
            facts.linkPartOpen = true;  // the next part follows the slash directly
            continue;
        }
        if (!facts.linkPartOpen && !facts.target.empty())
            facts.target += '/';
        if (flags & kPartCurrent)
            facts.target += '.';
        else if (flags & kPartParent)
            facts.target += "..";
        else
            facts.target.append(reinterpret_cast<const char*>(content.data()), content.size());
        facts.linkPartOpen = (flags & kPartContinues) != 0;
    }
}

void ReadTimes(std::span<const uint8_t> data, Facts& facts)
{
    if (data.empty())
        return;
    const uint8_t flags = data[0];
    if (!(flags & kTimeModify))
        return;
    const size_t size = (flags & kTimeLongForm) ? 17 : 7;
    const size_t at = 1 + ((flags & 0x01) ? size : 0);  // the creation time comes first
    if (data.size() < at + size)
        return;
    const auto stamp = data.subspan(at, size);
    facts.modified = size == 17 ? LongDate(stamp) : RecordingDate(stamp);
}

// Reads one area of entries; a CE entry adds the area it points at to `next`.
void ReadArea(std::span<const uint8_t> area, Facts& facts, std::vector<Extent>& next)
{
    LittleEndian in{area};
    while (in.Remaining() >= kEntryHeader) {
        const auto signature = in.Bytes(2);
        const uint8_t length = in.U8();
        in.Skip(1);  // version
        if (length < kEntryHeader || length - kEntryHeader > in.Remaining())
            return;
        const auto data = in.Bytes(length - kEntryHeader);
        const std::string code(reinterpret_cast<const char*>(signature.data()), 2);
        if (code == "ST") {
            return;
        } else if (code == "CE" && data.size() >= 24) {
            next.push_back({int64_t(BothEndianU32(data, 0)) * kSector + BothEndianU32(data, 8),
                            int64_t(BothEndianU32(data, 16))});
        } else if (code == "SP" && data.size() >= 3 && data[0] == kSPCheck[0] && data[1] == kSPCheck[1]) {
            facts.sharing = true;
            facts.skip = data[2];
        } else if (code == "NM" && !data.empty()) {
            facts.any = true;
            if (data[0] & (kNameCurrent | kNameParent))
                continue;
            facts.named = true;
            facts.name.append(reinterpret_cast<const char*>(data.data()) + 1, data.size() - 1);
        } else if (code == "SL" && !data.empty()) {
            facts.any = true;
            ReadLinkParts(data.subspan(1), facts);
        } else if (code == "PX" && data.size() >= 32) {
            facts.any = facts.hasMode = true;
            facts.mode = BothEndianU32(data, 0);
            facts.links = BothEndianU32(data, 8);
            if (data.size() >= kSerialOffset + 8)
                facts.serial = BothEndianU32(data, kSerialOffset);
        } else if (code == "TF") {
            facts.any = true;
            ReadTimes(data, facts);
        } else if (code == "RE") {
            facts.any = facts.relocated = true;
        } else if (code == "CL" && data.size() >= 8) {
            facts.any = true;
            facts.childSector = BothEndianU32(data, 0);
        } else if (code == "ER" || code == "RR" || code == "PN" || code == "PL") {
            facts.any = true;
        }
    }
}

// The entries of a record's system use field after the first `skip` bytes, with the continuation areas
// they chain to; each area must lie within the image, and the chain is bounded.
Facts Read(std::span<const uint8_t> systemUse, size_t skip, ByteSource& source)
{
    Facts facts;
    if (skip > systemUse.size())
        return facts;
    std::vector<Extent> next;
    ReadArea(systemUse.subspan(skip), facts, next);
    for (int followed = 0; !next.empty(); ++followed) {
        const Extent area = next.back();
        next.pop_back();
        std::vector<uint8_t> bytes;
        if (followed < kMaxContinuations && area.length > 0 && area.length <= kSector * 16 &&
            area.offset + area.length <= source.Length()) {
            bytes.resize(size_t(area.length));
            if (source.ReadAt(area.offset, bytes) != kNoErr)
                bytes.clear();
        }
        if (bytes.empty()) {
            facts.cut = true;
            continue;
        }
        ReadArea(bytes, facts, next);
    }
    return facts;
}

}  // namespace rr

std::string JolietText(std::span<const uint8_t> bytes)
{
    return platform::NameFromUTF16BE(bytes);
}

enum class Naming { kPrimary, kJoliet, kRockRidge };

// The name a record gives its item: without its version, and never a name that adds or climbs a level.
// Empty for the records of the folder itself and of its parent.
std::string ItemName(const Record& record, Naming naming, const rr::Facts& facts)
{
    if (record.identifier.size() == 1 && record.identifier[0] <= 1)
        return {};
    std::string name;
    if (naming == Naming::kRockRidge && facts.named) {
        name =
            platform::NameFromBytes({reinterpret_cast<const uint8_t*>(facts.name.data()), facts.name.size()});
    } else {
        const bool joliet = naming == Naming::kJoliet;
        name = joliet ? JolietText(record.identifier) : platform::NameFromBytes(record.identifier);
        // The version is ";" and digits at the end; a ";" elsewhere belongs to the name.
        if (const size_t version = name.rfind(';');
            version != std::string::npos &&
            name.find_first_not_of("0123456789", version + 1) == std::string::npos)
            name.resize(version);
        if (!joliet && !(record.flags & kFlagFolder) && name.ends_with('.'))
            name.pop_back();
    }
    if (name == "." || name == "..")
        name.clear();
    return name;
}

// A second item that comes out with the name of one before it is served as "name (2).ext", and so on.
std::string UniqueName(const std::string& name, const std::unordered_map<std::string, size_t>& taken)
{
    if (!taken.contains(name))
        return name;
    const size_t dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : std::string();
    for (size_t number = 2;; ++number) {
        std::string candidate = stem + " (" + std::to_string(number) + ")" + extension;
        if (!taken.contains(candidate))
            return candidate;
    }
}

std::string ChildPath(const std::string& folder, const std::string& name)
{
    return (folder == "/" ? "" : folder) + "/" + name;
}

class ISOFile : public VolumeFile {
public:
    ISOFile(ByteSource& source, std::vector<Extent> extents) : fSource(source), fExtents(std::move(extents))
    {
    }

    int32_t Read(int64_t offset, std::span<uint8_t> into, size_t& done) override
    {
        done = 0;
        int64_t base = 0;  // where the current extent begins in the file
        for (const Extent& extent : fExtents) {
            if (done == into.size())
                break;
            const int64_t at = offset + int64_t(done);
            if (at < base + extent.length) {
                const int64_t within = at - base;
                const size_t count =
                    size_t(std::min<int64_t>(extent.length - within, int64_t(into.size() - done)));
                // Data that the image does not hold (a cut image) fails as a read error would.
                if (const int32_t error = fSource.ReadAt(extent.offset + within, into.subspan(done, count)))
                    return error == kErrEndOfFile ? kErrIO : error;
                done += count;
            }
            base += extent.length;
        }
        return kNoErr;
    }

private:
    ByteSource& fSource;
    std::vector<Extent> fExtents;
};

// The records of one folder, read once.
struct Folder {
    std::vector<Entry> entries;
    std::unordered_map<std::string, size_t> byName;
};

class ISOTree : public VolumeTree {
public:
    ISOTree(ByteSource& source, std::string name, Extent root, std::optional<int64_t> rootModified,
            Naming naming, size_t skip)
        : fSource(source), fName(std::move(name)), fRoot(root), fRootModified(rootModified), fNaming(naming),
          fSkip(skip)
    {
    }

    std::string VolumeName() const override { return fName; }

    std::vector<std::string> Problems() const override
    {
        std::lock_guard hold(fLock);
        return fProblems;
    }

    bool IsDamaged(const std::string& path) override
    {
        Entry entry;
        std::vector<int64_t> ancestors;
        if (Resolve(path, entry, &ancestors) != kNoErr)
            return false;
        if (!entry.damage.empty())
            return true;
        const Folder* records = nullptr;
        return entry.item.folder && Records(entry.extents.front(), path, ancestors, records) != kNoErr;
    }

    int32_t Find(const std::string& path, VolumeItem& item) override
    {
        Entry entry;
        if (const int32_t error = Resolve(path, entry))
            return error;
        item = entry.item;
        return kNoErr;
    }

    int32_t List(const std::string& path, std::vector<VolumeItem>& items) override
    {
        items.clear();
        Entry folder;
        std::vector<int64_t> ancestors;
        if (const int32_t error = Resolve(path, folder, &ancestors))
            return error;
        if (!folder.item.folder)
            return kErrFolderNotFound;
        if (!folder.damage.empty())
            return kErrIO;
        const Folder* records = nullptr;
        if (const int32_t error = Records(folder.extents.front(), path, ancestors, records))
            return error;
        for (const Entry& entry : records->entries)
            items.push_back(entry.item);
        return kNoErr;
    }

    int32_t Open(const std::string& path, std::unique_ptr<VolumeFile>& file) override
    {
        Entry entry;
        if (const int32_t error = Resolve(path, entry))
            return error;
        if (entry.item.folder)
            return kErrNotAFile;
        if (entry.item.link)
            return kErrFileNotFound;
        file = std::make_unique<ISOFile>(fSource, entry.extents);
        return kNoErr;
    }

private:
    // Walks the path from the root. `chain` receives the folders on the way, the found one last.
    int32_t Resolve(const std::string& path, Entry& entry, std::vector<int64_t>* chain = nullptr)
    {
        if (path.empty() || path[0] != '/')
            return kErrFileNotFound;
        entry = Entry();
        entry.item.folder = true;
        entry.item.modified = fRootModified;
        entry.item.fileNumber = uint64_t(fRoot.offset / kSector) + 1;
        entry.extents = {fRoot};
        std::vector<int64_t> ancestors = {fRoot.offset};
        std::string walked = "/";
        for (size_t start = 1; start < path.size();) {
            size_t end = path.find('/', start);
            if (end == std::string::npos)
                end = path.size();
            const std::string component = path.substr(start, end - start);
            start = end + 1;
            if (component.empty())
                continue;
            if (!entry.item.folder || ancestors.size() > kMaxDepth)
                return kErrFileNotFound;
            if (!entry.damage.empty())
                return kErrIO;
            const Folder* records = nullptr;
            if (const int32_t error = Records(entry.extents.front(), walked, ancestors, records))
                return error;
            const auto found = records->byName.find(component);
            if (found == records->byName.end())
                return kErrFileNotFound;
            entry = records->entries[found->second];
            if (entry.item.folder)
                ancestors.push_back(entry.extents.front().offset);
            walked = ChildPath(walked, component);
        }
        if (chain)
            *chain = std::move(ancestors);
        return kNoErr;
    }

    int32_t Records(const Extent& extent, const std::string& path, const std::vector<int64_t>& ancestors,
                    const Folder*& folder)
    {
        std::lock_guard hold(fLock);
        auto known = fFolders.find(extent.offset);
        if (known == fFolders.end()) {
            Folder parsed;
            if (const int32_t error = ParseFolder(extent, path, ancestors, parsed))
                return error;
            known = fFolders.emplace(extent.offset, std::move(parsed)).first;
        }
        folder = &known->second;
        return kNoErr;
    }

    void NoteProblem(const std::string& path, const std::string& what)
    {
        std::string line = path + ": " + what;
        if (fNoted.insert(line).second)
            fProblems.push_back(std::move(line));
    }

    int32_t ParseFolder(const Extent& extent, const std::string& path, const std::vector<int64_t>& ancestors,
                        Folder& folder)
    {
        std::vector<uint8_t> data(size_t(extent.length));
        if (const int32_t error = fSource.ReadAt(extent.offset, data)) {
            if (error != kErrEndOfFile)
                NoteProblem(path,
                            "the folder's records cannot be read: " + platform::ReadErrorAt(extent.offset));
            return kErrIO;
        }
        bool continued = false;  // the last record was an extent of a file that goes on
        std::string lastStored;  // the name the last record stored, before it was made unique
        for (size_t sector = 0; sector < data.size(); sector += kSector) {
            const size_t size = std::min<size_t>(kSector, data.size() - sector);
            LittleEndian in{std::span<const uint8_t>(data).subspan(sector, size)};
            while (in.Remaining() > 0) {
                const size_t at = in.Position();
                const uint8_t length = in.U8();
                if (length == 0)
                    break;
                if (folder.entries.size() >= kMaxEntries) {
                    NoteProblem(path, "the folder holds more items than are read; the rest are not listed");
                    return kNoErr;
                }
                Record record;
                bool damaged = length < kMinRecord || length - 1u > in.Remaining();
                if (!damaged) {
                    try {
                        LittleEndian fields = in.Sub(length - 1u);
                        record = ReadRecord(fields);
                    } catch (const std::exception&) {
                        damaged = true;  // the identifier runs past the record
                    }
                }
                if (damaged) {
                    NoteProblem(path, "a damaged record at byte " + std::to_string(sector + at) +
                                          " of the folder; the items after it in that sector are not listed");
                    break;
                }
                const int64_t position = extent.offset + int64_t(sector + at);
                Add(record, position, continued, lastStored, path, ancestors, folder);
                continued = (record.flags & kFlagMultiExtent) && !(record.flags & kFlagFolder);
            }
        }
        return kNoErr;
    }

    rr::Facts RockRidgeOf(const Record& record)
    {
        if (fNaming != Naming::kRockRidge)
            return {};
        return rr::Read(record.systemUse, fSkip, fSource);
    }

    // The length of a relocated folder, from the record of itself that starts its data.
    bool RelocatedFolder(int64_t sector, Extent& extent)
    {
        std::array<uint8_t, kMinRecord> first{};
        if (sector <= 0 || fSource.ReadAt(sector * kSector, first) != kNoErr || first[0] < kMinRecord)
            return false;
        LittleEndian in{std::span<const uint8_t>(first).subspan(1)};
        try {
            const Record record = ReadRecord(in);
            extent = {sector * kSector, record.length};
            return (record.flags & kFlagFolder) && record.extent == uint32_t(sector);
        } catch (const std::exception&) {
            return false;
        }
    }

    // What keeps a folder whose records lie at `extent` from being read; empty when nothing does.
    std::string FolderDamage(const Extent& extent, const std::vector<int64_t>& ancestors) const
    {
        if (extent.length == 0)
            return "the folder has no records, not even of itself";
        if (extent.length > kMaxFolderBytes)
            return "the folder claims " + std::to_string(extent.length) +
                   " bytes of records, more than a folder holds";
        if (extent.offset + extent.length > fSource.Length())
            return "the folder's records lie past the end of the image";
        if (std::find(ancestors.begin(), ancestors.end(), extent.offset) != ancestors.end())
            return "the folder is one of the folders that contain it (a loop)";
        return {};
    }

    void Add(const Record& record, int64_t position, bool continued, std::string& lastStored,
             const std::string& path, const std::vector<int64_t>& ancestors, Folder& folder)
    {
        const rr::Facts facts = RockRidgeOf(record);
        const std::string stored = ItemName(record, fNaming, facts);
        if (stored.empty() || facts.relocated)
            return;
        Extent extent{int64_t(record.extent) * kSector, record.length};
        if (continued && !folder.entries.empty() && lastStored == stored &&
            !folder.entries.back().item.folder) {
            Entry& previous = folder.entries.back();
            previous.extents.push_back(extent);
            previous.item.size += extent.length;
            if (previous.damage.empty() && PastTheEnd(extent))
                Damaged(previous, path, "its data lies past the end of the image");
            return;
        }
        lastStored = stored;
        Entry entry;
        entry.item.name = UniqueName(stored, folder.byName);
        entry.item.modified = facts.modified ? facts.modified : record.modified;
        bool isFolder = (record.flags & kFlagFolder) != 0;
        if (facts.childSector >= 0) {
            isFolder = true;
            if (!RelocatedFolder(facts.childSector, extent))
                entry.damage = "the relocated folder it stands for cannot be found";
        }
        entry.item.folder = isFolder;
        entry.extents = {extent};
        if (facts.hasMode) {
            entry.item.permissions = facts.mode & 07777;
            entry.item.linkCount = facts.links;
            entry.item.link = S_ISLNK(facts.mode) && !isFolder;
        }
        if (facts.link && !isFolder)
            entry.item.link = true;
        if (entry.item.link) {
            entry.item.linkTarget = facts.target;
            entry.item.size = int64_t(facts.target.size());
        } else {
            entry.item.size = isFolder ? 0 : extent.length;
        }
        // One number for every name of a file: the one the image gives, else where its data lies (the
        // names of one file share it), else where its record lies.
        if (facts.serial)
            entry.item.fileNumber = facts.serial;
        else if (isFolder || extent.length > 0)
            entry.item.fileNumber = uint64_t(extent.offset / kSector) + 1;
        else
            entry.item.fileNumber = uint64_t(1) << 62 | uint64_t(position);
        const std::string child = ChildPath(path, entry.item.name);
        if (facts.cut)
            NoteProblem(child, "its Rock Ridge entries go on past the end of the image, so its name, link "
                               "or mode may be cut");
        if (!entry.damage.empty())
            NoteProblem(child, entry.damage);
        else if (isFolder)
            Damaged(entry, child, FolderDamage(extent, ancestors), true);
        else if (!entry.item.link && PastTheEnd(extent))
            Damaged(entry, child, "its data lies past the end of the image", true);
        folder.byName.emplace(entry.item.name, folder.entries.size());
        folder.entries.push_back(std::move(entry));
    }

    // Whether bytes of the extent lie past the image's end. An empty one holds none, wherever it says it
    // begins: makers give an empty file the next free sector, which may be the volume's end.
    bool PastTheEnd(const Extent& extent) const
    {
        return extent.length > 0 && extent.offset + extent.length > fSource.Length();
    }

    void Damaged(Entry& entry, const std::string& path, const std::string& what, bool known = false)
    {
        if (what.empty())
            return;
        entry.damage = what;
        NoteProblem(known ? path : ChildPath(path, entry.item.name), what);
    }

    ByteSource& fSource;
    std::string fName;
    Extent fRoot;
    std::optional<int64_t> fRootModified;
    Naming fNaming = Naming::kPrimary;
    size_t fSkip = 0;
    mutable std::mutex fLock;
    std::map<int64_t, Folder> fFolders;
    std::vector<std::string> fProblems;
    std::set<std::string> fNoted;
};

bool IsJolietEscape(std::span<const uint8_t> escapes)
{
    return escapes[0] == 0x25 && escapes[1] == 0x2F &&
           (escapes[2] == 0x40 || escapes[2] == 0x43 || escapes[2] == 0x45);
}

std::string TrimmedName(std::string name)
{
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0'))
        name.pop_back();
    return name;
}

struct Descriptor {
    Extent root;
    std::optional<int64_t> rootModified;
    std::string name;
    int64_t volumeBytes = 0;
};

// The root's first record, of the root itself, says whether the primary tree has Rock Ridge entries
// and how many bytes to skip at the start of every record's entries.
bool RockRidgeOfRoot(ByteSource& source, Descriptor& descriptor, size_t& skip)
{
    const Extent& root = descriptor.root;
    std::array<uint8_t, 255> first{};
    const size_t count = size_t(std::min<int64_t>(int64_t(first.size()), root.length));
    if (source.ReadAt(root.offset, std::span(first).first(count)) != kNoErr || first[0] < kMinRecord ||
        first[0] > count)
        return false;
    try {
        LittleEndian in{std::span<const uint8_t>(first).subspan(1, first[0] - 1u)};
        const Record record = ReadRecord(in);
        const rr::Facts facts = rr::Read(record.systemUse, 0, source);
        skip = facts.skip;
        if (!(facts.sharing && facts.any))
            return false;
        if (facts.modified)
            descriptor.rootModified = facts.modified;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool ReadDescriptor(std::span<const uint8_t> sector, bool joliet, ByteSource& source, Descriptor& descriptor)
{
    try {
        LittleEndian root{sector.subspan(kRootRecordOffset + 1, kFixedRecordFields)};
        const Record record = ReadRecord(root);
        descriptor.root = {int64_t(record.extent) * kSector, record.length};
        descriptor.rootModified = record.modified;
        if (!(record.flags & kFlagFolder) || descriptor.root.length == 0 ||
            descriptor.root.length > kMaxFolderBytes ||
            descriptor.root.offset + descriptor.root.length > source.Length())
            return false;
        const auto id = sector.subspan(kVolumeIDOffset, kVolumeIDSize);
        descriptor.name = TrimmedName(joliet ? JolietText(id) : platform::NameFromBytes(id));
        LittleEndian space{sector.subspan(kVolumeSpaceOffset, 4)};
        descriptor.volumeBytes = int64_t(space.U32()) * kSector;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The primary and Joliet descriptors of the set; false when it has neither.
bool ReadDescriptors(ByteSource& source, std::optional<Descriptor>& primary,
                     std::optional<Descriptor>& joliet)
{
    std::array<uint8_t, kSector> sector{};
    for (int i = 0; i < kMaxDescriptors; ++i) {
        if (source.ReadAt((kFirstDescriptor + i) * kSector, sector) != kNoErr)
            break;
        if (std::memcmp(sector.data() + 1, "CD001", 5) != 0 || sector[0] == kTerminator)
            break;
        const bool isJoliet =
            sector[0] == kSupplementary && IsJolietEscape(std::span(sector).subspan(kEscapesOffset, 3));
        if (sector[0] != kPrimary && !isJoliet)
            continue;
        std::optional<Descriptor>& slot = isJoliet ? joliet : primary;
        Descriptor descriptor;
        if (!slot && ReadDescriptor(sector, isJoliet, source, descriptor))
            slot = std::move(descriptor);
    }
    return primary || joliet;
}

}  // namespace

std::unique_ptr<VolumeTree> OpenISOVolume(ByteSource& source, int32_t& error, std::string& message)
{
    message.clear();
    // The descriptors and the root's first record are read through a watched source: a read that
    // failed among them leaves the volume unknown, not absent or without Rock Ridge.
    platform::WatchedSource watched(source);
    std::optional<Descriptor> primary, joliet;
    const bool found = ReadDescriptors(watched, primary, joliet);
    size_t skip = 0;
    const bool rockRidge = primary && RockRidgeOfRoot(watched, *primary, skip);
    if (const std::optional<int64_t> failed = watched.FailedAt()) {
        error = kErrIO;
        message = "the image's ISO 9660 volume cannot be read: " + platform::ReadErrorAt(*failed);
        return nullptr;
    }
    error = kNoErr;
    if (!found) {
        error = kErrNotADiscImage;
        return nullptr;
    }
    // Rock Ridge names hold the most (case, length, any character but '/'), then Joliet's.
    const auto tree = [&](const Descriptor& descriptor, Naming naming, size_t recordSkip) {
        return std::make_unique<ISOTree>(source, descriptor.name, descriptor.root, descriptor.rootModified,
                                         naming, recordSkip);
    };
    if (rockRidge)
        return tree(*primary, Naming::kRockRidge, skip);
    if (joliet)
        return tree(*joliet, Naming::kJoliet, 0);
    return tree(*primary, Naming::kPrimary, 0);
}

std::unique_ptr<VolumeTree> OpenISOVolume(ByteSource& source, int32_t& error)
{
    std::string message;
    return OpenISOVolume(source, error, message);
}

int64_t ISOVolumeBytes(ByteSource& source)
{
    std::optional<Descriptor> primary, joliet;
    if (!ReadDescriptors(source, primary, joliet))
        return 0;
    return primary ? primary->volumeBytes : joliet->volumeBytes;
}

std::unique_ptr<VolumeTree> OpenImageVolume(ByteSource& source, int32_t& error)
{
    std::unique_ptr<VolumeTree> udf = platform::OpenUdfVolume(source, error);
    if (!udf && error == kErrIO)
        return udf;
    int32_t isoError = kNoErr;
    std::unique_ptr<VolumeTree> iso = OpenISOVolume(source, isoError);
    if (!udf)
        error = isoError;
    return MakeBridgedTree(std::move(udf), std::move(iso));
}
