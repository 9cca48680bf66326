/*
 * Reads the information files (IFO) of a DVD-Video structure through one of three sources: a
 * folder, an ISO 9660 image or a volume still being laid out. Specify picks the source, and
 * ReadIfos then parses the manager and the title sets. From those parsed records two lists are
 * derived: cells with sectors counted from the start of the volume, and titles with their audio
 * streams and cell runs. The Find methods search the cell list, and GetPatchInfo and FlushCell go
 * back through the same source to prepare or write a changed cell. Cell entries point into the
 * parsed records, so they are valid only until the next Clear or Specify.
 */
#include "builders/dvdvideo/CIfoEdit.h"

#include "builders/CISOBuilder.h"
#include "builders/dvdvideo/CISOEdit.h"
#include "builders/udf/UDFDescriptors.h"
#include "core/Failure.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/types/Formatting.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>

using namespace DVDUnitNS;

namespace {

// Lies in the first byte of a cell's playback record, which is why GetPatchInfo can clear it at
// the cell's own position.
constexpr uint8_t kSeamlessPlayBit = 0x08;
// A cell's category: the reserved bit between the angle flag and the still flag.
constexpr size_t kCategoryReservedByte = 1;
constexpr uint8_t kCategoryReservedBit = 0x80;

}  // namespace

// Set 0 stands for the manager, here and in every method that takes a title set. So (0, false)
// gives VIDEO_TS.IFO and (3, true) gives VTS_03_0.BUP.
std::string CIfoEdit::IfoFileName(int32_t titleSet, bool bup)
{
    char name[32];
    const char* extension = bup ? "BUP" : "IFO";
    if (titleSet == 0)
        std::snprintf(name, sizeof name, "VIDEO_TS.%s", extension);
    else
        std::snprintf(name, sizeof name, "VTS_%02d_0.%s", int(titleSet), extension);
    return name;
}

namespace {

bool EqualFolded(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(x) == std::toupper(y);
           });
}

bool HasFolderExtension(const std::string& name)
{
    // Without this test the subtraction below would wrap for names shorter than four characters,
    // and substr would throw.
    if (name.size() < 4)
        return false;
    const std::string extension = name.substr(name.size() - 4);
    return EqualFolded(extension, ".IFO") || EqualFolded(extension, ".BUP") || EqualFolded(extension, ".VOB");
}

// The files of a VIDEO_TS folder. Names are found without regard to case, since discs copied on other
// systems often carry them in lower case.
class FolderSource : public IfoFileSource {
public:
    explicit FolderSource(std::string folder) : fFolder(std::move(folder)) {}

    int64_t GetLength(int32_t titleSet, bool bup, int32_t& startSector) override
    {
        // A loose file has no sector on a medium. GetPatchInfo refuses a start that is not
        // positive, so cells read from a folder cannot be patched by sector.
        startSector = -1;
        platform::ItemInfo info;
        // A missing file counts as empty instead of throwing. ReadWholeIfo then rejects it, either
        // as shorter than 12 bytes or, for a backup, as differing in length from its IFO.
        if (platform::GetItemInfo(PathOf(titleSet, bup), info) || info.kind != platform::ItemKind::kFile)
            return 0;
        return info.size;
    }

    void ReadAt(int32_t titleSet, bool bup, void* buffer, int32_t length, int64_t offset) override
    {
        platform::File file;
        FailOSErr(file.Open(PathOf(titleSet, bup), platform::OpenMode::kRead));
        if (length > 0)
            FailOSErr(file.ReadAllAt(offset, {static_cast<uint8_t*>(buffer), size_t(length)}));
    }

    void WriteAt(int32_t titleSet, bool bup, const void* buffer, int32_t length, int64_t offset) override
    {
        platform::File file;
        FailOSErr(file.Open(PathOf(titleSet, bup), platform::OpenMode::kReadWrite));
        if (length > 0)
            FailOSErr(file.WriteAt(offset, {static_cast<const uint8_t*>(buffer), size_t(length)}));
        // Closed explicitly so that an error reported only at closing still reaches the caller.
        FailOSErr(file.Close());
    }

private:
    // Returns the spelling found in the folder, the first match winning if several names differ
    // only in case. With no match, or when the folder cannot be listed, it falls back to the
    // upper-case name, and the caller's own access to that path reports the failure.
    std::string PathOf(int32_t titleSet, bool bup) const
    {
        const std::string name = CIfoEdit::IfoFileName(titleSet, bup);
        std::vector<platform::FolderEntry> entries;
        if (platform::ListFolder(fFolder, entries) == kNoErr)
            for (const platform::FolderEntry& entry : entries)
                if (EqualFolded(entry.name, name))
                    return fFolder + "/" + entry.name;
        return fFolder + "/" + name;
    }

    std::string fFolder;
};

// The files of an ISO 9660 image, reached through the image's directories. Each file is looked up once
// and every transfer goes through one open image, opened for writing only once something is written.
class ImageSource : public IfoFileSource {
public:
    explicit ImageSource(const TFSSpec& image) { fEdit.Specify(image); }

    int64_t GetLength(int32_t titleSet, bool bup, int32_t& startSector) override
    {
        // Find throws when the image lacks the file, whereas the folder source reports a length of
        // 0.
        const Location& location = Find(titleSet, bup);
        startSector = int32_t(location.offset / 2048);
        return location.length;
    }

    void ReadAt(int32_t titleSet, bool bup, void* buffer, int32_t length, int64_t offset) override
    {
        Current(titleSet, bup, CISOEdit::kPermissionRead);
        fEdit.Read(buffer, length, offset);
    }

    void WriteAt(int32_t titleSet, bool bup, const void* buffer, int32_t length, int64_t offset) override
    {
        Current(titleSet, bup, CISOEdit::kPermissionReadWrite);
        fEdit.Write(buffer, length, offset);
    }

private:
    struct Location {
        int64_t offset = 0;
        int64_t length = 0;
        SectorSpec spec;
    };

    // An image open for writing also serves reads, so the permission is only ever raised: a read
    // after a write does not reopen the image.
    void OpenImage(int8_t permission)
    {
        if (fPermission == CISOEdit::kPermissionReadWrite || fPermission == permission)
            return;
        // Marked as not open before the attempt. If opening throws, the next call tries again
        // instead of relying on an image that stayed closed.
        fPermission = 0;
        fEdit.OpenImage(permission);
        fPermission = permission;
    }

    // The returned reference stays valid while other files are added, because a map does not move
    // its elements. Locations are byte positions in the image, so they also survive a reopening
    // for writing.
    const Location& Find(int32_t titleSet, bool bup)
    {
        const auto key = std::make_pair(titleSet, bup);
        if (const auto found = fLocations.find(key); found != fLocations.end())
            return found->second;
        OpenImage(CISOEdit::kPermissionRead);
        Location location;
        FailOSErr(CISOEdit::LocateISOFileInImage(fEdit.GetImageFile(), PathOf(titleSet, bup).c_str(),
                                                 location.offset, location.length, location.spec));
        return fLocations.emplace(key, location).first->second;
    }

    // The order matters: Find may itself open the image for reading, OpenImage may then reopen it
    // for writing, and opening leaves no file current. Select therefore has to come last, before
    // each transfer.
    void Current(int32_t titleSet, bool bup, int8_t permission)
    {
        const Location& location = Find(titleSet, bup);
        OpenImage(permission);
        fEdit.Select(location.offset, location.length, location.spec);
    }

    static std::string PathOf(int32_t titleSet, bool bup)
    {
        return "VIDEO_TS:" + CIfoEdit::IfoFileName(titleSet, bup);
    }

    CISOEdit fEdit;
    int8_t fPermission = 0;  // how the image is open; 0 when it is not
    std::map<std::pair<int32_t, bool>, Location> fLocations;
};

// The files of a volume being laid out: the builder's in-memory copies, so that a change reaches the
// volume it builds.
class BuilderSource : public IfoFileSource {
public:
    BuilderSource(CISOBuilder* builder, CISODir* directory) : fBuilder(builder), fDirectory(directory) {}

    int64_t GetLength(int32_t titleSet, bool bup, int32_t& startSector) override
    {
        int64_t start = 0;
        int64_t length = 0;
        FailOSErr(fBuilder->GetNodePosition(
            fDirectory, TCFString(CIfoEdit::IfoFileName(titleSet, bup).c_str()), start, length));
        startSector = int32_t(start);
        return length;
    }

    void ReadAt(int32_t titleSet, bool bup, void* buffer, int32_t length, int64_t offset) override
    {
        const std::vector<uint8_t>& block = Block(titleSet, bup, length, offset);
        if (length > 0)
            std::memcpy(buffer, block.data() + offset, size_t(length));
    }

    void WriteAt(int32_t titleSet, bool bup, const void* buffer, int32_t length, int64_t offset) override
    {
        std::vector<uint8_t>& block = Block(titleSet, bup, length, offset);
        if (length > 0)
            std::memcpy(block.data() + offset, buffer, size_t(length));
    }

private:
    // Hands out the builder's own copy by reference, so that WriteAt changes what will be built.
    // The range is checked here for both directions: in a 2048-byte file, 8 bytes at 2040 pass and
    // 9 bytes throw kErrEndOfFile.
    std::vector<uint8_t>& Block(int32_t titleSet, bool bup, int32_t length, int64_t offset)
    {
        std::vector<uint8_t>* block =
            fBuilder->LoadFileIntoMemory(fDirectory, TCFString(CIfoEdit::IfoFileName(titleSet, bup).c_str()));
        if (!block)
            LException::Throw(kErrNilPointer);
        // A negative offset must be caught before the casts, which would turn it into a huge
        // unsigned number whose sum could wrap back into range.
        if (length > 0 && (offset < 0 || uint64_t(offset) + uint64_t(length) > block->size()))
            LException::Throw(kErrEndOfFile);
        return *block;
    }

    CISOBuilder* fBuilder = nullptr;
    CISODir* fDirectory = nullptr;
};

// A DVD time code (BCD hours, minutes, seconds, frames; the frame rate in the top two bits of the frame
// byte) in 90 kHz ticks.
uint64_t PTimeToSystemClock(uint32_t time)
{
    const uint32_t hours = BCD2Decimal(uint8_t(time >> 24));
    const uint32_t minutes = BCD2Decimal(uint8_t(time >> 16));
    const uint32_t seconds = BCD2Decimal(uint8_t(time >> 8));
    const uint8_t frameByte = uint8_t(time);
    const uint32_t frames = BCD2Decimal(frameByte & 0x3F);
    // 3003 ticks is one frame at 29.97 frames per second, 3600 one frame at 25. For 0x000110C5 the
    // rate bits are 3, the time is 1 min 10 s and 5 frames, giving 70 * 90000 + 5 * 3003 =
    // 6315015.
    const uint64_t ticksPerFrame = (frameByte >> 6) == 3 ? 3003 : 3600;
    return (uint64_t(hours) * 3600 + minutes * 60 + seconds) * 90000 + frames * ticksPerFrame;
}

}  // namespace

CIfoEdit::CIfoEdit() = default;

CIfoEdit::~CIfoEdit()
{
    Clear();
}

// The cell list holds plain pointers into the records of fVMGI and fVTSI, so it must be emptied
// along with them. Copies of DVDCellInfo that callers still hold dangle after this.
void CIfoEdit::Clear()
{
    fSource.reset();
    fTitleSetStarts.fill(0);
    fVMGI.reset();
    for (auto& vtsi : fVTSI)
        vtsi.reset();
    fNumTitleSets = 0;
    fCells.clear();
    fEndSector = 0;
    fTitles.clear();
}

// A name ending in .IFO, .BUP or .VOB stands for its whole folder, whichever of the files it is;
// VTS_03_1.VOB leads to the same result as VIDEO_TS.IFO. Any other name is taken to be an image.
void CIfoEdit::Specify(const TFSSpec& file)
{
    const std::string name = file.GetName().UTF8();
    if (HasFolderExtension(name))
        Specify(std::make_unique<FolderSource>(file.FolderPath()));
    else
        Specify(std::make_unique<ImageSource>(file));
}

void CIfoEdit::Specify(CISOBuilder* builder, CISODir* directory)
{
    if (!builder)
        LException::Throw(kErrParam);
    Specify(std::make_unique<BuilderSource>(builder, directory));
}

// ReadIfos has to run first, since both collecting steps walk the records it parses. On any
// failure everything is cleared again, so the object is either fully loaded or empty, and what was
// loaded before the call is gone in both cases.
void CIfoEdit::Specify(std::unique_ptr<IfoFileSource> source)
{
    Clear();
    fSource = std::move(source);
    try {
        ReadIfos();
        CollectCellInfos();
        CollectTitleInfos();
    } catch (...) {
        Clear();
        throw;
    }
}

IfoFileSource& CIfoEdit::Source()
{
    if (!fSource)
        LException::Throw(kErrParam);
    return *fSource;
}

int64_t CIfoEdit::GetIfoFileLength(int32_t titleSet, uint8_t bup, int32_t& startSector)
{
    return Source().GetLength(titleSet, bup != 0, startSector);
}

void CIfoEdit::ReadIfoFile(int32_t titleSet, uint8_t bup, void* buffer, int32_t length, int64_t offset)
{
    Source().ReadAt(titleSet, bup != 0, buffer, length, offset);
}

void CIfoEdit::WriteIfoFile(int32_t titleSet, uint8_t bup, const void* buffer, int32_t length, int64_t offset)
{
    Source().WriteAt(titleSet, bup != 0, buffer, length, offset);
}

// Title sets count from 1 while the array counts from 0. The result is null for set 0, for numbers
// out of range and for sets that were not read.
DVDUnitNS::VTSI* CIfoEdit::GetVTSI(int32_t titleSet) const
{
    return titleSet >= 1 && titleSet <= kMaxTitleSets ? fVTSI[size_t(titleSet - 1)].get() : nullptr;
}

// A result of 0 means the start is unknown; ReadIfos rejects a title that gives 0 as the start of
// its set.
uint32_t CIfoEdit::GetTitleSetStart(int32_t titleSet) const
{
    return titleSet >= 1 && titleSet <= kMaxTitleSets ? fTitleSetStarts[size_t(titleSet - 1)] : 0;
}

std::vector<uint8_t> CIfoEdit::ReadWholeIfo(int32_t titleSet, const char* identifier)
{
    int32_t start = 0;
    const int64_t length = GetIfoFileLength(titleSet, 0, start);
    // The lower limit guarantees the 12 identifier bytes compared below.
    if (length > kMaxIfoLength || length < 12)
        FailDamaged(IfoFileName(titleSet, false), "its length is not that of an information file");
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    ReadIfoFile(titleSet, 0, bytes.data(), int32_t(length), 0);
    if (std::memcmp(bytes.data(), identifier, 12) != 0)
        FailDamaged(IfoFileName(titleSet, false), "it does not begin as its kind of information file does");
    int32_t bupStart = 0;
    // Only the lengths are compared here. Whether the contents agree is checked later, for the
    // sector or record concerned, by GetPatchInfo and FlushCell.
    if (GetIfoFileLength(titleSet, 1, bupStart) != length)
        FailDamaged(IfoFileName(titleSet, true), "its length differs from the information file it backs up");
    return bytes;
}

// The manager comes first because it gives the number of title sets and, through its titles, the
// sector where each set starts. Any inconsistency ends in FailDamaged, and Specify then discards
// what was read so far.
void CIfoEdit::ReadIfos()
{
    const std::vector<uint8_t> manager = ReadWholeIfo(0, "DVDVIDEO-VMG");
    fVMGI = std::make_unique<VMGI>(nullptr);
    BitIO reader = BitIO::ForReading(manager);
    fVMGI->Read(&reader);
    fNumTitleSets = fVMGI->mat.VTS_COUNT;
    // The count comes from the disc and later indexes fVTSI, so it must be bounded before the loop
    // below.
    if (fNumTitleSets > kMaxTitleSets)
        FailDamaged(IfoFileName(0, false), "it lists more title sets than a disc holds");
    for (const auto& title : fVMGI->titles.items) {
        const int32_t set = title->TT_VTS_NUMBER;
        if (set < 1 || set > kMaxTitleSets || title->TT_VTS_START_SECTOR == 0)
            FailDamaged(IfoFileName(0, false), "a title names no title set, or one a disc cannot hold");
        // Several titles may belong to one set and must then agree. If titles 1 and 2 both name
        // set 3, the first stores its start, say 5000, and the second has to give 5000 as well. A
        // stored 0 means that no title has named the set yet.
        uint32_t& start = fTitleSetStarts[size_t(set - 1)];
        if (start && start != title->TT_VTS_START_SECTOR)
            FailDamaged(IfoFileName(0, false), "two titles place one title set at different sectors");
        start = title->TT_VTS_START_SECTOR;
    }
    fEndSector = fVMGI->mat.VMG_LAST_SECTOR;
    for (int32_t set = 1; set <= fNumTitleSets; ++set) {
        const std::vector<uint8_t> bytes = ReadWholeIfo(set, "DVDVIDEO-VTS");
        auto vtsi = std::make_unique<VTSI>(nullptr, uint8_t(set));
        BitIO titleSetReader = BitIO::ForReading(bytes);
        vtsi->Read(&titleSetReader);
        // VTS_LAST_SECTOR counts from the start of its set. A set starting at 5000 with last
        // sector 20000 ends at 25000, and the largest such end, the manager's included, is kept.
        fEndSector = std::max(fEndSector, vtsi->mat.VTS_LAST_SECTOR + GetTitleSetStart(set));
        fVTSI[size_t(set - 1)] = std::move(vtsi);
    }
}

// Lists the cells in a fixed order: manager menus, then for each set its menus and its titles.
// FindCellForSector and the tie rule of Nearest depend on this order.
void CIfoEdit::CollectCellInfos()
{
    std::vector<C_PBI*> cells;
    // Chains that share their cell table (several search pointers to one chain, say) read the same
    // records again: a record is one cell however often it is reached, so a small damaged file cannot
    // name millions of cells.
    std::set<std::pair<int32_t, int64_t>> seen;
    // Cell sectors are relative to the video objects of their domain, and `base` makes them count
    // from the volume's start. For set 2 at 5000 with VTSTT_VOBS_SECTOR 100, a title cell at 40 is
    // listed at 5140 in domain 2 * 2 + 1 = 5. The domain is part of the key because positions in
    // different information files can coincide.
    auto append = [this, &cells, &seen](uint32_t base, int32_t domain) {
        for (C_PBI* cell : cells)
            if (seen.emplace(domain, int64_t(cell->position)).second)
                fCells.push_back({cell, cell->C_FIRST_VOBU_START_SECTOR + base,
                                  cell->C_LAST_VOBU_END_SECTOR + base, domain});
    };
    GetCellsInPGCI_UT(&fVMGI->menus, cells);
    append(fVMGI->mat.VMGM_VOBS_SECTOR, 0);
    for (int32_t set = 1; set <= fNumTitleSets; ++set) {
        VTSI* vtsi = GetVTSI(set);
        if (!vtsi)
            break;
        const uint32_t start = GetTitleSetStart(set);
        GetCellsInPGCI_UT(&vtsi->menus, cells);
        append(start + vtsi->mat.VTSM_VOBS_SECTOR, 2 * set);
        GetCellsInPGCIT(&vtsi->titleChains, cells, 0);
        append(start + vtsi->mat.VTSTT_VOBS_SECTOR, 2 * set + 1);
    }
}

// Every title of the manager gets an entry, even one whose set or number is not found; its cell
// and stream lists just stay empty. This keeps the indexes used by GetIndVTSTitleInfo in step with
// the manager's title table.
void CIfoEdit::CollectTitleInfos()
{
    std::vector<VTSTitleInfo> titles;
    for (const auto& title : fVMGI->titles.items) {
        VTSTitleInfo info;
        info.titleSet = title->TT_VTS_NUMBER;
        info.title = title->TT_VTS_TITLE_NUMBER;
        VTSI* vtsi = info.titleSet <= fNumTitleSets ? GetVTSI(info.titleSet) : nullptr;
        if (vtsi && info.title >= 1 && info.title <= vtsi->partsOfTitle.PTT_TITLE_COUNT) {
            GetAudioStreamNumbersInPGCIT(&vtsi->titleChains, info.audioStreams, info.title);
            std::vector<C_PBI*> cells;
            GetCellsInPGCIT(&vtsi->titleChains, cells, info.title);
            for (const C_PBI* cell : cells) {
                // Unlike those in fCells, these sectors stay relative to the title set's title
                // video objects, as no base is added.
                const uint32_t first = cell->C_FIRST_VOBU_START_SECTOR;
                const uint64_t duration = PTimeToSystemClock(cell->C_PB_TIME);
                // Cells that follow each other without a gap are joined into one run. Cells 0-99,
                // 100-249 and 400-499 become the runs 0-249 and 400-499, the first with the
                // durations of both its cells added up.
                if (!info.cells.empty() && first == info.cells.back().lastSector + 1) {
                    info.cells.back().lastSector = cell->C_LAST_VOBU_END_SECTOR;
                    info.cells.back().duration += duration;
                } else {
                    info.cells.push_back({first, cell->C_LAST_VOBU_END_SECTOR, duration});
                }
            }
        }
        titles.push_back(std::move(info));
    }
    fTitles = std::move(titles);
}

// An index out of range also resets `info`, so the caller does not keep the data of an earlier
// title.
bool CIfoEdit::GetIndVTSTitleInfo(int32_t index, VTSTitleInfo& info) const
{
    if (index < 0 || size_t(index) >= fTitles.size()) {
        info = {};
        return false;
    }
    info = fTitles[size_t(index)];
    return true;
}

// Appends without clearing, so that the two methods below can gather many chains in one list; they
// do the clearing themselves.
int32_t CIfoEdit::GetCellsInPGCI(PGCI* pgci, std::vector<C_PBI*>& cells)
{
    for (const auto& cell : pgci->cellPlayback.items)
        cells.push_back(cell.get());
    return int32_t(pgci->cellPlayback.items.size());
}

// Title 0 takes the chains of all titles. Entry i of `srps` describes chain i, so the two lists
// must stay parallel.
void CIfoEdit::GetCellsInPGCIT(PGCIT* pgcit, std::vector<C_PBI*>& cells, int32_t title)
{
    cells.clear();
    for (size_t i = 0; i < pgcit->chains.size(); ++i)
        if (title == 0 || pgcit->srps[i]->PGC_TITLE_NUMBER == title)
            GetCellsInPGCI(pgcit->chains[i].get(), cells);
}

void CIfoEdit::GetCellsInPGCI_UT(PGCI_UT* pgciut, std::vector<C_PBI*>& cells)
{
    cells.clear();
    for (const auto& unit : pgciut->units)
        for (const auto& chain : unit->chains)
            GetCellsInPGCI(chain.get(), cells);
}

// Takes the streams of the first chain that belongs to the title and ignores its further chains,
// which would otherwise add the same numbers again. Title 0 means the first chain of the table.
void CIfoEdit::GetAudioStreamNumbersInPGCIT(PGCIT* pgcit, std::vector<int32_t>& numbers, int32_t title)
{
    numbers.clear();
    for (size_t i = 0; i < pgcit->chains.size(); ++i) {
        if (title != 0 && pgcit->srps[i]->PGC_TITLE_NUMBER != title)
            continue;
        for (const auto& control : pgcit->chains[i]->gi.astControls.members)
            if (control->AUDIO_AVAILABLE)
                numbers.push_back(control->AUDIO_NUMBER);
        return;
    }
}

namespace {

// The first cell that qualifies with the smallest distance; ties go to the earlier one.
template <class Distance>
bool Nearest(const std::vector<DVDCellInfo>& cells, uint8_t nonSeamlessOnly, DVDCellInfo& found,
             Distance distance)
{
    found = {};
    bool any = false;
    uint32_t best = 0;
    for (const DVDCellInfo& cell : cells) {
        // With the flag set, only cells whose seamless-play bit is clear can be chosen.
        if (nonSeamlessOnly && cell.cell->category.C_SEAMLESS_PLAY)
            continue;
        uint32_t d = 0;
        // `distance` has to run first because it fills in `d`. `best` means nothing until `any` is
        // set, and the >= is what lets the earlier cell win a tie.
        if (!distance(cell, d) || (any && d >= best))
            continue;
        any = true;
        best = d;
        found = cell;
    }
    return any;
}

}  // namespace

// Both ends of a cell's range count as inside. Where ranges overlap, the first in list order wins,
// so manager menus come before title sets and a set's menus before its titles.
bool CIfoEdit::FindCellForSector(uint32_t sector, DVDCellInfo& cell) const
{
    cell = {};
    for (const DVDCellInfo& candidate : fCells)
        if (candidate.firstSector <= sector && sector <= candidate.lastSector) {
            cell = candidate;
            return true;
        }
    return false;
}

bool CIfoEdit::FindNextCellForSector(uint32_t sector, uint8_t nonSeamlessOnly, DVDCellInfo& cell) const
{
    return Nearest(fCells, nonSeamlessOnly, cell, [sector](const DVDCellInfo& c, uint32_t& d) {
        // The subtraction wraps for cells that start before `sector`, but the condition returned
        // below rejects those, so the wrapped value is never compared. From sector 500, with cells
        // starting at 480, 510 and 600, the one at 510 wins with distance 10.
        d = c.firstSector - sector;
        return c.firstSector >= sector;
    });
}

// Measures to the first sector of a cell, not its last, so the cell containing `sector` can itself
// be the answer. A cell that starts exactly at `sector` has distance 0 and is found by this search
// and by the forward one alike.
bool CIfoEdit::FindPreviousCellForSector(uint32_t sector, uint8_t nonSeamlessOnly, DVDCellInfo& cell) const
{
    return Nearest(fCells, nonSeamlessOnly, cell, [sector](const DVDCellInfo& c, uint32_t& d) {
        d = sector - c.firstSector;
        return c.firstSector <= sector;
    });
}

bool CIfoEdit::FindNextAlignedCellForSector(uint32_t volumeOffset, uint32_t sector, uint8_t nonSeamlessOnly,
                                            DVDCellInfo& cell) const
{
    return Nearest(fCells, nonSeamlessOnly, cell, [volumeOffset, sector](const DVDCellInfo& c, uint32_t& d) {
        d = c.firstSector - sector;
        // The position on the medium must be a multiple of 16 sectors, the size of a DVD
        // error-correction block. With volumeOffset 6, a cell at 10 qualifies (16) and one at 16
        // does not (22).
        return c.firstSector >= sector && (volumeOffset + c.firstSector) % 16 == 0;
    });
}

// Gives 0 for a null unit and for any unit whose root is not a title set. As 0 also names
// VIDEO_TS, cells of the manager lead to its file.
int32_t CIfoEdit::TitleSetOf(const DVDUnit* unit)
{
    const auto* titleSet = dynamic_cast<const VTSI*>(unit ? unit->GetRoot() : nullptr);
    return titleSet ? titleSet->VTS_NUMBER : 0;
}

// Prepares a sector of the information file with the cell's seamless-play bit cleared, plus the
// two sectors where it belongs, one in the IFO and one in the BUP. Nothing is written here.
int32_t CIfoEdit::GetPatchInfo(const DVDCellInfo& cell, IFOPatchInfo& patch)
{
    // Set before any check, so a call that throws leaves no usable sector numbers behind.
    patch.ifoSector = patch.bupSector = -1;
    if (!cell.cell)
        LException::Throw(kErrParam);
    const int32_t set = TitleSetOf(cell.cell);
    // A cell at byte 5000 lies in sector 2 of its file, at offset 904. If the file starts at
    // sector 300, the sector to patch is 302.
    const int32_t sectorInFile = cell.cell->position / 2048;
    const int32_t offset = cell.cell->position % 2048;
    int32_t ifoStart = 0;
    int32_t bupStart = 0;
    const int64_t ifoLength = GetIfoFileLength(set, 0, ifoStart);
    const int64_t bupLength = GetIfoFileLength(set, 1, bupStart);
    // Only an image's cells lie at sectors of a medium.
    if (ifoStart <= 0)
        LException::Throw(kErrParam);
    if (ifoLength <= 0 || ifoLength != bupLength)
        FailDamaged(IfoFileName(set, false), "it has no backup of its own length");
    ReadIfoFile(set, 0, patch.unpatched.data(), 2048, int64_t(sectorInFile) * 2048);
    ReadIfoFile(set, 1, patch.patched.data(), 2048, int64_t(sectorInFile) * 2048);
    // The BUP's sector was read into `patched`, which does two jobs: it proves both copies equal
    // and then becomes the changed version. One patched sector can therefore serve both places.
    if (patch.unpatched != patch.patched)
        FailDamaged(IfoFileName(set, true), "it differs from the information file it backs up");
    patch.patched[size_t(offset)] &= uint8_t(~kSeamlessPlayBit);
    patch.ifoSector = ifoStart + sectorInFile;
    patch.bupSector = bupStart + sectorInFile;
    return kNoErr;
}

// Writes one cell record, as it now stands in memory, over its old place in both the IFO and the
// BUP. All checks and the encoding are done before the first write, so a mismatch leaves both
// files untouched.
void CIfoEdit::FlushCell(C_PBI* cell)
{
    if (!cell)
        LException::Throw(kErrParam);
    const int32_t set = TitleSetOf(cell);
    const int32_t position = cell->position;
    // The cell was read from the IFO; a BUP that holds something else there is not overwritten with it.
    uint8_t stored[C_PBI::kLength] = {};
    uint8_t backup[C_PBI::kLength] = {};
    ReadIfoFile(set, 0, stored, sizeof stored, position);
    ReadIfoFile(set, 1, backup, sizeof backup, position);
    if (!std::equal(std::begin(stored), std::end(stored), std::begin(backup)))
        FailDamaged(IfoFileName(set, true), "it differs from the information file it backs up");
    // Both positions are saved before Write and put back afterwards. The cell here is encoded into
    // a small buffer of its own, and later calls still need its place in the file.
    const int32_t categoryPosition = cell->category.position;
    uint8_t bytes[C_PBI::kLength] = {};
    BitIO writer(bytes, sizeof bytes);
    cell->Write(&writer);
    cell->position = position;
    cell->category.position = categoryPosition;
    // The record keeps no reserved bit; the one the disc has stays as it was.
    bytes[kCategoryReservedByte] = uint8_t((bytes[kCategoryReservedByte] & ~kCategoryReservedBit) |
                                           (stored[kCategoryReservedByte] & kCategoryReservedBit));
    WriteIfoFile(set, 0, bytes, sizeof bytes, position);
    WriteIfoFile(set, 1, bytes, sizeof bytes, position);
}

bool CIfoEdit::IsDVDVideoImage(const TFSSpec& file, int32_t& ifoSector)
{
    ifoSector = 0;
    try {
        if (!file.IsValid() || !file.Exists())
            return false;
        platform::File fork;
        if (fork.Open(file.GetPOSIXPath(), platform::OpenMode::kRead))
            return false;
        int64_t size = 0;
        if (fork.GetSize(size) || size < 65536)
            return false;
        uint8_t sector[UDF::kSectorSize];
        // Sector 16 must hold a primary volume descriptor, which has type 1 and the identifier
        // CD001.
        if (fork.ReadAllAt(16 * UDF::kSectorSize, sector) || sector[0] != 1 ||
            std::memcmp(sector + 1, "CD001", 5) != 0)
            return false;
        if (fork.ReadAllAt(int64_t(UDF::kAnchorSector) * UDF::kSectorSize, sector))
            return false;
        platform::LittleEndianReader tag(sector);
        const uint16_t tagIdentifier = tag.U16();
        // After the 2-byte identifier, these 10 bytes lead to offset 12, where the tag stores its
        // own sector number. That number must match the sector it was read from.
        tag.Skip(10);  // version, checksum, serial number and CRC
        if (tagIdentifier != UDF::kAnchorPointer || tag.U32() != UDF::kAnchorSector)
            return false;
        // The ISO 9660 descriptor stands in a plain 2,048-byte sector, so the lookups find that layout.
        int64_t offset = 0;
        int64_t length = 0;
        SectorSpec spec;
        if (CISOEdit::LocateISOFileInImage(fork, "VIDEO_TS:VIDEO_TS.IFO", offset, length, spec))
            return false;
        // Worked out before the backup is looked up, since the second call overwrites `offset`.
        // `ifoSector` itself is set only once both files are found.
        const int32_t sectorOfIfo = int32_t(offset / 2048);
        if (CISOEdit::LocateISOFileInImage(fork, "VIDEO_TS:VIDEO_TS.BUP", offset, length, spec))
            return false;
        ifoSector = sectorOfIfo;
        return true;
    } catch (...) {
        LogCaught();
        ifoSector = 0;
        return false;
    }
}

// Accepts a volume, a folder or one of the two files itself and yields the manager's information
// file, preferring the IFO to the BUP. `ifo` is assigned only when one is found.
bool GetIfoSpec(const TFSSpec& item, TFSSpec& ifo)
{
    try {
        if (!item.Exists())
            return false;
        auto firstOf = [&ifo](const std::string& folder) {
            for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP"}) {
                const std::string path = folder + "/" + name;
                platform::ItemInfo info;
                if (platform::GetItemInfo(path, info) == kNoErr && info.kind == platform::ItemKind::kFile) {
                    ifo = TFSSpec::FromPOSIXPath(path);
                    return true;
                }
            }
            return false;
        };
        if (item.IsFolder()) {
            std::string folder = item.GetPOSIXPath();
            const uint32_t node = item.GetNodeID();
            // The root of a volume must have a VIDEO_TS folder, which is then searched. Any other
            // folder is searched directly, as if it were VIDEO_TS itself.
            if (item.IsVolume() || node == kRootParentID || node == kRootFolderID) {
                folder += "/VIDEO_TS";
                platform::ItemInfo info;
                if (platform::GetItemInfo(folder, info) || info.kind != platform::ItemKind::kFolder)
                    return false;
            }
            return firstOf(folder);
        }
        const std::string name = item.GetName().UTF8();
        if (name != "VIDEO_TS.IFO" && name != "VIDEO_TS.BUP")
            return false;
        ifo = item;
        return true;
    } catch (...) {
        LogCaught();
        return false;
    }
}
