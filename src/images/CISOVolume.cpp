#include "images/CISOVolume.h"

#include "platform/ByteStream.h"
#include "platform/CivilDays.h"
#include "platform/Errors.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>

namespace {

using platform::ByteSource;
using platform::VolumeFile;
using platform::VolumeItem;
using platform::VolumeTree;
using LittleEndian = platform::Reader<platform::ByteOrder::kLittleEndian>;

constexpr int64_t kSector = 2048;
constexpr int64_t kFirstDescriptor = 16;
constexpr int kMaxDescriptors = 64;  // a set longer than this is damaged
constexpr int kMaxDepth = 64;
constexpr size_t kMaxEntries = 1 << 20;        // per folder
constexpr int64_t kMaxFolderBytes = 64 << 20;  // a folder's records, read whole
constexpr uint8_t kPrimary = 1, kSupplementary = 2, kTerminator = 255;
constexpr uint8_t kFlagFolder = 0x02, kFlagMultiExtent = 0x80;
constexpr size_t kRootRecordOffset = 156;
constexpr size_t kEscapesOffset = 88;
constexpr size_t kVolumeIDOffset = 40, kVolumeIDSize = 32;

struct Extent {
    int64_t offset = 0;  // in bytes
    int64_t length = 0;
};

struct Entry {
    VolumeItem item;
    std::vector<Extent> extents;  // a file larger than 4 GB has several
};

// A folder's data holds directory records; none crosses a sector boundary, and a zero length pads the
// rest of a sector.
struct Record {
    uint32_t extent = 0;
    uint32_t length = 0;
    int64_t modified = 0;
    uint8_t flags = 0;
    std::span<const uint8_t> identifier;
};

// The seven-byte recording date: years since 1900, month, day, hour, minute, second, and the offset
// from UTC in quarter hours.
int64_t RecordingDate(std::span<const uint8_t> date)
{
    if (date[1] < 1 || date[1] > 12 || date[2] < 1 || date[2] > 31 || date[3] > 23 || date[4] > 59 ||
        date[5] > 60)
        return 0;
    const int64_t days = platform::DaysFromCivil(1900 + date[0], date[1], date[2]);
    const int64_t local = days * 86400 + date[3] * 3600 + date[4] * 60 + date[5];
    return local - int64_t(int8_t(date[6])) * 15 * 60;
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
    return record;
}

void AppendUTF8(std::string& text, uint32_t code)
{
    if (code < 0x80) {
        text += char(code);
    } else if (code < 0x800) {
        text += char(0xC0 | (code >> 6));
        text += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += char(0xE0 | (code >> 12));
        text += char(0x80 | ((code >> 6) & 0x3F));
        text += char(0x80 | (code & 0x3F));
    } else {
        text += char(0xF0 | (code >> 18));
        text += char(0x80 | ((code >> 12) & 0x3F));
        text += char(0x80 | ((code >> 6) & 0x3F));
        text += char(0x80 | (code & 0x3F));
    }
}

// UCS-2 (and UTF-16) big-endian as Joliet stores it; an unpaired surrogate becomes U+FFFD.
std::string JolietText(std::span<const uint8_t> bytes)
{
    std::string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        uint32_t code = uint32_t(bytes[i]) << 8 | bytes[i + 1];
        if (code >= 0xD800 && code < 0xDC00 && i + 3 < bytes.size()) {
            const uint32_t low = uint32_t(bytes[i + 2]) << 8 | bytes[i + 3];
            if (low >= 0xDC00 && low < 0xE000) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            } else {
                code = 0xFFFD;
            }
        } else if (code >= 0xD800 && code < 0xE000) {
            code = 0xFFFD;
        }
        AppendUTF8(text, code);
    }
    return text;
}

bool IsUTF8(std::span<const uint8_t> bytes)
{
    for (size_t i = 0; i < bytes.size();) {
        const uint8_t lead = bytes[i];
        const size_t length = lead < 0x80           ? 1
                              : (lead >> 5) == 0x6  ? 2
                              : (lead >> 4) == 0xE  ? 3
                              : (lead >> 3) == 0x1E ? 4
                                                    : 0;
        if (length == 0 || i + length > bytes.size())
            return false;
        for (size_t k = 1; k < length; ++k)
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

// The d-characters of the primary descriptor are ASCII; the makers of relaxed images store names in
// UTF-8, and other bytes are taken as Latin 1.
std::string PrimaryText(std::span<const uint8_t> bytes)
{
    if (IsUTF8(bytes))
        return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::string text;
    for (uint8_t byte : bytes)
        AppendUTF8(text, byte);
    return text;
}

// The name a record gives its item: without its version, and never a name that adds or climbs a level.
std::string ItemName(const Record& record, bool joliet)
{
    // The records of the folder itself and of its parent.
    if (record.identifier.size() == 1 && record.identifier[0] <= 1)
        return {};
    std::string name = joliet ? JolietText(record.identifier) : PrimaryText(record.identifier);
    // The version is ";" and digits at the end; a ";" elsewhere belongs to the name.
    if (const size_t version = name.rfind(';');
        version != std::string::npos &&
        name.find_first_not_of("0123456789", version + 1) == std::string::npos)
        name.resize(version);
    if (!joliet && !(record.flags & kFlagFolder) && name.ends_with('.'))
        name.pop_back();
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return {};
    return name;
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
                if (const int32_t error = fSource.ReadAt(extent.offset + within, into.subspan(done, count)))
                    return error;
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

class ISOTree : public VolumeTree {
public:
    ISOTree(ByteSource& source, std::string name, Extent root, bool joliet)
        : fSource(source), fName(std::move(name)), fRoot(root), fJoliet(joliet)
    {
    }

    std::string VolumeName() const override { return fName; }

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
        const std::vector<Entry>* entries = nullptr;
        if (const int32_t error = Folder(folder.extents.front(), entries))
            return error;
        // A folder that is one of its own ancestors cannot be opened, so it is not listed either.
        for (const Entry& entry : *entries)
            if (!entry.item.folder || !IsAncestor(ancestors, entry))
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
        file = std::make_unique<ISOFile>(fSource, entry.extents);
        return kNoErr;
    }

private:
    static bool IsAncestor(const std::vector<int64_t>& ancestors, const Entry& folder)
    {
        return std::find(ancestors.begin(), ancestors.end(), folder.extents.front().offset) !=
               ancestors.end();
    }

    // Walks the path from the root. A folder that is one of its own ancestors is not followed, so a
    // damaged image cannot make the tree endless. `chain` receives the folders on the way, the found
    // one last.
    int32_t Resolve(const std::string& path, Entry& entry, std::vector<int64_t>* chain = nullptr)
    {
        if (path.empty() || path[0] != '/')
            return kErrFileNotFound;
        entry = Entry();
        entry.item.folder = true;
        entry.extents = {fRoot};
        std::vector<int64_t> ancestors = {fRoot.offset};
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
            const std::vector<Entry>* entries = nullptr;
            if (const int32_t error = Folder(entry.extents.front(), entries))
                return error;
            const Entry* found = nullptr;
            for (const Entry& child : *entries)
                if (child.item.name == component)
                    found = &child;
            if (!found)
                return kErrFileNotFound;
            if (found->item.folder) {
                if (IsAncestor(ancestors, *found))
                    return kErrFileNotFound;
                ancestors.push_back(found->extents.front().offset);
            }
            entry = *found;
        }
        if (chain)
            *chain = std::move(ancestors);
        return kNoErr;
    }

    int32_t Folder(const Extent& extent, const std::vector<Entry>*& entries)
    {
        std::lock_guard hold(fLock);
        auto known = fFolders.find(extent.offset);
        if (known == fFolders.end()) {
            std::vector<Entry> parsed;
            int32_t error = kNoErr;
            try {
                error = ParseFolder(extent, parsed);
            } catch (const std::exception&) {
                error = kErrNotADiscImage;  // a record that runs past its sector
            }
            if (error)
                return error;
            known = fFolders.emplace(extent.offset, std::move(parsed)).first;
        }
        entries = &known->second;
        return kNoErr;
    }

    int32_t ParseFolder(const Extent& extent, std::vector<Entry>& entries)
    {
        if (extent.length > kMaxFolderBytes)
            return kErrNotADiscImage;
        std::vector<uint8_t> data(size_t(extent.length));
        if (const int32_t error = fSource.ReadAt(extent.offset, data))
            return error;
        bool continued = false;  // the last record was an extent of a file that goes on
        for (size_t sector = 0; sector < data.size(); sector += kSector) {
            const size_t size = std::min<size_t>(kSector, data.size() - sector);
            LittleEndian in{std::span<const uint8_t>(data).subspan(sector, size)};
            while (in.Remaining() > 0) {
                const uint8_t length = in.U8();
                if (length == 0)
                    break;
                if (length < 34 || length - 1u > in.Remaining())
                    return kErrNotADiscImage;
                LittleEndian fields = in.Sub(length - 1u);
                const Record record = ReadRecord(fields);
                if (entries.size() >= kMaxEntries)
                    return kErrNotADiscImage;
                Add(record, continued, entries);
                continued = (record.flags & kFlagMultiExtent) && !(record.flags & kFlagFolder);
            }
        }
        return kNoErr;
    }

    void Add(const Record& record, bool continued, std::vector<Entry>& entries)
    {
        const std::string name = ItemName(record, fJoliet);
        if (name.empty())
            return;
        const Extent extent{int64_t(record.extent) * kSector, record.length};
        // An extent outside the image is dropped with its item, as is a folder without even the records
        // of itself and its parent; the rest of the folder stays readable.
        if (extent.offset + extent.length > fSource.Length() ||
            ((record.flags & kFlagFolder) && extent.length == 0))
            return;
        if (continued && !entries.empty() && entries.back().item.name == name &&
            !entries.back().item.folder) {
            entries.back().extents.push_back(extent);
            entries.back().item.size += extent.length;
            return;
        }
        for (const Entry& entry : entries)
            if (entry.item.name == name)
                return;  // the first of two items of one name is served
        Entry entry;
        entry.item.name = name;
        entry.item.folder = (record.flags & kFlagFolder) != 0;
        entry.item.size = entry.item.folder ? 0 : extent.length;
        entry.item.modified = record.modified;
        entry.extents = {extent};
        entries.push_back(std::move(entry));
    }

    ByteSource& fSource;
    std::string fName;
    Extent fRoot;
    bool fJoliet = false;
    std::mutex fLock;
    std::map<int64_t, std::vector<Entry>> fFolders;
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

}  // namespace

std::unique_ptr<VolumeTree> OpenISOVolume(ByteSource& source, int32_t& error)
{
    error = kErrNotADiscImage;
    std::array<uint8_t, kSector> sector{};
    std::unique_ptr<VolumeTree> primary;
    for (int i = 0; i < kMaxDescriptors; ++i) {
        if (source.ReadAt((kFirstDescriptor + i) * kSector, sector) != kNoErr)
            break;
        if (std::memcmp(sector.data() + 1, "CD001", 5) != 0 || sector[0] == kTerminator)
            break;
        if (sector[0] != kPrimary && sector[0] != kSupplementary)
            continue;
        const bool joliet =
            sector[0] == kSupplementary && IsJolietEscape(std::span(sector).subspan(kEscapesOffset, 3));
        if (sector[0] == kSupplementary && !joliet)
            continue;
        try {
            LittleEndian root{std::span<const uint8_t>(sector).subspan(kRootRecordOffset + 1, 33)};
            const Record record = ReadRecord(root);
            const Extent extent{int64_t(record.extent) * kSector, record.length};
            if (!(record.flags & kFlagFolder) || extent.length == 0 ||
                extent.offset + extent.length > source.Length())
                continue;
            const auto id = std::span(sector).subspan(kVolumeIDOffset, kVolumeIDSize);
            std::string name = TrimmedName(joliet ? JolietText(id) : PrimaryText(id));
            auto tree = std::make_unique<ISOTree>(source, std::move(name), extent, joliet);
            if (joliet) {
                error = kNoErr;
                return tree;
            }
            if (!primary)
                primary = std::move(tree);
        } catch (const std::exception&) {
            continue;
        }
    }
    if (primary)
        error = kNoErr;
    return primary;
}

std::unique_ptr<VolumeTree> OpenImageVolume(ByteSource& source, int32_t& error)
{
    if (auto udf = platform::OpenUdfVolume(source, error))
        return udf;
    return OpenISOVolume(source, error);
}
