// Lays out and streams the ISO 9660 volume: system area, descriptors, path tables, directories, files.

#include "builders/CISOBuilder.h"
#include "core/Log.h"

#include "builders/RockRidge.h"
#include "core/Failure.h"
#include "core/LException.h"
#include "core/types/CBigFile.h"
#include "core/types/CFile.h"
#include "platform/ByteStream.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

// The device and inode of a file, which all its names share.
using FileIdentity = std::pair<uint64_t, uint64_t>;

// Compares an open source file's length with the one its directory records carry. ReadFileData
// calls this on opening the file and again after its last byte is read. A mismatch ends the build,
// because by then the recorded length and the sectors reserved for the file are fixed.
void CheckSourceLength(const CISONode& node, CBigFile& file, int64_t laidOut)
{
    const int64_t now = CISOBuilder::NamingSource(node, [&] { return file.GetLength(); });
    if (now != laidOut)
        LException::Throw(kErrEndOfFile,
                          TCFString("The file “^0” changed while the volume was being written: it holds ^1 "
                                    "bytes, not the ^2 it held when the volume was laid out.")
                              .PlugParams(node.info.spec.GetFullPath(), TCFString(std::to_string(now)),
                                          TCFString(std::to_string(laidOut))));
}

constexpr int64_t kSystemAreaSectors = 16;
// The largest extent of one directory record that is a whole number of sectors.
constexpr int64_t kMaxExtentBytes = 0xFFFFF800LL;
// The number of sectors handed to the sink in one call: at 2,048 bytes each the buffer is 512 KiB.
// Cancellation is checked once per batch, so a larger value also makes cancelling respond later.
constexpr int64_t kStreamSectors = 256;
// These bits share one flags byte and are combined with OR, so a hidden folder is written as 0x03.
constexpr uint8_t kRecordHidden = 0x01;
constexpr uint8_t kRecordDirectory = 0x02;
constexpr uint8_t kRecordMultiExtent = 0x80;
// A directory record's fixed fields before its identifier, and the most its length byte can say.
constexpr size_t kRecordFixedLength = 33;
constexpr size_t kMaxRecordLength = 255;
// The modes of items that the builder made, not found on disk.
constexpr uint32_t kMadeFolderMode = S_IFDIR | 0755;
constexpr uint32_t kMadeFileMode = S_IFREG | 0644;
constexpr uint32_t kMadeProgramMode = S_IFREG | 0755;

// A record's length with that identifier, before its system use.
size_t RecordBaseLength(size_t idLength)
{
    // The fixed part is odd, so an identifier of even length needs a pad byte to bring the record
    // to an even length. The one-byte identifier of "." gives 34, and the eight bytes of
    // "README;1" give 33 + 8 + 1 = 42. DirectoryRecord writes the same pad byte, so the two must
    // change together.
    return kRecordFixedLength + idLength + (idLength % 2 == 0 ? 1 : 0);
}

// An item's mode and owner as it is on disk, or as `made` for one the builder made.
rockridge::Attributes DiskAttributes(const CISONode& node, uint32_t made)
{
    rockridge::Attributes attributes;
    attributes.mode = made;
    struct stat info {};
    // A failed stat is not an error here; the item simply keeps `made` and the default owner.
    // LayoutVolume has by then already stopped if a disk file of the volume is gone.
    if ((node.info.flags & kISONodeFromFile) == 0 || !node.info.spec.IsValid() ||
        ::stat(node.info.spec.GetPOSIXPath().c_str(), &info) != 0)
        return attributes;
    // The record says whether it is a folder; the disk says the rest.
    attributes.mode = (made & S_IFMT) | (info.st_mode & 07777);
    attributes.uid = info.st_uid;
    attributes.gid = info.st_gid;
    return attributes;
}

// Appends fields to a growing buffer in either byte order, and in both as ISO 9660 stores most numbers.
class FieldWriter {
public:
    // Both writers get the same vector as fBytes, so fields of either byte order can be mixed and
    // land in the order of the calls. The writer holds a reference, so the vector must outlive it.
    explicit FieldWriter(std::vector<uint8_t>& bytes) : fBytes(bytes), fLE(bytes), fBE(bytes) {}
    void U8(uint8_t v) { fLE.U8(v); }
    void LE16(uint16_t v) { fLE.U16(v); }
    void BE16(uint16_t v) { fBE.U16(v); }
    void LE32(uint32_t v) { fLE.U32(v); }
    void BE32(uint32_t v) { fBE.U32(v); }
    // The little-endian copy comes first, so the value 1 is stored as 01 00 00 01.
    void Both16(uint16_t v)
    {
        LE16(v);
        BE16(v);
    }
    void Both32(uint32_t v)
    {
        LE32(v);
        BE32(v);
    }
    void Bytes(std::span<const uint8_t> b) { fLE.Bytes(b); }
    void Text(const char* text, size_t field, char pad = ' ')
    {
        // Longer text is cut and shorter text is padded, so exactly `field` bytes are appended and
        // the fields after it keep their offsets. The length comes from strlen, so the text ends
        // at its first zero byte.
        const size_t length = std::min(field, std::strlen(text));
        Bytes({reinterpret_cast<const uint8_t*>(text), length});
        fBytes.insert(fBytes.end(), field - length, static_cast<uint8_t>(pad));
    }
    void Zeros(size_t count) { fLE.Zeros(count); }
    size_t Size() const { return fBytes.size(); }

private:
    std::vector<uint8_t>& fBytes;
    platform::LittleEndianWriter fLE;
    platform::BigEndianWriter fBE;
};

// Narrows a sector number to the 32 bits that the volume's structures hold, and throws when it
// does not fit. A negative number throws too, so a caller that may hold -1 for "not placed" has to
// replace it first, as SystemUse does.
uint32_t Address(int64_t sector)
{
    if (sector < 0 || sector > 0xFFFFFFFFLL)
        LException::Throw(kErrFileTooLarge, TCFString("The volume is too large for ISO 9660."));
    return static_cast<uint32_t>(sector);
}

// Uses UTC, not local time, so the recorded dates do not depend on the machine's time zone. The
// zero offset byte that both date writers add relies on this.
std::tm UTC(int64_t seconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm out{};
    gmtime_r(&t, &out);
    return out;
}

// The 7-byte date of a directory record.
void RecordDate(FieldWriter& w, int64_t seconds)
{
    const std::tm t = UTC(seconds);
    // The byte counts years from 1900, so 2024 is stored as 124 and the range ends at 2155. Years
    // outside it are clamped, while month, day and time are kept as they are.
    w.U8(static_cast<uint8_t>(std::clamp(t.tm_year, 0, 255)));
    w.U8(static_cast<uint8_t>(t.tm_mon + 1));
    w.U8(static_cast<uint8_t>(t.tm_mday));
    w.U8(static_cast<uint8_t>(t.tm_hour));
    w.U8(static_cast<uint8_t>(t.tm_min));
    w.U8(static_cast<uint8_t>(t.tm_sec));
    w.U8(0);  // GMT
}

// The 17-byte date of a volume descriptor; 0 is "not specified".
void DescriptorDate(FieldWriter& w, int64_t seconds)
{
    if (seconds == 0) {
        w.Text("0000000000000000", 16);
        w.U8(0);
        return;
    }
    const std::tm t = UTC(seconds);
    char text[32];
    // Fourteen digits run from the year to the second, and the literal "00" for the hundredths
    // makes up the 16 that Text writes. 3 February 2024, 04:05:06 becomes 2024020304050600.
    // Clamping the year keeps it at four digits, so the later ones do not shift.
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d00", std::clamp(t.tm_year + 1900, 0, 9999),
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    w.Text(text, 16);
    w.U8(0);
}

std::vector<uint8_t> UTF16BE(const TCFString& text, size_t maxUnits)
{
    std::vector<uint8_t> out;
    const QString& s = text.Ref();
    for (qsizetype i = 0; i < s.size() && size_t(i) < maxUnits; ++i) {
        // A surrogate pair that starts in the last permitted unit would be cut in half, so it is
        // left out whole. With maxUnits 16, a pair starting at index 15 is dropped and 15 units
        // are returned. A pair that starts earlier fits, so no other position needs the test.
        if (size_t(i) + 1 == maxUnits && s.at(i).isHighSurrogate())
            break;
        out.push_back(static_cast<uint8_t>(s.at(i).unicode() >> 8));
        out.push_back(static_cast<uint8_t>(s.at(i).unicode()));
    }
    return out;
}

std::vector<uint8_t> Latin1(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    return {bytes.begin(), bytes.end()};
}

// A text field of a Joliet descriptor: UTF-16BE padded with UTF-16 blanks.
void JolietText(FieldWriter& w, const TCFString& text, size_t field)
{
    // Rounding down leaves one spare byte in a field of odd length, which the end of the function
    // fills with zero: 37 bytes hold 18 units, 36 bytes, and the zero.
    const std::vector<uint8_t> units = UTF16BE(text, field / 2);
    w.Bytes(units);
    for (size_t i = units.size(); i + 1 < field; i += 2) {
        w.U8(0);
        w.U8(' ');
    }
    if (field % 2)
        w.U8(0);
}

TCFString FieldText(std::span<const char> field)
{
    unsigned char text[256];
    CopyISOToPString(field.data(), text, static_cast<int16_t>(field.size()));
    return TCFString(text);
}

}  // namespace

// Moves the next free sector forward but never back, so a target that is already passed changes
// nothing. Sectors jumped over and not covered by a region are streamed as zeros.
void CISOBuilder::SkipToSector(int64_t sector)
{
    fNextSector = std::max(fNextSector, sector);
}

// Reserves a run of sectors and returns its first. A count of zero or less reserves nothing but
// still returns the next free sector, so an empty file gets a start that the following item may
// share. Contents have to be attached separately, through PlaceSectors or a region for a file.
int64_t CISOBuilder::AllocateSectors(int64_t count)
{
    const int64_t start = fNextSector;
    fNextSector += std::max<int64_t>(0, count);
    return start;
}

// Attaches finished bytes to sectors that were reserved earlier; it does not move fNextSector
// itself. Empty input adds no region.
void CISOBuilder::PlaceSectors(int64_t sector, std::vector<uint8_t> bytes)
{
    tRegion region;
    region.start = sector;
    // Computed before the move, after which the size of `bytes` can no longer be relied on.
    // Rounding up makes 2,049 bytes two sectors, and the resize below fills the remainder with
    // zeros.
    region.count = (static_cast<int64_t>(bytes.size()) + kSectorSize - 1) / kSectorSize;
    region.bytes = std::move(bytes);
    region.bytes.resize(static_cast<size_t>(region.count * kSectorSize));
    if (region.count > 0)
        fRegions.push_back(std::move(region));
}

// Lists a folder's own files before descending into its subfolders, both sorted by ISO name, so
// the files of one folder lie next to each other. Folders get no entry, since their directories
// are placed separately. Skipping a folder that is not in the ISO skips everything below it as
// well.
std::vector<CISOBuilder::tLayoutEntry> CISOBuilder::DefaultLayoutOrder()
{
    std::vector<tLayoutEntry> order;
    auto byISOName = [](const CISONode* a, const CISONode* b) { return a->info.isoName < b->info.isoName; };
    std::function<void(CISODir*)> walk = [&](CISODir* dir) {
        std::vector<CISONode*> files, folders;
        for (int32_t i = 1; i <= dir->GetNumItems(); ++i) {
            CISONode* node = dir->NodeAt(i);
            if (!node->info.inISO)
                continue;
            (node->IsFolder() ? folders : files).push_back(node);
        }
        std::stable_sort(files.begin(), files.end(), byISOName);
        std::stable_sort(folders.begin(), folders.end(), byISOName);
        for (CISONode* file : files)
            order.push_back({file, 0, 0});
        for (CISONode* folder : folders)
            walk(folder->dir.get());
    };
    if (GetRoot())
        walk(GetRoot());
    return order;
}

// The entries hold plain node pointers that may outlive their nodes. EffectiveOrder looks them up
// by address and drops those that are no longer in the volume before their nodes are used.
void CISOBuilder::StoreLayoutOrder(std::vector<tLayoutEntry> order)
{
    fStoredOrder = std::move(order);
    MarkChanged();
}

// Reports failure as an error code instead of throwing, even when the layout it may have to run
// fails. A folder, an unknown name and a file with a negative start sector all give
// kErrFileNotFound.
int32_t CISOBuilder::GetNodePosition(CISODir* dir, const TCFString& name, int64_t& startSector,
                                     int64_t& length)
{
    CISONode* node = FindNode(dir, name);
    if (node == nullptr || node->IsFolder())
        return kErrFileNotFound;
    // While a layout is running, the question is answered from the numbers set so far. Without the
    // fPreparing test, a call made from within LayoutVolume would start another layout inside it.
    if (!fPrepared && !fPreparing) {
        try {
            PrepareToBuild(nullptr);
        } catch (...) {
            LogCaught();
            return CurrentExceptionCode();
        }
    }
    startSector = node->info.startSector;
    length = node->memory ? static_cast<int64_t>(node->memory->size()) : node->info.dataLength;
    return startSector >= 0 ? kNoErr : kErrFileNotFound;
}

// Exact once the volume is laid out. Before that it is an estimate, so asking for the size does
// not start a layout.
int64_t CISOBuilder::GetNumSectors()
{
    return fPrepared ? fNumSectors : GetApproximateNumSectors(nullptr);
}

// Runs the layout and keeps the flags in step with its outcome. fWasLaidOut is set on success and
// not cleared here on failure, which lets BuildSectors tell a volume that was never laid out from
// one whose layout no longer holds.
void CISOBuilder::PrepareToBuild(CProgressIndicator* progress)
{
    fPreparing = true;
    fPrepared = false;
    try {
        LayoutVolume(progress);
        fPreparing = false;
        fPrepared = true;
        fWasLaidOut = true;
    } catch (...) {
        // A failed layout leaves no regions or extents behind, so nothing half placed can be
        // streamed. fPreparing is cleared so that a later call can try again.
        fPreparing = false;
        fRegions.clear();
        fExtents.clear();
        throw;
    }
}

namespace {

// The stored order's files and padding as far as they are still in the volume, each file once, then the
// volume's files that it does not name, in their default order.
std::vector<CISOBuilder::tLayoutEntry> EffectiveOrder(const std::vector<CISOBuilder::tLayoutEntry>& order,
                                                      const std::vector<CISOBuilder::tLayoutEntry>& stored)
{
    // A key means that the file is still in the volume, and its value says whether it has been
    // placed. With the default order A, B, C and the stored order B, padding, X, B, the result is
    // B, padding, A, C: X is unknown and the second B is a repeat.
    std::unordered_map<const CISONode*, bool> placed;
    for (const CISOBuilder::tLayoutEntry& entry : order)
        placed[entry.node] = false;
    std::vector<CISOBuilder::tLayoutEntry> effective;
    for (const CISOBuilder::tLayoutEntry& entry : stored) {
        if (entry.node == nullptr) {
            effective.push_back(entry);
        } else if (auto it = placed.find(entry.node); it != placed.end() && !it->second) {
            it->second = true;
            effective.push_back(entry);
        }
    }
    for (const CISOBuilder::tLayoutEntry& entry : order) {
        if (!placed[entry.node])
            effective.push_back(entry);
    }
    return effective;
}

}  // namespace

// Settles names and lengths first, then the folder trees, then the sector numbers, and finally the
// bytes. Path tables and directories are generated twice: once just to learn their size, and again
// in WriteISOStructures when the addresses in them are known. A new structure has to have the same
// length in both passes.
void CISOBuilder::LayoutVolume(CProgressIndicator* progress)
{
    if (!fRoot)
        AddDirectory(nullptr, TCFString("CDROM"));
    // The UDF structures count from the disc's start on their own.
    if (fSessionStart != 0 && GetTargetFileSystem() != 0)
        LException::Throw(kErrParam, TCFString("Only an ISO 9660 volume can be added as a later session."));
    // fOpenExtent is an index into fExtents, which is cleared below. If the old file stayed open,
    // its index could match a different file of the new layout.
    CloseSource();
    fRegions.clear();
    fExtents.clear();
    fDirPlans.clear();
    fNextSector = 0;
    // SOURCE_DATE_EPOCH, when set and not empty, replaces the clock, so that repeated builds can
    // carry the same volume dates. A value of 0 makes DescriptorDate write them as not specified.
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    fVolumeDate =
        epoch && *epoch ? std::strtoll(epoch, nullptr, 10) : static_cast<int64_t>(std::time(nullptr));
    // Has to come before the trees are planned: planTree sorts by these names, and their lengths
    // decide how large the path tables and directories are.
    CreateISONames(nullptr, true);
    const bool joliet = fSettings.naming == kISONamingJoliet;

    // The current length of every file, and the mode it is written in.
    std::unordered_map<const CISONode*, FileIdentity> linked;
    GetRoot()->ForEachNode([&](CISONode& node) {
        if (node.info.contents == tISOContents::kDiskFile && node.info.inISO) {
            struct stat info {};
            const std::string path = node.info.spec.GetPOSIXPath();
            // The length is taken afresh, because the file may have changed since it was added.
            // Anything that is gone or is no longer a regular file stops the layout here, before
            // sectors are given out.
            if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
                LException::Throw(kErrFileNotFound, TCFString("The file “^0” can no longer be found.")
                                                        .PlugParams(node.info.spec.GetFullPath()));
            node.info.dataLength = info.st_size;
            // Files with more than one link on disk are remembered by identity, so that their data
            // can be stored once and their names in this volume counted.
            if (info.st_nlink > 1)
                linked[&node] = {uint64_t(info.st_dev), uint64_t(info.st_ino)};
        } else if (node.memory) {
            node.info.dataLength = static_cast<int64_t>(node.memory->size());
        }
        if (node.info.isForm2 && fTrackSectorSize != kSectorSize)
            LException::Throw(kErrUnimplemented,
                              TCFString("Files of Mode 2 Form 2 sectors cannot be written yet."));
    });
    if (progress)
        progress->CheckCancelCondition();

    // Directories in path-table order: by level, then by parent, then by name, which is a breadth-first
    // walk with each folder's items sorted.
    auto planTree = [&](bool forJoliet) {
        // The Joliet plans follow the primary ones in the same vector. Counting from `first` makes
        // the folder numbers start at 1 again in the second tree, as each has its own path table.
        const size_t first = fDirPlans.size();
        auto before = [forJoliet](const CISONode* a, const CISONode* b) {
            return forJoliet ? a->info.jolietName.Ref() < b->info.jolietName.Ref()
                             : a->info.isoName.Ref() < b->info.isoName.Ref();
        };
        tDirPlan root;
        root.dir = GetRoot();
        root.joliet = forJoliet;
        fDirPlans.push_back(root);
        // The vector doubles as the queue: folders found here are appended behind those still
        // waiting, which yields the breadth-first order. With A and B in the root and C in A, the
        // numbers are root 1, A 2, B 3 and C 4, whose parent is 2. Appending may move the
        // elements, so the loop uses an index and holds no reference.
        for (size_t i = first; i < fDirPlans.size(); ++i) {
            std::vector<CISONode*> children;
            CISODir* dir = fDirPlans[i].dir;
            for (int32_t k = 1; k <= dir->GetNumItems(); ++k) {
                if (dir->NodeAt(k)->info.inISO)
                    children.push_back(dir->NodeAt(k));
            }
            std::stable_sort(children.begin(), children.end(), before);
            const size_t number = i - first + 1;
            // Path tables store the parent's number in 16 bits, so 65,535 folders per tree is the
            // limit.
            if (number > 0xFFFF)
                LException::Throw(kErrTooManyFiles,
                                  TCFString("The volume has more folders than ISO 9660 can hold."));
            for (CISONode* child : children) {
                if (child->IsFolder()) {
                    tDirPlan plan;
                    plan.dir = child->dir.get();
                    plan.joliet = forJoliet;
                    plan.parentNumber = static_cast<uint16_t>(number);
                    fDirPlans.push_back(plan);
                }
            }
            fDirPlans[i].children = std::move(children);
        }
    };
    planTree(false);
    if (joliet)
        planTree(true);
    std::map<FileIdentity, uint32_t> names;
    // Counts the names inside the volume, not on the disk: a file with three links on disk, two of
    // them added here, is recorded with a link count of 2.
    for (const auto& [node, identity] : linked)
        ++names[identity];
    // The order is fixed here. PlanContinuations builds its entries from these attributes, and
    // both calls must precede the measuring of the directories, whose records grow by the entries.
    GatherPosixAttributes([&](const CISONode& node) {
        const auto identity = linked.find(&node);
        return identity == linked.end() ? 1u : names[identity->second];
    });
    PlanContinuations();

    // Descriptors: primary, Joliet, terminator.
    fNextSector = kSystemAreaSectors;
    fPVDSector = AllocateSectors(1);
    // -1 stands for "no Joliet tree"; WriteISOStructures tests it to decide whether to write the
    // second descriptor and pair of path tables.
    fSVDSector = joliet ? AllocateSectors(1) : -1;
    fTerminatorSector = AllocateSectors(1);
    ReserveDescriptorSectors();

    // Path tables, each in sectors of its own, then the directories.
    fPathTableBytes[0] = static_cast<int64_t>(PathTable(false, false).size());
    fPathTableBytes[1] = joliet ? static_cast<int64_t>(PathTable(true, false).size()) : 0;
    auto tableSectors = [](int64_t bytes) { return (bytes + kSectorSize - 1) / kSectorSize; };
    for (int tree = 0; tree < (joliet ? 2 : 1); ++tree) {
        fPathTableSector[tree][0] = AllocateSectors(tableSectors(fPathTableBytes[tree]));
        fPathTableSector[tree][1] = AllocateSectors(tableSectors(fPathTableBytes[tree]));
    }
    // The first pass over the records, for their size alone. Other folders and the files are still
    // to be placed, but addresses have a fixed width, so the later pass fills the same number of
    // sectors.
    for (tDirPlan& plan : fDirPlans) {
        plan.sectors = static_cast<int64_t>(DirectoryRecords(plan).size()) / kSectorSize;
        plan.sector = AllocateSectors(plan.sectors);
    }
    // The continuation areas of all records share one run of sectors. The measuring pass above ran
    // with -1 here, for which SystemUse writes sector 0; the final pass picks up the real address.
    fContinuationSector =
        fContinuationBytes.empty()
            ? -1
            : AllocateSectors(tableSectors(static_cast<int64_t>(fContinuationBytes.size())));
    ReserveBeforeFiles();
    fFirstFileSector = fNextSector;

    // Files in disc order: the stored order first, then whatever it does not name.
    // A file with several names (hard links) is stored once and each name points at it, as the file
    // system holds it; a file of a DVD-Video volume's VIDEO_TS keeps the place its title set needs.
    std::unordered_set<const CISONode*> placedOnPurpose;
    if (GetIsDVDFromVideoTS())
        for (int32_t i = 1; i <= GetRoot()->GetNumItems(); ++i)
            if (CISODir* folder = GetRoot()->GetSubDir(i);
                folder && GetRoot()->NodeAt(i)->info.name.Ref().compare(QStringLiteral("VIDEO_TS"),
                                                                        Qt::CaseInsensitive) == 0)
                folder->ForEachNode([&](CISONode& node) { placedOnPurpose.insert(&node); });
    std::map<FileIdentity, size_t> storedOnce;
    for (const tLayoutEntry& entry : EffectiveOrder(DefaultLayoutOrder(), fStoredOrder)) {
        if (entry.node == nullptr) {
            AllocateSectors(entry.paddingSectors);
            continue;
        }
        CISONode& node = *entry.node;
        tFileExtent extent;
        extent.node = &node;
        extent.length = node.info.dataLength;
        const auto identity = linked.find(&node);
        // A hard-linked file inside VIDEO_TS skips the sharing and gets sectors of its own at its
        // place in the order.
        if (identity != linked.end() && !placedOnPurpose.count(&node)) {
            // Remembers the index of the first stored copy, not its address, because fExtents
            // grows and may move. `stored` is therefore used only before the next push_back.
            const auto [first, isNew] = storedOnce.try_emplace(identity->second, fExtents.size());
            const tFileExtent* stored = isNew ? nullptr : &fExtents[first->second];
            // The name shares the first copy if both need the same length and number of sectors;
            // otherwise it falls through and is stored separately. A shared extent adds no region,
            // since two regions over the same sectors would fail the overlap check at the end.
            if (stored && stored->length == extent.length &&
                FileSectors(*stored->node) == FileSectors(node)) {
                extent.start = stored->start;
                extent.sectors = stored->sectors;
                node.info.startSector = extent.start;
                fExtents.push_back(extent);
                continue;
            }
        }
        // The data lies outside the files placed here, so the start sector is taken as given.
        // Nothing is reserved and no region is added.
        if (node.info.contents == tISOContents::kTrackReference) {
            extent.start = node.info.startSector;
            extent.sectors = (extent.length + kSectorSize - 1) / kSectorSize;
        } else {
            extent.sectors = FileSectors(node);
            extent.start = AllocateSectors(extent.sectors);
            node.info.startSector = extent.start;
            if (extent.sectors > 0) {
                tRegion region;
                region.start = extent.start;
                region.count = extent.sectors;
                // The index this extent will get when it is appended below. BuildSectors passes it
                // to ReadFileData to find the file, so the region must be made before that
                // push_back, and exactly one extent must follow.
                region.extent = static_cast<int64_t>(fExtents.size());
                fRegions.push_back(std::move(region));
            }
        }
        fExtents.push_back(extent);
    }
    ReserveAfterFiles();
    fNumSectors = fNextSector;
    // Called for its range check alone: it throws when the sector count does not fit in 32 bits.
    Address(fNumSectors);

    // Runs after the last sector is given out, because the descriptors record the volume's total
    // size and the directories the start of each file.
    WriteISOStructures();
    WriteReservedSectors();
    // BuildSectors searches the regions by start and then walks forward, so they must be sorted.
    // Sorting also means that comparing neighbours is enough to find an overlap: after a region at
    // 20 with 3 sectors, one at 22 fails and one at 23 passes.
    std::sort(fRegions.begin(), fRegions.end(),
              [](const tRegion& a, const tRegion& b) { return a.start < b.start; });
    for (size_t i = 1; i < fRegions.size(); ++i) {
        if (fRegions[i].start < fRegions[i - 1].start + fRegions[i - 1].count)
            LException::Throw(kErrAssertion,
                              TCFString("Two parts of the volume were given the same sectors."));
    }
    if (!fRegions.empty() && fRegions.back().start + fRegions.back().count > fNumSectors)
        LException::Throw(kErrAssertion, TCFString("A part of the volume lies beyond its end."));
}

// A folder's position in this table is the number that its subfolders give as their parent, so the
// records must keep the order of fDirPlans. The two trees are told apart by the plan's joliet
// flag.
std::vector<uint8_t> CISOBuilder::PathTable(bool joliet, bool bigEndian) const
{
    std::vector<uint8_t> bytes;
    FieldWriter w(bytes);
    for (const tDirPlan& plan : fDirPlans) {
        if (plan.joliet != joliet)
            continue;
        const std::vector<uint8_t> id =
            plan.dir == GetRoot() ? std::vector<uint8_t>{0} : Identifier(*plan.dir->GetSelf(), joliet);
        w.U8(static_cast<uint8_t>(id.size()));
        w.U8(0);
        if (bigEndian) {
            w.BE32(Address(DiscSector(plan.sector)));
            w.BE16(plan.parentNumber);
        } else {
            w.LE32(Address(DiscSector(plan.sector)));
            w.LE16(plan.parentNumber);
        }
        w.Bytes(id);
        // The eight bytes before the identifier are even, so an odd identifier needs a pad byte:
        // "DATA" and "SUB" both end up as 12-byte records.
        if (id.size() % 2)
            w.U8(0);
    }
    return bytes;
}

std::vector<uint8_t> CISOBuilder::Identifier(const CISONode& node, bool joliet) const
{
    if (joliet)
        return UTF16BE(node.info.jolietName, kJolietNameLength);
    QString text = node.info.isoName.Ref();
    // The version suffix belongs to files of the primary tree; folders and Joliet names go without
    // it.
    if (!node.IsFolder() && fSettings.appendVersionNumbers)
        text += ";1";
    return Latin1(text);
}

// Returns a pointer into fDirPlans, which is no longer valid once that vector grows, or null if
// the folder is not in the tree asked for.
const CISOBuilder::tDirPlan* CISOBuilder::PlanOf(const CISODir* dir, bool joliet) const
{
    for (const tDirPlan& plan : fDirPlans) {
        if (plan.dir == dir && plan.joliet == joliet)
            return &plan;
    }
    return nullptr;
}

// Appends one record to `out`, whose current size is taken as the offset within the directory. The
// volume descriptor passes its own unfinished buffer, which works because the 34-byte root record
// fits in the same sector.
void CISOBuilder::DirectoryRecord(std::vector<uint8_t>& out, const std::vector<uint8_t>& id, int64_t sector,
                                  int64_t length, uint8_t flags, int64_t date, const CISONode* node,
                                  bool withXA, std::span<const uint8_t> systemUse) const
{
    const bool xa = withXA && fTrackSectorSize != kSectorSize;
    const size_t idLength = id.size();
    // The system use ends the record on an even length, as every other field does.
    const size_t systemUseLength = systemUse.size() + systemUse.size() % 2;
    const size_t recordLength = RecordBaseLength(idLength) + (xa ? 14 : 0) + systemUseLength;
    // A record never crosses a sector boundary.
    const size_t inSector = out.size() % kSectorSize;
    // The rest of the sector is filled with zeros and the record starts in the next one. With
    // 2,020 bytes used, a 42-byte record would end at 2,062, so 28 zeros come first. A record that
    // ends exactly on the boundary stays.
    if (inSector + recordLength > size_t(kSectorSize))
        out.resize(out.size() + (kSectorSize - inSector), 0);
    FieldWriter w(out);
    w.U8(static_cast<uint8_t>(recordLength));
    w.U8(0);
    w.Both32(Address(sector));
    // DirectoryRecords splits file lengths into parts of at most kMaxExtentBytes, so a part fits
    // in these 32 bits.
    w.Both32(static_cast<uint32_t>(length));
    RecordDate(w, date);
    w.U8(flags);
    w.U8(0);
    w.U8(0);
    w.Both16(1);
    w.U8(static_cast<uint8_t>(idLength));
    w.Bytes(id);
    if (idLength % 2 == 0)
        w.U8(0);
    // These fields come to 14 bytes, the number added to recordLength above; the two must agree.
    // XA fields need a track sector size other than kSectorSize and Rock Ridge needs it equal, so
    // no record carries both.
    if (xa) {
        uint16_t attributes = 0x0555;
        uint8_t fileNumber = 0;
        if (flags & kRecordDirectory)
            attributes |= 0x8000;
        else if (node && node->info.contents == tISOContents::kTrackReference && node->info.trackAttributes)
            attributes |= kXARecordForm2 | kXARecordInterleaved;
        else if (node && (node->info.isForm2 || IsRawSectorFile(*node)))
            attributes |= kXARecordForm2 | (node->info.isRTF ? kXARecordInterleaved : 0);
        else
            attributes |= 0x0800;
        // A reference into an MPEG track carries the file number of that track's sector subheaders.
        if (node && node->info.contents == tISOContents::kTrackReference)
            fileNumber = static_cast<uint8_t>(uint32_t(node->info.trackAttributes) >> 24);
        w.BE16(0);
        w.BE16(0);
        w.BE16(attributes);
        w.U8('X');
        w.U8('A');
        w.U8(fileNumber);
        w.Zeros(5);
    }
    w.Bytes(systemUse);
    w.Zeros(systemUseLength - systemUse.size());
}

bool CISOBuilder::WritesRockRidge() const
{
    // The settings' POSIX extensions box says whether the image carries them.
    return fSettings.posixExtensions && fTrackSectorSize == kSectorSize;
}

// Collects the attributes of the primary tree's items, keyed by node, for RockRidgeEntries to look
// up. The old ones are cleared before the setting is tested, so turning it off leaves none behind.
// `linksOf` supplies the link count of a file, while that of a folder is worked out here.
void CISOBuilder::GatherPosixAttributes(const std::function<uint32_t(const CISONode&)>& linksOf)
{
    fPosix.clear();
    if (!WritesRockRidge())
        return;
    for (const tDirPlan& plan : fDirPlans) {
        if (plan.joliet)
            continue;
        // A folder is linked from its parent, from its own "." and from the ".." of each folder in it.
        uint32_t folders = 0;
        for (const CISONode* child : plan.children) {
            if (child->IsFolder()) {
                ++folders;
                continue;
            }
            const bool program = (child->info.flags & kISONodeExecutable) != 0;
            rockridge::Attributes attributes =
                DiskAttributes(*child, program ? kMadeProgramMode : kMadeFileMode);
            attributes.links = linksOf(*child);
            fPosix[child] = attributes;
        }
        rockridge::Attributes attributes = DiskAttributes(*plan.dir->GetSelf(), kMadeFolderMode);
        // A folder with three subfolders gets 5; the files in it do not count.
        attributes.links = 2 + folders;
        fPosix[plan.dir->GetSelf()] = attributes;
    }
}

// Lists the entries for one record before they are split to fit. PlanContinuations and SystemUse
// both call this and must get the same list, or the planned areas would not match the records. The
// sharing indicator has to open the root's "." record, where readers look for it, and a kParent
// record carries the attributes alone.
std::vector<rockridge::Entry> CISOBuilder::RockRidgeEntries(const CISONode& node, tRecordKind kind) const
{
    std::vector<rockridge::Entry> entries;
    const bool volumeRoot = kind == tRecordKind::kSelf && &node == fRoot.get();
    if (volumeRoot)
        entries.push_back(rockridge::SharingProtocolIndicator());
    const auto attributes = fPosix.find(&node);
    entries.push_back(rockridge::PosixAttributes(attributes != fPosix.end() ? attributes->second
                                                                            : rockridge::Attributes{}));
    if (kind == tRecordKind::kItem) {
        // A slash would be a path to a POSIX reader; the name keeps it as Finder names show one.
        std::string name = node.info.name.UTF8();
        std::replace(name.begin(), name.end(), '/', ':');
        for (rockridge::Entry& part : rockridge::AlternateName(name))
            entries.push_back(std::move(part));
    }
    if (volumeRoot)
        entries.push_back(rockridge::ExtensionReference());
    return entries;
}

// Returns the system use bytes for one record, given the `room` left in it. Entries that do not
// fit are in the area that PlanContinuations set aside under the same node and kind, and an entry
// pointing there is added.
std::vector<uint8_t> CISOBuilder::SystemUse(const CISONode& node, tRecordKind kind, size_t room) const
{
    if (!WritesRockRidge())
        return {};
    rockridge::Split split = rockridge::SplitEntries(RockRidgeEntries(node, kind), room);
    if (!split.continued.empty()) {
        const auto at = fContinuations.find({&node, kind});
        const int64_t offset = at != fContinuations.end() ? at->second : 0;
        // The offset counts from the start of the shared run and is split into sector and
        // remainder: 5,000 is the run's third sector at byte 904. Sector 0 serves while the run
        // has no place yet.
        const int64_t sector =
            fContinuationSector >= 0 ? DiscSector(fContinuationSector + offset / kSectorSize) : 0;
        const rockridge::Entry next =
            rockridge::ContinuationArea(Address(sector), static_cast<uint32_t>(offset % kSectorSize),
                                        static_cast<uint32_t>(split.continued.size()));
        split.inRecord.insert(split.inRecord.end(), next.begin(), next.end());
    }
    return split.inRecord;
}

// Gathers the overflow of all records into fContinuationBytes and notes where each part starts.
// The room is computed from the identifier's length just as in DirectoryRecords, so that both
// split the entries at the same point.
void CISOBuilder::PlanContinuations()
{
    fContinuations.clear();
    fContinuationBytes.clear();
    fContinuationSector = -1;
    if (!WritesRockRidge())
        return;
    const auto place = [&](const CISONode& node, tRecordKind kind, size_t idLength) {
        const rockridge::Split split = rockridge::SplitEntries(RockRidgeEntries(node, kind),
                                                               kMaxRecordLength - RecordBaseLength(idLength));
        if (split.continued.empty() || fContinuations.count({&node, kind}))
            return;
        const size_t inSector = fContinuationBytes.size() % kSectorSize;
        // An area must lie within one sector, as the pointer to it gives a single sector and an
        // offset. With 1,900 bytes used, a 200-byte area is moved to offset 2,048.
        if (inSector + split.continued.size() > size_t(kSectorSize))
            fContinuationBytes.resize(fContinuationBytes.size() + (kSectorSize - inSector), 0);
        fContinuations[{&node, kind}] = static_cast<int64_t>(fContinuationBytes.size());
        fContinuationBytes.insert(fContinuationBytes.end(), split.continued.begin(), split.continued.end());
    };
    for (const tDirPlan& plan : fDirPlans) {
        if (plan.joliet)
            continue;
        // The identifier of "." is one byte long. The ".." records are not planned, since their
        // single attributes entry fits in the 255 - 34 = 221 bytes available.
        place(*plan.dir->GetSelf(), tRecordKind::kSelf, 1);
        for (const CISONode* child : plan.children)
            place(*child, tRecordKind::kItem, Identifier(*child, false).size());
    }
}

// Builds a folder's complete directory without changing any state, so LayoutVolume can call it to
// measure and WriteISOStructures to produce the final bytes.
std::vector<uint8_t> CISOBuilder::DirectoryRecords(const tDirPlan& plan) const
{
    std::vector<uint8_t> out;
    const CISODir* dir = plan.dir;
    // The root has no parent, so its ".." record points back at the root itself.
    const tDirPlan* parent = dir->GetParent() ? PlanOf(dir->GetParent(), plan.joliet) : &plan;
    const int64_t dirDate = dir->GetSelf()->info.modificationDate;
    // The primary tree's records carry the Rock Ridge entries of their items.
    const auto systemUse = [&](const CISONode& node, tRecordKind kind, size_t idLength) {
        return plan.joliet ? std::vector<uint8_t>{}
                           : SystemUse(node, kind, kMaxRecordLength - RecordBaseLength(idLength));
    };
    const CISONode& self = *dir->GetSelf();
    const CISONode& parentSelf = parent ? *parent->dir->GetSelf() : self;
    DirectoryRecord(out, {0}, DiscSector(plan.sector), plan.sectors * kSectorSize, kRecordDirectory, dirDate,
                    nullptr, true, systemUse(self, tRecordKind::kSelf, 1));
    DirectoryRecord(out, {1}, parent ? DiscSector(parent->sector) : 0,
                    parent ? parent->sectors * kSectorSize : 0, kRecordDirectory,
                    parent ? parent->dir->GetSelf()->info.modificationDate : dirDate, nullptr, true,
                    systemUse(parentSelf, tRecordKind::kParent, 1));
    for (const CISONode* child : plan.children) {
        const std::vector<uint8_t> id = Identifier(*child, plan.joliet);
        const std::vector<uint8_t> entries = systemUse(*child, tRecordKind::kItem, id.size());
        const uint8_t hidden = (child->info.flags & kISONodeInvisible) ? kRecordHidden : 0;
        if (child->IsFolder()) {
            const tDirPlan* sub = PlanOf(child->dir.get(), plan.joliet);
            DirectoryRecord(out, id, sub ? DiscSector(sub->sector) : 0, sub ? sub->sectors * kSectorSize : 0,
                            kRecordDirectory | hidden, child->info.modificationDate, child, true, entries);
            continue;
        }
        // Files of 4 GB and more take several records over consecutive parts of one extent.
        // An extent of another track or an earlier session already has its disc address.
        const bool elsewhere = child->info.contents == tISOContents::kTrackReference;
        // During the measuring pass a file may not have a start yet. Zero stands in for a negative
        // number, which Address would otherwise refuse.
        int64_t start = std::max<int64_t>(0, child->info.startSector);
        if (!elsewhere)
            start = DiscSector(start);
        int64_t remaining = child->info.dataLength;
        // A file of raw sectors is recorded, as XA records its Form 2 files, at 2,048 bytes a sector.
        if (IsRawSectorFile(*child))
            remaining = FileSectors(*child) * kSectorSize;
        // The body runs at least once, so an empty file still gets its record. A file of
        // 5,368,709,120 bytes gets two: 4,294,965,248 bytes with the multi-extent flag, then
        // 1,073,743,872 without it, starting 2,097,151 sectors later.
        do {
            const int64_t part = std::min(remaining, kMaxExtentBytes);
            remaining -= part;
            DirectoryRecord(out, id, start, part, hidden | (remaining > 0 ? kRecordMultiExtent : 0),
                            child->info.modificationDate, child, true, entries);
            start += part / kSectorSize;
        } while (remaining > 0);
    }
    // Fills the last sector with zeros. LayoutVolume derives plan.sectors from this size, and the
    // length recorded for a directory therefore includes the padding.
    out.resize((out.size() + kSectorSize - 1) / kSectorSize * kSectorSize, 0);
    return out;
}

// Writes the fields strictly in the order of the standard, with no offsets given, so a field of
// the wrong width would shift everything after it. Both kinds share one layout and differ in type,
// text encoding, escape sequence and the tree they point to.
std::vector<uint8_t> CISOBuilder::VolumeDescriptor(bool joliet) const
{
    std::vector<uint8_t> bytes;
    FieldWriter w(bytes);
    const tDirPlan* root = PlanOf(GetRoot(), joliet);
    const TCFString volumeName = fRoot->info.name;
    w.U8(joliet ? 2 : 1);
    w.Text("CD001", 5);
    w.U8(1);
    w.U8(0);
    if (joliet) {
        JolietText(w, FieldText(fPVD.systemIdentifier), 32);
        JolietText(w, volumeName, 32);
    } else {
        w.Text(FieldText(fPVD.systemIdentifier).UTF8().c_str(), 32);
        TCFString volumeID = FieldText(fPVD.volumeIdentifier);
        if (volumeID.IsEmpty())
            volumeID = MakeISOIdentifier(volumeName, kISONamingJoliet, true);
        w.Text(volumeID.UTF8().c_str(), 32);
    }
    w.Zeros(8);
    w.Both32(Address(DiscSector(fNumSectors)));
    if (joliet) {
        // The escape sequence by which readers recognise a Joliet descriptor and its UCS-2 names;
        // the other 29 bytes of the field stay zero.
        w.Text("%/E", 3);
        w.Zeros(29);
    } else {
        w.Zeros(32);
    }
    w.Both16(1);
    w.Both16(1);
    w.Both16(kSectorSize);
    const int tree = joliet ? 1 : 0;
    w.Both32(static_cast<uint32_t>(fPathTableBytes[tree]));
    w.LE32(Address(DiscSector(fPathTableSector[tree][0])));
    w.LE32(0);
    w.BE32(Address(DiscSector(fPathTableSector[tree][1])));
    w.BE32(0);
    // The descriptor has room for exactly 34 bytes here, so the root's record is written without
    // XA fields or system use, unlike the "." record in the directory itself.
    DirectoryRecord(bytes, {0}, DiscSector(root->sector), root->sectors * kSectorSize, kRecordDirectory,
                    fRoot->info.modificationDate, nullptr, false);
    const std::array<std::span<const char>, 7> texts = {
        fPVD.volumeSetIdentifier,        fPVD.publisherIdentifier,     fPVD.dataPreparerIdentifier,
        fPVD.applicationIdentifier,      fPVD.copyrightFileIdentifier, fPVD.abstractFileIdentifier,
        fPVD.bibliographicFileIdentifier};
    for (std::span<const char> field : texts) {
        if (joliet)
            JolietText(w, FieldText(field), field.size());
        else
            w.Text(FieldText(field).UTF8().c_str(), field.size());
    }
    // In order: creation, modification, expiration and effective date. Expiration is left
    // unspecified.
    DescriptorDate(w, fVolumeDate);
    DescriptorDate(w, fVolumeDate);
    DescriptorDate(w, 0);
    DescriptorDate(w, fVolumeDate);
    w.U8(1);
    w.U8(0);
    // The application use area; a disc of Mode 2 sectors marks itself as XA.
    std::vector<uint8_t> use(512, 0);
    // The application use area begins at byte 883 of the descriptor, so 883 + 141 puts the mark at
    // byte 1,024.
    if (fTrackSectorSize != kSectorSize)
        std::memcpy(use.data() + 141, "CD-XA001", 8);
    w.Bytes(use);
    bytes.resize(kSectorSize, 0);
    return bytes;
}

// Generates the structures in their final form and attaches them to the sectors reserved by
// LayoutVolume. It needs the start of every folder and file as well as the volume's size.
void CISOBuilder::WriteISOStructures()
{
    PlaceSectors(fPVDSector, VolumeDescriptor(false));
    if (fSVDSector >= 0)
        PlaceSectors(fSVDSector, VolumeDescriptor(true));
    std::vector<uint8_t> terminator;
    FieldWriter w(terminator);
    w.U8(255);
    w.Text("CD001", 5);
    w.U8(1);
    PlaceSectors(fTerminatorSector, std::move(terminator));
    for (int tree = 0; tree < (fSVDSector >= 0 ? 2 : 1); ++tree) {
        PlaceSectors(fPathTableSector[tree][0], PathTable(tree == 1, false));
        PlaceSectors(fPathTableSector[tree][1], PathTable(tree == 1, true));
    }
    for (const tDirPlan& plan : fDirPlans)
        PlaceSectors(plan.sector, DirectoryRecords(plan));
    if (fContinuationSector >= 0)
        PlaceSectors(fContinuationSector, fContinuationBytes);
}

// ---- streaming

void CISOBuilder::CloseSource()
{
    fOpenFile.reset();
    // No extent has the index -1, so the next read of a disk file opens its source again.
    fOpenExtent = -1;
}

// Adds the file's name to a failure that has no text yet; a more precise message set earlier is
// kept. Nodes that are not disk files are left alone.
void CISOBuilder::NameSource(LException& failure, const CISONode& node)
{
    if (failure.GetErrorString().IsEmpty() && node.info.contents == tISOContents::kDiskFile)
        failure.SetErrorString(
            TCFString("The file “^0” could not be read. ^1")
                .PlugParams(node.info.spec.GetFullPath(), GetErrorMsgText(failure.GetErrorCode(), 0)));
}

// Gives an I/O error a message with the affected bytes, both ends included: offset 524,288 and
// count 4,096 read as 524,288 to 528,383. Other errors get the general message of NameSource,
// which does nothing if the text was set here.
void CISOBuilder::NameFailedRead(LException& failure, const CISONode& node, int64_t offset, int64_t count)
{
    if (failure.GetErrorString().IsEmpty() && failure.GetErrorCode() == kErrIO &&
        node.info.contents == tISOContents::kDiskFile)
        failure.SetErrorString(
            TCFString(
                "A read error in bytes ^1 to ^2 of the file “^0” stopped the volume: the disk could not "
                "read them.")
                .PlugParams(node.info.spec.GetFullPath(), TCFString(std::to_string(offset)),
                            TCFString(std::to_string(offset + count - 1))));
    NameSource(failure, node);
}

// Fills `out` with a file's bytes from `offset` on. Disk files are opened on first use and kept
// open, one at a time, so successive batches of the same file do not reopen it.
void CISOBuilder::ReadFileData(int64_t extentIndex, int64_t offset, std::span<uint8_t> out)
{
    const tFileExtent& extent = fExtents[static_cast<size_t>(extentIndex)];
    const CISONode& node = *extent.node;
    // The last sector usually holds less than it could: for a 5,000-byte file read at offset 4,096
    // into 2,048 bytes, 904 come from the file and the other 1,144 are zero. An offset past the
    // end leaves nothing to read.
    const int64_t available =
        std::clamp<int64_t>(extent.length - offset, 0, static_cast<int64_t>(out.size()));
    std::fill(out.begin() + available, out.end(), 0);
    const std::span<uint8_t> data = out.first(static_cast<size_t>(available));
    bool readable = true;
    switch (node.info.contents) {
    case tISOContents::kMemory:
        // Its bytes may be patched after the layout, but a new length would contradict the directories.
        if (static_cast<int64_t>(node.memory->size()) != extent.length)
            LException::Throw(kErrParam,
                              TCFString("The file “^0” changed its length after the volume was laid out.")
                                  .PlugParams(node.info.name));
        break;
    case tISOContents::kDiskFile:
        if (fOpenExtent != extentIndex) {
            CloseSource();
            auto file = NamingSource(node, [&] {
                auto opened = std::make_unique<CBigFile>(node.info.spec, false);
                opened->Open(kFileReadPermission);
                return opened;
            });
            CheckSourceLength(node, *file, extent.length);
            fOpenFile = std::move(file);
            fOpenExtent = extentIndex;
        }
        break;
    case tISOContents::kVirtual: break;
    default: readable = false;  // no contents of its own
    }
    if (readable && !data.empty()) {
        try {
            ReadNodeBytes(node, offset, data, fOpenFile.get());
        } catch (LException& failure) {
            NameFailedRead(failure, node, offset, int64_t(data.size()));
            throw;
        }
        // A file that grew while it was read would be cut at the length laid out, and one that shrank
        // may have been read as zeros past its new end: neither is a copy of it.
        if (node.info.contents == tISOContents::kDiskFile && offset + available == extent.length)
            CheckSourceLength(node, *fOpenFile, extent.length);
    }
    // The filter sees the file's own bytes without the zero padding, together with their offset,
    // since a file arrives in several pieces.
    if (!data.empty())
        FilterFileData(extent, offset, data);
}

// Streams a range of the volume's sectors, numbered from its own start, to the sink in batches. A
// volume that was never laid out is laid out first. The range must lie within the volume, but the
// volume may be fetched in several calls.
void CISOBuilder::BuildSectors(CSectorSink& sink, int64_t first, int64_t count, CProgressIndicator* progress)
{
    // A volume that changed after its layout would not match the sector count its writer was given.
    if (!fPrepared && fWasLaidOut)
        LException::Throw(kErrParam, TCFString("The volume's files changed after it was laid out."));
    if (!fPrepared)
        PrepareToBuild(progress);
    if (first < 0 || count < 0 || first + count > fNumSectors)
        LException::Throw(kErrParam, TCFString("The sectors asked for lie outside the volume."));
    std::vector<uint8_t> buffer(static_cast<size_t>(kStreamSectors * kSectorSize));
    // Finds the first region that starts after `first` and steps back one, as the region before it
    // may still cover that sector. If it ends earlier, the loop below moves past it.
    auto region = std::upper_bound(fRegions.begin(), fRegions.end(), first,
                                   [](int64_t s, const tRegion& r) { return s < r.start; });
    if (region != fRegions.begin())
        --region;
    const int64_t end = first + count;
    int64_t sector = first;
    try {
        while (sector < end) {
            if (progress)
                progress->CheckCancelCondition();
            const int64_t batch = std::min(kStreamSectors, end - sector);
            int64_t filled = 0;
            while (filled < batch) {
                const int64_t s = sector + filled;
                // Sectors are visited in rising order, so the iterator only moves forward and one
                // search is enough for the whole call.
                while (region != fRegions.end() && region->start + region->count <= s)
                    ++region;
                uint8_t* at = buffer.data() + filled * kSectorSize;
                int64_t run = batch - filled;
                if (region == fRegions.end() || region->start > s) {
                    // Unused sectors are zero.
                    if (region != fRegions.end())
                        run = std::min(run, region->start - s);
                    std::memset(at, 0, static_cast<size_t>(run * kSectorSize));
                } else {
                    const int64_t into = s - region->start;
                    // A run ends at the batch or the region, whichever comes first, so one batch
                    // can combine structures, gaps and several files.
                    run = std::min(run, region->count - into);
                    const size_t bytes = static_cast<size_t>(run * kSectorSize);
                    if (region->extent < 0)
                        std::memcpy(at, region->bytes.data() + into * kSectorSize, bytes);
                    else
                        ReadFileData(region->extent, into * kSectorSize, {at, bytes});
                }
                filled += run;
            }
            sink.PutSectors({buffer.data(), static_cast<size_t>(batch * kSectorSize)});
            sector += batch;
            if (progress)
                progress->UpdateProgress(batch);
        }
    } catch (...) {
        CloseSource();
        throw;
    }
    // Reaching the end of the volume releases the source file. A shorter range leaves it open for
    // the next call, and DoneBuilding closes it if none follows.
    if (sector >= fNumSectors)
        CloseSource();
}

void CISOBuilder::DoneBuilding()
{
    CloseSource();
}
