// Reads the directory tree of an earlier session so that a new session can refer to its files.

#include "builders/CISOBuilder.h"

#include "core/LException.h"
#include "platform/ByteStream.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <set>

namespace {

constexpr int64_t kDescriptorStart = 16;
constexpr int32_t kMaxDescriptors = 64;
constexpr uint8_t kDescriptorPrimary = 1;
constexpr uint8_t kDescriptorSupplementary = 2;
constexpr uint8_t kDescriptorTerminator = 255;
constexpr size_t kVolumeIDOffset = 40;
constexpr size_t kVolumeIDLength = 32;
constexpr size_t kVolumeSpaceOffset = 80;
constexpr size_t kEscapeOffset = 88;
constexpr size_t kBlockSizeOffset = 128;
constexpr size_t kRootRecordOffset = 156;
constexpr size_t kMinRecordLength = 34;  // 33 fixed bytes and an identifier of one
constexpr uint8_t kRecordHidden = 0x01;
constexpr uint8_t kRecordDirectory = 0x02;
constexpr uint8_t kRecordAssociated = 0x04;
constexpr uint8_t kRecordMultiExtent = 0x80;
// Deeper than any writer goes, and a bound on a directory that loops back on itself.
constexpr int kMaxDepth = 128;
constexpr int64_t kMaxDirectoryBytes = 64 * 1024 * 1024;
constexpr int64_t kSessionAlignment = 16;
constexpr int64_t kSectorSize = CBuilder::kSectorSize;

[[noreturn]] void Damaged(const char* what)
{
    LException::Throw(
        kErrParam, TCFString("The earlier session of the disc is damaged: ^0.").PlugParams(TCFString(what)));
}

// How the names of a tree are stored.
enum class tNames { kISO, kJoliet, kRockRidge };

struct tVolume {
    std::vector<uint8_t> descriptor;  // the one whose tree is read
    tNames names = tNames::kISO;
    size_t suspSkip = 0;  // bytes before the Rock Ridge entries of each record
    int64_t spaceSize = 0;
    TCFString name;
};

// One directory record, its fields in disc order.
struct tRecord {
    int64_t extent = 0;
    int64_t length = 0;
    uint8_t flags = 0;
    int64_t date = 0;
    std::span<const uint8_t> identifier;
    std::span<const uint8_t> systemUse;
};

int64_t RecordDate(std::span<const uint8_t> date)
{
    std::tm t{};
    t.tm_year = date[0];
    t.tm_mon = std::clamp<int>(date[1], 1, 12) - 1;
    t.tm_mday = std::clamp<int>(date[2], 1, 31);
    t.tm_hour = std::min<int>(date[3], 23);
    t.tm_min = std::min<int>(date[4], 59);
    t.tm_sec = std::min<int>(date[5], 59);
    // The offset from GMT in quarters of an hour.
    const int64_t offset = int64_t(static_cast<int8_t>(date[6])) * 15 * 60;
    return int64_t(timegm(&t)) - offset;
}

// The record at `at`, which the caller found to start there with a length that fits.
tRecord ParseRecord(std::span<const uint8_t> bytes)
{
    platform::LittleEndianReader in(bytes);
    tRecord record;
    const uint8_t length = in.U8();
    in.Skip(1);  // extended attribute record length
    record.extent = in.U32();
    in.Skip(4);
    record.length = in.U32();
    in.Skip(4);
    record.date = RecordDate(in.Bytes(7));
    record.flags = in.U8();
    in.Skip(6);  // unit size, gap size, volume sequence number
    const uint8_t idLength = in.U8();
    if (33u + idLength > length)
        Damaged("a directory record is shorter than its name");
    record.identifier = in.Bytes(idLength);
    const size_t used = 33u + idLength + (idLength % 2 == 0 ? 1u : 0u);
    record.systemUse = used < length ? bytes.subspan(used, length - used) : std::span<const uint8_t>();
    return record;
}

// The Rock Ridge name of a record, empty without one. Continuation areas are not followed: names that
// need them are longer than any writer puts in a record.
// Where a record's System Use entries go on: a CE entry's block, offset and length.
struct tContinuation {
    uint32_t block = 0;
    uint32_t offset = 0;
    uint32_t length = 0;
};

// A writer keeps a long name partly in continuation areas; a damaged chain of them is cut short.
constexpr int kMostContinuationAreas = 16;

// The Rock Ridge name of a record: its NM entries joined, from the record and the continuation areas its
// CE entries lead to, which `readArea` reads.
std::string RockRidgeName(std::span<const uint8_t> systemUse,
                          const std::function<std::vector<uint8_t>(const tContinuation&)>& readArea)
{
    std::string name;
    std::vector<uint8_t> area;
    std::span<const uint8_t> entries = systemUse;
    for (int areas = 0; areas <= kMostContinuationAreas; ++areas) {
        std::optional<tContinuation> next;
        size_t at = 0;
        while (at + 4 <= entries.size()) {
            const uint8_t length = entries[at + 2];
            if (length < 4 || at + length > entries.size())
                break;
            if (entries[at] == 'N' && entries[at + 1] == 'M' && length >= 5) {
                const uint8_t flags = entries[at + 4];
                if ((flags & 0x06) == 0)  // not "." or ".."
                    name.append(reinterpret_cast<const char*>(entries.data() + at + 5), length - 5u);
            } else if (entries[at] == 'C' && entries[at + 1] == 'E' && length >= 28) {
                // Each field is both-endian: its little-endian half comes first.
                platform::Reader<platform::ByteOrder::kLittleEndian> fields(entries.subspan(at + 4, 24));
                tContinuation found;
                found.block = fields.U32();
                fields.Skip(4);
                found.offset = fields.U32();
                fields.Skip(4);
                found.length = fields.U32();
                next = found;
            } else if (entries[at] == 'S' && entries[at + 1] == 'T') {
                break;
            }
            at += length;
        }
        if (!next)
            break;
        area = readArea(*next);
        entries = area;
    }
    return name;
}

bool HasSharingProtocol(std::span<const uint8_t> systemUse, size_t& skip)
{
    if (systemUse.size() >= 7 && systemUse[0] == 'S' && systemUse[1] == 'P' && systemUse[4] == 0xBE &&
        systemUse[5] == 0xEF) {
        skip = systemUse[6];
        return true;
    }
    return false;
}

TCFString UTF16BEText(std::span<const uint8_t> bytes)
{
    QString text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.append(QChar(char16_t((bytes[i] << 8) | bytes[i + 1])));
    return TCFString(text);
}

// An ISO 9660 or Joliet identifier without its version, and a file's without an empty extension.
TCFString PlainName(const TCFString& identifier, bool folder)
{
    QString text = identifier.Ref();
    if (!folder) {
        if (const qsizetype semicolon = text.lastIndexOf(';'); semicolon >= 0)
            text.truncate(semicolon);
        if (text.endsWith('.'))
            text.chop(1);
    }
    return TCFString(text);
}

TCFString DescriptorText(std::span<const uint8_t> field, bool joliet)
{
    TCFString text = joliet ? UTF16BEText(field)
                            : TCFString(QString::fromLatin1(reinterpret_cast<const char*>(field.data()),
                                                            qsizetype(field.size())));
    return TCFString(text.Ref().trimmed());
}

bool IsJolietEscape(std::span<const uint8_t> descriptor)
{
    const uint8_t* escape = descriptor.data() + kEscapeOffset;
    return escape[0] == '%' && escape[1] == '/' && (escape[2] == '@' || escape[2] == 'C' || escape[2] == 'E');
}

class SessionReader {
public:
    SessionReader(CSessionSource& source, int64_t sessionStart) : fSource(source), fStart(sessionStart) {}

    tVolume ReadVolume()
    {
        std::vector<uint8_t> primary, joliet;
        for (int32_t i = 0; i < kMaxDescriptors; ++i) {
            std::vector<uint8_t> sector = Read(fStart + kDescriptorStart + i, 1);
            if (std::memcmp(sector.data() + 1, "CD001", 5) != 0) {
                if (i == 0)
                    LException::Throw(kErrNotISOImage,
                                      TCFString("No ISO 9660 volume begins at the session's start."));
                break;
            }
            if (sector[0] == kDescriptorTerminator)
                break;
            if (sector[0] == kDescriptorPrimary && primary.empty())
                primary = std::move(sector);
            else if (sector[0] == kDescriptorSupplementary && joliet.empty() && IsJolietEscape(sector))
                joliet = std::move(sector);
        }
        if (primary.empty())
            LException::Throw(kErrNotISOImage, TCFString("The session has no primary volume descriptor."));
        if (platform::LittleEndianReader(std::span(primary).subspan(kBlockSizeOffset, 2)).U16() !=
            kSectorSize)
            Damaged("its blocks are not of 2,048 bytes");

        tVolume volume;
        volume.spaceSize =
            platform::LittleEndianReader(std::span(primary).subspan(kVolumeSpaceOffset, 4)).U32();
        // The size counts from the disc's start, as the addresses do; a writer that counted from the
        // session's start left one smaller than that start.
        if (volume.spaceSize < fStart)
            volume.spaceSize += fStart;
        fSpaceSize = volume.spaceSize;
        // Rock Ridge names are the fullest, so its tree is read when the primary one carries them.
        const tRecord root = RootRecord(primary);
        const std::vector<uint8_t> rootData = ReadExtent(root);
        const tRecord dot = ParseRecord(RecordAt(rootData, 0));
        const bool rockRidge = HasSharingProtocol(dot.systemUse, volume.suspSkip);
        volume.names = rockRidge ? tNames::kRockRidge : joliet.empty() ? tNames::kISO : tNames::kJoliet;
        const bool useJoliet = volume.names == tNames::kJoliet;
        volume.descriptor = useJoliet ? joliet : primary;
        volume.name = DescriptorText(
            std::span(joliet.empty() ? primary : joliet).subspan(kVolumeIDOffset, kVolumeIDLength),
            !joliet.empty());
        if (volume.name.IsEmpty())
            volume.name = TCFString("CDROM");
        return volume;
    }

    tRecord RootRecord(std::span<const uint8_t> descriptor)
    {
        const std::span<const uint8_t> bytes = descriptor.subspan(kRootRecordOffset, kMinRecordLength);
        if (bytes[0] != kMinRecordLength)
            Damaged("the root directory record has the wrong length");
        tRecord root = ParseRecord(bytes);
        if (!(root.flags & kRecordDirectory))
            Damaged("the root is not a directory");
        return root;
    }

    // The data of a directory, checked to lie inside the volume.
    std::vector<uint8_t> ReadExtent(const tRecord& record)
    {
        if (record.length <= 0 || record.length > kMaxDirectoryBytes)
            Damaged("a directory has an impossible length");
        const int64_t sectors = (record.length + kSectorSize - 1) / kSectorSize;
        CheckExtent(record.extent, sectors);
        return Read(record.extent, sectors);
    }

    // A continuation area of System Use entries, checked to lie inside the volume.
    std::vector<uint8_t> ReadArea(const tContinuation& area)
    {
        const int64_t end = int64_t(area.offset) + area.length;
        if (area.length == 0 || end > kSectorSize)
            Damaged("a continuation area of Rock Ridge entries has an impossible length");
        CheckExtent(area.block, 1);
        std::vector<uint8_t> sector = Read(area.block, 1);
        return std::vector<uint8_t>(sector.begin() + area.offset, sector.begin() + end);
    }

    void CheckExtent(int64_t extent, int64_t sectors)
    {
        if (extent < 0 || extent + sectors > fSpaceSize)
            Damaged("an extent lies outside the volume");
    }

    // The bytes of the record at `at` of a directory's data.
    static std::span<const uint8_t> RecordAt(std::span<const uint8_t> data, size_t at)
    {
        const size_t length = data[at];
        const size_t sectorEnd = (at / kSectorSize + 1) * kSectorSize;
        if (length < kMinRecordLength || at + length > std::min(sectorEnd, data.size()))
            Damaged("a directory record crosses its sector");
        return data.subspan(at, length);
    }

private:
    std::vector<uint8_t> Read(int64_t first, int64_t count)
    {
        std::vector<uint8_t> bytes(size_t(count * kSectorSize));
        fSource.ReadBlocks(first, count, bytes);
        return bytes;
    }

    CSessionSource& fSource;
    int64_t fStart = 0;
    int64_t fSpaceSize = 0;
};

}  // namespace

bool CISOBuilder::ReferencesExistingSession() const
{
    bool found = false;
    if (fRoot) {
        fRoot->dir->ForEachNode([&](CISONode& node) {
            if (node.info.sessionState == 1 && !node.IsFolder())
                found = true;
        });
    }
    return found;
}

void CISOBuilder::SetSessionStart(int64_t sector)
{
    if (sector < 0)
        LException::Throw(kErrParam);
    fSessionStart = sector;
    MarkChanged();
}

std::unique_ptr<CISONode> CISOBuilder::ReadSessionTree(CSessionSource& source, tISOScannerInfo& info,
                                                       int64_t& nextSession)
{
    if (info.sessionStart < 0)
        LException::Throw(kErrParam);
    SessionReader reader(source, info.sessionStart);
    const tVolume volume = reader.ReadVolume();
    std::unique_ptr<CISONode> top = NewNode(volume.name, true);
    top->info.sessionState = 1;
    std::set<int64_t> visited;

    std::function<void(CISODir&, const tRecord&, int)> readDirectory = [&](CISODir& into, const tRecord& self,
                                                                           int depth) {
        if (depth > kMaxDepth || !visited.insert(self.extent).second)
            Damaged("its directories loop back on themselves");
        const std::vector<uint8_t> data = reader.ReadExtent(self);
        const size_t end = size_t(self.length);
        CISONode* pending = nullptr;  // a file whose next part is the next record
        size_t at = 0;
        while (at < end) {
            if (data[at] == 0) {
                at = (at / kSectorSize + 1) * kSectorSize;
                continue;
            }
            const std::span<const uint8_t> bytes = SessionReader::RecordAt(data, at);
            at += bytes.size();
            const tRecord record = ParseRecord(bytes);
            if (record.identifier.size() == 1 && record.identifier[0] <= 1)
                continue;  // "." and ".."
            if (record.flags & kRecordAssociated)
                continue;
            const bool folder = (record.flags & kRecordDirectory) != 0;
            const int64_t sectors = (record.length + kSectorSize - 1) / kSectorSize;
            if (pending) {
                // The next part of a file of several extents continues its data.
                const int64_t expected = pending->info.startSector + pending->info.dataLength / kSectorSize;
                if (folder || pending->info.dataLength % kSectorSize != 0 || record.extent != expected)
                    Damaged("the parts of a large file do not follow each other");
                reader.CheckExtent(record.extent, sectors);
                pending->info.dataLength += record.length;
                if (!(record.flags & kRecordMultiExtent))
                    pending = nullptr;
                continue;
            }
            TCFString name;
            switch (volume.names) {
            case tNames::kRockRidge: {
                const std::span<const uint8_t> entries = volume.suspSkip < record.systemUse.size()
                                                             ? record.systemUse.subspan(volume.suspSkip)
                                                             : std::span<const uint8_t>();
                const std::string rockRidge =
                    RockRidgeName(entries, [&](const tContinuation& area) { return reader.ReadArea(area); });
                name = !rockRidge.empty()
                           ? TCFString(QString::fromUtf8(rockRidge.data(), qsizetype(rockRidge.size())))
                           : PlainName(TCFString(QString::fromLatin1(
                                           reinterpret_cast<const char*>(record.identifier.data()),
                                           qsizetype(record.identifier.size()))),
                                       folder);
                break;
            }
            case tNames::kJoliet: name = PlainName(UTF16BEText(record.identifier), folder); break;
            case tNames::kISO:
                name = PlainName(
                    TCFString(QString::fromLatin1(reinterpret_cast<const char*>(record.identifier.data()),
                                                  qsizetype(record.identifier.size()))),
                    folder);
                break;
            }
            // A name read from a disc never adds a path component.
            if (name.IsEmpty() || name.Ref() == "." || name.Ref() == ".." || name.Ref().contains('/') ||
                name.Ref().contains(QChar(0)))
                Damaged("an item has a name that cannot be used");
            if (into.FindMacName(name) != 0)
                continue;  // a second record of a name that another writer repeated
            std::unique_ptr<CISONode> node = NewNode(name, folder);
            node->info.sessionState = 1;
            node->info.creationDate = node->info.modificationDate = record.date;
            if (record.flags & kRecordHidden)
                node->info.flags |= kISONodeInvisible;
            CISONode* made = node.get();
            into.Append(std::move(node));
            if (folder) {
                readDirectory(*made->dir, record, depth + 1);
                continue;
            }
            reader.CheckExtent(record.extent, sectors);
            made->info.contents = tISOContents::kTrackReference;
            made->info.startSector = record.extent;
            made->info.dataLength = record.length;
            if (record.flags & kRecordMultiExtent)
                pending = made;
        }
        if (pending)
            Damaged("a large file ends in the middle of its parts");
    };
    const tRecord root = reader.RootRecord(volume.descriptor);
    top->info.creationDate = top->info.modificationDate = root.date;
    readDirectory(*top->dir, root, 1);

    info.sessionName = volume.name;
    nextSession = (volume.spaceSize + kSessionAlignment - 1) / kSessionAlignment * kSessionAlignment;
    return top;
}

void CISOBuilder::MergeInto(CISODir* dir, CISODir& from)
{
    while (from.GetNumItems() > 0) {
        std::unique_ptr<CISONode> node = from.Detach(1);
        const int32_t existing = dir->FindMacName(node->info.name);
        if (existing == 0) {
            dir->Append(std::move(node));
            continue;
        }
        CISONode* there = dir->NodeAt(existing);
        if (there->IsFolder() && node->IsFolder())
            MergeInto(there->dir.get(), *node->dir);
    }
}

void CISOBuilder::Import(CSessionSource& source, tISOScannerInfo& info)
{
    if (fRoot) {
        AppendTo(source, info, nullptr, false);
        return;
    }
    int64_t next = 0;
    std::unique_ptr<CISONode> tree = ReadSessionTree(source, info, next);
    fRoot = std::move(tree);
    fSessionName = info.sessionName;
    fSessionStart = next;
    CreateISONames(nullptr, true);
    MarkChanged();
}

void CISOBuilder::AppendTo(CSessionSource& source, tISOScannerInfo& info, CISODir* dir, bool asFolder)
{
    CISODir* into = Dir(dir);
    if (into == nullptr) {
        if (dir != nullptr || asFolder)
            LException::Throw(kErrFolderNotFound);
        Import(source, info);
        return;
    }
    int64_t next = 0;
    std::unique_ptr<CISONode> tree = ReadSessionTree(source, info, next);
    MergeInto(into, *tree->dir);
    fSessionName = info.sessionName;
    fSessionStart = std::max(fSessionStart, next);
    CreateISONames(into, true);
    MarkChanged();
}

void CISOBuilder::RemoveOldSession()
{
    std::function<void(CISODir&)> prune = [&](CISODir& dir) {
        for (int32_t k = dir.GetNumItems(); k >= 1; --k) {
            CISONode* node = dir.NodeAt(k);
            if (node->IsFolder())
                prune(*node->dir);
            const bool emptySessionFolder =
                node->IsFolder() && node->info.sessionState == 1 && node->dir->GetNumItems() == 0;
            if ((!node->IsFolder() && node->info.sessionState == 1) || emptySessionFolder) {
                std::unique_ptr<CISONode> gone = dir.Detach(k);
                ForgetNode(gone.get());
            }
        }
    };
    if (fRoot)
        prune(*fRoot->dir);
    fSessionName = TCFString();
    fSessionStart = 0;
    MarkChanged();
}
